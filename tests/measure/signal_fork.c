/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* signal_fork [TRIALS [THREADS [malloc|inside]]]: in each trial a fresh process looks up a
 * missing name again and again in a database of 100,000 lines, beside
 * THREADS other threads that do the same (none by default), and a timer's
 * signal handler forks while a lookup is under way on that thread. The
 * child returns from the handler, finishes the interrupted lookup, looks up
 * once more and exits; the handler waits for it. Counts the trials that
 * did not end within five seconds (the process is then killed) and those
 * whose child failed. With "malloc" the thread that the signal interrupts
 * allocates and frees instead of looking up, and so does the child: glibc
 * alone, for comparison. With "inside" the child looks up before it returns
 * from the handler, on the interrupted thread. Run it under tests/with_services.sh, which gives the
 * database to write in KRB5_TEST_SERVICES. */
#define _POSIX_C_SOURCE 200809L

#include <krb5/krb5.h>

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t in_child;
static int allocating, inside;

static void fork_in_handler(int sig)
{
    pid_t pid;
    int status = 0;

    (void)sig;
    pid = fork();
    if (pid == 0) {
        in_child = 1;
        if (inside)
            krb5_getportbyname(NULL, "service-7", "tcp", -1);
        return;
    }
    waitpid(pid, &status, 0);
    _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
}

static void *looker(void *arg)
{
    (void)arg;
    for (;;)
        krb5_getportbyname(NULL, "no-such-service", "tcp", -1);
    return NULL;
}

static void trial(int threads)
{
    struct itimerval timer = {{0, 0}, {0, 20000}};
    sigset_t alarm_only;

    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    /* The signal comes to this thread alone. */
    pthread_sigmask(SIG_BLOCK, &alarm_only, NULL);
    for (int i = 0; i < threads; i++) {
        pthread_t t;
        pthread_create(&t, NULL, looker, NULL);
    }
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, NULL);
    signal(SIGALRM, fork_in_handler);
    setitimer(ITIMER_REAL, &timer, NULL);
    for (;;) {
        if (allocating)
            free(malloc(50000));
        else
            krb5_getportbyname(NULL, "no-such-service", "tcp", -1);
        if (in_child)
            _exit(allocating ? (free(malloc(50000)), 0)
                  : krb5_getportbyname(NULL, "service-7", "tcp", -1) == -1 ? 1
                                                                           : 0);
    }
}

int main(int argc, char **argv)
{
    int trials = argc > 1 ? atoi(argv[1]) : 3, threads = argc > 2 ? atoi(argv[2]) : 0;
    allocating = argc > 3 && argv[3][0] == 'm';
    inside = argc > 3 && argv[3][0] == 'i';
    int hung = 0, failed = 0;
    const char *path = getenv("KRB5_TEST_SERVICES");
    FILE *db;

    if (path == NULL || (db = fopen(path, "w")) == NULL) {
        fprintf(stderr, "signal_fork: run under tests/with_services.sh\n");
        return 2;
    }
    for (int i = 0; i < 100000; i++)
        fprintf(db, "service-%d %d/tcp\n", i, 1024 + i % 60000);
    fclose(db);
    for (int n = 0; n < trials; n++) {
        pid_t pid = fork();
        int status = 0, waited = 0;

        if (pid == 0)
            trial(threads);
        while (waitpid(pid, &status, WNOHANG) == 0 && waited++ < 5000) {
            struct timespec ms = {0, 1000000};
            nanosleep(&ms, NULL);
        }
        if (waited > 5000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            hung++;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failed++;
        }
    }
    printf("signal_fork: %d of %d forks from a handler that interrupted %s hung, %d children "
           "failed, beside %d other threads\n",
           hung, trials,
           allocating ? "malloc and free"
           : inside   ? "a lookup (its child looking up in it)"
                      : "a lookup",
           failed, threads);
    return 0;
}
