# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# glibc, musl, FreeBSD, DragonFly BSD. Stand-ins are built over this one.
krb5_form(
  CALLS "int getservbyname_r(const char *, const char *, struct servent *, char *, size_t, struct servent **)"
  HEADER netdb.h
  LIBRARIES none
  FILLS_BUFFER YES
  LOCKED NO
  PRESET dev
  KNOWN_FORM_OF glibc musl
  AUTO YES)
