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

int main(void)
{
    int kerberos = krb5_getportbyname(NULL, "kerberos", "udp", -1);
    int missing = krb5_getportbyname(NULL, "no-such-service-here", "tcp", htons(750));

    if (kerberos != htons(8888) || missing != htons(750)) {
        fprintf(stderr, "consumer: got %d and %d\n", kerberos, missing);
        return 1;
    }
    printf("consumer: ok, krb5 %d.%d.%d\n", KRB5_VERSION_MAJOR, KRB5_VERSION_MINOR,
           KRB5_VERSION_PATCH);
    return 0;
}
