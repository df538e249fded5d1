# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# int getservbyname_r(name, proto, entry, buf, size_t buflen, &result):
# glibc, musl, FreeBSD, DragonFly BSD. Stand-ins are built over this one.
krb5_form(
  SIGNATURE "int getservbyname_r(const char *, const char *, struct servent *, char *, size_t, struct servent **)"
  HEADER netdb.h
  PROBE "int (*volatile f)(const char *, const char *, servent *, char *, size_t, servent **) = getservbyname_r;"
  LIBRARIES none
  FILLS_BUFFER YES
  LOCKED NO
  CALLS getservbyname_r
  STANDIN none
  PRESET dev
  KNOWN_FORM_OF glibc musl
  AUTO YES)
