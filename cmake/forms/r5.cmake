# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Solaris, illumos; Solaris 10 and earlier keep it in libsocket and libnsl.
krb5_form(
  CALLS "struct servent *getservbyname_r(const char *, const char *, struct servent *, char *, int)"
  HEADER netdb.h
  LIBRARIES none socket,nsl
  FILLS_BUFFER YES
  LOCKED NO
  PRESET r5
  KNOWN_FORM_OF none
  AUTO YES)
