// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Faults that real processes meet while threads are inside the library:
// cancellation, fork, and large retry buffers.
#include "services_fixture.h"

#include <krb5/krb5.h>

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using services_fixture::long_line;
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

// Resident bytes of this process, or -1 where /proc does not tell.
long resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = -1;
    if (!(statm >> size >> resident) || resident < 0)
        return -1;
    return resident * sysconf(_SC_PAGESIZE);
}

// Each thread is cancelled before it starts looking up, so the cancel is
// pending through all of its lookups: any cancellation point inside the
// library would end it there.
struct cancelled_looper {
    static constexpr int lookups = 300; // past the C library's retry of its cache daemon
    const std::atomic<bool> *go;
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

using Cancellation = PrivateDatabaseTest;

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

using Fork = PrivateDatabaseTest;

// How a child ended: exit status 0 (found), another end (wrong), or hung
// when it had not finished within its patience and had to be killed.
enum class child_outcome { found, wrong, hung };

child_outcome wait_for(pid_t pid, std::chrono::seconds patience)
{
    if (pid < 0)
        return child_outcome::wrong;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return child_outcome::hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? child_outcome::found
                                                         : child_outcome::wrong;
}

// Forks a child that looks up its entry once and exits 0 when it got it.
child_outcome fork_and_look_up(std::chrono::seconds patience)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(krb5_getportbyname(nullptr, "child", "tcp", -1) == net(3333) ? 0 : 1);
    return wait_for(pid, patience);
}

TEST_F(Fork, ChildLooksUpWhileOtherThreadsAreInside)
{
    // Seen here: under qemu-ppc and qemu-s390x on a loaded machine, one run
    // in four or more had a child hang inside the emulator; natively none.
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "children forked from a threaded program hang inside " << emulator
                     << " itself";
    services_fixture::write("parent 2222/tcp\nchild 3333/tcp\n");
    std::atomic<bool> done{false};
    std::atomic<long> parent_lookups{0};
    std::vector<std::thread> threads(4);
    for (std::thread &t : threads) {
        t = std::thread([&] {
            while (!done) {
                krb5_getportbyname(nullptr, "parent", "tcp", -1);
                ++parent_lookups;
            }
        });
    }
    while (parent_lookups < 100)
        std::this_thread::yield();

    int found = 0, wrong = 0, hung = 0;
    for (int i = 0; i < 100 && hung == 0; ++i) {
        switch (fork_and_look_up(std::chrono::seconds(20))) {
        case child_outcome::found: ++found; break;
        case child_outcome::wrong: ++wrong; break;
        case child_outcome::hung: ++hung; break;
        }
    }
    done = true;
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(hung, 0) << "children stopped after " << found << " found their entry";
    EXPECT_EQ(wrong, 0);
}

// Fork handlers of the program's own that look up a port: one set registered
// before the library's, from the executable's preinit array, which runs
// before any library's constructor, and one after, by the test. They look up
// only in the process that the test arms.
namespace own_handlers {

std::atomic<bool> armed{false};
int early_prepare, early_parent, early_child, late_prepare, late_parent, late_child;

void look_up(int &port)
{
    if (armed)
        port = krb5_getportbyname(nullptr, "child", "tcp", -1);
}

void early_prepare_handler() { look_up(early_prepare); }
void early_parent_handler() { look_up(early_parent); }
void early_child_handler() { look_up(early_child); }
void late_prepare_handler() { look_up(late_prepare); }
void late_parent_handler() { look_up(late_parent); }
void late_child_handler() { look_up(late_child); }

void register_early()
{
    pthread_atfork(early_prepare_handler, early_parent_handler, early_child_handler);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const early_registration)() = register_early;

// In a process of its own: forks while two threads look up, with every
// handler looking up. Exit status 0 when every lookup, in the handlers, the
// parent and the child, got its entry; 2 when the child hung, 1 otherwise.
[[noreturn]] void fork_with_handlers_looking_up()
{
    pthread_atfork(late_prepare_handler, late_parent_handler, late_child_handler);
    armed = true;
    std::atomic<bool> done{false};
    std::atomic<long> lookups{0};
    std::vector<std::thread> threads(2);
    for (std::thread &t : threads) {
        t = std::thread([&] {
            while (!done) {
                krb5_getportbyname(nullptr, "parent", "tcp", -1);
                ++lookups;
            }
        });
    }
    while (lookups < 100)
        std::this_thread::yield();
    const int expected = net(3333);
    const pid_t pid = fork();
    if (pid == 0) {
        const bool all = early_prepare == expected && late_prepare == expected &&
                         early_child == expected && late_child == expected &&
                         krb5_getportbyname(nullptr, "child", "tcp", -1) == expected;
        _exit(all ? 0 : 1);
    }
    const bool parent_ok = pid > 0 && early_parent == expected && late_parent == expected;
    const child_outcome child = wait_for(pid, std::chrono::seconds(20));
    done = true;
    for (std::thread &t : threads)
        t.join();
    _exit(child == child_outcome::hung ? 2 : parent_ok && child == child_outcome::found ? 0 : 1);
}

} // namespace own_handlers

TEST_F(Fork, OwnHandlersMayLookUp)
{
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "children forked from a threaded program hang inside " << emulator
                     << " itself";
    services_fixture::write("parent 2222/tcp\nchild 3333/tcp\n");
    const pid_t driver = fork();
    if (driver == 0)
        own_handlers::fork_with_handlers_looking_up();
    ASSERT_GT(driver, 0);
    const child_outcome outcome = wait_for(driver, std::chrono::seconds(60));
    EXPECT_NE(outcome, child_outcome::hung) << "a fork whose handlers look up hung";
    EXPECT_EQ(outcome, child_outcome::found)
        << "a lookup in a fork handler, the parent or the child went wrong, or the child hung";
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

} // namespace
