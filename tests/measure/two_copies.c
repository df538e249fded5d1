/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* two_copies LIBRARY [ROUNDS [one]]: the library twice in one process, as a
 * program linked with the static library that loads a plugin linked with
 * the shared one: this program links the archive, and loads LIBRARY (the
 * shared library's path) with dlopen. Two threads look up through each copy
 * while the main thread forks ROUNDS times, each child looking up through
 * both; prints the forks a second, the slowest fork, and the children that
 * hung (not done within five seconds) or got no port. With "one", every
 * lookup goes through the archive, for comparison. Run it under
 * tests/with_services.sh, and under tests/backend.sh db. */
#define _GNU_SOURCE
#include <krb5/krb5.h>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

typedef int (*get_port)(void *, const char *, const char *, int);

static get_port shared_copy;
static volatile int done;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void *through_archive(void *arg)
{
    (void)arg;
    while (!done)
        krb5_getportbyname(NULL, "kerberos", "udp", -1);
    return NULL;
}

static void *through_shared(void *arg)
{
    (void)arg;
    while (!done)
        shared_copy(NULL, "kerberos", "udp", -1);
    return NULL;
}

int main(int argc, char **argv)
{
    const int rounds = argc > 2 ? atoi(argv[2]) : 200;
    const int one = argc > 3 && argv[3][0] == 'o';
    void *library = argc > 1 ? dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : NULL;
    pthread_t threads[4];
    int hung = 0, wrong = 0;
    double slowest = 0;

    if (library == NULL) {
        fprintf(stderr, "usage: two_copies LIBRARY [ROUNDS] (%s)\n", dlerror());
        return 2;
    }
    *(void **)&shared_copy = dlsym(library, "krb5_getportbyname");
    if (shared_copy == NULL || (void *)shared_copy == (void *)krb5_getportbyname) {
        fprintf(stderr, "two_copies: LIBRARY gave no second copy\n");
        return 2;
    }
    for (int i = 0; i < 4; ++i)
        pthread_create(&threads[i], NULL, i % 2 && !one ? through_shared : through_archive, NULL);
    usleep(100000);
    const double start = now();
    for (int i = 0; i < rounds; ++i) {
        const double t0 = now();
        const pid_t pid = fork();
        if (pid == 0)
            _exit(krb5_getportbyname(NULL, "kerberos", "udp", -1) == -1 ||
                          (!one && shared_copy(NULL, "kerberos", "udp", -1) == -1)
                      ? 1
                      : 0);
        if (now() - t0 > slowest)
            slowest = now() - t0;
        int status = 0;
        const double deadline = now() + 5;
        while (waitpid(pid, &status, WNOHANG) == 0 && now() < deadline)
            usleep(100);
        if (now() >= deadline && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ++hung;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++wrong;
        }
    }
    const double elapsed = now() - start;
    done = 1;
    for (int i = 0; i < 4; ++i)
        pthread_join(threads[i], NULL);
    printf("two_copies: %s, %d rounds in %.1f s (%.0f forks/s), slowest fork %.1f ms; %d "
           "children hung, %d got no port\n",
           one ? "one copy" : "two copies", rounds, elapsed, rounds / elapsed, slowest * 1000, hung,
           wrong);
    return 0;
}
