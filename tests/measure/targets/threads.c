/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* Eight threads looking ports up at once with the C library's own
 * getservbyname_r, without this library: where the C library's lock cannot
 * be waited on, this fails by itself. */
#include <netdb.h>
#include <pthread.h>
#include <stdio.h>

enum { threads = 8, lookups = 2000 };

static void *look_up(void *unused)
{
    struct servent entry, *found;
    char buffer[1024];
    (void)unused;
    for (int i = 0; i < lookups; i++) {
        if (getservbyname_r("ssh", "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found)
            return "ssh/tcp not found";
    }
    return NULL;
}

int main(void)
{
    pthread_t thread[threads];
    int failed = 0;
    for (int i = 0; i < threads; i++)
        if (pthread_create(&thread[i], NULL, look_up, NULL) != 0)
            return 2;
    for (int i = 0; i < threads; i++) {
        void *error;
        pthread_join(thread[i], &error);
        if (error) {
            fprintf(stderr, "%s\n", (char *)error);
            failed = 1;
        }
    }
    if (!failed)
        printf("%d threads x %d lookups: ssh/tcp found every time\n", threads, lookups);
    return failed;
}
