// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The retry with a larger buffer when the query's is too small: the buffers
// it tries, what it takes for a miss or a stale errno, and what its mapped
// buffers cost in memory.
#include "buffer_retry.h"
#include "platform_spy.h"
#include "processes.h"
#include "services_fixture.h"
#include "time_limit.h"

#include <krb5/krb5.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using platform_spy::erange_style;

using services_fixture::long_line;
using services_fixture::net;

class BufferRetry : public PlatformQuery {
protected:
    void SetUp() override
    {
        if (!lookup_form::fills_buffer)
            GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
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
// The first two mapped buffers, for the tests that mean them rather than the
// rule's figures.
constexpr std::size_t first_mapped = krb5_buffer::first_mapped_size,
                      second_mapped = first_mapped * krb5_buffer::growth;

// The rule, exactly: 1 KiB, then 7 KiB, both on the stack, then 256 KiB,
// 2 MiB and 16 MiB in one mapping; an entry that needs more than 16 MiB
// gives the default after those five queries. Written out rather than taken
// from buffer_retry.h's constants, so that moving one fails here until the
// rule's new figures are written down too.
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
    {"JustOverTheStack", 1 * KiB + 1, {1 * KiB, 7 * KiB}, net(88)},
    {"FitsTheRetryStack", 7 * KiB, {1 * KiB, 7 * KiB}, net(88)},
    {"JustOverTheRetryStack", 7 * KiB + 1, {1 * KiB, 7 * KiB, 256 * KiB}, net(88)},
    {"Fits256KiB", 256 * KiB, {1 * KiB, 7 * KiB, 256 * KiB}, net(88)},
    {"Over256KiB", 256 * KiB + 1, {1 * KiB, 7 * KiB, 256 * KiB, 2 * MiB}, net(88)},
    {"Over2MiB", 2 * MiB + 1, {1 * KiB, 7 * KiB, 256 * KiB, 2 * MiB, 16 * MiB}, net(88)},
    {"Fits16MiB", 16 * MiB, {1 * KiB, 7 * KiB, 256 * KiB, 2 * MiB, 16 * MiB}, net(88)},
    {"Over16MiBGivesDefault", 16 * MiB + 1, {1 * KiB, 7 * KiB, 256 * KiB, 2 * MiB, 16 * MiB}, 777},
    {"AlwaysTooSmallGivesDefault", SIZE_MAX, {1 * KiB, 7 * KiB, 256 * KiB, 2 * MiB, 16 * MiB}, 777},
};

// AddressSanitizer may keep a function's frame on a fake stack of its own,
// far from the thread's (seen here with Debian 13's clang).
#ifdef KRB5_TEST_ASAN
constexpr bool frames_on_the_stack = false;
#else
constexpr bool frames_on_the_stack = true;
#endif

// Whether a query's buffer lies on this thread's stack, near `here`: the
// stack buffers are a few KiB from the test's frame, a mapping far away.
bool on_stack_near(const char *buf, const void *here)
{
    const auto mark = reinterpret_cast<std::uintptr_t>(here),
               at = reinterpret_cast<std::uintptr_t>(buf);
    const auto distance = mark > at ? mark - at : at - mark;
    return distance < (std::uintptr_t{1} << 20);
}

// The stack that a query was made on beyond the call's first query: what
// the retry's own frames and buffers add to the ordinary path's.
std::size_t stack_beyond_first(const platform_spy::watch &spy, const platform_spy::call &call)
{
    const auto first = reinterpret_cast<std::uintptr_t>(spy.calls.front().frame),
               here = reinterpret_cast<std::uintptr_t>(call.frame);
    return first > here ? first - here : 0;
}

// What the manual allows any path beyond the ordinary frame.
constexpr std::size_t stack_bound = 8 * KiB;

class RetryRule : public BufferRetry, public ::testing::WithParamInterface<retry_case> {};

TEST_P(RetryRule, BuffersTried)
{
    const retry_case &c = GetParam();
    platform_spy::watch spy;
    // cppcheck-suppress unreadVariable
    spy.too_small_below = c.needs;
    const char here = 0;
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), c.expected);
    std::vector<std::size_t> tried(spy.calls.size());
    std::transform(spy.calls.begin(), spy.calls.end(), tried.begin(),
                   [](const platform_spy::call &call) { return call.buflen; });
    EXPECT_EQ(tried, c.buffers);
    // The buffers under 256 KiB on the stack, the larger ones mapped; no
    // path deeper than the bound, and the mapped attempts made once the
    // retry's stack buffer is off the stack again.
    if (frames_on_the_stack) {
        std::size_t deepest = 0, deepest_mapped = 0;
        for (const platform_spy::call &call : spy.calls) {
            EXPECT_EQ(on_stack_near(call.buf, &here), call.buflen < 256 * KiB) << call.buflen;
            const std::size_t beyond = stack_beyond_first(spy, call);
            deepest = std::max(deepest, beyond);
            EXPECT_LE(beyond, stack_bound) << call.buflen;
            if (call.buflen >= 256 * KiB) {
                deepest_mapped = std::max(deepest_mapped, beyond);
                EXPECT_LT(beyond, 1 * KiB) << call.buflen;
            }
        }
        RecordProperty("stack_beyond_ordinary", static_cast<int>(deepest));
        RecordProperty("stack_of_mapped_attempts", static_cast<int>(deepest_mapped));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RetryRule, ::testing::ValuesIn(retry_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// The retry of buffer_retry.h over a query of the test's own, which always
// answers too small and notes how deep the stack is. The library's build
// may pop the retry's frame before the mapped attempts by a tail call;
// this source is compiled without tail calls (tests/CMakeLists.txt), as a
// build with the stack protector or a sanitizer lays the frames, so that a
// stack buffer still in a frame during the mapped attempts shows.
struct frame_seen {
    std::size_t len;
    const void *frame;
    // Read below, so that the buffer is there at all: a compiler drops one
    // that nothing reads (clang did).
    const char *buf;
};
std::vector<frame_seen> frames_seen;

struct frame_noting_form {
    [[gnu::noinline]] static krb5_buffer::outcome query(const char *, const char *, char *buf,
                                                        std::size_t len, int &)
    {
        frames_seen.push_back({len, __builtin_frame_address(0), buf});
        return krb5_buffer::outcome::too_small;
    }
};

TEST(RetryFrames, MappedAttemptsLeaveTheRetryStackBuffer)
{
    if (!frames_on_the_stack)
        GTEST_SKIP() << "under AddressSanitizer the buffers may lie on a fake stack of its own";
    frames_seen.clear();
    frames_seen.reserve(8);
    EXPECT_EQ(krb5_buffer::lookup<frame_noting_form>("any", "tcp", 777), 777);
    ASSERT_EQ(frames_seen.size(), 5U);
    const void *const first_frame = frames_seen.front().frame;
    const auto first = reinterpret_cast<std::uintptr_t>(first_frame);
    for (const frame_seen &seen : frames_seen) {
        EXPECT_EQ(on_stack_near(seen.buf, first_frame), seen.len < first_mapped) << seen.len;
        const auto here = reinterpret_cast<std::uintptr_t>(seen.frame);
        // Either way: the stack grows up on hppa.
        const std::size_t beyond = first > here ? first - here : here - first;
        EXPECT_LE(beyond, stack_bound) << seen.len;
        if (seen.len == krb5_buffer::retry_stack_size) {
            EXPECT_GE(beyond, krb5_buffer::retry_stack_size)
                << "the retry's buffer is on the stack";
        } else if (seen.len >= first_mapped) {
            EXPECT_LT(beyond, 1 * KiB)
                << seen.len << ": the retry's stack buffer is still in a frame";
        }
    }
}

// files reads every line up to the entry into the buffer; db and nscd give
// the entry's own line alone, which the first buffer holds.
TEST_F(BufferRetry, EntryBehind2MiBLineQueriesAsTheBackendReads)
{
    services_fixture::write(services_fixture::long_line("filler", 1, 2 * MiB) + "after 4244/tcp\n");
    const bool reads_lines_before = private_services::backend() == "files";
    platform_spy::watch spy;
    EXPECT_EQ(krb5_getportbyname(nullptr, "after", "tcp", -1), net(4244));
    if (reads_lines_before)
        expect_same_query_growing(spy);
    EXPECT_EQ(spy.calls.size(), reads_lines_before ? 5U : 1U)
        << private_services::backend() << " backend";
}

// A failure that still leaves the result pointing at an entry is a
// failure: the call gives the default after that one query.
struct failed_query_case {
    const char *name;
    int returned;
    int error;
};

void PrintTo(const failed_query_case &c, std::ostream *os)
{
    *os << c.name;
}

const failed_query_case failed_query_cases[] = {
    {"ErrorReturned", EIO, 0},
    {"MinusOneWithErrno", -1, EIO},
};

class FailedQueryWithEntry : public BufferRetry,
                             public ::testing::WithParamInterface<failed_query_case> {};

TEST_P(FailedQueryWithEntry, GivesTheDefault)
{
    if (lookup_form::name != "r6")
        GTEST_SKIP() << "the spy's failing answer is that of the r6 form's query";
    const failed_query_case &c = GetParam();
    platform_spy::watch spy;
    // cppcheck-suppress unreadVariable
    spy.failed_return = c.returned;
    // cppcheck-suppress unreadVariable
    spy.failed_errno = c.error;
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), 777);
    EXPECT_EQ(spy.calls.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Returns, FailedQueryWithEntry, ::testing::ValuesIn(failed_query_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// On Linux the call maps the first mapped buffer alone, which costs less to
// map than the bound, and grows it only for an entry that needs more: the
// process's virtual size at the first mapped attempt has grown by less than
// the second buffer, and every attempt's buffer is mapped over its length.
TEST_F(BufferRetry, LinuxMapsTheFirstSizeAloneAndGrowsIt)
{
#ifndef __linux__
    GTEST_SKIP() << "elsewhere the call maps the largest buffer at once";
#endif
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "the address space under " << emulator << " is the emulator's";
    platform_spy::watch spy;
    // Room for what the spy records, so that its own allocations leave the
    // virtual size alone.
    spy.calls.reserve(8);
    // cppcheck-suppress unreadVariable
    spy.too_small_below = SIZE_MAX;
    // cppcheck-suppress unreadVariable
    spy.inspect_buffers = true;
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), 777);
    ASSERT_EQ(spy.calls.size(), 5U);
    const long before = spy.calls.front().virtual_size;
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/statm to read the virtual size";
    for (const platform_spy::call &call : spy.calls) {
        EXPECT_TRUE(call.buffer_mapped) << call.buflen;
        if (call.buflen == first_mapped) {
            EXPECT_LT(call.virtual_size - before, static_cast<long>(second_mapped))
                << "the first mapping is larger than the first mapped buffer";
        }
    }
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

// A miss is an answer: once a larger buffer gets one, the call ends there,
// on the retry's stack buffer as in the mapping.
TEST_F(BufferRetry, MissAfterTooSmallEndsTheCall)
{
    const struct {
        std::size_t needs;
        std::vector<std::size_t> buffers;
    } cases[] = {{2 * KiB, {1 * KiB, 7 * KiB}}, {8 * KiB, {1 * KiB, 7 * KiB, 256 * KiB}}};
    for (const auto &c : cases) {
        for (erange_style style : {erange_style::returned, erange_style::in_errno}) {
            SCOPED_TRACE(c.needs);
            platform_spy::watch spy;
            // The spy reads them through its thread's pointer, which cppcheck cannot see.
            // cppcheck-suppress unreadVariable
            spy.too_small_below = c.needs;
            // cppcheck-suppress unreadVariable
            spy.style = style;
            EXPECT_EQ(krb5_getportbyname(nullptr, "nosuch", "udp", 777), 777);
            std::vector<std::size_t> tried(spy.calls.size());
            std::transform(spy.calls.begin(), spy.calls.end(), tried.begin(),
                           [](const platform_spy::call &call) { return call.buflen; });
            EXPECT_EQ(tried, c.buffers);
        }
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

// The last buffer is the bound; a line of one-letter aliases, each two bytes
// of line and a pointer, fills 16 MiB at about 3.2 MiB of line (on 64-bit
// targets).
// An exact fit, and one byte or one alias more.
TEST_F(BufferRetry, EntryAtTheBoundWithAliases)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the buffer's use is that of glibc's files backend";
#endif
    constexpr std::size_t bound = krb5_buffer::max_size, pointer = sizeof(char *);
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

// Resident bytes of this process, or -1 where /proc does not tell.
long resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = -1;
    if (!(statm >> size >> resident) || resident < 0)
        return -1;
    return resident * sysconf(_SC_PAGESIZE);
}

using RetryMemory = PrivateDatabaseTest;

// Lookups of `service` on 16 threads at once, 3 each; returns how many did not
// get `port`.
int look_up_on_threads(const char *service, int port)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads(16);
    for (std::thread &t : threads) {
        t = std::thread([&] {
            for (int n = 0; n < 3; ++n)
                if (krb5_getportbyname(nullptr, service, "tcp", -1) != net(port))
                    ++wrong;
        });
    }
    for (std::thread &t : threads)
        t.join();
    return wrong;
}

// The buffers for an entry behind a long line are megabytes; an allocator
// that kept them would leave every calling thread that much larger.
TEST_F(RetryMemory, GoesBackToTheSystem)
{
    if (!lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    // Seen here: under qemu-user on a loaded machine the emulator's own
    // memory grew by 9 to 22 MB across the same lookups.
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "resident memory under " << emulator << " is mostly the emulator's own";
    services_fixture::write("short 4243/tcp\n" + long_line("filler", 1, std::size_t{2} << 20) +
                            "after 4244/tcp\n");
    // The same threads first with the short entry, so that what they cost
    // themselves (stacks, the allocator's per-thread arenas) is counted before.
    EXPECT_EQ(look_up_on_threads("short", 4243), 0);
    const long before = resident_bytes();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/statm to read resident memory";
    EXPECT_EQ(look_up_on_threads("after", 4244), 0);
    // Kept buffers would come to 2 MiB and more a thread, over 32 MiB for
    // these 16 (46 MB seen here).
    EXPECT_LT(resident_bytes() - before, long{8} << 20);
}

// Minor page faults of this thread so far.
long minor_faults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Each attempt at an entry behind a long line reads the line again, from
// the start of the buffer; the pages that an earlier attempt of the call
// touched serve the next one. Fresh pages for each attempt would fault in
// the 2 MiB line (512 pages) and its aliases' pointers again: over 1,000 a
// call.
TEST_F(RetryMemory, LongLineFaultsEachPageOnce)
{
    if (!lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "page faults under " << emulator << " are mostly the emulator's own";
    services_fixture::write(long_line("filler", 1, std::size_t{2} << 20) + "after 4244/tcp\n");
    // The first call pays for what every call shares: the file in the page
    // cache, the C library's stream buffer.
    ASSERT_EQ(krb5_getportbyname(nullptr, "after", "tcp", -1), net(4244));
    const long before = minor_faults();
    EXPECT_EQ(krb5_getportbyname(nullptr, "after", "tcp", -1), net(4244));
    const long faults = minor_faults() - before;
    RecordProperty("minor_faults", static_cast<int>(faults));
    EXPECT_LE(faults, 800) << "minor page faults in one call";
}

// An entry that the second mapped buffer holds: the attempt on the first
// filled its pages, and the larger buffer keeps them, so a call faults in
// the line's pages once. Fresh pages for the larger buffer would fault the
// first buffer's in again, 64 more.
TEST_F(RetryMemory, GrownBufferFaultsEachPageOnce)
{
    if (!lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "page faults under " << emulator << " are mostly the emulator's own";
#ifdef KRB5_TEST_TSAN
    // Seen here: 350 in one call, against the 304 allowed.
    GTEST_SKIP() << "under ThreadSanitizer a call faults in pages of the runtime's own beside "
                    "the buffer's";
#endif
    constexpr std::size_t line = second_mapped / 2;
    services_fixture::write("#" + std::string(line, 'x') + "\nafter 4244/tcp\n");
    ASSERT_EQ(krb5_getportbyname(nullptr, "after", "tcp", -1), net(4244));
    const long before = minor_faults();
    EXPECT_EQ(krb5_getportbyname(nullptr, "after", "tcp", -1), net(4244));
    const long faults = minor_faults() - before;
    RecordProperty("minor_faults", static_cast<int>(faults));
    // The line's pages, and a few of the C library's own (about 20 seen).
    EXPECT_LE(faults, static_cast<long>(line) / sysconf(_SC_PAGESIZE) + 48)
        << "minor page faults in one call";
}

// Virtual size of this process, or -1 where /proc does not tell.
long virtual_bytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = -1;
    if (!(statm >> size) || size < 0)
        return -1;
    return size * sysconf(_SC_PAGESIZE);
}

// In a child: leaves the address space `room` bytes to spare, which must
// leave none for a mapping of `no_room_for`. 0, or the exit status that says
// why not: 3, no limit could be set; 4, the limit left room for it.
int limit_address_space(std::size_t room, std::size_t no_room_for)
{
    const long size = virtual_bytes();
    const auto spare = static_cast<long>(room);
    const rlimit limit{static_cast<rlim_t>(size + spare), static_cast<rlim_t>(size + spare)};
    if (size < 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    // munmap takes it as it is; cppcheck 2.17 would have it const.
    // cppcheck-suppress constVariablePointer
    void *const mapped = mmap(nullptr, no_room_for, PROT_READ | PROT_WRITE,
                              // cppcheck-suppress invalidFunctionArg
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return 0;
    // mmap fails with MAP_FAILED, never a null pointer, which cppcheck 2.17
    // takes it to give.
    // cppcheck-suppress nullPointerOutOfMemory
    munmap(mapped, no_room_for);
    return 4;
}

// A comment line of `line` bytes before the entry, in an address space with
// `room` bytes to spare, which must leave none for a mapping of `no_room_for`:
// the entry is still found.
void expect_found_under_limit(std::size_t line, std::size_t room, std::size_t no_room_for)
{
    services_fixture::write("#" + std::string(line, 'x') + "\nafter 4244/tcp\n");
    ASSERT_EQ(krb5_getportbyname(nullptr, "after", "tcp", -1), net(4244));
    const pid_t pid = fork();
    if (pid == 0) {
        if (const int why = limit_address_space(room, no_room_for))
            _exit(why);
        _exit(krb5_getportbyname(nullptr, "after", "tcp", -1) == net(4244) ? 0 : 1);
    }
    int code = -1;
    EXPECT_EQ(wait_for(pid, time_limit::scaled(20s), &code), child_outcome::found)
        << (code == 3   ? "no limit could be set"
            : code == 4 ? "the limit left room for a mapping of " + std::to_string(no_room_for)
                        : std::string("the entry was not found under the limit"));
}

// An address space with room for the first mapped buffer but not for the
// larger ones: an entry that fits the first is still found.
TEST_F(RetryMemory, EntryThatFitsFoundUnderAddressSpaceLimit)
{
    if (!lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "the address space under " << emulator << " is the emulator's";
    // A line that the first mapped buffer holds, and no buffer before it;
    // room for that buffer and what the query needs besides.
    expect_found_under_limit(first_mapped / 2, second_mapped / 2, second_mapped);
}

// Room for the second mapped buffer but not for the bound: the buffer grows,
// or is mapped, only as far as there is room, and an entry that fits is found.
TEST_F(RetryMemory, EntryThatFitsTheSecondFoundUnderAddressSpaceLimit)
{
    if (!lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "the address space under " << emulator << " is the emulator's";
    expect_found_under_limit(second_mapped / 2, krb5_buffer::max_size / 2, krb5_buffer::max_size);
}

// Room to grow to the second mapped buffer, but not for the reservation in
// which Linux grows it past a huge page's boundary (the second buffer and a
// huge page more): the buffer grows where the kernel finds room, and an
// entry that fits is found.
TEST_F(RetryMemory, EntryThatFitsTheSecondFoundWithoutRoomForHugePages)
{
    if (!lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "the address space under " << emulator << " is the emulator's";
    expect_found_under_limit(second_mapped / 2, second_mapped + second_mapped / 2,
                             second_mapped + 2 * MiB);
}

// An address space without room even for the first mapped buffer: the call
// gives the default, and no query is handed the failed mapping's address.
TEST_F(RetryMemory, NoRoomForAnyBufferGivesDefaultWithoutQuerying)
{
    if (!lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "the address space under " << emulator << " is the emulator's";
    const pid_t pid = fork();
    if (pid == 0) {
        platform_spy::watch spy;
        // Room for what the spy records, made before the limit.
        spy.calls.reserve(8);
        // Every attempt too small; the spy then writes no buffer, so a query
        // into the failed mapping shows in what it saw rather than as a crash.
        // cppcheck-suppress unreadVariable
        spy.too_small_below = SIZE_MAX;
        if (const int why = limit_address_space(krb5_buffer::first_mapped_size / 4,
                                                krb5_buffer::first_mapped_size))
            _exit(why);
        const int port = krb5_getportbyname(nullptr, "kerberos", "tcp", 777);
        if (std::any_of(spy.calls.begin(), spy.calls.end(), [](const platform_spy::call &c) {
                // MAP_FAILED is the C library's ((void *)-1).
                // cppcheck-suppress intToPointerCast
                return c.buf == static_cast<const char *>(MAP_FAILED);
            }))
            _exit(5);
        // The two queries on the stack, and none after the failed mapping.
        _exit(port == 777 && spy.calls.size() == 2 ? 0 : 1);
    }
    int code = -1;
    EXPECT_EQ(wait_for(pid, time_limit::scaled(20s), &code), child_outcome::found)
        << (code == 3   ? "no limit could be set"
            : code == 4 ? "the limit left room for the first mapped buffer"
            : code == 5 ? "a query was handed MAP_FAILED as its buffer"
                        : "not the default after the two queries on the stack");
}

// Room for the first mapped buffer and not for the second: the attempts end
// at the first, and no query is handed a length past the mapping, which
// has no room to grow.
TEST_F(RetryMemory, NoRoomToGrowEndsAtTheFirstMapping)
{
    if (!lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "the address space under " << emulator << " is the emulator's";
    const pid_t pid = fork();
    if (pid == 0) {
        platform_spy::watch spy;
        spy.calls.reserve(8);
        // Every attempt too small, so that the spy writes no buffer: a length
        // past the mapping shows in what it saw rather than as a crash.
        // cppcheck-suppress unreadVariable
        spy.too_small_below = SIZE_MAX;
        // cppcheck-suppress unreadVariable
        spy.inspect_buffers = true;
        if (const int why = limit_address_space(second_mapped / 2, second_mapped))
            _exit(why);
        const int port = krb5_getportbyname(nullptr, "kerberos", "tcp", 777);
        if (std::any_of(spy.calls.begin(), spy.calls.end(),
                        [](const platform_spy::call &c) { return !c.buffer_mapped; }))
            _exit(5);
        _exit(port == 777 && spy.calls.size() == 3 && spy.calls.back().buflen == first_mapped ? 0
                                                                                              : 1);
    }
    int code = -1;
    EXPECT_EQ(wait_for(pid, time_limit::scaled(20s), &code), child_outcome::found)
        << (code == 3   ? "no limit could be set"
            : code == 4 ? "the limit left room for the second mapped buffer"
            : code == 5 ? "a query was handed a length past its buffer's mapping"
                        : "not the default after the first mapped buffer");
}

// An entry that the retry's stack buffer holds needs no mapping: it is found
// in an address space without room for one, behind lines of the C library's
// own, which the spy does not shorten.
TEST_F(RetryMemory, EntryThatFitsTheRetryStackNeedsNoMapping)
{
    if (!lookup_form::fills_buffer)
        GTEST_SKIP() << "the " << lookup_form::name << " form fills no buffer of the library's";
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "the address space under " << emulator << " is the emulator's";
    // A comment line over the first stack buffer, within the second.
    expect_found_under_limit(krb5_buffer::retry_stack_size - 8, krb5_buffer::first_mapped_size / 4,
                             krb5_buffer::first_mapped_size);
}

} // namespace
