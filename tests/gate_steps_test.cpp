// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The fork gate's steps, one at a time: the tests' copy of the gate
// (KRB5_GATE_TEST_HOOKS) stops a thread at a named step of its lookup or
// fork, so that each harmful interleaving happens in every run, whatever
// the processors are doing; and a signal handler's fork is stood for by a
// fork made right at a step. A program of its own, linking the copy of the
// gate with pause points; gate_race_test.cpp races the library's code.
#include "fork_gate.h"
#include "processes.h"
#include "time_limit.h"

#include <gtest/gtest.h>

#include <krb5/krb5.h>

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

namespace {

using fork_gate::point;

// Every bound here is a share of the tests' time limit (scaled for an
// emulator, sanitizers or proot, as tests/CMakeLists.txt gives it).
std::chrono::milliseconds patience()
{
    return std::chrono::milliseconds(time_limit::seconds * 1000 / 4);
}

// The steps of the test's own around the gate's: a lookup inside the C
// library, a fork between its prepare and parent sides, and the end of an
// actor's part.
constexpr int inside_library = 100, fork_held = 101, no_point = -1;

int code(point p)
{
    return static_cast<int>(p);
}

bool blocks(int p)
{
    return p == code(point::waiting) || p == code(point::prepare_waiting) ||
           p == code(point::turn_waiting);
}

// What an actor does: a lookup (its entry, a while inside, its leave), a
// fork's sides without forking (its prepare, a while holding, the parent's
// side), a real fork, or a fork's sides and then a lookup.
enum class op { lookup, fork_sides, fork, fork_sides_then_lookup };

struct plan {
    op what = op::lookup;
    int fork_at = no_point;   // a signal handler's fork lands here
    unsigned fork_depth = 1;  // ... in a lookup this deep (0: outside any)
    int nest_at = no_point;   // a signal handler's lookup runs here
    unsigned chain = 0;       // children made anew in a row before that fork
    int dawdle_at = no_point; // slow here (past its stop's check, if its stop)
    unsigned dawdle = 0;      // ... for this many 128ths of the patience
};

struct step {
    int actor;
    int until; // stop there; or where it blocks, or at its end
};

struct gate_case {
    const char *name;
    plan actors[3];
    int actor_count;
    step script[6];
    int step_count;
};

void PrintTo(const gate_case &c, std::ostream *os)
{
    *os << c.name;
}

// Whether a lookup was inside while a fork held the gate: what the gate is
// for.
std::atomic<int> lookups_inside{0}, forks_holding{0}, caught{0};
std::atomic<int> failures{0};

void fail(const char *what)
{
    std::fprintf(stderr, "[pid %d] %s\n", static_cast<int>(getpid()), what);
    ++failures;
}

// The processes this one made, for it to wait for; a fixed table, since a
// handler's fork made in a fork handler must not allocate.
struct kid {
    pid_t pid, parent;
};
kid kids[16];
std::atomic<int> kid_count{0};

void made(pid_t pid)
{
    const int i = kid_count++;
    if (i < 16)
        kids[i] = {pid, getpid()};
}

// An actor's pauses are numbered: it waits at its n-th until the driver has
// given it n + 1 releases (the first starts it), so that a release belongs
// to one pause, whichever of the two comes first. It counts the steps it
// passes and its looks at a gate another holds, for the driver to tell an
// actor that waits for good from one still on its way.
struct actor {
    plan p;
    std::atomic<int> target{no_point};
    std::atomic<unsigned> releases{0}, pauses{0}, waits{0}, steps{0}, looks{0};
    std::atomic<bool> blocked{false}, ended{false};
    bool forked = false, nested = false;
    bool alone = false; // in a child of its handler's fork: nobody to wait for
    std::thread thread;
};

thread_local actor *me = nullptr;

// Whether `done` came true within the patience.
template <typename done_t>
bool wait_until(done_t done)
{
    const auto deadline = std::chrono::steady_clock::now() + patience();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

void hold_here(actor &a)
{
    const unsigned pause = ++a.pauses;
    if (!wait_until([&] { return a.releases.load() > pause; })) {
        fail("an actor was never released from its pause");
        _exit(3);
    }
}

// A signal handler's fork, landing at this step: made here, both processes
// go on with what the actor was doing.
void handler_fork(actor &a)
{
    a.forked = true;
    for (unsigned i = 0; i < a.p.chain; ++i) {
        // A child made anew, as each of a row of children made inside this
        // one interrupted step would make it.
        fork_gate::before_fork();
        fork_gate::after_fork_in_child();
    }
    const bool forking = fork_gate::this_thread_is_forking();
    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork failed");
        return;
    }
    if (pid > 0) {
        made(pid);
        return;
    }
    alarm(static_cast<unsigned>(time_limit::seconds / 2));
    a.alone = true;
    // A nested child keeps the gate its outer fork closed; any other opens
    // it, whoever held it.
    if (fork_gate::this_thread_is_forking() != forking)
        fail(forking ? "a nested child opened the gate that its outer fork holds"
                     : "a child kept the gate closed");
}

void at(int p)
{
    actor *const a = me;
    if (a == nullptr)
        return;
    if (blocks(p))
        a->blocked = true;
    if (p == code(point::waiting) || p == code(point::prepare_waiting))
        ++a->waits;
    // A look is a wait's: every change of the gate is followed by a step
    // that is not one.
    if (blocks(p))
        ++a->looks;
    else
        ++a->steps;
    const bool stop = !a->alone && a->target.load() == p;
    if (stop)
        a->target = no_point;
    if (p == a->p.dawdle_at)
        std::this_thread::sleep_for(patience() * a->p.dawdle / 128);
    if (stop)
        hold_here(*a);
    const unsigned depth = fork_gate::self.depth;
    if (p == a->p.nest_at && depth == 1 && !a->nested) {
        a->nested = true;
        fork_gate::leave(fork_gate::enter());
    }
    if (p == a->p.fork_at && depth == a->p.fork_depth && !a->forked)
        handler_fork(*a);
}

void look_up()
{
    const fork_gate::ticket ticket = fork_gate::enter();
    if (forks_holding.load() > 0)
        ++caught;
    ++lookups_inside;
    at(inside_library);
    --lookups_inside;
    fork_gate::leave(ticket);
}

void fork_sides()
{
    fork_gate::before_fork();
    if (lookups_inside.load() > 0)
        ++caught;
    ++forks_holding;
    at(fork_held);
    --forks_holding;
    fork_gate::after_fork_in_parent();
}

// What each process checks at its end, its threads but this one gone: the
// gate open and empty, this thread's part back to nothing, and a lookup on
// a new thread and a fork that both come back.
bool gate_whole()
{
    bool ok = true;
    const fork_gate::word count =
        __atomic_load_n(&fork_gate::inside, __ATOMIC_SEQ_CST) & fork_gate::count_mask;
    if (count != 0) {
        std::fprintf(stderr, "[pid %d] the count is %lu\n", static_cast<int>(getpid()), count);
        ok = false;
    }
    if (__atomic_load_n(&fork_gate::closed, __ATOMIC_SEQ_CST)) {
        fail("the gate is closed");
        ok = false;
    }
    const fork_gate::per_thread &self = fork_gate::self;
    if (self.depth != 0 || self.passed != 0 || self.in_handler != 0) {
        std::fprintf(stderr, "[pid %d] this thread's part: depth %u, passed %u, in handler %u\n",
                     static_cast<int>(getpid()), self.depth, self.passed, self.in_handler);
        ok = false;
    }
    if (!ok)
        return false;
#ifdef KRB5_TEST_TSAN
    // ThreadSanitizer starts no thread in the child of a threaded fork.
    fork_gate::leave(fork_gate::enter());
#else
    std::thread([] { fork_gate::leave(fork_gate::enter()); }).join();
#endif
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    if (wait_for(pid, std::chrono::duration_cast<std::chrono::seconds>(patience())) !=
        child_outcome::found) {
        fail("the next fork's child did not end well");
        return false;
    }
    return true;
}

bool children_well()
{
    bool ok = true;
    const int n = kid_count.load() < 16 ? kid_count.load() : 16;
    for (int i = 0; i < n; ++i) {
        if (kids[i].parent != getpid())
            continue;
        if (wait_for(kids[i].pid, std::chrono::duration_cast<std::chrono::seconds>(patience())) !=
            child_outcome::found) {
            std::fprintf(stderr, "[pid %d] child %d hung or failed\n", static_cast<int>(getpid()),
                         static_cast<int>(kids[i].pid));
            ok = false;
        }
    }
    return ok;
}

// A handler's child that the actor's thread alone went on in: its end.
[[noreturn]] void end_alone()
{
    const bool ok = gate_whole() && children_well() && failures.load() == 0;
    _exit(ok ? 0 : 1);
}

void run(actor &a)
{
    me = &a;
    // The first release starts it: its pause 0.
    if (!wait_until([&] { return a.releases.load() > 0; }))
        _exit(3);
    switch (a.p.what) {
    case op::lookup: look_up(); break;
    case op::fork_sides: fork_sides(); break;
    case op::fork_sides_then_lookup:
        fork_sides();
        look_up();
        break;
    case op::fork: {
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(static_cast<unsigned>(time_limit::seconds / 2));
            a.alone = true;
        } else if (pid > 0) {
            made(pid);
        } else {
            fail("fork failed");
        }
        break;
    }
    }
    if (a.alone)
        end_alone();
    a.ended = true;
}

