/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* dlopen_fork LIBRARY [FILL...]: loads the shared library with dlopen, as a
 * plugin would, looks up kerberos/udp, forks, and the child looks it up too;
 * exits 0 when both got the tests' database's 8888. The library must load
 * so: the fork gate keeps a depth per thread, in storage that a C library
 * may refuse to give a library loaded late (glibc, initial-exec TLS once the
 * static surplus is used up; musl, initial-exec TLS at all). With FILL
 * libraries of initial-exec TLS (tls_fill.c), it loads them first, and
 * exits 1 unless the C library refused at least one: the surplus is then
 * used up when the library loads. */
#include <krb5/krb5.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

/* The function's own type: a call through another (void * for the
 * context) is undefined, which UndefinedBehaviorSanitizer's function check
 * reports (clang 17 and later). */
typedef int(KRB5_CALLCONV *get_port)(krb5_context, const char *, const char *, int);

int main(int argc, char **argv)
{
    void *library;
    get_port look_up;
    pid_t pid;
    int status = 0;

    if (argc < 2)
        return 2;
    if (argc > 2) {
        int i, refused = 0;
        for (i = 2; i < argc; ++i) {
            /* Left loaded: what it takes stays taken. */
            const void *fill = dlopen(argv[i], RTLD_NOW);
            if (fill == NULL) {
                fprintf(stderr, "dlopen_fork: %s refused: %s\n", argv[i], dlerror());
                ++refused;
            }
        }
        if (refused == 0) {
            fprintf(stderr, "dlopen_fork: every library of initial-exec TLS loaded: the static "
                            "surplus is not used up, add more\n");
            return 1;
        }
    }
    library = dlopen(argv[1], RTLD_NOW);
    if (library == NULL) {
        fprintf(stderr, "dlopen_fork: %s\n", dlerror());
        return 1;
    }
    *(void **)&look_up = dlsym(library, "krb5_getportbyname");
    if (look_up == NULL || look_up(NULL, "kerberos", "udp", -1) != htons(8888)) {
        fprintf(stderr, "dlopen_fork: no krb5_getportbyname, or not 8888\n");
        dlclose(library);
        return 1;
    }
    pid = fork();
    if (pid == 0)
        _exit(look_up(NULL, "kerberos", "udp", -1) == htons(8888) ? 0 : 1);
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        fprintf(stderr, "dlopen_fork: the child's lookup failed\n");
        dlclose(library);
        return 1;
    }
    dlclose(library);
    return 0;
}
