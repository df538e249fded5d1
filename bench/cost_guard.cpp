// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// cost_guard krb5|bare SERVICE PROTO CALLS: makes CALLS lookups of SERVICE
// through krb5_getportbyname or through the bare query (the six-argument
// reentrant one with a 1 KiB stack buffer, where the C library has it; the
// plain one otherwise), inside a function named measure_krb5 or measure_bare,
// so that callgrind --toggle-collect counts exactly those calls. Time cannot
// resolve a few per cent on a busy machine; instruction counts can.
#include <krb5/krb5.h>

#include <netdb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int bare_lookup(const char *service, const char *proto, int default_port)
{
#if KRB5_HAVE_GETSERVBYNAME_R6
    char buf[1024];
    servent entry, *found = nullptr;
    getservbyname_r(service, proto, &entry, buf, sizeof buf, &found);
#else
    // Single-threaded: the plain query's shared entry is safe here.
    // cppcheck-suppress getservbynameCalled
    const servent *found = getservbyname(service, proto);
#endif
    return found != nullptr ? found->s_port : default_port;
}

} // namespace

extern "C" [[gnu::noinline]] long measure_krb5(const char *service, const char *proto, long calls)
{
    long sum = 0;
    for (long i = 0; i < calls; ++i)
        sum += krb5_getportbyname(nullptr, service, proto, -1);
    return sum;
}

extern "C" [[gnu::noinline]] long measure_bare(const char *service, const char *proto, long calls)
{
    long sum = 0;
    for (long i = 0; i < calls; ++i)
        sum += bare_lookup(service, proto, -1);
    return sum;
}

int main(int argc, char **argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "krb5") != 0 && std::strcmp(argv[1], "bare") != 0)) {
        std::fprintf(stderr, "usage: cost_guard krb5|bare SERVICE PROTO CALLS\n");
        return 2;
    }
    const bool krb5 = std::strcmp(argv[1], "krb5") == 0;
    const long calls = std::strtol(argv[4], nullptr, 10);
    // Lazy binding, the first open of the database and the C library's
    // first try of its cache daemon stay out of the count.
    for (int i = 0; i < 200; ++i) {
        if (krb5)
            krb5_getportbyname(nullptr, argv[2], argv[3], -1);
        else
            bare_lookup(argv[2], argv[3], -1);
    }
    const long sum = (krb5 ? measure_krb5 : measure_bare)(argv[2], argv[3], calls);
    if (sum == -calls) {
        std::fprintf(stderr, "cost_guard: no entry '%s' for '%s'\n", argv[2], argv[3]);
        return 1;
    }
    return 0;
}
