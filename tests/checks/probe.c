/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* A shared object that uses only the C library, its threads, thread-local
 * storage (in the model and dialect the library's is built with) and the
 * services query, as libkrb5 does: what it needs at run time is all that
 * libkrb5 may need. */
#define _POSIX_C_SOURCE 200809L

#include <netdb.h>
#include <pthread.h>
#include <stddef.h>

int krb5_probe(const char *name);

static __thread int probes;

int krb5_probe(const char *name)
{
    const struct servent *entry;
    int state;

    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
    /* Only what it links matters here. */
    /* cppcheck-suppress getservbynameCalled */
    entry = getservbyname(name, NULL);
    pthread_setcancelstate(state, &state);
    ++probes;
    return entry != NULL ? entry->s_port : -probes;
}
