// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Fork: a child forked while threads are inside the library, fork handlers
// of the program's own that look up or fork again, and the fork gate that
// makes a fork wait for the lookups in flight.
#include "platform_spy.h"
#include "processes.h"
#include "services_fixture.h"
#include "time_limit.h"

#include <krb5/krb5.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using services_fixture::net;
using time_limit::scaled;

struct nested_case;
class Fork : public PrivateDatabaseTest, public ::testing::WithParamInterface<nested_case> {};

// Why a test that forks while other threads run skips under qemu-user: the
// emulator takes a lock of its own in each system call that names a file,
// which a child forked while another thread holds it inherits held, and its
// first open (of the services database, say) then waits for ever. gdb on
// such a child shows it there; tests/measure/targets/fork.c hangs the same
// way with the C library alone. A fork with no other thread running passes
// under it.
std::string threads_at_fork(const char *emulator)
{
    return std::string("a child forked while another thread opens a file can inherit ") + emulator +
           "'s own lock held (tests/measure/targets/fork.c shows it without this library)";
}

// Threads that look up "parent" until stopped, beside the forks of a test:
// started, and each has looked up about 100 times, once constructed. Each
// pauses 50 microseconds a looking thread after a lookup, so that together
// they look up about as often however many they are, and leave the forks
// and their children the processor. Beside four busy loops on 2 cores, 16
// without a pause let an InnerChild row run 914 of its 1000 rounds in its
// 30 s (the two rows took 60 processor seconds); with 800 microseconds each
// ran its 1000 in 7 s (6 processor seconds), 45-85 lookups a round. A
// shorter pause costs more: woken so often, the threads take the processor
// first (50 microseconds each took the rows to 12.5 processor seconds).
// Where the C library's backend takes a lock (libnss-db), a fork that did
// not wait for the lookups inside still failed every test with 4 threads or
// more, and 3 to 5 of the 6 rows with one (4 to 6 without a pause, 0 to 2
// with a fixed 1 ms). At idle priority instead, a looker inside the library
// starved for longer than a test waits for the fork that waits for it.
// Under proot each pauses at least 2 ms: proot stops every thread at each
// system call and the kernel tells it of the newest stopped threads first,
// so that threads that look up with a short pause starve the older ones,
// this test's main thread and its driver's, of proot's turns (seen as the
// rounds of InnerChild that never ended, its driver still starting its
// lookers minutes on, their own count of turns the fewer the older they
// were).
class looking_threads {
public:
    explicit looking_threads(std::size_t count) : threads_(count)
    {
        const auto pause =
            std::max(lookers_pause * static_cast<long>(count),
                     time_limit::under_proot() ? proot_pause : std::chrono::microseconds(0));
        for (std::thread &t : threads_) {
            t = std::thread([this, pause] {
                while (!done_) {
                    krb5_getportbyname(nullptr, "parent", "tcp", -1);
                    ++lookups_;
                    std::this_thread::sleep_for(pause);
                }
            });
        }
        while (lookups_ < 100L * static_cast<long>(count))
            std::this_thread::yield();
    }
    looking_threads(const looking_threads &) = delete;
    looking_threads &operator=(const looking_threads &) = delete;
    // Explicitly too, where the process ends with _exit.
    void stop()
    {
        done_ = true;
        for (std::thread &t : threads_)
            if (t.joinable())
                t.join();
    }
    ~looking_threads() { stop(); }

private:
    // Not bounds: nothing waits for them to end. Under proot 2 ms left the
    // driver and the test their turns (the rows then ended by their count
    // of rounds, in 11-27 s on 2 cores); without a pause they had none in
    // minutes.
    static constexpr std::chrono::microseconds lookers_pause{50};
    static constexpr std::chrono::microseconds proot_pause{2000};
    std::atomic<bool> done_{false};
    std::atomic<long> lookups_{0};
    std::vector<std::thread> threads_;
};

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
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << threads_at_fork(emulator);
#ifdef KRB5_TEST_ASAN
    // Seen here on two loaded cores, in most runs (in none without the
    // sanitizer): the child waits for ever in AddressSanitizer's
    // allocator, under the C library's fopen, on a lock that another thread
    // held at the fork. This runtime takes no lock across fork; the C
    // library's own malloc is reset in the child.
    GTEST_SKIP() << "a child can inherit AddressSanitizer's allocator locked by another thread";
