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
        fprintf(stderr, "plugin_host: got %d\n", port);
        return 1;
    }
    puts("plugin_host: ok");
    return 0;
}
