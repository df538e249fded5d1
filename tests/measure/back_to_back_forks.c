/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* back_to_back_forks [FORKS [SLEEP_MS]]: the main thread forks FORKS times
 * back to back, each fork's prepare handler (registered from the preinit
 * array, before the library's, so it runs while the gate is closed)
 * sleeping SLEEP_MS; one other thread looks up all the while and times each
 * lookup. Prints the longest lookup and how many forks began while it
 * waited. Run it under tests/with_services.sh. */
#include <krb5/krb5.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int sleep_ms = 200;
static volatile int armed, done;
static volatile long forks_begun;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void slow_prepare(void)
{
    if (armed) {
        const struct timespec pause = {sleep_ms / 1000, (sleep_ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
}

static void register_early(void)
{
    pthread_atfork(slow_prepare, NULL, NULL);
}

__attribute__((section(".preinit_array"), used)) static void (*const early)(void) = register_early;

static double longest;
static long forks_across;

static void *looker(void *arg)
{
    (void)arg;
    while (!done) {
        const long forks_before = forks_begun;
        const double t0 = now();
        krb5_getportbyname(NULL, "kerberos", "udp", -1);
        const double took = now() - t0;
        if (took > longest) {
            longest = took;
            forks_across = forks_begun - forks_before;
        }
    }
    return NULL;
}

int main(int argc, char **argv)
{
    const int forks = argc > 1 ? atoi(argv[1]) : 20;
    pthread_t thread;

    if (argc > 2)
        sleep_ms = atoi(argv[2]);
    pthread_create(&thread, NULL, looker, NULL);
    usleep(100000);
    armed = 1;
    for (int i = 0; i < forks; ++i) {
        ++forks_begun;
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        /* Back to back: the next fork at once, its child reaped after. */
        waitpid(pid, NULL, WNOHANG);
    }
    armed = 0;
    done = 1;
    pthread_join(thread, NULL);
    while (wait(NULL) > 0)
        ;
    printf("back_to_back_forks: %d forks, handlers sleeping %d ms: the longest lookup took "
           "%.0f ms, across %ld forks begun\n",
           forks, sleep_ms, longest * 1000, forks_across);
    return 0;
}
