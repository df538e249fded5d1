/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* libnss_krb5test.so.2: a services module of the tests' own, loaded by
 * name ("services: krb5test") through LD_LIBRARY_PATH. Like libnss-db it
 * answers every query under a lock of its own; for "held" it keeps that lock
 * for a while, so that a test can fork while a thread holds it. */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <nss.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int inside_held;

/* Whether a thread is inside the query for "held", the lock held. */
int krb5test_inside_held(void);
int krb5test_inside_held(void)
{
    return __atomic_load_n(&inside_held, __ATOMIC_SEQ_CST);
}

static int port_of(const char *name, const char *proto)
{
    if (proto != NULL && strcmp(proto, "tcp") != 0)
        return -1;
    if (strcmp(name, "held") == 0)
        return 2223;
    if (strcmp(name, "child") == 0)
        return 3333;
    return -1;
}

static void hold(void)
{
    const struct timespec while_held = {0, 300L * 1000 * 1000};
    __atomic_store_n(&inside_held, 1, __ATOMIC_SEQ_CST);
    nanosleep(&while_held, NULL);
    __atomic_store_n(&inside_held, 0, __ATOMIC_SEQ_CST);
}

/* The entry in the caller's buffer: the name, "tcp" and an empty alias list. */
static enum nss_status fill(const char *name, int port, struct servent *entry, char *buf,
                            size_t buflen, int *errnop)
{
    const size_t name_size = strlen(name) + 1;
    const size_t pad = (size_t)(-(uintptr_t)buf & (sizeof(char *) - 1));
    const size_t need = pad + sizeof(char *) + name_size + sizeof "tcp";
    if (buflen < need) {
        *errnop = ERANGE;
        return NSS_STATUS_TRYAGAIN;
    }
    /* C has no reinterpret_cast; the pad aligns the list. */
    /* NOLINTNEXTLINE(bugprone-casting-through-void) */
    char **aliases = (char **)(void *)(buf + pad);
    char *text = buf + pad + sizeof(char *);
    aliases[0] = NULL;
    memcpy(text, name, name_size);
    memcpy(text + name_size, "tcp", sizeof "tcp");
    entry->s_name = text;
    entry->s_aliases = aliases;
    entry->s_port = (int)htons((uint16_t)port);
    entry->s_proto = text + name_size;
    return NSS_STATUS_SUCCESS;
}

/* The name that glibc looks for in a module called krb5test. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier) */
enum nss_status _nss_krb5test_getservbyname_r(const char *name, const char *proto,
                                              struct servent *entry, char *buf, size_t buflen,
                                              int *errnop);
/* NOLINTNEXTLINE(bugprone-reserved-identifier) */
enum nss_status _nss_krb5test_getservbyname_r(const char *name, const char *proto,
                                              struct servent *entry, char *buf, size_t buflen,
                                              int *errnop)
{
    pthread_mutex_lock(&lock);
    const int port = port_of(name, proto);
    if (port == 2223)
        hold();
    const enum nss_status status =
        port < 0 ? NSS_STATUS_NOTFOUND : fill(name, port, entry, buf, buflen, errnop);
    pthread_mutex_unlock(&lock);
    return status;
}
