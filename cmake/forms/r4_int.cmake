# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# int getservbyname_r(name, proto, entry, struct servent_data *), released
# by endservent_r: OpenBSD, AIX.
krb5_form(
  SIGNATURE "int getservbyname_r(const char *, const char *, struct servent *, struct servent_data *) and endservent_r"
  HEADER netdb.h
  PROBE "int (*volatile f)(const char *, const char *, servent *, servent_data *) = getservbyname_r;
    void (*volatile g)(servent_data *) = endservent_r;
    if (g == nullptr) return 1;"
  LIBRARIES none
  FILLS_BUFFER NO
  LOCKED NO
  CALLS getservbyname_r endservent_r
  STANDIN r4_int.h
  PRESET r4-int
  KNOWN_FORM_OF none
  AUTO YES)
