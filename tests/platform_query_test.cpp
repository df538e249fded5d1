// SPDX-License-Identifier: MIT
// How krb5_getportbyname queries the C library, seen through the spy.
#include "platform_spy.h"
#include "services_fixture.h"

#include <krb5/krb5.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

using platform_spy::erange_style;

using services_fixture::net;

constexpr bool reentrant_build = KRB5_REENTRANT_LOOKUP != 0;

class PlatformQuery : public PrivateDatabaseTest {
protected:
    void SetUp() override
    {
        PrivateDatabaseTest::SetUp();
        if (!IsSkipped())
            services_fixture::write("kerberos 88/udp krb5\nkpasswd 464/tcp\n");
    }
};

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
        EXPECT_EQ(spy.calls[0].reentrant, reentrant_build);
    }
}

TEST_F(PlatformQuery, NullServiceMakesNoQuery)
{
    platform_spy::watch spy;
    EXPECT_EQ(krb5_getportbyname(nullptr, nullptr, "udp", 1234), 1234);
    EXPECT_TRUE(spy.calls.empty());
}

class BufferRetry : public PlatformQuery {
protected:
    void SetUp() override
    {
        if (!reentrant_build)
            GTEST_SKIP() << "this build queries getservbyname, which has no buffer";
        PlatformQuery::SetUp();
    }
};

// Only the same query again, with a larger buffer each time.
void expect_same_query_growing(const platform_spy::watch &spy)
{
    ASSERT_GE(spy.calls.size(), 2U);
    for (std::size_t i = 1; i < spy.calls.size(); ++i) {
        EXPECT_EQ(spy.calls[i].service, spy.calls[0].service);
        EXPECT_EQ(spy.calls[i].proto, spy.calls[0].proto);
        EXPECT_GT(spy.calls[i].buflen, spy.calls[i - 1].buflen);
    }
}

TEST_F(BufferRetry, TooSmallEitherWayRetriesSameQuery)
{
    for (erange_style style : {erange_style::returned, erange_style::in_errno}) {
        platform_spy::watch spy;
        spy.too_small_below = std::size_t{64} * 1024;
        spy.style = style;
        EXPECT_EQ(krb5_getportbyname(nullptr, "krb5", "udp", -1), net(88));
        expect_same_query_growing(spy);
    }
}

TEST_F(BufferRetry, LongEntryFoundInFewQueries)
{
    std::string line = "big 4242/tcp";
    while (line.size() < std::size_t{100} * 1024)
        line += " alias" + std::to_string(line.size());
    services_fixture::write(line + "\n");
    platform_spy::watch spy;
    EXPECT_EQ(krb5_getportbyname(nullptr, "big", "tcp", -1), net(4242));
    expect_same_query_growing(spy);
    EXPECT_LE(spy.calls.size(), 2U);
}

TEST_F(BufferRetry, StaleErrnoIsNotReadAsTooSmall)
{
    platform_spy::watch spy;
    // The spy reads it through its thread's pointer, which cppcheck cannot see.
    // cppcheck-suppress unreadVariable
    spy.fail_leaving_errno = true;
    errno = ERANGE;
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), 777);
    EXPECT_EQ(spy.calls.size(), 1U);
}

TEST_F(BufferRetry, EndlessTooSmallGivesDefault)
{
    platform_spy::watch spy;
    spy.too_small_below = SIZE_MAX;
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), 777);
    expect_same_query_growing(spy);
    EXPECT_LT(spy.calls.size(), 8U);
}

} // namespace