// What the driver sees of an actor at one moment.
struct sight {
    unsigned pauses, releases, steps, looks;
    bool ended;
};

sight look_at(const actor &a)
{
    return {a.pauses.load(), a.releases.load(), a.steps.load(), a.looks.load(), a.ended.load()};
}

bool held(const sight &s)
{
    return s.pauses == s.releases;
}

// Until every actor is still: held at a pause, ended, or waiting at a gate
// that stays closed to it. A wait is told from a passing look by two looks
// in a spell in which no actor passed a step, paused or ended: the second
// read the gate after the spell began, while the actors that could change
// the gate were all held, ended or waiting themselves. Without this an
// actor that another's step unblocked could still be on its way to its
// pause when the next step is given, and take a release meant for it
// there as its own, or miss it.
bool settle(const actor *actors, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + patience();
    for (;;) {
        sight before[3];
        for (int i = 0; i < count; ++i)
            before[i] = look_at(actors[i]);
        for (int i = 0; i < count; ++i)
            for (;;) {
                const sight now = look_at(actors[i]);
                if (now.ended || held(now) || now.looks >= before[i].looks + 2)
                    break;
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "actor %d neither paused, waited nor ended\n", i);
                    return false;
                }
                std::this_thread::yield();
            }
        bool still = true;
        for (int i = 0; i < count; ++i) {
            const sight now = look_at(actors[i]);
            still = still && now.pauses == before[i].pauses && now.steps == before[i].steps &&
                    now.ended == before[i].ended;
        }
        if (still)
            return true;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the actors never came to rest\n");
            return false;
        }
    }
}

