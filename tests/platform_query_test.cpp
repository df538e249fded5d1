// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// How krb5_getportbyname queries the C library, seen through the spy.
#include "platform_spy.h"
#include "services_fixture.h"

#include <krb5/krb5.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

using services_fixture::net;

TEST_F(PlatformQuery, OneQueryWithArgumentsAsPassed)
{
    // Pointers compared, not strings: the names reach the C library untouched.
    const std::string kerberos = "kerberos", udp = "udp", digits = "88", empty;
    const struct {
        const char *service, *proto;
        int expected;
    } queries[] = {
        {kerberos.c_str(), udp.c_str(), net(88)},
        {kerberos.c_str(), nullptr, net(88)},
        {digits.c_str(), udp.c_str(), -1},
        {empty.c_str(), nullptr, -1},
    };
    for (const auto &q : queries) {
        platform_spy::watch spy;
        EXPECT_EQ(krb5_getportbyname(nullptr, q.service, q.proto, -1), q.expected);
        ASSERT_EQ(spy.calls.size(), 1U) << "service '" << q.service << "'";
        EXPECT_EQ(spy.calls[0].service, q.service);
        EXPECT_EQ(spy.calls[0].proto, q.proto);
        EXPECT_EQ(spy.calls[0].reentrant, !lookup_form::locked);
    }
}

TEST_F(PlatformQuery, NullServiceMakesNoQuery)
{
    platform_spy::watch spy;
    EXPECT_EQ(krb5_getportbyname(nullptr, nullptr, "udp", 1234), 1234);
    EXPECT_TRUE(spy.calls.empty());
}

// errno is the caller's: the library reports nothing through it.
struct errno_case {
    const char *name;
    const char *service;
    const char *proto;
    std::size_t too_small_below; // the spy's ERANGE threshold; 0 for none
    int expected;
};

void PrintTo(const errno_case &c, std::ostream *os)
{
    *os << c.name;
}

const errno_case errno_cases[] = {
    {"Hit", "kerberos", "udp", 0, net(88)},
    {"HitOnAnyProtocol", "kpasswd", nullptr, 0, net(464)},
    {"Miss", "nosuch", "udp", 0, -1},
    {"OtherProtocol", "kpasswd", "udp", 0, -1},
    {"EmptyProtocol", "kerberos", "", 0, -1},
    {"EmptyService", "", "udp", 0, -1},
    {"NullService", nullptr, "udp", 0, -1},
    {"HitAfterRetries", "kerberos", "udp", std::size_t{64} * 1024, net(88)},
    {"MissAfterEveryRetry", "kerberos", "udp", SIZE_MAX, -1},
};

class Errno : public PlatformQuery, public ::testing::WithParamInterface<errno_case> {};

TEST_P(Errno, LeftAsTheCallerHadIt)
{
    const errno_case &c = GetParam();
    if (c.too_small_below != 0 && !lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    for (int before : {0, EINTR, ERANGE, ENOENT}) {
        platform_spy::watch spy;
        // The spy reads it through its thread's pointer, which cppcheck cannot see.
        // cppcheck-suppress unreadVariable
        spy.too_small_below = c.too_small_below;
        errno = before;
        EXPECT_EQ(krb5_getportbyname(nullptr, c.service, c.proto, -1), c.expected);
        EXPECT_EQ(errno, before);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Errno, ::testing::ValuesIn(errno_cases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
