// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Cancellation: a thread cancelled while it is inside the library, and the
// caller's cancellation state and type, on every way through a call.
#include "platform_spy.h"
#include "processes.h"
#include "services_fixture.h"
#include "time_limit.h"

#include <krb5/krb5.h>

#include <dirent.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

using services_fixture::net;

// Open descriptors of this process, or -1 where /proc does not tell.
int open_descriptors()
{
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    int n = 0;
    // Only this thread reads this stream; readdir_r is deprecated.
    // cppcheck-suppress readdirCalled
    while (readdir(dir) != nullptr)
        ++n;
    closedir(dir);
    return n;
}

// Each thread is cancelled before it starts looking up, so the cancel is
// pending through all of its lookups: any cancellation point inside the
// library would end it there.
struct cancelled_looper {
    static constexpr int lookups = 300; // past the C library's retry of its cache daemon
    const std::atomic<bool> *go = nullptr;
    int completed = 0;

    static void *run(void *arg)
    {
        auto *self = static_cast<cancelled_looper *>(arg);
        while (!*self->go)
            std::this_thread::yield();
        for (; self->completed < lookups; ++self->completed)
            krb5_getportbyname(nullptr, "kerberos", "tcp", -1);
        pthread_testcancel();
        return nullptr;
    }
};

// A caller's cancellation state and type.
struct cancel_mode {
    const char *name;
    int state;
    int type;
};

void PrintTo(const cancel_mode &c, std::ostream *os)
{
    *os << c.name;
}

class Cancellation : public PrivateDatabaseTest,
                     public ::testing::WithParamInterface<cancel_mode> {};

// The C library's query holds cancellation points with no clean-up (its
// connect to a name service cache); a thread cancelled there would take a
// descriptor with it.
TEST_F(Cancellation, LookupsAreNoCancellationPoint)
{
    services_fixture::write("kerberos 88/tcp\n");
    ASSERT_EQ(krb5_getportbyname(nullptr, "kerberos", "tcp", -1), net(88));
    const int before = open_descriptors();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/fd to count descriptors";

    constexpr int rounds = 20;
    constexpr int threads_per_round = 8;
    int cancelled = 0, cut_short = 0;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> go{false};
        cancelled_looper loopers[threads_per_round];
        pthread_t threads[threads_per_round];
        for (int i = 0; i < threads_per_round; ++i) {
            loopers[i].go = &go;
            ASSERT_EQ(pthread_create(&threads[i], nullptr, cancelled_looper::run, &loopers[i]), 0);
            pthread_cancel(threads[i]);
        }
        go = true;
        for (int i = 0; i < threads_per_round; ++i) {
            void *status = nullptr;
            pthread_join(threads[i], &status);
            cancelled += status == PTHREAD_CANCELED ? 1 : 0;
            cut_short += loopers[i].completed < cancelled_looper::lookups ? 1 : 0;
        }
    }
    EXPECT_EQ(cancelled, rounds * threads_per_round);
    EXPECT_EQ(cut_short, 0) << "threads were cancelled inside a lookup";
    EXPECT_EQ(open_descriptors(), before);
}

const cancel_mode cancel_modes[] = {
    {"EnabledDeferred", PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DEFERRED},
    {"EnabledAsynchronous", PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_ASYNCHRONOUS},
    {"DisabledDeferred", PTHREAD_CANCEL_DISABLE, PTHREAD_CANCEL_DEFERRED},
    {"DisabledAsynchronous", PTHREAD_CANCEL_DISABLE, PTHREAD_CANCEL_ASYNCHRONOUS},
};

// Every way through a call, each made in the caller's mode: an early return
// or a retry that left out the restore would leave the caller's thread in
// the library's mode.
struct cancel_path {
    const char *name;
    const char *service;
    const char *proto;
    std::size_t too_small_below; // the spy's ERANGE threshold; 0 for none
    int port;                    // -1: the default
};

const cancel_path cancel_paths[] = {
    {"hit", "kerberos", "tcp", 0, 88},
    {"hit on any protocol", "kerberos", nullptr, 0, 88},
    {"miss", "nosuch", "tcp", 0, -1},
    {"empty protocol", "kerberos", "", 0, -1},
    {"empty service", "", "tcp", 0, -1},
    {"null service", nullptr, "tcp", 0, -1},
    {"hit after retries", "kerberos", "tcp", std::size_t{64} * 1024, 88},
    // The spy answers only the reentrant query too small: the locked form hits.
    {"miss after every retry", "kerberos", "tcp", SIZE_MAX, lookup_form::locked ? 88 : -1},
};
constexpr std::size_t cancel_path_count = sizeof cancel_paths / sizeof cancel_paths[0];

// What the thread's port, state and type were after each path's call.
struct calls_in_mode {
    cancel_mode mode;
    int port[cancel_path_count], state[cancel_path_count], type[cancel_path_count];

