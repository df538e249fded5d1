/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* Forks while other threads look ports up with the C library's own
 * getservbyname_r, without this library; each child looks one up and exits.
 * The threads start anew every few forks, and have looked up some hundreds of
 * times before the forks begin. A child that has not exited after 10 s is
 * reported hung, and the run stops there. Under qemu-user a child can
 * inherit the emulator's own lock of file names held by a thread that was
 * opening the services database, and waits for it for ever. */
#include <netdb.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { threads = 4, rounds = 50, forks = 20 };

static atomic_int done, lookups;

static int look_up(void)
{
    struct servent entry, *found;
    char buffer[1024];
    return getservbyname_r("ssh", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found;
}

static void *keep_looking_up(void *unused)
{
    (void)unused;
    while (!done) {
        look_up();
        atomic_fetch_add(&lookups, 1);
    }
    return NULL;
}

/* Forks `forks` children beside the looking threads; 0 when each found its
 * entry. */
static int fork_beside_threads(int round)
{
    pthread_t thread[threads];
    done = 0;
    lookups = 0;
    for (int i = 0; i < threads; i++)
        if (pthread_create(&thread[i], NULL, keep_looking_up, NULL) != 0)
            return 2;
    /* Past the C library's first lookup, whose loading of its modules a
     * fork can leave locked in the child. */
    while (lookups < 100 * threads)
        sched_yield();
    int failed = 0;
    for (int i = 0; i < forks && !failed; i++) {
        pid_t pid = fork();
        if (pid == 0)
            _exit(look_up() ? 0 : 1);
        if (pid < 0)
            return 2;
        int status = 0, waited = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (++waited > 10000) {
                printf("round %d, child %d hung\n", round + 1, i + 1);
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                failed = 1;
                break;
            }
            nanosleep(&(struct timespec){0, 1000000}, NULL);
        }
        if (!failed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            printf("round %d, child %d did not find ssh/tcp\n", round + 1, i + 1);
            failed = 1;
        }
    }
    done = 1;
    for (int i = 0; i < threads; i++)
        pthread_join(thread[i], NULL);
    return failed;
}

int main(void)
{
    for (int round = 0; round < rounds; round++) {
        int failed = fork_beside_threads(round);
        if (failed)
            return failed;
    }
    printf("%d forks beside %d looking threads: every child found ssh/tcp\n", rounds * forks,
           threads);
    return 0;
}
