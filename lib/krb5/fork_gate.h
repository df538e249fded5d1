// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The gate that forks wait at for the library's lookups to leave the C
// library (docs/fork-gate.md gives its invariants and why it exists). A
// child forked while a lookup holds a lock inside the C library inherits
// that lock held and can never look up; so a fork closes the gate, waits
// until no lookup is counted inside, and opens it again; the child makes
// the count anew. Lookups pass side by side with one atomic count.
//
// The ordinary path is inline here, so that a lookup pays no call across
// files; the state is defined once, in fork_gate.cpp, hidden in the shared
// object, so that each copy of the library has one gate.
#ifndef KRB5_FORK_GATE_H
#define KRB5_FORK_GATE_H

#include <pthread.h>

// Named pause points at the gate's steps. Only the tests' copy of the gate
// (KRB5_GATE_TEST_HOOKS) compiles them in, to stop a step exactly there
// and force an interleaving; the library's copy defines them as nothing.
#ifdef KRB5_GATE_TEST_HOOKS
#define KRB5_GATE_PAUSE(step) ::fork_gate::pause(::fork_gate::point::step)
#else
#define KRB5_GATE_PAUSE(step) static_cast<void>(0)
#endif

#pragma GCC visibility push(hidden)
namespace fork_gate {

#ifdef KRB5_GATE_TEST_HOOKS
enum class point : unsigned char {
    entered,         // the depth raised, nothing of the gate's touched yet
    before_count,    // about to count in
    counted,         // counted in, `closed` not yet read
    backed_out,      // met a closed gate and took the count down again
    waiting,         // each look at a closed gate
    leaving,         // about to take the count down
    left,            // the count down, the depth not yet
    prepare,         // a fork's prepare handler begun
    turn_waiting,    // each look at the turn while another fork holds it
    turn_taken,      // the fork's turn had, the forking thread not yet stored
    thread_stored,   // the forking thread stored, the gate not yet closed
    closed,          // the gate closed, the count not yet read
    prepare_waiting, // each look at the count while lookups are inside
    prepared,        // the prepare handler about to return
    parent,          // the parent's handler begun
    child,           // the child's handler begun
    child_counted,   // the child's count made anew, the gate not yet open
    opened,          // (parent or child) the gate open, the turn not yet given back
};
// Defined by the test program.
void pause(point);
#endif

// One word: the lookups counted inside in its low bits, and above them a
// generation that each child raises as it makes the count anew. A lookup
// keeps the generation it counted in under, and takes the count down only
// while it is still that one: in a child made while it was inside (from a
// signal handler), its count belongs to the parent, and the child's count
// does not hold it. A long is the widest word that is lock-free on every
// target; 64 bits hold 32 of generation, 32 bits hold 17, that is 131,072
// children in a row made inside one interrupted lookup before a generation
// repeats (and then a leave takes down a count it does not hold), beside
// at most 32,767 lookups inside at once.
using word = unsigned long;
constexpr unsigned count_bits = sizeof(word) >= 8 ? 32 : 15;
constexpr word count_mask = (word{1} << count_bits) - 1;
static_assert(__atomic_always_lock_free(sizeof(word), nullptr), "the count is one atomic word");
// The flags are words: a byte's atomics are no lock-free instructions on
// some targets (riscv64 builds them from the word's).
using flag = unsigned;
static_assert(__atomic_always_lock_free(sizeof(flag), nullptr), "the gate's flags are atomic");
static_assert(__atomic_always_lock_free(sizeof(pthread_t), nullptr),
              "the forking thread is kept in an atomic pthread_t");

extern word inside;
// Set by a fork while it holds the gate; lookups that count in and find it
// set back out and wait.
extern flag closed;
// Which thread's fork holds the gate: its own fork handlers' lookups pass
// uncounted, and a fork from them nests in it.
extern pthread_t forking_thread;

// The thread's own part, which only the thread itself (and a signal
// handler on it, which runs in its program order: plain fields with signal
// fences) reads or writes.
struct per_thread {
    // Lookups of this thread in flight, raised at a lookup's very start and
    // lowered at its very end, outside any change of the count: a fork from
    // a signal handler that finds it raised neither closes nor waits.
    unsigned depth;
    // Inside one of the gate's fork handlers: a fork from a signal handler
    // there neither closes nor waits either.
    unsigned in_handler;
    // Forks whose handlers the gate passes over (nested in this thread's
    // own fork, or from a signal handler as above) that have not ended.
    unsigned passed;
};
// The library's only thread-local storage, in the default model (or TLS
// descriptors, where the build gives -mtls-dialect=gnu2): initial-exec
// would keep a dlopen'd library from loading once other libraries have
// used up the C library's static surplus (musl refuses it outright). A
// library linked at start has its TLS in the static block, and no access
// allocates. Loaded with dlopen, glibc may allocate the thread's block at
// the thread's first access to it, which is that thread's first lookup or
// its first fork through this gate: if that is from a signal handler, it
// calls the allocator there. The manual says so, and what to do (a lookup
// on the thread first, or the library linked rather than loaded).
extern __thread per_thread self;

inline void signal_fence()
{
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

// Acquire: pairs with the sequentially consistent store that closes the
// gate, made after the store of forking_thread, so that a thread that sees
// the gate closed by another's fork finds that thread there, never itself.
inline bool this_thread_is_forking()
{
    return __atomic_load_n(&closed, __ATOMIC_ACQUIRE) &&
           pthread_equal(__atomic_load_n(&forking_thread, __ATOMIC_RELAXED), pthread_self());
}

// What a lookup carries from its entry to its leave.
struct ticket {
    per_thread *thread;
    word generation;
    bool counted;
};

// The count taken down again under `generation`, and back once the gate is
// open.
void wait_until_open(word generation);

// A lookup counts in before it reads `closed`; a fork closes before it
// reads the count. Both sequentially consistent, so that the four accesses
// fall in one total order and a fork never misses a lookup that went on
// past it: were the add or the load weaker, a weak-memory processor could
// let each read the other's old value, and both go on. A nested lookup (a
// signal handler's, on a thread with a lookup of its own inside) goes on
// counted even past a closed gate: the fork waits for it, and its outer
// lookup, which the fork may be waiting for already, cannot leave before
// it does.
inline ticket enter()
{
    per_thread *const thread = &self;
    const unsigned depth = ++thread->depth;
    signal_fence();
    KRB5_GATE_PAUSE(entered);
    if (this_thread_is_forking())
        return {thread, 0, false};
    for (;;) {
        KRB5_GATE_PAUSE(before_count);
        const word generation =
            __atomic_fetch_add(&inside, word{1}, __ATOMIC_SEQ_CST) >> count_bits;
        KRB5_GATE_PAUSE(counted);
        if (__builtin_expect(!__atomic_load_n(&closed, __ATOMIC_SEQ_CST), 1) || depth > 1)
            return {thread, generation, true};
        wait_until_open(generation);
    }
}

// Release: the lookup's accesses to the C library's state come before the
// fork's acquiring load of the count that sees it down, and so before the
// fork; relaxed, a weak-memory processor could let the fork see the count
// drop before the lookup's last access inside.
inline void take_count_down(word generation)
{
    word now = __atomic_load_n(&inside, __ATOMIC_RELAXED);
    while (now >> count_bits == generation &&
           !__atomic_compare_exchange_n(&inside, &now, now - 1, true, __ATOMIC_RELEASE,
                                        __ATOMIC_RELAXED)) {
    }
}

inline void leave(ticket t)
{
    if (t.counted) {
        KRB5_GATE_PAUSE(leaving);
        take_count_down(t.generation);
        KRB5_GATE_PAUSE(left);
    }
    signal_fence();
    --t.thread->depth;
}

// The fork handlers, which fork_gate.cpp registers with pthread_atfork as
// the library loads.
void before_fork();
void after_fork_in_parent();
void after_fork_in_child();

} // namespace fork_gate
#pragma GCC visibility pop

#endif