// Lets actor `i`, all the actors being still, go on until it stops at
// `until`, blocks, or ends, and the others with it until all are still
// again. A held actor is released; a waiting one is given its new stop.
bool advance(actor *actors, int count, int i, int until)
{
    actor &a = actors[i];
    a.target = until;
    a.releases = a.pauses.load() + 1;
    return settle(actors, count);
}

// In a process of its own: the actors, the script, then every process's
// end. Exit status 0 when all went well.
[[noreturn]] void play(const gate_case &c)
{
    alarm(static_cast<unsigned>(time_limit::seconds / 2));
    actor actors[3];
    for (int i = 0; i < c.actor_count; ++i) {
        actors[i].p = c.actors[i];
        actors[i].thread = std::thread(run, std::ref(actors[i]));
    }
    for (int i = 0; i < c.step_count; ++i)
        if (!advance(actors, c.actor_count, c.script[i].actor, c.script[i].until)) {
            std::fprintf(stderr, "step %d: actor %d neither stopped, blocked nor ended\n", i,
                         c.script[i].actor);
            _exit(3);
        }
    // Whatever is left, to its end, one actor at a time.
    for (int i = 0; i < c.actor_count; ++i)
        if (!advance(actors, c.actor_count, i, no_point)) {
            std::fprintf(stderr, "actor %d, sent to its end, did not come to rest\n", i);
            _exit(3);
        }
    for (int i = 0; i < c.actor_count; ++i) {
        if (!wait_until([&] { return actors[i].ended.load(); })) {
            std::fprintf(stderr, "actor %d did not end\n", i);
            _exit(3);
        }
        actors[i].thread.join();
    }
    if (caught.load() != 0)
        fail("a lookup was inside the C library while a fork held the gate");
    const bool ok = gate_whole() && children_well() && failures.load() == 0;
    _exit(ok ? 0 : 1);
}

