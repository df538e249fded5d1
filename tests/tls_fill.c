/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* A library of initial-exec thread-local storage, as some plugins and
 * modules have: each one that dlopen loads takes its size (KRB5_FILL_BYTES)
 * from the C library's static TLS surplus, until no more is left
 * (dlopen_fork.c). Volatile, so that no optimiser drops it. */
int krb5_tls_fill(int i);

static __thread volatile char fill[KRB5_FILL_BYTES] __attribute__((tls_model("initial-exec")));

int krb5_tls_fill(int i)
{
    fill[0] = (char)i;
    return fill[KRB5_FILL_BYTES - 1];
}
