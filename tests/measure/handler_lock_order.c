/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* handler_lock_order LIBRARY before|after [FORKS]: four threads look up
 * through LIBRARY (the shared library's path, loaded with dlopen), each
 * holding a lock of the program's own across its lookup, while the main
 * thread forks; the program's prepare handler takes that lock. With
 * "before" the handler is registered before the library is loaded, so it
 * runs after the library's, once the gate is closed; with "after", before
 * it. Counts the forks that did not return within five seconds (the first
 * ends the run). Run it under tests/with_services.sh. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

typedef int (*get_port)(void *, const char *, const char *, int);

static pthread_mutex_t own_lock = PTHREAD_MUTEX_INITIALIZER;
static get_port look_up;
static volatile int done;
static volatile int forks_returned;

static void take_own_lock(void)
{
    pthread_mutex_lock(&own_lock);
}

static void release_own_lock(void)
{
    pthread_mutex_unlock(&own_lock);
}

static void *looker(void *arg)
{
    (void)arg;
    while (!done) {
        pthread_mutex_lock(&own_lock);
        look_up(NULL, "kerberos", "udp", -1);
        pthread_mutex_unlock(&own_lock);
    }
    return NULL;
}

static void *watchdog(void *arg)
{
    int seen = -1;
    (void)arg;
    for (;;) {
        const struct timespec five = {5, 0};
        nanosleep(&five, NULL);
        if (forks_returned == seen) {
            printf("handler_lock_order: a fork did not return within 5 s, after %d forks\n",
                   forks_returned);
            fflush(stdout);
            _exit(0);
        }
        seen = forks_returned;
    }
    return NULL;
}

int main(int argc, char **argv)
{
    const int before = argc > 2 && strcmp(argv[2], "before") == 0;
    const int forks = argc > 3 ? atoi(argv[3]) : 1000;
    void *library;
    pthread_t threads[4], dog;

    if (argc < 3) {
        fprintf(stderr, "usage: handler_lock_order LIBRARY before|after [FORKS]\n");
        return 2;
    }
    if (before)
        pthread_atfork(take_own_lock, release_own_lock, release_own_lock);
    library = dlopen(argv[1], RTLD_NOW);
    if (library == NULL) {
        fprintf(stderr, "handler_lock_order: %s\n", dlerror());
        return 2;
    }
    *(void **)&look_up = dlsym(library, "krb5_getportbyname");
    if (!before)
        pthread_atfork(take_own_lock, release_own_lock, release_own_lock);
    for (int i = 0; i < 4; ++i)
        pthread_create(&threads[i], NULL, looker, NULL);
    pthread_create(&dog, NULL, watchdog, NULL);
    for (int i = 0; i < forks; ++i) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        waitpid(pid, NULL, 0);
        forks_returned = i + 1;
    }
    done = 1;
    for (int i = 0; i < 4; ++i)
        pthread_join(threads[i], NULL);
    printf("handler_lock_order: %d of %d forks returned, registered %s the library was loaded\n",
           forks_returned, forks, before ? "before" : "after");
    return 0;
}