class Steps : public ::testing::TestWithParam<gate_case> {};

TEST_P(Steps, NoLookupInsideAHeldForkAndEveryProcessEndsWithTheGateWhole)
{
    // As the suites' forks beside running threads (fork_test.cpp): qemu-ppc
    // crashed in such a child here ("rcu_read_unlock: Assertion").
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        if (GetParam().actor_count > 1)
            GTEST_SKIP() << "a child forked while another thread runs under " << emulator
                         << " inherits the emulator's own state of that thread";
    const pid_t pid = fork();
    if (pid == 0)
        play(GetParam());
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status))
        << "ended by signal " << WTERMSIG(status) << " (SIGALRM: a process of the case hung)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the process's messages above";
}

// Shorthands for the table.
plan lookup()
{
    return plan{};
}
plan lookup_forking_at(point where, unsigned depth = 1, int nest_at = no_point, unsigned chain = 0)
{
    plan p;
    p.fork_at = code(where);
    p.fork_depth = depth;
    p.nest_at = nest_at;
    p.chain = chain;
    return p;
}
plan lookup_forking_inside()
{
    plan p;
    p.fork_at = inside_library;
    return p;
}
plan lookup_nesting_at(int where)
{
    plan p;
    p.nest_at = where;
    return p;
}
plan dawdling(plan p, int where, unsigned dawdle)
{
    p.dawdle_at = where;
    p.dawdle = dawdle;
    return p;
}
plan fork_sides_plan(op what = op::fork_sides)
{
    plan p;
    p.what = what;
    return p;
}
plan fork_forking_at(point where)
{
    plan p;
    p.what = op::fork;
    p.fork_at = code(where);
    p.fork_depth = 0;
    return p;
}

constexpr int to_end = no_point;

// One thread, a handler's fork at one step.
gate_case alone(const char *name, plan p)
{
    gate_case c{name, {p, {}, {}}, 1, {{0, to_end}}, 1};
    return c;
}

