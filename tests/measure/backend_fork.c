/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* backend_fork: looks up once, starts eight threads that look up with
 * krb5_getportbyname, and forks 20 children 20 ms apart, each of which must
 * look up kerberos/udp within two seconds; counts the children that hung
 * (then killed). Run it on the machine's own backend, e.g. with
 * "services: db files" and libnss-db installed, whose module holds a mutex
 * of its own inside the query. */
#define _POSIX_C_SOURCE 200809L

#include <krb5/krb5.h>

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile int done;

static void *look_up(void *arg)
{
    (void)arg;
    while (!__atomic_load_n(&done, __ATOMIC_RELAXED))
        krb5_getportbyname(NULL, "kerberos", "udp", -1);
    return NULL;
}

static void sleep_ms(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

int main(void)
{
    pthread_t threads[8];
    int found = 0, hung = 0;

    krb5_getportbyname(NULL, "kerberos", "udp", -1);
    for (int i = 0; i < 8; i++)
        pthread_create(&threads[i], NULL, look_up, NULL);
    for (int n = 0; n < 20; n++) {
        int status = 0, waited = 0;
        pid_t pid;

        sleep_ms(20);
        pid = fork();
        if (pid == 0)
            _exit(krb5_getportbyname(NULL, "kerberos", "udp", -1) == -1);
        while (waitpid(pid, &status, WNOHANG) == 0 && waited++ < 2000)
            sleep_ms(1);
        if (waited > 2000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            hung++;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            found++;
        }
    }
    __atomic_store_n(&done, 1, __ATOMIC_RELAXED);
    for (int i = 0; i < 8; i++)
        pthread_join(threads[i], NULL);
    printf("backend_fork: %d of 20 children looked up, %d hung\n", found, hung);
    return hung != 0;
}
