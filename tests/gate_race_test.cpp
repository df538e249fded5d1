// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The fork gate alone, driven without forking: on one thread a lookup's
// entry and leave, on another a fork's prepare and parent sides, started
// together each round, so that the lookup's count and the fork's closing
// race at the same instant. A fork side that returns from its prepare while
// a lookup is past the gate would let a child inherit the C library's locks.
// And the child's side, as a child runs it with the parent's threads gone:
// here another thread stands for one of them, still holding what it held.
// A program of its own, with a copy of the gate of its own (fork_gate.cpp
// compiled in, without pause points, so that the race runs the library's
// code): a suite linking the library too would have two gates.
#include "fork_gate.h"
#include "time_limit.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

namespace {

struct race {
    std::atomic<unsigned> go{0}, looker_done{0}, forker_done{0};
    std::atomic<bool> stop{false}, past_gate{false}, fork_holds{false};
    std::atomic<long> caught{0};
};

// Each side stays a few reads in its part, for the other to see it there.
constexpr int overlap_reads = 8;

// Spinning, so that both sides start the round at once; yielding now and
// then, so that on a loaded machine with fewer free processors than the
// three spinning threads, the one that has work to do gets one.
constexpr unsigned spins_between_yields = 4096;

// Whether `round` began before the test stopped.
bool wait_for_round(const race &r, unsigned round)
{
    for (unsigned spins = 0; r.go.load() < round;) {
        if (r.stop.load())
            return false;
        if (++spins % spins_between_yields == 0)
            std::this_thread::yield();
    }
    return true;
}

void look_up_rounds(race &r)
{
    for (unsigned round = 1;; ++round) {
        if (!wait_for_round(r, round))
            return;
        const fork_gate::ticket ticket = fork_gate::enter();
        r.past_gate = true;
        for (int i = 0; i < overlap_reads; ++i)
            if (r.fork_holds.load())
                ++r.caught;
        r.past_gate = false;
        fork_gate::leave(ticket);
        r.looker_done = round;
    }
}

void fork_rounds(race &r)
{
    for (unsigned round = 1;; ++round) {
        if (!wait_for_round(r, round))
            return;
        fork_gate::before_fork();
        r.fork_holds = true;
        for (int i = 0; i < overlap_reads; ++i)
            if (r.past_gate.load())
                ++r.caught;
        r.fork_holds = false;
        fork_gate::after_fork_in_parent();
        r.forker_done = round;
    }
}

// How long a race runs: a share of the default time limit, not stretched
// with it, since a slower build races as well in the same time; the waits
// for a side are stretched (time_limit.h).
constexpr std::chrono::seconds race_time{time_limit::default_seconds / 9};

// Static: a side that hangs is left running when the test ends.
race the_race;

// Whether both sides finished `round` within a while.
bool both_done(unsigned round)
{
    const auto patience = std::chrono::steady_clock::now() + time_limit::scaled(race_time);
    for (unsigned spins = 0;
         the_race.looker_done.load() < round || the_race.forker_done.load() < round;) {
        if (++spins % spins_between_yields != 0)
            continue;
        std::this_thread::yield();
        if (std::chrono::steady_clock::now() > patience)
            return false;
    }
    return true;
}

TEST(GateRace, NoLookupPastTheGateWhileAForkHoldsIt)
{
    // Seen here: under qemu-aarch64, 9 reads past the gate in 30,976 rounds,
    // in one of two runs; none natively. qemu's: a store-buffering litmus
    // test without the library broke sequential consistency there too.
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << "the order of memory accesses under " << emulator
                     << " is the emulator's, not the target's: under qemu-aarch64 a "
                        "store-buffering litmus test without this library (a sequentially "
                        "consistent store then load on each side) saw the outcome that "
                        "sequential consistency forbids 1,752 times in 1,000,000 rounds, and "
                        "208 in the gate's shape (one side a read-modify-write); none natively";
    std::thread looker(look_up_rounds, std::ref(the_race));
    std::thread forker(fork_rounds, std::ref(the_race));
    // Bounded by rounds and by time, whichever ends first.
    constexpr unsigned rounds = 20000000;
    const auto until = std::chrono::steady_clock::now() + race_time;
    unsigned round = 0;
    bool hung = false;
    while (!hung && round < rounds && std::chrono::steady_clock::now() < until) {
        for (unsigned burst = 0; burst < 64 && !hung; ++burst) {
            the_race.go = ++round;
            hung = !both_done(round);
        }
    }
    the_race.stop = true;
    if (hung) {
        // A fork waiting for a lookup's wake that never came.
        looker.detach();
        forker.detach();
        FAIL() << "a side of the gate did not finish round " << round << " within 10 s (lookup "
               << (the_race.looker_done.load() < round ? "hung" : "done") << ", fork "
               << (the_race.forker_done.load() < round ? "hung" : "done") << ")";
    }
    looker.join();
    forker.join();
    EXPECT_EQ(the_race.caught.load(), 0)
        << "a lookup was past the gate while a fork held it, in " << the_race.caught.load()
        << " reads over " << round << " rounds";
}

// What a parent's thread, absent from the child, held of the gate at the
// fork: counted in, as a lookup that has not yet seen the gate closed; or
// the forks' turn and the gate closed, as a fork of its own under way (the
// child of a signal handler's fork made meanwhile); or nothing, as a lookup
// waiting at the gate that this thread's fork closed, which goes on once the
// outer fork ends.
enum class held { counted_in, turn, waiting };

struct child_case {
    const char *name;
    held what;
    bool nested; // the child of a fork made from a handler of another fork
};

void PrintTo(const child_case &c, std::ostream *os)
{
    *os << c.name;
}

// In a process of its own, this thread as the child of a fork and another
// thread as what it inherited: the child's own next fork must not wait for
// that thread. A nested child first ends the outer fork, as its caller.
[[noreturn]] void child_forks_again(const child_case &c)
{
    alarm(5);
    if (c.nested)
        fork_gate::before_fork();
    std::atomic<bool> ready{false};
    std::thread other([&] {
        if (c.what == held::counted_in) {
            __atomic_fetch_add(&fork_gate::inside, fork_gate::word{1}, __ATOMIC_SEQ_CST);
        } else if (c.what == held::turn) {
            fork_gate::before_fork();
        } else {
            ready = true;
            fork_gate::leave(fork_gate::enter());
        }
        ready = true;
        for (;;)
            pause();
    });
    while (!ready)
        std::this_thread::yield();
    if (c.nested)
        fork_gate::before_fork();
    fork_gate::after_fork_in_child();
    if (c.nested)
        fork_gate::after_fork_in_parent();
    fork_gate::before_fork();
    fork_gate::after_fork_in_parent();
    _exit(0);
}

class Child : public ::testing::TestWithParam<child_case> {};

TEST_P(Child, ForksAgainWhateverOtherThreadsHeld)
{
    const pid_t pid = fork();
    if (pid == 0)
        child_forks_again(GetParam());
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's next fork waited for a thread that the child does not have "
           "(ended by signal "
        << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
}

const child_case child_cases[] = {
    {"OtherThreadCountedIn", held::counted_in, false},
    {"OtherThreadsForkHeldTheTurn", held::turn, false},
    {"NestedOtherThreadCountedIn", held::counted_in, true},
    {"NestedOtherThreadWaitingAtTheGate", held::waiting, true},
};

INSTANTIATE_TEST_SUITE_P(Gate, Child, ::testing::ValuesIn(child_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// A child made from a signal handler that interrupted the thread's change of
// the count, at any point of it: a timer's handler runs the prepare and the
// child's sides of the gate, as the child of a fork made there would,
// between a single thread's entries and leaves. Between lookups the count
// must be 0 again. (gate_steps_test.cpp lands the fork at each step in
// turn; this one lands it wherever the timer does.)
volatile sig_atomic_t children_made = 0;

void become_child(int)
{
    fork_gate::before_fork();
    fork_gate::after_fork_in_child();
    children_made = children_made + 1;
}

// Exit status 0 when the count was 0 after every lookup; 1 when it was not.
[[noreturn]] void count_across_children()
{
    signal(SIGALRM, become_child);
    const itimerval often{{0, 20}, {0, 20}};
    setitimer(ITIMER_REAL, &often, nullptr);
    const auto until = std::chrono::steady_clock::now() + race_time / 5;
    for (long lookups = 0; std::chrono::steady_clock::now() < until;) {
        for (int i = 0; i < 1000; ++i, ++lookups) {
            fork_gate::leave(fork_gate::enter());
            if ((__atomic_load_n(&fork_gate::inside, __ATOMIC_SEQ_CST) & fork_gate::count_mask) !=
                0) {
                const itimerval off{};
                setitimer(ITIMER_REAL, &off, nullptr);
                std::fprintf(stderr, "count %lu after %ld lookups and %d children\n",
                             __atomic_load_n(&fork_gate::inside, __ATOMIC_SEQ_CST) &
                                 fork_gate::count_mask,
                             lookups, static_cast<int>(children_made));
                _exit(1);
            }
        }
    }
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    std::fprintf(stderr, "%d children made from the handler\n", static_cast<int>(children_made));
    _exit(children_made > 0 ? 0 : 2);
}

TEST(GateSignal, ChildMadeInTheMiddleOfACountChangeCountsRight)
{
    // Seen here: under qemu-hppa the count was off in 7 of 24 runs, and once
    // under qemu-aarch64; in none of 24 runs natively.
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << emulator << " delivers a signal only between the blocks of code it "
                     << "translates, and its atomic operations are its own: what this test "
                     << "interrupts there is the emulator's, not the target's";
    const pid_t pid = fork();
    if (pid == 0)
        count_across_children();
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 2) << "the timer's signal never came";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the count was off after a lookup";
}

} // namespace