    static void *run(void *arg)
    {
        auto *self = static_cast<calls_in_mode *>(arg);
        for (std::size_t i = 0; i < cancel_path_count; ++i) {
            platform_spy::watch spy;
            // The spy reads it through its thread's pointer, which cppcheck cannot see.
            // cppcheck-suppress unreadVariable
            spy.too_small_below = cancel_paths[i].too_small_below;
            int ignored;
            pthread_setcanceltype(self->mode.type, &ignored);
            pthread_setcancelstate(self->mode.state, &ignored);
            self->port[i] =
                krb5_getportbyname(nullptr, cancel_paths[i].service, cancel_paths[i].proto, -1);
            pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &self->state[i]);
            pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &self->type[i]);
        }
        return nullptr;
    }
};

TEST_P(Cancellation, CallerStateAndTypeAsTheyWere)
{
    services_fixture::write("kerberos 88/tcp\n");
    calls_in_mode calls{GetParam(), {}, {}, {}};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, calls_in_mode::run, &calls), 0);
    pthread_join(thread, nullptr);
    for (std::size_t i = 0; i < cancel_path_count; ++i) {
        const cancel_path &path = cancel_paths[i];
        SCOPED_TRACE(path.name);
        EXPECT_EQ(calls.port[i], path.port < 0 ? -1 : net(path.port));
        EXPECT_EQ(calls.state[i], calls.mode.state) << "state after the call";
        EXPECT_EQ(calls.type[i], calls.mode.type) << "type after the call";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Cancellation, ::testing::ValuesIn(cancel_modes),
                         [](const auto &row) { return std::string(row.param.name); });

// A thread with asynchronous cancellation, cancelled while its query is
// inside the C library: held there by the spy, after the query, until the
// cancel is sent.
namespace async_cancel {

std::atomic<bool> queried{false}, cancel_sent{false}, returned{false};

void hook(const char *service)
{
    if (std::strcmp(service, "cancel-me") != 0)
        return;
    queried = true;
    while (!cancel_sent)
        std::this_thread::yield();
}

// The cancel unwinds the call's frames without their epilogues, which
// would clear AddressSanitizer's marks around their locals; the thread's
// end would then trip over those. Cleared below this frame.
void clear_stack_marks(void *)
{
#ifdef KRB5_TEST_ASAN
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void *stack = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attr, &stack, &size);
    pthread_attr_destroy(&attr);
    // This frame's address, not a local's: with detect_stack_use_after_return
    // (clang 15's default) locals live on a fake stack elsewhere.
    auto *here = static_cast<char *>(__builtin_frame_address(0));
    __asan_unpoison_memory_region(stack,
                                  static_cast<std::size_t>(here - static_cast<char *>(stack)));
#endif
}

void *run(void *)
{
    void *result = nullptr;
    // The argument only goes to the routine; cppcheck 2.2x's model wants it non-null.
    // cppcheck-suppress nullPointer
    pthread_cleanup_push(clear_stack_marks, nullptr);
    int ignored;
    // NOLINTNEXTLINE(cert-pos47-c): what the library does then is the point here
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &ignored);
    krb5_getportbyname(nullptr, "cancel-me", "tcp", -1);
    returned = true;
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &ignored);
    result = &returned;
    pthread_cleanup_pop(0);
    return result;
}

} // namespace async_cancel

// The library disables cancellation through the call; the cancel stays
// pending until the call restores the caller's state, just before it
// returns, and is acted on there: the query is complete and the library
// holds nothing by then.
TEST_F(Cancellation, AsynchronousCancelDuringCallActsAsItReturns)
{
    services_fixture::write("cancel-me 4321/tcp\nafter 4322/tcp\n");
    ASSERT_EQ(krb5_getportbyname(nullptr, "cancel-me", "tcp", -1), net(4321));
    const int descriptors = open_descriptors();
    platform_spy::set_after_query(async_cancel::hook);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, async_cancel::run, nullptr), 0);
    while (!async_cancel::queried)
        std::this_thread::yield();
    ASSERT_EQ(pthread_cancel(thread), 0);
    async_cancel::cancel_sent = true;
    int not_joined = 0;
    void *result = &not_joined;
    pthread_join(thread, &result);
    platform_spy::set_after_query(nullptr);

    EXPECT_FALSE(async_cancel::returned) << "the cancel was not acted on before the call returned";
    EXPECT_NE(result, &async_cancel::returned) << "the thread ran to its end";
    // glibc 2.36 gives a null result here rather than PTHREAD_CANCELED, with
    // or without the library.
    RecordProperty("join_result", result == PTHREAD_CANCELED ? "PTHREAD_CANCELED"
                                  : result == nullptr        ? "null"
                                                             : "other");
    EXPECT_TRUE(result == PTHREAD_CANCELED || result == nullptr);
    if (descriptors >= 0) {
        EXPECT_EQ(open_descriptors(), descriptors);
    }
    // Another thread's lookup would wait for ever on a lock left held.
    std::atomic<int> next{0};
    std::thread after([&] { next = krb5_getportbyname(nullptr, "after", "tcp", -1); });
    const auto until = std::chrono::steady_clock::now() + time_limit::scaled(10s);
    while (next == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(next, net(4322)) << "the next lookup did not complete";
    if (next == 0)
        after.detach();
    else
        after.join();
}

} // namespace