const gate_case cases[] = {
    // The lookup's steps, a signal handler's fork at each: the fork neither
    // closes nor waits, and the child's count holds nothing of the parent's.
    alone("HandlerForkAsALookupBegins", lookup_forking_at(point::entered)),
    alone("HandlerForkBeforeTheLookupCounts", lookup_forking_at(point::before_count)),
    alone("HandlerForkAfterTheLookupCounts", lookup_forking_at(point::counted)),
    alone("HandlerForkInsideTheLookup", lookup_forking_inside()),
    alone("HandlerForkBeforeTheLeaveCounts", lookup_forking_at(point::leaving)),
    alone("HandlerForkAfterTheLeaveCounts", lookup_forking_at(point::left)),
    // A fork's own steps, a signal handler's fork at each: it never waits
    // for what its own thread holds.
    alone("HandlerForkAsThePrepareBegins", fork_forking_at(point::prepare)),
    alone("HandlerForkOnceTheTurnIsTaken", fork_forking_at(point::turn_taken)),
    alone("HandlerForkOnceTheForkingThreadIsStored", fork_forking_at(point::thread_stored)),
    alone("HandlerForkOnceTheGateIsClosed", fork_forking_at(point::closed)),
    alone("HandlerForkAsThePrepareEnds", fork_forking_at(point::prepared)),
    alone("HandlerForkAsTheParentSideBegins", fork_forking_at(point::parent)),
    alone("HandlerForkOnceTheGateIsOpen", fork_forking_at(point::opened)),
    alone("HandlerForkAsTheChildSideBegins", fork_forking_at(point::child)),
    alone("HandlerForkOnceTheChildsCountIsNew", fork_forking_at(point::child_counted)),
    // Nested changes: a handler's lookup inside a lookup's change, and a
    // nested handler's fork inside that one's.
    alone("NestedHandlerForkAfterTheInnerLookupCounts",
          lookup_forking_at(point::counted, 2, code(point::counted))),
    alone("NestedHandlerForkAfterTheInnerLeaveCounts",
          lookup_forking_at(point::left, 2, code(point::leaving))),
    alone("NestedHandlerForkBeforeTheInnerLookupCounts",
          lookup_forking_at(point::before_count, 2, code(point::left))),
    // 2^16 children made anew in a row inside one interrupted change (65,535
    // and the handler's own fork), each raising the generation: a generation
    // of 16 bits or fewer is back where the lookup counted in.
    alone("ChainOf65536ChildrenAfterTheLookupCounts",
          lookup_forking_at(point::counted, 1, no_point, 65535)),
    alone("ChainOf65536ChildrenBeforeTheLeaveCounts",
          lookup_forking_at(point::leaving, 1, no_point, 65535)),
    // Two threads: the lookup counts in before it reads the gate ...
    {"LookupStoppedBetweenItsCountAndItsReadOfTheGate",
     {lookup(), fork_sides_plan()},
     2,
     {{0, code(point::counted)}, {1, fork_held}, {0, to_end}, {1, to_end}},
     4},
    // ... also when the fork, let go on by the lookup's backing out, is slow
    // to come to its stop, slower than the lookup to its wait: the next
    // step waits for it there ...
    {"LookupStoppedBetweenItsCountAndItsReadOfTheGateBesideAForkSlowToItsStop",
     {dawdling(lookup(), code(point::backed_out), 1), dawdling(fork_sides_plan(), fork_held, 2)},
     2,
     {{0, code(point::counted)}, {1, fork_held}, {0, to_end}, {1, to_end}},
     4},
    // ... the fork closes before it reads the count ...
    {"ForkStoppedBetweenClosingAndItsReadOfTheCount",
     {fork_sides_plan(), lookup()},
     2,
     {{0, code(point::closed)}, {1, inside_library}, {0, fork_held}, {1, to_end}, {0, to_end}},
     5},
    // ... and stores the forking thread before it closes, so that a thread
    // that forked before does not take the gate for its own.
    {"ForkStoppedBetweenTheForkingThreadAndClosing",
     {fork_sides_plan(), fork_sides_plan(op::fork_sides_then_lookup)},
     2,
     {{1, code(point::entered)},
      {0, code(point::thread_stored)},
      {1, inside_library},
      {0, fork_held},
      {1, to_end},
      {0, to_end}},
     6},
    // Two forks at once with a handler's fork: the looking thread's fork,
    // made while another thread's fork waits for its lookup, returns.
    {"HandlerForkOnALookupThatAnotherThreadsForkWaitsFor",
     {lookup_forking_inside(), fork_sides_plan()},
     2,
     {{0, inside_library}, {1, fork_held}, {0, to_end}, {1, to_end}},
     4},
    // A handler's lookup on a thread whose own lookup another thread's fork
    // waits for: it goes on past the closed gate, or both wait for ever.
    {"HandlerLookupInsideALookupThatAnotherThreadsForkWaitsFor",
     {lookup_nesting_at(inside_library), fork_sides_plan()},
     2,
     {{0, inside_library}, {1, fork_held}, {0, to_end}, {1, to_end}},
     4},
    // A handler's fork interrupting the thread's own wait at a closed gate.
    {"HandlerForkInTheWaitAtAClosedGate",
     {fork_sides_plan(), lookup_forking_at(point::waiting)},
     2,
     {{0, fork_held}, {1, to_end}, {0, to_end}},
     3},
    {"HandlerForkAsTheLookupBacksOutOfAClosedGate",
     {fork_sides_plan(), lookup_forking_at(point::backed_out)},
     2,
     {{0, fork_held}, {1, to_end}, {0, to_end}},
     3},
    // A handler's fork in a lookup's change beside another thread's lookup
    // inside: it does not wait for that one either (the manual says such a
    // child can hang), and the child's count holds neither.
    {"HandlerForkAfterTheCountBesideAnotherThreadsLookup",
     {lookup(), lookup_forking_at(point::counted)},
     2,
     {{0, inside_library}, {1, to_end}, {0, to_end}},
     3},
    {"HandlerForkAfterTheLeaveBesideAnotherThreadsLookup",
     {lookup(), lookup_forking_at(point::left)},
     2,
     {{0, inside_library}, {1, to_end}, {0, to_end}},
     3},
    // A fork waiting for another fork's turn, a handler's fork made there.
    {"HandlerForkWhileWaitingForAnotherForksTurn",
     {fork_sides_plan(), fork_forking_at(point::turn_waiting)},
     2,
     {{0, fork_held}, {1, to_end}, {0, to_end}},
     3},
};

