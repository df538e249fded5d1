// SPDX-License-Identifier: MIT
// Service port lookup through the system's services database.
//
// Only C headers: the library must build against a C library that has no
// C++ standard library of its own (musl), and it needs none at run time.
#include "krb5_locl.h"

#include <errno.h>
#include <netdb.h>
#include <pthread.h>
#include <stddef.h>

#if KRB5_REENTRANT_LOOKUP

#include <sys/mman.h>

namespace {

// Ordinary services lines fit easily; larger entries take the mapped path.
constexpr size_t stack_buffer_size = 1024;

// The platform reads every line up to the match into the buffer, so one long
// line hides everything behind it and each attempt rescans the database:
// jump past lines of tens of KiB at once, then grow steeply up to a bound no
// real database reaches, which also stops a source that always says ERANGE.
constexpr size_t first_retry_size = size_t{256} * 1024;
constexpr size_t retry_growth = 8;
constexpr size_t max_buffer_size = size_t{16} * 1024 * 1024;

enum class outcome { found, missing, too_small };

// Inlined into the common path, which then costs the caller little more
// than the query itself.
[[gnu::always_inline]] inline outcome query(const char *service, const char *proto, char *buf,
                                            size_t len, int &port)
{
    servent entry;
    servent *result = nullptr;
    // Some C libraries report failure as -1 with errno; only this query's
    // report may count.
    errno = 0;
    const int rc = getservbyname_r(service, proto, &entry, buf, len, &result);
    if (rc == ERANGE || (rc == -1 && errno == ERANGE))
        return outcome::too_small;
    if (rc != 0 || result == nullptr)
        return outcome::missing;
    port = result->s_port;
    return outcome::found;
}

// Rare; kept out of line so that the common path saves no extra registers.
// The buffers are mapped rather than taken from malloc, which would keep
// megabytes resident in every calling thread's arena after the call.
[[gnu::cold, gnu::noinline]] int lookup_in_mapped_buffer(const char *service,
                                                         const char *proto,
                                                         int default_port)
{
    for (size_t len = first_retry_size; len <= max_buffer_size; len *= retry_growth) {
        void *buf = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         // cppcheck's POSIX model rejects the -1 of an
                         // anonymous mapping.
                         // cppcheck-suppress invalidFunctionArg
                         -1, 0);
        if (buf == MAP_FAILED)
            return default_port;
        int port = default_port;
        const outcome got = query(service, proto, static_cast<char *>(buf), len, port);
        munmap(buf, len);
        if (got != outcome::too_small)
            return port;
    }
    return default_port;
}

[[gnu::always_inline]] inline int lookup(const char *service, const char *proto, int default_port)
{
    char buf[stack_buffer_size];
    int port = default_port;
    if (query(service, proto, buf, sizeof buf, port) == outcome::too_small)
        return lookup_in_mapped_buffer(service, proto, default_port);
    return port;
}

} // namespace

#else

namespace {

pthread_mutex_t lookup_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t fork_handlers = PTHREAD_ONCE_INIT;

void take_lock()
{
    pthread_mutex_lock(&lookup_lock);
}

void release_lock()
{
    pthread_mutex_unlock(&lookup_lock);
}

// A child forked while another thread holds the lock would inherit it held,
// with no thread left to release it: hold it across fork instead.
void install_fork_handlers()
{
    pthread_atfork(take_lock, release_lock, release_lock);
}

// getservbyname fills one entry shared by the whole process, so read s_port
// before anyone else may query.
int lookup(const char *service, const char *proto, int default_port)
{
    pthread_once(&fork_handlers, install_fork_handlers);
    take_lock();
    // cppcheck-suppress getservbynameCalled
    const servent *entry = getservbyname(service, proto);
    const int port = entry != nullptr ? entry->s_port : default_port;
    release_lock();
    return port;
}

} // namespace

#endif

extern "C" int krb5_getportbyname(krb5_context, const char *service, const char *proto,
                                  int default_port)
{
    // The platform query crashes on a null name.
    if (service == nullptr)
        return default_port;
    // The query holds cancellation points (its name service cache connect,
    // the database's open and reads) with no clean-up, so a thread cancelled
    // inside it leaks a descriptor, or in the serialised build leaves the
    // lock held: a pending cancel waits for the caller's next one instead.
    int cancel_state;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
    const int port = lookup(service, proto, default_port);
    pthread_setcancelstate(cancel_state, nullptr);
    return port;
}
