/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* nested_fork_threads [THREADS]: without the library. A prepare handler of
 * the program's own forks again, once, while THREADS other threads run
 * (sleeping); each child exits at once. Prints whether the outer fork
 * returned within five seconds. Build it with the C library to try (for
 * musl, musl-gcc). */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

static volatile int nest = 1;

static void fork_again(void)
{
    pid_t pid;

    if (!nest)
        return;
    nest = 0;
    pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, NULL, 0);
}

static void *idle(void *arg)
{
    (void)arg;
    for (;;)
        pause();
    return NULL;
}

static void hung(int sig)
{
    static const char line[] = "nested_fork_threads: the outer fork did not return within 5 s\n";
    (void)sig;
    write(1, line, sizeof line - 1);
    _exit(1);
}

int main(int argc, char **argv)
{
    const int threads = argc > 1 ? atoi(argv[1]) : 1;
    pid_t pid;

    for (int i = 0; i < threads; ++i) {
        pthread_t t;
        pthread_create(&t, NULL, idle, NULL);
    }
    pthread_atfork(fork_again, NULL, NULL);
    signal(SIGALRM, hung);
    alarm(5);
    pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, NULL, 0);
    alarm(0);
    printf("nested_fork_threads: the outer fork returned, beside %d other threads\n", threads);
    return 0;
}
