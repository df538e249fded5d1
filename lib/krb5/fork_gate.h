// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The gate that forks wait at for the library's lookups to leave the C
// library. A child forked while a lookup holds a lock inside the C library
// (a name-service module's own mutex, glibc's configuration lock) inherits
// that lock held and can never look up. So a fork closes the gate, waits
// until no other thread's lookup is inside, and opens it again in the
// parent; the child makes it anew. Lookups pass it side by side with an
// atomic count; only a fork, and a lookup that meets one, take the mutex.
#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace {
namespace fork_gate {

static_assert(__atomic_always_lock_free(sizeof(pthread_t), nullptr),
              "the forking thread is kept in an atomic pthread_t");

// Lookups past the gate, in the low bits of `inside`, and in its top byte
// how many times a child has made the gate anew (see change_count). A lookup
// counts itself in before it looks at `closed`, a fork closes before it looks
// at the count: with both in one total order, sequentially consistent, a
// fork never misses a lookup that went on past it. Each of the four accesses
// must be so: were the lookup's load of `closed` relaxed, or the fork's
// store, a weak-memory processor (and x86's store buffer, for the store)
// could let each read the other's old value, and both go on.
constexpr unsigned count_bits = 24;
constexpr unsigned count_mask = (1U << count_bits) - 1;
unsigned inside = 0;
bool closed = false;
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
// While closed: how many lookups the forking thread has inside itself (a
// fork from a signal handler that interrupted them); a leave that takes the
// count down to it wakes the fork.
unsigned forker_own = 0;

// The thread's own lookups inside the gate, so that a fork from a signal
// handler that interrupted one waits only for other threads', and its child
// counts just them. A signal handler runs on the thread it interrupted, so
// plain per-thread fields, in program order with signal fences, are
// async-signal-safe. `own` holds the count in its low half and in its high
// half how deep this thread is in changes of `inside` that its count does
// not show yet: one store updates both, so that a child made from a signal
// handler sees either the change under way or its end, never half of it.
// `fix` marks the change that a child made the gate anew in the middle of
// (after_fork_in_child()). On glibc, initial-exec: there a dlopen'd
// library's other TLS models allocate at a thread's first use, which can be
// a fork handler's, or a signal handler's. musl allocates a dlopen'd
// library's TLS for every thread as it loads it, and refuses to load one
// with initial-exec TLS.
constexpr unsigned own_bits = 16;
constexpr unsigned own_mask = (1U << own_bits) - 1;
struct own_count {
    unsigned own, fix, fix_generation;
};
#ifdef __GLIBC__
[[gnu::tls_model("initial-exec")]]
#endif
__thread own_count self;

inline void signal_fence()
{
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

// Unless yet another child made the gate anew since (from a handler that
// interrupted this), which counted the change already.
[[gnu::cold, gnu::noinline]] void make_again(unsigned old, unsigned delta)
{
    const unsigned generation = self.fix_generation;
    self.fix = 0;
    if (old >> count_bits == generation)
        return;
    unsigned now = __atomic_load_n(&inside, __ATOMIC_SEQ_CST);
    while (now >> count_bits == generation &&
           !__atomic_compare_exchange_n(&inside, &now, now + delta, true, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
    }
}

// `inside` += delta (1 or -1), and the thread's own count with it. A child
// made in the middle (from a signal handler) took the own count before the
// change for the gate's: when the change landed on the parent's count, the
// one the child overwrote, it is made again.
inline unsigned change_count(unsigned delta)
{
    const unsigned before = self.own;
    const unsigned depth = (before >> own_bits) + 1;
    self.own = before + (1U << own_bits);
    signal_fence();
    const unsigned old = __atomic_fetch_add(&inside, delta, __ATOMIC_SEQ_CST);
    signal_fence();
    self.own = before + delta;
    signal_fence();
    if (__builtin_expect(self.fix == depth, 0))
        make_again(old, delta);
    return (old + delta) & count_mask;
}

// While a fork lasts, the forking thread passes the gate uncounted on behalf
// of its fork handlers, which may look up too, in whatever order they were
// registered, and may fork again: that fork finds the gate already closed by
// this thread, and only counts one level deeper. pthread_self is the same
// thread in the child.
pthread_t forking_thread;
unsigned nested_forks = 0; // only the forking thread reads or writes it

// Acquire: pairs with the release in before_fork's store of `closed`, which
// publishes `forking_thread`; a thread that reads `closed` set by another's
// fork finds that thread there, never itself.
inline bool this_thread_is_forking()
{
    return __atomic_load_n(&closed, __ATOMIC_ACQUIRE) &&
           pthread_equal(__atomic_load_n(&forking_thread, __ATOMIC_RELAXED), pthread_self());
}

void wake_all()
{
    pthread_mutex_lock(&lock);
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&lock);
}

// The decrement is sequentially consistent: as a release it keeps the
// lookup's reads of the C library's state before the fork's acquire of the
// count (relaxed, a weak-memory processor could let the fork see the count
// drop before the lookup's last access inside); and the load of `closed`
// after it must not pass it, or a fork that closed between them waits for
// a wake that never comes.
inline void leave()
{
    const unsigned left = change_count(~0U);
    if (__atomic_load_n(&closed, __ATOMIC_SEQ_CST) &&
        left <= __atomic_load_n(&forker_own, __ATOMIC_RELAXED))
        wake_all();
}

[[gnu::cold, gnu::noinline]] void wait_until_open()
{
    leave();
    pthread_mutex_lock(&lock);
    while (__atomic_load_n(&closed, __ATOMIC_RELAXED))
        pthread_cond_wait(&changed, &lock);
    pthread_mutex_unlock(&lock);
}

// Whether the caller went in counted, and must leave().
inline bool enter()
{
    if (this_thread_is_forking())
        return false;
    for (;;) {
        change_count(1);
        if (!__atomic_load_n(&closed, __ATOMIC_SEQ_CST))
            return true;
        wait_until_open();
    }
}

// How many of the count are this thread's: its own lookups, and in the
// middle of a change (a signal handler's fork) the one under way too, which
// may or may not be in the count yet. Only there can another thread's lookup
// be taken for this thread's; the fork of a threaded program from a signal
// handler can hang anyway, on the C library's own locks.
inline unsigned own_share()
{
    const unsigned own = self.own;
    return (own & own_mask) + (own >> own_bits != 0 ? 1 : 0);
}

inline bool others_inside(unsigned own)
{
    return (__atomic_load_n(&inside, __ATOMIC_SEQ_CST) & count_mask) > own;
}

// Whether the other threads' lookups left within about as long as a slow
// lookup of the files backend takes.
bool watch_until_left(unsigned own)
{
    constexpr long patience_ns = 50000;
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (unsigned polls = 1;; ++polls) {
        if (!others_inside(own))
            return true;
        if (polls % 64 == 0) {
            // A lookup in flight whose thread waits for a processor.
            sched_yield();
            clock_gettime(CLOCK_MONOTONIC, &now);
            if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) >
                patience_ns)
                return false;
        }
    }
}

