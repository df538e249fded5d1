/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* Loads the plugin and asks it for the KDC's port. */
#include <arpa/inet.h>
#include <stdio.h>

int plugin_kdc_port(void);

int main(void)
{
    int port = plugin_kdc_port();

    if (port != htons(8888)) {
        fprintf(stderr,
                "plugin_host: kerberos/udp through the plugin gave %d, expected %d (port 8888 of "
                "tests/example.services, in network byte order)\n",
                port, htons(8888));
        return 1;
    }
    puts("plugin_host: ok");
    return 0;
}
