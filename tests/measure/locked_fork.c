/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* locked_fork [CHILDREN]: with the library built on the locked form, forks
 * while the program's own threads call the C library's getservbyname
 * directly, outside the library's lock, and counts the children whose first
 * krb5_getportbyname hangs (not done within five seconds, then killed).
 * Run it under tests/with_services.sh. */
#include <krb5/krb5.h>

#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile int done;

static void *own_lookups(void *arg)
{
    (void)arg;
    while (!done)
        getservbyname("kerberos", "udp");
    return NULL;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    const int children = argc > 1 ? atoi(argv[1]) : 40;
    pthread_t threads[4];
    for (int i = 0; i < 4; ++i)
        pthread_create(&threads[i], NULL, own_lookups, NULL);
    usleep(100000);
    int hung = 0, wrong = 0;
    for (int i = 0; i < children; ++i) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(krb5_getportbyname(NULL, "kerberos", "udp", -1) == -1 ? 1 : 0);
        int status = 0;
        const double deadline = now() + 5;
        while (waitpid(pid, &status, WNOHANG) == 0 && now() < deadline)
            usleep(1000);
        if (waitpid(pid, &status, WNOHANG) == 0 && now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ++hung;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++wrong;
        }
    }
    done = 1;
    for (int i = 0; i < 4; ++i)
        pthread_join(threads[i], NULL);
    printf("locked_fork: %d of %d children hung, %d got no port\n", hung, children, wrong);
    return 0;
}
