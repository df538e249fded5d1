/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
#include <krb5/krb5.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif
#include <stdint.h>
#include <stdio.h>

int main(void)
{
    /* The default goes in network byte order, like the database's ports. */
    int port = krb5_getportbyname(NULL, "kerberos", "udp", htons(88));

    printf("kerberos/udp: port %u\n", (unsigned)ntohs((uint16_t)port));
    return 0;
}
