/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* backend_faults [CALLS]: what the services backend in front costs and
 * loses, seen through glibc's own getservbyname_r, without the library: the
 * resident size before and after CALLS lookups of the database's first
 * entry, lookups a second on 1 and on 8 threads, and how a lookup of a 9 MB
 * name ends, in a child. Run it under tests/with_services.sh and
 * tests/backend.sh, for db and for files (tests/measure/README.md). */
#define _GNU_SOURCE
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static char service[256], proto[32];

static void look_up(const char *name)
{
    struct servent entry, *result;
    char buf[1024];
    getservbyname_r(name, proto, &entry, buf, sizeof buf, &result);
}

static long resident_kib(void)
{
    long size = 0, resident = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == NULL || fscanf(statm, "%ld %ld", &size, &resident) != 2)
        resident = -1;
    if (statm != NULL)
        fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static volatile int stop;
static long counts[8];

static void *looper(void *arg)
{
    long *count = arg;
    while (!stop) {
        look_up(service);
        ++*count;
    }
    return NULL;
}

static double per_second(int threads)
{
    pthread_t t[8];
    stop = 0;
    for (int i = 0; i < threads; ++i) {
        counts[i] = 0;
        pthread_create(&t[i], NULL, looper, &counts[i]);
    }
    const double start = now();
    sleep(1);
    stop = 1;
    long total = 0;
    for (int i = 0; i < threads; ++i) {
        pthread_join(t[i], NULL);
        total += counts[i];
    }
    return (double)total / (now() - start);
}

int main(int argc, char **argv)
{
    const long calls = argc > 1 ? atol(argv[1]) : 200000;
    FILE *db = fopen("/etc/services", "r");
    char line[1024];
    while (db != NULL && fgets(line, sizeof line, db) != NULL)
        if (line[0] != '#' && sscanf(line, "%255s %*d/%31s", service, proto) == 2)
            break;
    if (service[0] == '\0') {
        fprintf(stderr, "backend_faults: no entry in /etc/services\n");
        return 1;
    }
    look_up(service);
    const long before = resident_kib();
    for (long i = 0; i < calls; ++i)
        look_up(service);
    const long after = resident_kib();
    printf("%s/%s: resident %ld KiB before %ld lookups, %ld KiB after: %.1f bytes a lookup\n",
           service, proto, before, calls, after, (double)(after - before) * 1024 / (double)calls);
    printf("lookups a second: %.0f on 1 thread, %.0f on 8\n", per_second(1), per_second(8));

    const size_t size = 9u << 20;
    const pid_t pid = fork();
    if (pid == 0) {
        char *name = malloc(size + 1);
        if (name == NULL)
            _exit(3);
        memset(name, 'a', size);
        name[size] = '\0';
        look_up(name);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        printf("a 9 MiB name: the child ended on signal %d (%s)\n", WTERMSIG(status),
               strsignal(WTERMSIG(status)));
    else
        printf("a 9 MiB name: the child exited %d\n", WEXITSTATUS(status));
    return 0;
}
