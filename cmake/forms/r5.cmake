# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# struct servent *getservbyname_r(name, proto, entry, buf, int buflen):
# Solaris, illumos; Solaris 10 and earlier keep it in libsocket and libnsl.
krb5_form(
  SIGNATURE "struct servent *getservbyname_r(const char *, const char *, struct servent *, char *, int)"
  HEADER netdb.h
  PROBE "servent *(*volatile f)(const char *, const char *, servent *, char *, int) = getservbyname_r;"
  LIBRARIES none socket,nsl
  FILLS_BUFFER YES
  LOCKED NO
  CALLS getservbyname_r
  STANDIN r5.h
  PRESET r5
  KNOWN_FORM_OF none
  AUTO YES)