INSTANTIATE_TEST_SUITE_P(Gate, Steps, ::testing::ValuesIn(cases),
                         [](const auto &row) { return std::string(row.param.name); });

// The watch: a fork beside a lookup that stays inside for a while sleeps
// rather than spins. Processor time of the forking thread against the time
// it waited: the polls' sleeps double to a millisecond, so that even a slow
// machine spends a small share of the wait; a spinning fork spends all of
// it.
TEST(Watch, ForkBesideASlowLookupSleeps)
{
    const auto hold = time_limit::scaled(std::chrono::milliseconds(200));
    std::atomic<bool> in{false}, left{false};
    std::thread looker([&] {
        const fork_gate::ticket ticket = fork_gate::enter();
        in = true;
        std::this_thread::sleep_for(hold);
        left = true;
        fork_gate::leave(ticket);
    });
    while (!in.load())
        std::this_thread::yield();
    timespec cpu_before{}, cpu_after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_before);
    const auto wall_before = std::chrono::steady_clock::now();
    fork_gate::before_fork();
    const auto waited = std::chrono::steady_clock::now() - wall_before;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_after);
    const bool lookup_had_left = left.load();
    fork_gate::after_fork_in_parent();
    looker.join();
    ASSERT_TRUE(lookup_had_left) << "the fork went on with the lookup inside";
    const double cpu_ms = static_cast<double>(cpu_after.tv_sec - cpu_before.tv_sec) * 1e3 +
                          static_cast<double>(cpu_after.tv_nsec - cpu_before.tv_nsec) / 1e6;
    const double waited_ms = std::chrono::duration<double, std::milli>(waited).count();
    EXPECT_LT(cpu_ms, waited_ms / 4) << "the fork used " << cpu_ms << " ms of processor time in "
                                     << waited_ms << " ms of waiting";
}

