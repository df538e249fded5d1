// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
#include "platform_spy.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform_spy {
namespace {

// Each thread has its own, so a watch sees no other thread's queries; nullptr means nothing is
// recorded.
thread_local watch *current = nullptr;
std::atomic<query_hook> after_query{nullptr};

void queried(const char *name)
{
    // Loaded once, so that a set_after_query(nullptr) on another thread cannot clear it between
    // the test and the call.
    if (query_hook hook = after_query.load()) {
        // The caller may still read the query's errno.
        const int saved = errno;
        hook(name);
        errno = saved;
    }
}

// Whether every page of [buf, buf + len) is mapped: msync refuses a range
// with a hole with ENOMEM, and does nothing to anonymous memory otherwise.
bool all_mapped(const char *buf, std::size_t len)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto into_page = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(buf) % page);
    // From the start of buf's page, as msync asks; it writes nothing.
    char *const start = const_cast<char *>(buf) - into_page;
    return msync(start, len + into_page, MS_ASYNC) == 0;
}

// The process's virtual size, read with system calls alone: the spy may run
// where the address space has no room for the allocator's.
long virtual_size()
{
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[64];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    return std::strtol(text, nullptr, 10) * sysconf(_SC_PAGESIZE);
}

template <class F>
F next_definition(const char *name)
{
    // RTLD_NEXT skips this executable's own definition, which would otherwise call itself without
    // end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

watch::watch()
{
    current = this;
}

watch::~watch()
{
    // Cleared, not restored: a thread has one watch at a time.
    current = nullptr;
}

void set_after_query(query_hook hook)
{
    after_query = hook;
}

} // namespace platform_spy

using platform_spy::current;
using platform_spy::queried;

extern "C" int getservbyname_r(const char *name, const char *proto, servent *result_buf, char *buf,
                               std::size_t buflen, servent **result)
{
    static const auto real =
        platform_spy::next_definition<decltype(&getservbyname_r)>("getservbyname_r");
    if (platform_spy::watch *w = current) {
        const bool inspect = w->inspect_buffers;
        w->calls.push_back({name, proto, buflen, buf, true, __builtin_frame_address(0),
                            inspect && platform_spy::all_mapped(buf, buflen),
                            inspect ? platform_spy::virtual_size() : -1});
        if (buflen < w->too_small_below) {
            *result = nullptr;
            if (w->style == platform_spy::erange_style::returned)
                return ERANGE;
            errno = ERANGE;
            return -1;
        }
        if (w->fail_leaving_errno) {
            *result = nullptr;
            return -1;
        }
        if (w->miss_errno != 0) {
            *result = nullptr;
            errno = w->miss_errno;
            return 0;
        }
        if (w->failed_return != 0) {
            real(name, proto, result_buf, buf, buflen, result);
            errno = w->failed_errno;
            return w->failed_return;
        }
    }
    const int rc = real(name, proto, result_buf, buf, buflen, result);
    queried(name);
    return rc;
}

extern "C" servent *getservbyname(const char *name, const char *proto)
{
    static const auto real =
        platform_spy::next_definition<decltype(&getservbyname)>("getservbyname");
    if (platform_spy::watch *w = current)
        w->calls.push_back({name, proto, 0, nullptr, false, __builtin_frame_address(0), false, -1});
    servent *entry = real(name, proto);
    queried(name);
    return entry;
}
