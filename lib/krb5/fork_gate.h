// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The gate that forks wait at for the library's lookups to leave the C
// library. A child forked while a lookup holds a lock inside the C library
// (a name-service module's own mutex, glibc's configuration lock) inherits
// that lock held and can never look up. So a fork closes the gate, waits
// until no lookup is inside, and opens it again in the parent; the child
// makes it anew. Lookups pass it side by side with an atomic count; only a
// fork, and a lookup that meets one, take the mutex.
#include <pthread.h>

namespace {
namespace fork_gate {

static_assert(__atomic_always_lock_free(sizeof(pthread_t), nullptr),
              "the forking thread is kept in an atomic pthread_t");

// Lookups past the gate, and whether a fork holds it closed. A lookup counts
// itself in before it looks at `closed`, a fork closes before it looks at
// the count: with both in one total order, sequentially consistent, a fork
// never misses a lookup that went on past it.
unsigned inside = 0;
bool closed = false;
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed = PTHREAD_COND_INITIALIZER;

// While a fork lasts, the forking thread passes the gate uncounted on behalf
// of its fork handlers, which may look up too, in whatever order they were
// registered, and may fork again: that fork finds the gate already closed by
// this thread, and only counts one level deeper. pthread_self is the same
// thread in the child.
pthread_t forking_thread;
unsigned nested_forks = 0; // only the forking thread reads or writes it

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

inline void leave()
{
    if (__atomic_sub_fetch(&inside, 1, __ATOMIC_SEQ_CST) == 0 &&
        __atomic_load_n(&closed, __ATOMIC_SEQ_CST))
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
        __atomic_add_fetch(&inside, 1, __ATOMIC_SEQ_CST);
        if (!__atomic_load_n(&closed, __ATOMIC_SEQ_CST))
            return true;
        wait_until_open();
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
    __atomic_store_n(&forking_thread, pthread_self(), __ATOMIC_RELAXED);
    __atomic_store_n(&closed, true, __ATOMIC_SEQ_CST);
    while (__atomic_load_n(&inside, __ATOMIC_SEQ_CST) != 0)
        pthread_cond_wait(&changed, &lock);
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
// of the gate, or were counted for, is gone with them.
void after_fork_in_child()
{
    if (nested_forks > 0) {
        --nested_forks;
        return;
    }
    const pthread_mutex_t fresh_lock = PTHREAD_MUTEX_INITIALIZER;
    const pthread_cond_t fresh_condition = PTHREAD_COND_INITIALIZER;
    lock = fresh_lock;
    changed = fresh_condition;
    __atomic_store_n(&inside, 0, __ATOMIC_RELAXED);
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