void before_fork()
{
    if (this_thread_is_forking()) {
        ++nested_forks;
        return;
    }
    pthread_mutex_lock(&lock);
    // Another thread's fork first: the gate is that fork's until it ends.
    while (__atomic_load_n(&closed, __ATOMIC_RELAXED))
        pthread_cond_wait(&changed, &lock);
    const unsigned own = own_share();
    __atomic_store_n(&forking_thread, pthread_self(), __ATOMIC_RELAXED);
    __atomic_store_n(&forker_own, own, __ATOMIC_RELAXED);
    __atomic_store_n(&closed, true, __ATOMIC_SEQ_CST);
    if (others_inside(own)) {
        // The lookups in flight mostly leave within a lookup's time: the
        // fork watches for that first, the mutex free for them to take,
        // rather than sleep and pay for the wake-up.
        pthread_mutex_unlock(&lock);
        const bool left = watch_until_left(own);
        pthread_mutex_lock(&lock);
        while (!left && others_inside(own))
            pthread_cond_wait(&changed, &lock);
    }
    pthread_mutex_unlock(&lock);
}

void after_fork_in_parent()
{
    if (nested_forks > 0) {
        --nested_forks;
        return;
    }
    pthread_mutex_lock(&lock);
    __atomic_store_n(&closed, false, __ATOMIC_SEQ_CST);
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&lock);
}

// The child has this thread alone: whatever the parent's other threads held
// of the gate, or were counted for, is gone with them, in a fork made from a
// fork handler too. Its count is this thread's own lookups, which a fork
// from a signal handler interrupted and which will leave. A nested child
// keeps the gate closed, on this thread, for the outer fork still under way.
void after_fork_in_child()
{
    const pthread_mutex_t fresh_lock = PTHREAD_MUTEX_INITIALIZER;
    const pthread_cond_t fresh_condition = PTHREAD_COND_INITIALIZER;
    lock = fresh_lock;
    changed = fresh_condition;
    const unsigned generation = (__atomic_load_n(&inside, __ATOMIC_RELAXED) >> count_bits) + 1;
    const unsigned own = self.own;
    __atomic_store_n(&inside, generation << count_bits | (own & own_mask), __ATOMIC_RELAXED);
    if (own >> own_bits != 0) {
        self.fix_generation = generation & (~0U >> count_bits);
        self.fix = own >> own_bits;
    }
    if (nested_forks > 0) {
        --nested_forks;
        return;
    }
    __atomic_store_n(&forker_own, 0U, __ATOMIC_RELAXED);
    __atomic_store_n(&closed, false, __ATOMIC_SEQ_CST);
}

// At load rather than at the first lookup: that lookup may come from inside
// another fork handler, where registering one deadlocks.
[[gnu::constructor]] void install()
{
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
}

} // namespace fork_gate
} // namespace
