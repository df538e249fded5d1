// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The tests' own waits and bounds, on the scale of ctest's time limit. Each
// is written as its share of the limit's default (KRB5_TEST_TIMEOUT's 90 s)
// and stretched as this build stretches the limit itself (the scale for an
// emulator, sanitizers or proot, and a KRB5_TEST_TIMEOUT of the caller's;
// tests/CMakeLists.txt): a child that gets 10 s natively gets 50 s under
// proot, where ctest gives the test 450 s, so that on a slow machine a
// test's own clock neither ends too soon nor runs past ctest's, and its
// message comes before ctest's kill.
#ifndef KRB5_TESTS_TIME_LIMIT_H
#define KRB5_TESTS_TIME_LIMIT_H

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace time_limit {

// ctest's limit for a test in this build, and the default it scales.
constexpr long long seconds = KRB5_TEST_TIME_LIMIT;
constexpr long long default_seconds = KRB5_TEST_TIME_LIMIT_DEFAULT;
static_assert(seconds > 0 && default_seconds > 0, "a test's time limit is a number of seconds");

// A wait or bound of `at_default` under the default limit, in this build.
template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> at_default)
{
    return at_default * seconds / default_seconds;
}

// Whether proot lays the private database (with_services.sh says which
// fixture it took): it stops every thread at each of its system calls and
// serves the newest threads first, so that threads that keep calling starve
// the older ones, the test's own main thread among them.
inline bool under_proot()
{
    const char *fixture = std::getenv("KRB5_TEST_FIXTURE");
    return fixture != nullptr && std::strcmp(fixture, "proot") == 0;
}

} // namespace time_limit

#endif
