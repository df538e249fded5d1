// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The plain getservbyname (its prototype: cmake/forms/locked.cmake) under the
// library's lock, where the C library has no reentrant form (macOS, among
// others). The entry is shared by the whole process, so s_port is read before
// anyone else may query; other code calling getservbyname at the same time
// can still overwrite it, which is that C library's limit.
#include <netdb.h>
#include <pthread.h>

namespace {

// Held only inside the fork gate, which no fork passes while a lookup is in:
// a fork never finds it held, and the forking thread's handlers may take it.
pthread_mutex_t lookup_lock = PTHREAD_MUTEX_INITIALIZER;

int lookup(const char *service, const char *proto, int default_port)
{
    pthread_mutex_lock(&lookup_lock);
    const servent *entry = getservbyname(service, proto);
    const int port = entry != nullptr ? entry->s_port : default_port;
    pthread_mutex_unlock(&lookup_lock);
    return port;
}

} // namespace
