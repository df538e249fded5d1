# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# struct servent *getservbyname(name, proto) under the library's lock: any
# C library has it, so AUTO takes it only when it finds no other form.
krb5_form(
  SIGNATURE "struct servent *getservbyname(const char *, const char *)"
  HEADER netdb.h
  PROBE "servent *(*volatile f)(const char *, const char *) = getservbyname;"
  LIBRARIES none
  FILLS_BUFFER NO
  LOCKED YES
  CALLS getservbyname
  STANDIN none
  PRESET locked
  KNOWN_FORM_OF none
  AUTO LAST)
