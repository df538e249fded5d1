// SPDX-License-Identifier: MIT
#include "private_services.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace private_services {
namespace {

std::string reason = "the private services database was never set up";
int database_fd = -1;

std::string failed(const std::string &what)
{
    return what + ": " + std::strerror(errno);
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

bool write_file(const std::string &path, std::string_view content)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = write_whole(fd, content);
    return close(fd) == 0 && ok;
}

std::string enter_mount_namespace()
{
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0)
            return failed("cannot make a mount namespace");
        return {};
    }
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return failed("cannot make a user and mount namespace (run as root, "
                      "or start the tests under 'unshare -rm')");
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + uid + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + gid + " 1"))
        return failed("cannot map the user into its namespace");
    return {};
}

// Lays `source` over `target`; a missing nsswitch.conf may stay missing, since
// the C library then reads services from files anyway.
std::string bind(const std::string &source, const char *target, bool optional)
{
    if (mount(source.c_str(), target, nullptr, MS_BIND, nullptr) == 0)
        return {};
    if (optional && errno == ENOENT)
        return {};
    return failed(std::string("cannot lay a file over ") + target);
}

std::string set_up()
{
    if (access("/etc/services", F_OK) != 0)
        return failed("no /etc/services to lay the test database over");
    if (std::string why = enter_mount_namespace(); !why.empty())
        return why;
    // Keep the mounts below from reaching the machine's own namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("cannot make the mounts private");

    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                      "/krb5-services-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr)
        return failed("cannot make a directory for the test database");
    const std::string services = dir + "/services";
    const std::string nsswitch = dir + "/nsswitch.conf";

    std::string why;
    const int fd = open(services.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        why = failed("cannot make the test database");
    else if (!write_file(nsswitch, "services: files\n"))
        why = failed("cannot write the test nsswitch.conf");
    else if (why = bind(services, "/etc/services", false); why.empty())
        why = bind(nsswitch, "/etc/nsswitch.conf", true);

    // The mounts keep the files alive; nothing is left behind at exit.
    unlink(services.c_str());
    unlink(nsswitch.c_str());
    rmdir(dir.c_str());
    if (!why.empty()) {
        if (fd >= 0)
            close(fd);
        return why;
    }
    database_fd = fd;
    return {};
}

} // namespace

void enter()
{
    reason = set_up();
}

const std::string &unavailable_reason()
{
    return reason;
}

bool write(std::string_view content)
{
    // Only through the descriptor of the private file, never by path, so a
    // failed set-up can never touch the machine's database.
    if (database_fd < 0) {
        errno = EBADF;
        return false;
    }
    return ftruncate(database_fd, 0) == 0 && lseek(database_fd, 0, SEEK_SET) == 0 &&
           write_whole(database_fd, content);
}

} // namespace private_services
