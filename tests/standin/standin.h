// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Stand-ins, for tests, for the forms of getservbyname_r that this C library
// lacks. Each behaves as its platform's manual says and makes exactly one
// query of this C library's six-argument getservbyname_r. A form's code is
// compiled unchanged with one of r5.h, r4_int.h or r4_entry.h included first,
// which renames its calls to these.
#ifndef KRB5_TESTS_STANDIN_H
#define KRB5_TESTS_STANDIN_H

#include <netdb.h>
#include <stddef.h>

// What the four-argument forms' C libraries allocate for the caller.
struct servent_data {
    void *buffer;
    size_t size;
};

// Solaris: the entry, or NULL; NULL with errno ERANGE when buflen is too small.
servent *krb5_standin_r5(const char *name, const char *proto, servent *result, char *buffer,
                         int buflen);
// OpenBSD and AIX: 0, or -1. NetBSD: the entry, or NULL. Both want data
// zeroed before first use, and released with endservent_r.
int krb5_standin_r4_int(const char *name, const char *proto, servent *entry, servent_data *data);
servent *krb5_standin_r4_entry(const char *name, const char *proto, servent *entry,
                               servent_data *data);
void krb5_standin_endservent_r(servent_data *data);

#endif
