// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// struct servent *getservbyname(name, proto) under the library's lock, where
// the C library has no reentrant form (macOS, among others). The entry is
// shared by the whole process, so s_port is read before anyone else may
// query; other code calling getservbyname at the same time can still
// overwrite it, which is that C library's limit.
#include <netdb.h>
#include <pthread.h>

namespace {

static_assert(__atomic_always_lock_free(sizeof(pthread_t), nullptr),
              "the forking thread is kept in an atomic pthread_t");

pthread_mutex_t lookup_lock = PTHREAD_MUTEX_INITIALIZER;

// The lock is held across fork, so that no other thread is inside the C
// library's query when the child is made: the child could never finish one
// of those. While the fork lasts, the forking thread holds it on behalf of
// its fork handlers, which may look up too, in whatever order they were
// registered, and may fork again: that fork finds the lock already held, and
// only counts one level deeper. pthread_self is the same thread in the
// child.
bool forking = false;
pthread_t forking_thread;
unsigned nested_forks = 0; // only the forking thread reads or writes it

bool this_thread_is_forking()
{
    return __atomic_load_n(&forking, __ATOMIC_ACQUIRE) &&
           pthread_equal(__atomic_load_n(&forking_thread, __ATOMIC_RELAXED), pthread_self());
}

void before_fork()
{
    if (this_thread_is_forking()) {
        ++nested_forks;
        return;
    }
    pthread_mutex_lock(&lookup_lock);
    __atomic_store_n(&forking_thread, pthread_self(), __ATOMIC_RELAXED);
    __atomic_store_n(&forking, true, __ATOMIC_RELEASE);
}

void after_fork()
{
    if (nested_forks > 0) {
        --nested_forks;
        return;
    }
    __atomic_store_n(&forking, false, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&lookup_lock);
}

// At load rather than at the first lookup: that lookup may come from inside
// another fork handler, where registering one deadlocks.
[[gnu::constructor]] void install_fork_handlers()
{
    pthread_atfork(before_fork, after_fork, after_fork);
}

int lookup(const char *service, const char *proto, int default_port)
{
    const bool lock = !this_thread_is_forking();
    if (lock)
        pthread_mutex_lock(&lookup_lock);
    const servent *entry = getservbyname(service, proto);
    const int port = entry != nullptr ? entry->s_port : default_port;
    if (lock)
        pthread_mutex_unlock(&lookup_lock);
    return port;
}

} // namespace
