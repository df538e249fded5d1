// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// How krb5_getportbyname queries the C library, seen through the spy.
#include "platform_spy.h"
#include "services_fixture.h"

#include <krb5/krb5.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform_spy::erange_style;

using services_fixture::net;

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

class BufferRetry : public PlatformQuery {
protected:
    void SetUp() override
    {
        if (!lookup_form::fills_buffer)
            GTEST_SKIP() << "the " << lookup_form::name
                         << " form fills no buffer of the library's";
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

constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;

// The rule, exactly: 1 KiB, then 256 KiB, 2 MiB and 16 MiB; an entry that
// needs more than 16 MiB gives the default after those four queries.
struct retry_case {
    const char *name;
    std::size_t needs; // the spy says ERANGE below this
    std::vector<std::size_t> buffers;
    int expected;
};

void PrintTo(const retry_case &c, std::ostream *os)
{
    *os << c.name;
}

const retry_case retry_cases[] = {
    {"FitsOnTheStack", 1 * KiB, {1 * KiB}, net(88)},
    {"JustOverTheStack", 1 * KiB + 1, {1 * KiB, 256 * KiB}, net(88)},
    {"Fits256KiB", 256 * KiB, {1 * KiB, 256 * KiB}, net(88)},
    {"Over256KiB", 256 * KiB + 1, {1 * KiB, 256 * KiB, 2 * MiB}, net(88)},
    {"Over2MiB", 2 * MiB + 1, {1 * KiB, 256 * KiB, 2 * MiB, 16 * MiB}, net(88)},
    {"Fits16MiB", 16 * MiB, {1 * KiB, 256 * KiB, 2 * MiB, 16 * MiB}, net(88)},
    {"Over16MiBGivesDefault", 16 * MiB + 1, {1 * KiB, 256 * KiB, 2 * MiB, 16 * MiB}, 777},
    {"AlwaysTooSmallGivesDefault", SIZE_MAX, {1 * KiB, 256 * KiB, 2 * MiB, 16 * MiB}, 777},
};

class RetryRule : public BufferRetry, public ::testing::WithParamInterface<retry_case> {};

TEST_P(RetryRule, BuffersTried)
{
    const retry_case &c = GetParam();
    platform_spy::watch spy;
    // cppcheck-suppress unreadVariable
    spy.too_small_below = c.needs;
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), c.expected);
    std::vector<std::size_t> tried(spy.calls.size());
    std::transform(spy.calls.begin(), spy.calls.end(), tried.begin(),
                   [](const platform_spy::call &call) { return call.buflen; });
    EXPECT_EQ(tried, c.buffers);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RetryRule, ::testing::ValuesIn(retry_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// files reads every line up to the entry into the buffer; db and nscd give
// the entry's own line alone, which the first buffer holds.
TEST_F(BufferRetry, EntryBehind2MiBLineQueriesAsTheBackendReads)
{
    services_fixture::write(services_fixture::long_line("filler", 1, 2 * MiB) +
                            "after 4244/tcp\n");
    const bool reads_lines_before = private_services::backend() == "files";
    platform_spy::watch spy;
    EXPECT_EQ(krb5_getportbyname(nullptr, "after", "tcp", -1), net(4244));
    if (reads_lines_before)
        expect_same_query_growing(spy);
    EXPECT_EQ(spy.calls.size(), reads_lines_before ? 4U : 1U)
        << private_services::backend() << " backend";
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

// A miss may leave errno set, to anything but the form's own "too small":
// it is still a miss, and costs one query.
TEST_F(BufferRetry, MissLeavingErrnoSetTakesOneQuery)
{
    for (int left : {ENOENT, EAGAIN, EINTR, EIO}) {
        platform_spy::watch spy;
        // cppcheck-suppress unreadVariable
        spy.miss_errno = left;
        EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), 777) << "errno " << left;
        EXPECT_EQ(spy.calls.size(), 1U) << "errno " << left;
    }
}

// A miss is an answer: once a larger buffer gets one, the call ends there.
TEST_F(BufferRetry, MissAfterTooSmallEndsTheCall)
{
    for (erange_style style : {erange_style::returned, erange_style::in_errno}) {
        platform_spy::watch spy;
        // The spy reads them through its thread's pointer, which cppcheck cannot see.
        // cppcheck-suppress unreadVariable
        spy.too_small_below = 2 * KiB;
        // cppcheck-suppress unreadVariable
        spy.style = style;
        EXPECT_EQ(krb5_getportbyname(nullptr, "nosuch", "udp", 777), 777);
        std::vector<std::size_t> tried(spy.calls.size());
        std::transform(spy.calls.begin(), spy.calls.end(), tried.begin(),
                       [](const platform_spy::call &call) { return call.buflen; });
        EXPECT_EQ(tried, (std::vector<std::size_t>{1 * KiB, 256 * KiB}));
    }
}

// What glibc's files backend needs of the buffer for an entry's line, found
// from its answers (the smallest buffer that gets the entry, for lines of
// many lengths and numbers of aliases): the line with its newline and one
// byte more, rounded up to a pointer's alignment, then a pointer per alias
// and two more. Every line up to the entry is read into the buffer and must
// fit; a comment line needs its length and two bytes.
std::size_t glibc_buffer_for(std::size_t line_length, std::size_t aliases)
{
    constexpr std::size_t pointer = sizeof(char *);
    const std::size_t text = (line_length + 1 + pointer - 1) / pointer * pointer;
    return text + pointer * (aliases + 2);
}

// The entry "edge 4321/tcp" with `aliases` aliases of one letter, the first
// of them `pad` letters longer.
std::string edge_line(std::size_t aliases, std::size_t pad)
{
    std::string line = "edge 4321/tcp";
    line.reserve(line.size() + 2 * aliases + pad + 1);
    for (std::size_t i = 0; i < aliases; ++i)
        line += i == 0 ? " a" + std::string(pad, 'a') : std::string(" a");
    return line + "\n";
}

// The last buffer is 16 MiB; a line of one-letter aliases, each two bytes of
// line and a pointer, fills it at about 3.2 MiB of line (on 64-bit targets).
// An exact fit, and one byte or one alias more.
TEST_F(BufferRetry, EntryAtTheBoundWithAliases)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the buffer's use is that of glibc's files backend";
#endif
    constexpr std::size_t bound = 16 * MiB, pointer = sizeof(char *);
    // The line's end plus its NUL falls on a pointer's alignment, so that one
    // byte more moves the pointers on by one.
    const std::size_t base = edge_line(0, 0).size() + 1 + 2 * pointer;
    const std::size_t aliases = (bound - base) / (pointer + 2);
    const std::size_t pad = bound - base - aliases * (pointer + 2);
    const struct {
        const char *name;
        std::size_t aliases, pad, needs;
        int expected;
    } cases[] = {
        {"fills the last buffer exactly", aliases, pad, bound, net(4321)},
        {"one byte of line more", aliases, pad + 1, bound + pointer, 777},
        {"one alias more", aliases + 1, pad, bound + 2 * pointer, 777},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = edge_line(c.aliases, c.pad);
        ASSERT_EQ(glibc_buffer_for(line.size(), c.aliases), c.needs);
        services_fixture::write(line);
        platform_spy::watch spy;
        EXPECT_EQ(krb5_getportbyname(nullptr, "edge", "tcp", 777), c.expected);
        ASSERT_FALSE(spy.calls.empty());
        EXPECT_EQ(spy.calls.back().buflen, bound);
    }
}

} // namespace
