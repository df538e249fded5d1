// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Sees the library's queries to the C library: the test executable defines
// getservbyname_r and getservbyname itself, records what it was asked on the
// watching thread, and forwards to the C library's own functions.
#ifndef KRB5_TESTS_PLATFORM_SPY_H
#define KRB5_TESTS_PLATFORM_SPY_H

#include <cstddef>
#include <vector>

namespace platform_spy {

struct call {
    const char *service;
    const char *proto;
    std::size_t buflen; // 0 for getservbyname
    const char *buf;    // nullptr for getservbyname
    bool reentrant;
    // The spy's own frame: how deep the stack went for this query. The
    // difference from the first query's is the stack the library's retry
    // took beyond its ordinary frame.
    const void *frame;
    // With watch::inspect_buffers: whether all of [buf, buf + buflen) was
    // mapped, and the process's virtual size in bytes (-1 where /proc does
    // not tell), as the query was made.
    bool buffer_mapped;
    long virtual_size;
};

// How a C library says that the buffer is too small.
enum class erange_style { returned, in_errno };

// Records the queries made on the constructing thread while it lives.
struct watch {
    watch();
    ~watch();
    watch(const watch &) = delete;
    watch &operator=(const watch &) = delete;

    std::vector<call> calls;
    // getservbyname_r calls with a shorter buffer get ERANGE, in this style.
    std::size_t too_small_below = 0;
    erange_style style = erange_style::returned;
    // Otherwise getservbyname_r fails with -1 and leaves errno as it was.
    bool fail_leaving_errno = false;
    // Otherwise, when not 0, getservbyname_r misses (0, no entry) with errno
    // set to this, as a C library's backend may leave it.
    int miss_errno = 0;
    // Otherwise, when not 0, getservbyname_r makes the real query and
    // returns this, with errno set to failed_errno, leaving the result
    // pointer as the query set it: a failure that still points at an entry.
    int failed_return = 0;
    int failed_errno = 0;
    // Fills in each call's buffer_mapped and virtual_size.
    bool inspect_buffers = false;
};

// Called after every query of the C library, on any thread, with the
// service asked for, while it is set: lets a test hold a thread inside a
// lookup (and in the locked form the library's lock with it).
using query_hook = void (*)(const char *service);
void set_after_query(query_hook hook);

} // namespace platform_spy

#endif
