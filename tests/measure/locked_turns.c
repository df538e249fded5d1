/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* locked_turns [LOOKERS [SECONDS]]: LOOKERS threads look up without pause
 * while the main thread times its own lookups, one every millisecond, for
 * SECONDS; prints the main thread's median, 99th percentile and longest
 * lookup. Against the locked form the lookups take turns on its lock;
 * against the r6 form they pass side by side. Run it under
 * tests/with_services.sh. */
#include <krb5/krb5.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static volatile int done;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void *looker(void *arg)
{
    (void)arg;
    while (!done)
        krb5_getportbyname(NULL, "kerberos", "udp", -1);
    return NULL;
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv)
{
    const int lookers = argc > 1 ? atoi(argv[1]) : 4;
    const double seconds = argc > 2 ? atof(argv[2]) : 5;
    pthread_t threads[64];
    static double took[1000000];
    size_t n = 0;

    for (int i = 0; i < lookers && i < 64; ++i)
        pthread_create(&threads[i], NULL, looker, NULL);
    usleep(100000);
    const double until = now() + seconds;
    while (now() < until && n < sizeof took / sizeof took[0]) {
        const double t0 = now();
        krb5_getportbyname(NULL, "kerberos", "udp", -1);
        took[n++] = now() - t0;
        usleep(1000);
    }
    done = 1;
    for (int i = 0; i < lookers && i < 64; ++i)
        pthread_join(threads[i], NULL);
    qsort(took, n, sizeof took[0], by_value);
    printf("locked_turns: %zu lookups beside %d looking threads: p50 %.0f us, p99 %.0f us, "
           "longest %.0f us\n",
           n, lookers, took[n / 2] * 1e6, took[n * 99 / 100] * 1e6, took[n - 1] * 1e6);
    return 0;
}
