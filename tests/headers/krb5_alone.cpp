// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Compiles on its own: <krb5/krb5.h> needs no other header before it.
#include <krb5/krb5.h>

int check_krb5_alone(krb5_context context);

int check_krb5_alone(krb5_context context)
{
    return krb5_getportbyname(context, "kerberos", "udp", 0);
}
