/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* first_lookup_fork [TRIALS [early]]: in each trial a fresh process that has
 * not looked anything up (with "early": that has looked up once) starts four
 * threads that look up with krb5_getportbyname and, 0 to 499 microseconds
 * later (the trial's number modulo 500), forks a child whose one lookup must
 * end within five seconds; counts the trials whose child hung (then killed).
 * Run it under tests/with_services.sh. */
#include <krb5/krb5.h>

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile int done;

static void *lookups(void *arg)
{
    (void)arg;
    while (!done)
        krb5_getportbyname(NULL, "kerberos", "udp", -1);
    return NULL;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* 0 when the child ended within five seconds, 1 when it hung. */
static int wait_briefly(pid_t pid)
{
    int status = 0;
    const double deadline = now() + 5;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return 1;
        }
        usleep(1000);
    }
    return 0;
}

/* One trial, in a process of its own, forking `delay` microseconds after the
 * threads start: exits 1 when the child hung. */
static void trial(int delay)
{
    pthread_t threads[4];
    for (int i = 0; i < 4; ++i)
        pthread_create(&threads[i], NULL, lookups, NULL);
    const double start = now();
    while (now() < start + delay / 1e6)
        ;
    const pid_t pid = fork();
    if (pid == 0)
        _exit(krb5_getportbyname(NULL, "kerberos", "udp", -1) == -1 ? 2 : 0);
    const int hung = wait_briefly(pid);
    done = 1;
    for (int i = 0; i < 4; ++i)
        pthread_join(threads[i], NULL);
    _exit(hung);
}

int main(int argc, char **argv)
{
    const int trials = argc > 1 ? atoi(argv[1]) : 200;
    const int early = argc > 2 && strcmp(argv[2], "early") == 0;
    int hung = 0;
    for (int i = 0; i < trials; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (early)
                krb5_getportbyname(NULL, "kerberos", "udp", -1);
            trial(i % 500);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        hung += WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }
    printf("first_lookup_fork: %d of %d children hung%s\n", hung, trials,
           early ? ", with a lookup before the threads" : "");
    return 0;
}
