/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* endless_database: one lookup of a name that no database lists, then the
 * process's peak and current resident size. tests/measure/endless.sh runs it
 * with a database that never ends laid over /etc/services. */
#include <krb5/krb5.h>

#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

int main(void)
{
    const int port = krb5_getportbyname(NULL, "no-such-service", "tcp", -1);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    long size = 0, resident = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == NULL || fscanf(statm, "%ld %ld", &size, &resident) != 2)
        resident = -1;
    printf("returned %d; peak resident %ld MiB, resident after the call %ld MiB\n", port,
           usage.ru_maxrss / 1024, resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024);
    return 0;
}
