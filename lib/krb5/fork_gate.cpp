// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The fork gate's state, its slow paths and its fork handlers (the
// ordinary path is inline in fork_gate.h; docs/fork-gate.md gives the
// design). There is no mutex and no condition variable: whoever meets the
// gate in the other's hands polls it, sleeping longer each time. So every
// step is async-signal-safe, a fork from a signal handler finds nothing of
// the gate's held by its own thread, and a child has nothing to make anew
// but the count and the two flags.
#include "fork_gate.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace fork_gate {

word inside = 0;
flag closed = 0;
pthread_t forking_thread;
__thread per_thread self;

namespace {

// Which fork holds the gate: taken before forking_thread is stored and the
// gate closed, given back once it is open again. Forks only.
flag turn = 0;

// Polls of another's part of the gate: first a few quick looks, for a
// lookup that leaves within microseconds, then sleeps that double up to a
// millisecond, so that a fork beside a slow lookup (or a lookup beside a
// slow fork) costs little processor time and notices the change within a
// millisecond. nanosleep is a cancellation point, and a fork handler may
// run with cancellation enabled: a thread cancelled here would die holding
// the gate.
class patience {
public:
    void wait()
    {
        if (++looks_ % quick_looks != 0)
            return;
        if (looks_ <= quick_looks * yields) {
            sched_yield();
            return;
        }
        int state = 0;
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
        const timespec nap{0, sleep_ns_};
        nanosleep(&nap, nullptr);
        pthread_setcancelstate(state, &state);
        if (sleep_ns_ < longest_sleep_ns)
            sleep_ns_ *= 2;
    }

private:
    static constexpr unsigned quick_looks = 64;
    static constexpr unsigned yields = 4;
    static constexpr long longest_sleep_ns = 1000000;
    unsigned looks_ = 0;
    long sleep_ns_ = 16000;
};

// The forks' turn, and the gate, free again; in the parent as the fork
// ends, in a child whose gate a fork of the parent's held.
void open()
{
    __atomic_store_n(&closed, 0U, __ATOMIC_SEQ_CST);
    KRB5_GATE_PAUSE(opened);
    __atomic_store_n(&turn, 0U, __ATOMIC_RELEASE);
}

// A fork made while this thread is inside a lookup (from a signal handler,
// or from the C library's query itself) or inside one of the gate's own
// handlers (from a signal handler), or nested in this thread's own fork:
// its handlers pass it over. Closing would wait for the lookup it
// interrupted, or for a turn its own thread holds.
bool passes_over(const per_thread &thread)
{
    return thread.depth > 0 || thread.in_handler > 0 || this_thread_is_forking();
}

// At load rather than at the first lookup: that lookup may come from inside
// another fork handler, where registering one deadlocks.
[[gnu::constructor]] void install()
{
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
}

} // namespace

void wait_until_open(word generation)
{
    take_count_down(generation);
    KRB5_GATE_PAUSE(backed_out);
    for (patience p; __atomic_load_n(&closed, __ATOMIC_RELAXED);) {
        KRB5_GATE_PAUSE(waiting);
        p.wait();
    }
}

void before_fork()
{
    per_thread &thread = self;
    if (passes_over(thread)) {
        ++thread.passed;
        return;
    }
    thread.in_handler = 1;
    signal_fence();
    KRB5_GATE_PAUSE(prepare);
    // Another thread's fork first: the gate is that fork's until it ends.
    for (patience p; __atomic_exchange_n(&turn, 1U, __ATOMIC_ACQUIRE);) {
        KRB5_GATE_PAUSE(turn_waiting);
        p.wait();
    }
    KRB5_GATE_PAUSE(turn_taken);
    __atomic_store_n(&forking_thread, pthread_self(), __ATOMIC_RELAXED);
    KRB5_GATE_PAUSE(thread_stored);
    __atomic_store_n(&closed, 1U, __ATOMIC_SEQ_CST);
    KRB5_GATE_PAUSE(closed);
    // This thread has no lookup counted inside (passes_over), so every
    // lookup counted is another thread's; or a nested one, which goes on.
    for (patience p; (__atomic_load_n(&inside, __ATOMIC_SEQ_CST) & count_mask) != 0;) {
        KRB5_GATE_PAUSE(prepare_waiting);
        p.wait();
    }
    KRB5_GATE_PAUSE(prepared);
    signal_fence();
    thread.in_handler = 0;
}

void after_fork_in_parent()
{
    per_thread &thread = self;
    if (thread.passed > 0) {
        --thread.passed;
        return;
    }
    thread.in_handler = 1;
    signal_fence();
    KRB5_GATE_PAUSE(parent);
    open();
    signal_fence();
    thread.in_handler = 0;
}

// The child has this thread alone: whatever the parent's other threads
// were counted for is gone with them, and this thread's own lookups in
// flight (a fork from a signal handler interrupted them) counted under the
// parent's generation, which their leaves now pass over. A nested child
// keeps the gate closed, on this thread, for the outer fork still under
// way; any other child opens it, whoever held it in the parent.
void after_fork_in_child()
{
    per_thread &thread = self;
    const unsigned in_handler = thread.in_handler;
    thread.in_handler = 1;
    signal_fence();
    KRB5_GATE_PAUSE(child);
    const word generation = (__atomic_load_n(&inside, __ATOMIC_RELAXED) >> count_bits) + 1;
    __atomic_store_n(&inside, generation << count_bits, __ATOMIC_RELAXED);
    KRB5_GATE_PAUSE(child_counted);
    bool nested = false;
    if (thread.passed > 0) {
        --thread.passed;
        nested = this_thread_is_forking();
    }
    if (!nested)
        open();
    signal_fence();
    thread.in_handler = in_handler;
}

} // namespace fork_gate
