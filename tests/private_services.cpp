// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
#include "private_services.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char **environ;

namespace private_services {
namespace {

// The private copy, never /etc/services itself: without the wrapper there is
// nothing to write, so the machine's database is never touched.
const char *database()
{
    const char *path = std::getenv("KRB5_TEST_SERVICES");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

bool write_whole(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::string unavailable_reason()
{
    if (database() != nullptr)
        return {};
    // with_services.sh says why it could not lay the database.
    const char *why = std::getenv("KRB5_TEST_SERVICES_UNAVAILABLE");
    if (why != nullptr && *why != '\0')
        return why;
    return "no private services database: run under tests/with_services.sh, as ctest does";
}

bool left_out()
{
    const char *value = std::getenv("KRB5_TEST_PRIVATE_DATABASE");
    return value != nullptr && std::string_view(value) == "OFF";
}

std::string backend()
{
    const char *name = std::getenv("KRB5_TEST_BACKEND");
    return name != nullptr && *name != '\0' ? name : "files";
}

bool write(std::string_view content)
{
    return edit(content) && refresh();
}

bool refresh()
{
    const char *script = std::getenv("KRB5_TEST_BACKEND_SCRIPT");
    if (script == nullptr || *script == '\0')
        return true; // files: the next query reads the file
    const std::string name = backend();
    const char *argv[] = {"sh", script, "refresh", name.c_str(), nullptr};
    pid_t pid = -1;
    // posix_spawn takes argv as char *const[] for C's sake; it does not
    // write to it.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
    const int rc =
        posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char *const *>(argv), environ);
    if (rc != 0) {
        errno = rc;
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        errno = EIO;
        return false;
    }
    return true;
}

bool edit(std::string_view content)
{
    const char *path = database();
    if (path == nullptr) {
        errno = ENOENT;
        return false;
    }
    // Truncated in place: the file laid over /etc/services stays the same.
    const int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write_whole(fd, content);
    return close(fd) == 0 && ok;
}

} // namespace private_services
