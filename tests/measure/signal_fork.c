/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* signal_fork [TRIALS]: in each trial a fresh process looks up a missing
 * name again and again in a database of 100,000 lines, and a timer's signal
 * handler forks while a lookup is under way on that thread; counts the
 * trials whose fork did not return to the handler within five seconds (the
 * process is then killed). Run it under tests/with_services.sh, which gives
 * the database to write in KRB5_TEST_SERVICES. */
#define _POSIX_C_SOURCE 200809L

#include <krb5/krb5.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void fork_in_handler(int sig)
{
    pid_t pid;

    (void)sig;
    pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, NULL, 0);
    _exit(0);
}

static void trial(void)
{
    struct itimerval timer = {{0, 0}, {0, 20000}};

    signal(SIGALRM, fork_in_handler);
    setitimer(ITIMER_REAL, &timer, NULL);
    for (;;)
        krb5_getportbyname(NULL, "no-such-service", "tcp", -1);
}

int main(int argc, char **argv)
{
    int trials = argc > 1 ? atoi(argv[1]) : 3, hung = 0;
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
        int status, waited = 0;

        if (pid == 0)
            trial();
        while (waitpid(pid, &status, WNOHANG) == 0 && waited++ < 5000) {
            struct timespec ms = {0, 1000000};
            nanosleep(&ms, NULL);
        }
        if (waited > 5000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            hung++;
        }
    }
    printf("signal_fork: %d of %d forks from a handler that interrupted a lookup hung\n", hung,
           trials);
    return 0;
}