// Cancellation in the gate's waits: a thread with cancellation enabled is
// cancelled while it waits in the gate, whose polls sleep in a cancellation
// point; it must come out of the gate's part and act on the cancel only
// after it, and leave the gate open. A lookup waits at the gate a fork
// holds (the lookup disables cancellation before the gate, and the gate's
// sleeps disable it too); a fork's prepare waits for a lookup inside (a fork
// handler may run with it enabled: cancelled there, the thread would die
// holding the gate closed).
enum class waiter { lookup_at_closed_gate, fork_beside_lookup };

struct cancel_case {
    const char *name;
    waiter who;
};

void PrintTo(const cancel_case &c, std::ostream *os)
{
    *os << c.name;
}

actor waiting_actor;
int waiter_old_state = 0;
std::atomic<bool> came_out{false};

void *wait_cancellably(void *c)
{
    me = &waiting_actor;
    // POSIX leaves a null old state unspecified. Not on this frame: the
    // thread ends cancelled, and AddressSanitizer then finds the poisoned
    // local's bytes where its own clean-up writes.
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &waiter_old_state);
    if (static_cast<const cancel_case *>(c)->who == waiter::lookup_at_closed_gate) {
        krb5_getportbyname(nullptr, "kerberos", "udp", 88);
        came_out = true;
    } else {
        fork_gate::before_fork();
        came_out = true;
        fork_gate::after_fork_in_parent();
    }
    pthread_testcancel();
    return nullptr;
}

class Cancelled : public ::testing::TestWithParam<cancel_case> {};

TEST_P(Cancelled, InTheGatesWaitActsOnlyAfterIt)
{
    const cancel_case &c = GetParam();
    waiting_actor.alone = true; // counts its waits, never stops
    waiting_actor.blocked = false;
    came_out = false;
    // What the thread waits for: a fork holding the gate, or a lookup inside.
    fork_gate::ticket held_lookup{};
    if (c.who == waiter::lookup_at_closed_gate)
        fork_gate::before_fork();
    else
        held_lookup = fork_gate::enter();
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, wait_cancellably, const_cast<cancel_case *>(&c)), 0);
    const bool met = wait_until([] { return waiting_actor.blocked.load(); });
    if (met)
        pthread_cancel(thread);
    // Held until the thread has looked again past its quick looks, that is
    // after sleeps, each a cancellation point.
    const unsigned cancelled_at = waiting_actor.waits.load();
    const bool slept =
        met && wait_until([&] { return waiting_actor.waits.load() > cancelled_at + 64 * 8; });
    if (c.who == waiter::lookup_at_closed_gate)
        fork_gate::after_fork_in_parent();
    else
        fork_gate::leave(held_lookup);
    void *result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    ASSERT_TRUE(met) << "the thread never waited in the gate";
    EXPECT_TRUE(slept) << "the thread stopped looking at the gate once cancelled";
    EXPECT_TRUE(came_out.load()) << "the thread was cancelled inside the gate";
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_FALSE(__atomic_load_n(&fork_gate::closed, __ATOMIC_SEQ_CST)) << "the gate stayed closed";
    EXPECT_EQ(__atomic_load_n(&fork_gate::inside, __ATOMIC_SEQ_CST) & fork_gate::count_mask, 0UL);
}

const cancel_case cancel_cases[] = {
    {"LookupAtAClosedGate", waiter::lookup_at_closed_gate},
    {"ForkBesideALookupInside", waiter::fork_beside_lookup},
};

INSTANTIATE_TEST_SUITE_P(Gate, Cancelled, ::testing::ValuesIn(cancel_cases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace

// The pause points of the tests' copy of the gate.
void fork_gate::pause(point p)
{
    at(static_cast<int>(p));
}
