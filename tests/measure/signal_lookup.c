/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* signal_lookup [RUNS]: looks ports up from a signal handler that
 * interrupts the program's own lookups, as the manual's AS-Unsafe says not
 * to, and counts the runs that hang. Each run is a child of its own: for two
 * seconds it looks up in a loop while a timer's SIGALRM looks up from the
 * handler every 100 us; a child that has not finished ten seconds later
 * hangs, and is killed. Run it under tests/with_services.sh. */
#include <krb5/krb5.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t in_handler;

static void look_up_in_handler(int sig)
{
    (void)sig;
    krb5_getportbyname(NULL, "kerberos", "udp", -1);
    ++in_handler;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void run(void)
{
    struct sigaction sa = {0};
    sa.sa_handler = look_up_in_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &sa, NULL);
    const struct itimerval every = {{0, 100}, {0, 100}};
    setitimer(ITIMER_REAL, &every, NULL);
    long lookups = 0;
    for (const double end = now() + 2; now() < end; ++lookups)
        krb5_getportbyname(NULL, "kerberos", "udp", -1);
    const struct itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, NULL);
    printf("  finished: %ld lookups, %ld from the handler\n", lookups, (long)in_handler);
    exit(0);
}

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 3;
    int hung = 0;
    for (int i = 0; i < runs; ++i) {
        fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0)
            run();
        int status = 0;
        const double deadline = now() + 10;
        while (waitpid(pid, &status, WNOHANG) == 0 && now() < deadline)
            usleep(10000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            printf("  run %d: hung\n", i + 1);
            ++hung;
        }
    }
    printf("signal_lookup: %d of %d runs hung\n", hung, runs);
    return 0;
}
