// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Service port lookup through the system's services database.
//
// Only C headers: the library must build against a C library that has no
// C++ standard library of its own (musl), and it needs none at run time.
#include "krb5_locl.h"

#include <errno.h>
#ifndef _WIN32
#include "fork_gate.h"

#include <pthread.h>
#endif

// The form of the C library's query that configure picked, one file each
// (lookup_*.h), defining lookup(). Included rather than linked so that the
// common path inlines into this function.
#include KRB5_LOOKUP_FORM

extern "C" int KRB5_CALLCONV krb5_getportbyname(krb5_context, const char *service,
                                                const char *proto, int default_port)
{
    // The C library's query crashes on a null name.
    if (service == nullptr)
        return default_port;
    // The query reports nothing to the caller, so it must not change errno.
    const int saved_errno = errno;
#ifndef _WIN32
    // The query holds cancellation points (its name service cache connect,
    // the database's open and reads) with no clean-up, so a thread cancelled
    // inside it leaks a descriptor, or leaves the fork gate or the locked
    // form's lock held: a pending cancel waits for the caller's next one
    // instead. Before the gate too, which a lookup may wait at (a
    // cancellation point) while a fork holds it.
    int cancel_state;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
    // Inside the gate, so that no fork is made while this lookup may hold a
    // lock of the C library's.
    const fork_gate::ticket ticket = fork_gate::enter();
#endif
    const int port = lookup(service, proto, default_port);
#ifndef _WIN32
    fork_gate::leave(ticket);
    // POSIX leaves a null oldstate unspecified.
    pthread_setcancelstate(cancel_state, &cancel_state);
#endif
    errno = saved_errno;
    return port;
}
