// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
#include "platform_spy.h"

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <cerrno>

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

extern "C" int getservbyname_r(const char *name, const char *proto,
                               servent *result_buf, char *buf,
                               std::size_t buflen, servent **result)
{
    static const auto real =
        platform_spy::next_definition<decltype(&getservbyname_r)>("getservbyname_r");
    if (platform_spy::watch *w = current) {
        w->calls.push_back({name, proto, buflen, buf, true});
        // With too_small_below 2048, a buflen of 1024 fails here and one of 2048 goes on; answers
        // made up here reach neither real nor the hook.
        if (buflen < w->too_small_below) {
            *result = nullptr;
            if (w->style == platform_spy::erange_style::returned)
                return ERANGE;
            errno = ERANGE;
            return -1;
        }
        if (w->fail_leaving_errno) {
            *result = nullptr;
            // errno stays as it was, so a stale ERANGE is still there for the caller.
            return -1;
        }
        if (w->miss_errno != 0) {
            *result = nullptr;
            errno = w->miss_errno;
            return 0;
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
        w->calls.push_back({name, proto, 0, nullptr, false});
    servent *entry = real(name, proto);
    // A hook that blocks here keeps the caller inside the lookup.
    queried(name);
    return entry;
}
