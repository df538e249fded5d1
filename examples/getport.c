/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* getport SERVICE [PROTO [DEFAULT]]: print the port of a service, in host
 * byte order, as the Kerberos library looks it up. */
#define _POSIX_C_SOURCE 200809L

#include <krb5/krb5.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* Ports in network byte order lie in 0..65535, so this never is one. */
#define NO_PORT (-1)

static int parse_port(const char *text, uint16_t *port)
{
    char *end;
    long value;

    if (text[0] < '0' || text[0] > '9')
        return 0;
    errno = 0;
    value = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > 65535)
        return 0;
    *port = (uint16_t)value;
    return 1;
}

int main(int argc, char **argv)
{
    const char *service, *proto;
    uint16_t fallback = 0;
    int port;

    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: getport SERVICE [PROTO [DEFAULT]]\n");
        return 2;
    }
    service = argv[1];
    proto = argc > 2 ? argv[2] : NULL;
    if (argc > 3 && !parse_port(argv[3], &fallback)) {
        fprintf(stderr, "getport: DEFAULT must be a number from 0 to 65535, not '%s'\n", argv[3]);
        return 2;
    }

    port = krb5_getportbyname(NULL, service, proto, argc > 3 ? (int)htons(fallback) : NO_PORT);
    if (port == NO_PORT) {
        if (proto != NULL)
            fprintf(stderr, "getport: no service '%s' for '%s' in the services database\n", service,
                    proto);
        else
            fprintf(stderr, "getport: no service '%s' in the services database\n", service);
        return 1;
    }
    printf("%u\n", (unsigned)ntohs((uint16_t)port));
    return 0;
}