#endif
    services_fixture::write("parent 2222/tcp\nchild 3333/tcp\n");
    looking_threads lookers(4);

    int found = 0, wrong = 0, hung = 0;
    for (int i = 0; i < 100 && hung == 0; ++i) {
        switch (fork_and_look_up(scaled(20s))) {
        case child_outcome::found: ++found; break;
        case child_outcome::wrong: ++wrong; break;
        case child_outcome::hung: ++hung; break;
        }
    }
    lookers.stop();
    EXPECT_EQ(hung, 0) << "children stopped after " << found << " found their entry";
    EXPECT_EQ(wrong, 0);
}

// A lookup held inside the C library, and in the locked form the library's
// lock with it, until released; other lookups that reach the C library
// meanwhile are counted.
namespace held_lookup {

std::atomic<bool> inside{false}, release{false};
std::atomic<int> alongside{0};

void hook(const char *service)
{
    if (std::strcmp(service, "held") != 0) {
        alongside += inside ? 1 : 0;
        return;
    }
    inside = true;
    while (!release)
        std::this_thread::yield();
    inside = false;
}

// Whether this thread's next lookup waits for the held one. It is released
// as soon as another lookup gets past it, or after a while when none can.
bool next_lookup_waits()
{
    inside = false;
    release = false;
    alongside = 0;
    std::thread holder([] { krb5_getportbyname(nullptr, "held", "tcp", -1); });
    while (!inside)
        std::this_thread::yield();
    std::thread releaser([] {
        const auto until = std::chrono::steady_clock::now() + scaled(300ms);
        while (alongside == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        release = true;
    });
    const bool right = krb5_getportbyname(nullptr, "probe", "tcp", -1) == net(4444);
    releaser.join();
    holder.join();
    return right && alongside == 0;
}

} // namespace held_lookup

// Fork handlers of the program's own that look up a port, and may fork
// again: one set registered before the library's, from the executable's
// preinit array, which runs before any library's constructor, and one after,
// by the test in a process of its own. They act only in the process that
// the test arms.
namespace own_handlers {

enum slot {
    early_prepare,
    early_parent,
    early_child,
    late_prepare,
    late_parent,
    late_child,
    slots
};

std::atomic<bool> armed{false};
// The handler that forks again, from within the fork the test makes.
slot forks_in = slots;
// What each handler looked up, in the test's fork (0) and in the one made
// inside a handler of it (1); depth is which of them is under way.
int looked_up[2][slots];
int depth = 0;
// How the inner fork went, where this process made it or descends from the
// process that did.
enum class inner_fork { not_made, found, wrong, hung } inner = inner_fork::not_made;

int expected()
{
    return net(3333);
}

int look_up()
{
    return krb5_getportbyname(nullptr, "child", "tcp", -1);
}

bool all_found(int level, std::initializer_list<slot> which)
{
    return std::all_of(which.begin(), which.end(),
                       [level](slot s) { return looked_up[level][s] == expected(); });
}

// Inside a handler of the test's fork: a fork whose own handlers look up, a
// child that looks up and checks what its handlers found, and a parent that
// checks its handlers and waits for the child.
void fork_again()
{
    depth = 1;
    const pid_t pid = fork();
    if (pid == 0) {
        const bool ok = all_found(1, {early_prepare, late_prepare, early_child, late_child}) &&
                        look_up() == expected();
        _exit(ok ? 0 : 1);
    }
    const bool parent_ok = all_found(1, {early_prepare, late_prepare, early_parent, late_parent});
    const child_outcome child = wait_for(pid, scaled(5s));
    depth = 0;
    inner = child == child_outcome::hung                 ? inner_fork::hung
            : parent_ok && child == child_outcome::found ? inner_fork::found
                                                         : inner_fork::wrong;
}

// In the rounds of inner_child_goes_on(): the inner fork, made first thing
// in the handler, whose child returns from the handler and goes on as the
// outer fork's caller.
bool inner_goes_on = false;
bool in_inner_child = false;
pid_t inner_pid = -1;

void handle(slot s)
{
    if (!armed)
        return;
    if (inner_goes_on && s == forks_in && !in_inner_child && depth == 0) {
        // The inner fork runs this handler too.
        depth = 1;
        inner_pid = fork();
        depth = 0;
        in_inner_child = inner_pid == 0;
    }
    looked_up[depth][s] = look_up();
    if (s == forks_in && depth == 0 && !inner_goes_on)
        fork_again();
}

void early_prepare_handler()
{
    handle(early_prepare);
}
void early_parent_handler()
{
    handle(early_parent);
}
void early_child_handler()
{
    handle(early_child);
}
void late_prepare_handler()
{
    handle(late_prepare);
}
void late_parent_handler()
{
    handle(late_parent);
}
void late_child_handler()
{
    handle(late_child);
}

void register_early()
{
    pthread_atfork(early_prepare_handler, early_parent_handler, early_child_handler);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const early_registration)() = register_early;

// Once the forks are over, the locked form's lock is taken as before.
bool lock_taken_again()
{
    return !lookup_form::locked || held_lookup::next_lookup_waits();
}

bool is_child_slot(slot s)
{
    return s == early_child || s == late_child;
}

// Exit status of a process of the test's fork: 0 when every lookup went
// right, 2 when a child hung, 1 otherwise.
int status(bool ok, bool inner_expected)
{
    if (inner_expected && inner == inner_fork::hung)
        return 2;
    return ok && (!inner_expected || inner == inner_fork::found) ? 0 : 1;
}

// In a process of its own: forks, with `lookers` threads looking up all the
// while and every handler looking up, and the one in `fork_from` forking
// again. Exits with status() for this process and its child.
[[noreturn]] void fork_with_handlers(int lookers, slot fork_from)
{
    pthread_atfork(late_prepare_handler, late_parent_handler, late_child_handler);
    platform_spy::set_after_query(held_lookup::hook);
    forks_in = fork_from;
    armed = true;
    looking_threads threads(static_cast<std::size_t>(lookers));
    const bool nests = fork_from != slots;
    const pid_t pid = fork();
    if (pid == 0) {
        const bool ok = all_found(0, {early_prepare, late_prepare, early_child, late_child}) &&
                        look_up() == expected() && lock_taken_again();
        _exit(status(ok, nests && fork_from != early_parent && fork_from != late_parent));
    }
    const bool parent_ok =
        pid > 0 && all_found(0, {early_prepare, late_prepare, early_parent, late_parent});
    const child_outcome child = wait_for(pid, scaled(10s));
    threads.stop();
    if (child == child_outcome::hung)
        _exit(2);
    const int own = status(parent_ok && lock_taken_again(), nests && !is_child_slot(fork_from));
    _exit(own != 0 ? own : child == child_outcome::found ? 0 : 1);
}

// In a process of its own, beside `lookers` threads looking up: `rounds`
// forks whose handler in `fork_from` forks again. The inner child has no
// thread but its own, yet it inherited the gate as the parent's threads left
// it at the inner fork; it returns from the handler, runs the outer fork's
// remaining handlers (and in a prepare handler makes the outer fork itself),
// then looks up, forks again, and that child looks up. Exit status 0 when
// every process looked up right, 2 when one hung, 1 otherwise.
[[noreturn]] void inner_child_goes_on(int lookers, slot fork_from, int rounds)
{
    forks_in = fork_from;
    inner_goes_on = true;
    armed = true;
    looking_threads threads(static_cast<std::size_t>(lookers));
    // Bounded by time too, well within the test's own wait: on a loaded
    // machine a round beside 16 threads can take far longer than its
    // milliseconds.
    const auto until = std::chrono::steady_clock::now() + scaled(30s);
    int code = 0;
    for (int round = 0; round < rounds && code == 0 && std::chrono::steady_clock::now() < until;
         ++round) {
        inner_pid = -1;
        const pid_t pid = fork();
        if (pid == 0)
            _exit(look_up() == expected() ? 0 : 1);
        if (in_inner_child) {
            bool ok = look_up() == expected();
            const pid_t again = fork();
            if (again == 0)
                _exit(look_up() == expected() ? 0 : 1);
            const child_outcome second = wait_for(again, scaled(5s));
            // From a prepare handler the outer fork was this process's own.
            const child_outcome first =
                fork_from == early_prepare ? wait_for(pid, scaled(5s)) : child_outcome::found;
            if (second == child_outcome::hung || first == child_outcome::hung)
                _exit(2);
            ok = ok && second == child_outcome::found && first == child_outcome::found;
            _exit(ok ? 0 : 1);
        }
        // The inner child can hang before it returns from the outer fork, in
        // the handlers that the library runs after the fork.
        const child_outcome outer = wait_for(pid, scaled(10s));
        int inner_code = -1;
        const child_outcome inner_child = wait_for(inner_pid, scaled(10s), &inner_code);
        if (outer == child_outcome::hung || inner_child == child_outcome::hung || inner_code == 2)
            code = 2;
        else if (outer != child_outcome::found || inner_child != child_outcome::found)
            code = 1;
    }
    threads.stop();
    _exit(code);
}

} // namespace own_handlers

TEST_F(Fork, OwnHandlersMayLookUp)
{
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << threads_at_fork(emulator);
    services_fixture::write("parent 2222/tcp\nchild 3333/tcp\nheld 2223/tcp\nprobe 4444/tcp\n");
    const pid_t driver = fork();
    if (driver == 0)
        own_handlers::fork_with_handlers(2, own_handlers::slots);
    ASSERT_GT(driver, 0);
    const child_outcome outcome = wait_for(driver, scaled(60s));
    EXPECT_NE(outcome, child_outcome::hung) << "a fork whose handlers look up hung";
    EXPECT_EQ(outcome, child_outcome::found)
        << "a lookup in a fork handler, the parent or the child went wrong, or the child hung";
}

// A fork made from inside a fork handler, while the library holds its lock
// for the fork that runs the handler (or before or after it does), and
// whether or not another thread is looking up meanwhile.
struct nested_case {
    const char *name;
    own_handlers::slot fork_from;
    int lookers;
};

void PrintTo(const nested_case &c, std::ostream *os)
{
    *os << c.name;
}

const nested_case nested_cases[] = {
    {"PrepareRegisteredBefore", own_handlers::early_prepare, 0},
    {"PrepareRegisteredBeforeWhileOthersLookUp", own_handlers::early_prepare, 1},
    {"PrepareRegisteredAfter", own_handlers::late_prepare, 0},
    {"PrepareRegisteredAfterWhileOthersLookUp", own_handlers::late_prepare, 1},
    {"ParentRegisteredBefore", own_handlers::early_parent, 0},
    {"ParentRegisteredBeforeWhileOthersLookUp", own_handlers::early_parent, 1},
    {"ParentRegisteredAfter", own_handlers::late_parent, 0},
    {"ParentRegisteredAfterWhileOthersLookUp", own_handlers::late_parent, 1},
    {"ChildRegisteredBefore", own_handlers::early_child, 0},
    {"ChildRegisteredBeforeWhileOthersLookUp", own_handlers::early_child, 1},
    {"ChildRegisteredAfter", own_handlers::late_child, 0},
    {"ChildRegisteredAfterWhileOthersLookUp", own_handlers::late_child, 1},
};

TEST_P(Fork, NestedForkFromHandlers)
{
    const nested_case &c = GetParam();
    const char *emulator = std::getenv("KRB5_TEST_EMULATOR");
    if (emulator != nullptr && c.lookers > 0)
        GTEST_SKIP() << threads_at_fork(emulator);
    services_fixture::write("parent 2222/tcp\nchild 3333/tcp\nheld 2223/tcp\nprobe 4444/tcp\n");
    const pid_t driver = fork();
    if (driver == 0)
        own_handlers::fork_with_handlers(c.lookers, c.fork_from);
    ASSERT_GT(driver, 0);
    int code = -1;
    const child_outcome outcome = wait_for(driver, scaled(20s), &code);
    EXPECT_NE(outcome, child_outcome::hung) << "the fork whose handler forks again hung";
    EXPECT_EQ(code, 0) << (code == 2 ? "a child hung"
                                     : "a lookup in a handler, a parent or "
                                       "a child went wrong");
}

INSTANTIATE_TEST_SUITE_P(Handlers, Fork, ::testing::ValuesIn(nested_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// A handler registered before the library's (as by a program that loads the
// library with dlopen after registering its own) runs while the gate is
// closed; when it forks, threads looking up meanwhile may hold the gate's
// mutex or be counted in it, and the inner child has none of them.
struct going_on_case {
    const char *name;
    own_handlers::slot fork_from;
};

void PrintTo(const going_on_case &c, std::ostream *os)
{
    *os << c.name;
}

class InnerChild : public PrivateDatabaseTest,
                   public ::testing::WithParamInterface<going_on_case> {};

const going_on_case going_on_cases[] = {
    {"ForkedInPrepareRegisteredBefore", own_handlers::early_prepare},
    {"ForkedInParentRegisteredBefore", own_handlers::early_parent},
};

TEST_P(InnerChild, GoesOnLooksUpAndForksBesideLookers)
{
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << threads_at_fork(emulator);
    const going_on_case &c = GetParam();
    services_fixture::write("parent 2222/tcp\nchild 3333/tcp\n");
    const pid_t driver = fork();
    if (driver == 0)
        own_handlers::inner_child_goes_on(16, c.fork_from, 1000);
    ASSERT_GT(driver, 0);
    int code = -1;
    // The rounds' 30 s, and a last one's bounded waits.
    const child_outcome outcome = wait_for(driver, scaled(60s), &code);
    EXPECT_NE(outcome, child_outcome::hung) << "the rounds of nested forks did not end";
    EXPECT_EQ(code, 0) << (code == 2 ? "an inner child or its child hung"
                                     : "a lookup in an inner child or its children went wrong");
}

INSTANTIATE_TEST_SUITE_P(Nested, InnerChild, ::testing::ValuesIn(going_on_cases),
                         [](const auto &row) { return std::string(row.param.name); });

namespace held_lookup {

// In a process of its own: exit status 0 when the forking thread's next
// lookup waits for the lock in the parent and in the child; bit 1 set when
// it did not in the parent, bit 2 in the child, 8 when it did not even
// before the fork.
[[noreturn]] void fork_and_look_up_next()
{
    platform_spy::set_after_query(hook);
    if (!next_lookup_waits())
        _exit(8);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(next_lookup_waits() ? 0 : 4);
    int code = pid > 0 && next_lookup_waits() ? 0 : 2;
    int child_code = -1;
    const child_outcome child = wait_for(pid, scaled(10s), &child_code);
    _exit(code | (child == child_outcome::found ? 0 : child_code > 0 ? child_code : 4));
}

} // namespace held_lookup

// The locked form's lock is never held across a fork (the fork gate waits
// for lookups instead), so its handlers' lookups take it; once the fork is
// over, in the parent and in the child, the forking thread's lookups still
// take it like everyone's.
TEST_F(Fork, ForkingThreadTakesTheLockAgain)
{
    if (!lookup_form::locked)
        GTEST_SKIP() << "the " << lookup_form::name << " form takes no lock of the library's";
    services_fixture::write("held 2222/tcp\nprobe 4444/tcp\n");
    const pid_t driver = fork();
    if (driver == 0)
        held_lookup::fork_and_look_up_next();
    ASSERT_GT(driver, 0);
    int code = -1;
    const child_outcome outcome = wait_for(driver, scaled(30s), &code);
    EXPECT_NE(outcome, child_outcome::hung);
    EXPECT_EQ(code & 8, 0) << "a lookup did not wait for the lock even before any fork";
    EXPECT_EQ(code & 2, 0) << "in the parent the forking thread looked up without the lock";
    EXPECT_EQ(code & 4, 0) << "in the child the forking thread looked up without the lock";
}

// Whether a fork made on another thread, while this thread's lookup is held
// inside the C library, waits for it to leave: the fork's parent reads
// `release` as its fork returns, which is set only half a second after the
// hold began, when the holder may go.
namespace gate {

bool fork_waits_for_this_threads_lookup()
{
    held_lookup::inside = false;
    held_lookup::release = false;
    bool waited = false;
    std::thread forker([&waited] {
        while (!held_lookup::inside)
            std::this_thread::yield();
        std::thread releaser([] {
            std::this_thread::sleep_for(scaled(500ms));
            held_lookup::release = true;
        });
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        waited = held_lookup::release;
        releaser.join();
        waited = wait_for(pid, scaled(10s)) == child_outcome::found && waited;
    });
    krb5_getportbyname(nullptr, "held", "tcp", -1);
    forker.join();
    return waited;
}

// In a process of its own: exit status 0 when a fork waits for a held
// lookup of the thread that forks next, in the parent of that fork and in
// its child too; bit 1 set when it did not even before that fork, 2 when
// not in the parent after it, 4 when not in the child.
[[noreturn]] void fork_and_hold_on_each_side()
{
    platform_spy::set_after_query(held_lookup::hook);
    if (!fork_waits_for_this_threads_lookup())
        _exit(1);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(fork_waits_for_this_threads_lookup() ? 0 : 4);
    const int code = pid > 0 && fork_waits_for_this_threads_lookup() ? 0 : 2;
    int child_code = -1;
    const child_outcome child = wait_for(pid, scaled(20s), &child_code);
    _exit(code | (child == child_outcome::found ? 0 : child_code > 0 ? child_code : 4));
}

// Two threads fork at once, with a prepare handler registered before the
// library's that looks up: it runs while the fork that it belongs to holds
// the gate, and must pass it though the other thread waits at the gate for
// its own fork. The handler gives the other thread time to get there.
std::atomic<bool> armed{false};
std::atomic<int> in_prepare{0}, wrong{0};

void prepare_and_look_up()
{
    if (!armed)
        return;
    ++in_prepare;
    const auto until = std::chrono::steady_clock::now() + scaled(200ms);
    while (in_prepare < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (krb5_getportbyname(nullptr, "child", "tcp", -1) != net(3333))
        ++wrong;
}

void register_early()
{
    pthread_atfork(prepare_and_look_up, nullptr, nullptr);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const early_registration)() = register_early;

[[noreturn]] void two_threads_fork()
{
    armed = true;
    std::atomic<int> ready{0};
    std::atomic<int> children_wrong{0};
    std::vector<std::thread> forkers(2);
    for (std::thread &t : forkers) {
        t = std::thread([&] {
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            const pid_t pid = fork();
            if (pid == 0)
                _exit(krb5_getportbyname(nullptr, "child", "tcp", -1) == net(3333) ? 0 : 1);
            if (wait_for(pid, scaled(10s)) != child_outcome::found)
                ++children_wrong;
        });
    }
    for (std::thread &t : forkers)
        t.join();
    _exit(wrong == 0 && children_wrong == 0 ? 0 : 1);
}

// In a process of its own: a fork made from a prepare handler registered
// before the library's, inside the outer fork; once that inner fork is
// over, the outer fork must still hold the gate until its own parent
// handler. Exit status 0 when another thread's lookup, started after the
// inner fork, reached the C library only once the outer fork's parent
// handlers began: the one registered before the library's marks it, since
// the library's opens the gate, and the prober may pass at once.
std::atomic<bool> nest{false}, inner{false}, probe_reached{false}, fork_returned{false};
std::atomic<bool> reached_during_fork{false};

void probe_hook(const char *service)
{
    if (std::strcmp(service, "probe") == 0) {
        probe_reached = true;
        if (!fork_returned)
            reached_during_fork = true;
    }
}

std::thread *prober = nullptr;

void nest_in_prepare()
{
    // Only the thread that forks runs it: no read-modify-write needed, which
    // some targets would take from libatomic.
    if (!nest)
        return;
    nest = false;
    inner = true;
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    wait_for(pid, scaled(10s));
    inner = false;
    prober = new std::thread([] { krb5_getportbyname(nullptr, "probe", "tcp", -1); });
    std::this_thread::sleep_for(scaled(200ms));
}

void outer_fork_over()
{
    if (prober != nullptr && !inner)
        fork_returned = true;
}

void register_nest()
{
    pthread_atfork(nest_in_prepare, outer_fork_over, nullptr);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const nest_registration)() = register_nest;

[[noreturn]] void inner_fork_keeps_outer_gate()
{
    platform_spy::set_after_query(probe_hook);
    nest = true;
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    if (prober != nullptr)
        prober->join();
    wait_for(pid, scaled(10s));
    _exit(prober != nullptr && probe_reached && !reached_during_fork ? 0 : 1);
}

// Runs `driver` in a process of its own; its exit status, or -1 when it
// hung.
int in_own_process(void (*driver)(), std::chrono::seconds patience)
{
    const pid_t pid = fork();
    if (pid == 0)
        driver();
    int code = -1;
    return wait_for(pid, patience, &code) == child_outcome::hung ? -1 : code;
}

} // namespace gate

// The fault that the gate is for: a child forked while another thread is
// inside the C library can inherit a lock that the query holds there (a
// name service module's, the C library's own configuration lock) and never
// look up. A fork waits for the library's lookups to leave, and the thread
// that forked is waited for like any other once the fork is over.
TEST_F(Fork, WaitsForLookupsInFlight)
{
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << threads_at_fork(emulator);
    services_fixture::write("held 2222/tcp\n");
    const int code = gate::in_own_process(gate::fork_and_hold_on_each_side, scaled(60s));
    ASSERT_NE(code, -1) << "a fork or a lookup hung";
    EXPECT_EQ(code & 1, 0) << "a fork did not wait for a lookup inside the C library";
    EXPECT_EQ(code & 2, 0) << "after a fork, the parent's fork did not wait for the forking thread";
    EXPECT_EQ(code & 4, 0) << "in a child, a fork did not wait for the thread that made the child";
}

// The gate costs lookups nothing while no fork waits: one held inside the
// C library lets another pass.
TEST_F(Fork, NoForkWaitingLookupsPassSideBySide)
{
    if (lookup_form::locked)
        GTEST_SKIP() << "the " << lookup_form::name
                     << " form makes its lookups in turn on its lock";
    services_fixture::write("held 2222/tcp\nprobe 4444/tcp\n");
    platform_spy::set_after_query(held_lookup::hook);
    const bool waited = held_lookup::next_lookup_waits();
    platform_spy::set_after_query(nullptr);
    EXPECT_FALSE(waited) << "a lookup waited for another one inside the C library";
}

// A single-threaded program whose signal handler forks, the signal having
// come while the thread's own lookup was inside the gate (raised from the
// query here, so that it comes there every time). The fork has no other
// thread's lookup to wait for; the child returns from the handler, finishes
// the interrupted lookup, looks up again and forks again, and that child
// looks up.
namespace from_handler {

volatile sig_atomic_t in_child = 0, raised = 0;
volatile sig_atomic_t child_ended = -1; // in the parent: 0 when its child looked up right

void fork_in_handler(int)
{
    const pid_t pid = fork();
    if (pid == 0) {
        in_child = 1;
        return;
    }
    int status = 0;
    child_ended =
        pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0
            ? 0
            : 1;
}

void raise_inside(const char *service)
{
    if (std::strcmp(service, "interrupted") == 0 && raised == 0) {
        raised = 1;
        raise(SIGUSR1);
    }
}

[[noreturn]] void look_up_and_fork_in_handler()
{
    signal(SIGUSR1, fork_in_handler);
    platform_spy::set_after_query(raise_inside);
    const bool interrupted_right =
        krb5_getportbyname(nullptr, "interrupted", "tcp", -1) == net(2222);
    if (in_child != 0) {
        bool ok = interrupted_right && krb5_getportbyname(nullptr, "child", "tcp", -1) == net(3333);
        const pid_t pid = fork();
        if (pid == 0)
            _exit(krb5_getportbyname(nullptr, "child", "tcp", -1) == net(3333) ? 0 : 1);
        ok = wait_for(pid, scaled(5s)) == child_outcome::found && ok;
        _exit(ok ? 0 : 1);
    }
    _exit(interrupted_right && raised != 0 && child_ended == 0 ? 0 : 1);
}

} // namespace from_handler

TEST_F(Fork, FromSignalHandlerThatInterruptedOwnLookup)
{
#ifdef KRB5_TEST_TSAN
    // Seen here with Debian unstable's clang; Debian 12's and 13's let it be.
    GTEST_SKIP() << "this test forks from a signal handler, where ThreadSanitizer may report "
                    "the lookups around that fork as signal-unsafe calls";
#endif
    services_fixture::write("interrupted 2222/tcp\nchild 3333/tcp\n");
    const int code = gate::in_own_process(from_handler::look_up_and_fork_in_handler, scaled(20s));
    EXPECT_NE(code, -1) << "the fork in the handler waited for the lookup it interrupted";
    EXPECT_EQ(code, 0) << "the interrupted lookup, the child's lookups or its fork went wrong";
}

// A child forked while other threads race through the gate has no thread
// but its own, whatever the gate counted or held for them: it forks again at
// once, and that child looks up.
[[noreturn]] void fork_again_and_look_up()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(krb5_getportbyname(nullptr, "child", "tcp", -1) == net(3333) ? 0 : 1);
    const child_outcome grandchild = wait_for(pid, scaled(5s));
    _exit(grandchild == child_outcome::found ? 0 : grandchild == child_outcome::hung ? 2 : 1);
}

TEST_F(Fork, ChildOfRacingLookupsForksAgain)
{
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << threads_at_fork(emulator);
#ifdef KRB5_TEST_ASAN
    GTEST_SKIP() << "a child can inherit AddressSanitizer's allocator locked by another thread";
#endif
    services_fixture::write("parent 2222/tcp\nchild 3333/tcp\n");
    looking_threads lookers(8);
    int found = 0, hung = 0, wrong = 0;
    for (int i = 0; i < 300 && hung == 0; ++i) {
        const pid_t pid = fork();
        if (pid == 0)
            fork_again_and_look_up();
        int code = -1;
        switch (wait_for(pid, scaled(10s), &code)) {
        case child_outcome::found: ++found; break;
        case child_outcome::hung: ++hung; break;
        case child_outcome::wrong: code == 2 ? ++hung : ++wrong; break;
        }
    }
    lookers.stop();
    EXPECT_EQ(hung, 0) << "a child's own fork, or its child, hung after " << found
                       << " children forked again";
    EXPECT_EQ(wrong, 0);
}

TEST_F(Fork, TwoThreadsForkAtOnceWithHandlersThatLookUp)
{
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << threads_at_fork(emulator);
    services_fixture::write("child 3333/tcp\n");
    const int code = gate::in_own_process(gate::two_threads_fork, scaled(30s));
    EXPECT_NE(code, -1) << "a fork handler's lookup waited for the other thread's fork";
    EXPECT_EQ(code, 0) << "a handler's or a child's lookup went wrong";
}

TEST_F(Fork, InnerForkLeavesOuterForksGateClosed)
{
    if (const char *emulator = std::getenv("KRB5_TEST_EMULATOR"))
        GTEST_SKIP() << threads_at_fork(emulator);
    services_fixture::write("probe 4444/tcp\n");
    const int code = gate::in_own_process(gate::inner_fork_keeps_outer_gate, scaled(30s));
    EXPECT_NE(code, -1) << "the nested fork hung";
    EXPECT_EQ(code, 0)
        << "another thread's lookup reached the C library while the outer fork lasted";
}

} // namespace
