/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* Built against the library as a consumer would build it: installed, through
 * pkg-config or find_package, or as part of the consumer's own build; run on
 * tests/example.services, where kerberos/udp is 8888. */
#include <krb5/krb5.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif
#include <stdio.h>

/* Says what was asked, what came and what was expected, so that a failed
 * check needs no second run to read. */
static int wrong(const char *asked, int got, int expected, const char *why)
{
    if (got == expected)
        return 0;
    fprintf(stderr, "consumer: %s gave %d, expected %d (%s)\n", asked, got, expected, why);
    return 1;
}

int main(void)
{
    int kerberos = krb5_getportbyname(NULL, "kerberos", "udp", -1);
    int missing = krb5_getportbyname(NULL, "no-such-service-here", "tcp", htons(750));
    int failed = wrong("kerberos/udp", kerberos, htons(8888),
                       "port 8888 of tests/example.services, in network byte order");

    failed |= wrong("no-such-service-here/tcp", missing, htons(750),
                    "the default passed, port 750 in network byte order");
    if (failed)
        return 1;
    printf("consumer: ok, krb5 %d.%d.%d\n", KRB5_VERSION_MAJOR, KRB5_VERSION_MINOR,
           KRB5_VERSION_PATCH);
    return 0;
}
