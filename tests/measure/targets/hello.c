/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* The least a target's program does: start, print, exit 0. */
#include <stdio.h>

int main(void)
{
    puts("hello");
    return 0;
}
