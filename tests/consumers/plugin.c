/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* A shared object, built with -fvisibility=hidden, that links libkrb5.a
 * into itself: it must export its own function and not krb5_getportbyname. */
#include <krb5/krb5.h>

#include <stddef.h>

__attribute__((visibility("default"))) int plugin_kdc_port(void);

int plugin_kdc_port(void)
{
    return krb5_getportbyname(NULL, "kerberos", "udp", -1);
}
