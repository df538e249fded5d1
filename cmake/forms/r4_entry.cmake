# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# struct servent *getservbyname_r(name, proto, entry, struct servent_data *),
# released by endservent_r: NetBSD.
krb5_form(
  SIGNATURE "struct servent *getservbyname_r(const char *, const char *, struct servent *, struct servent_data *) and endservent_r"
  HEADER netdb.h
  PROBE "servent *(*volatile f)(const char *, const char *, servent *, servent_data *) = getservbyname_r;
    void (*volatile g)(servent_data *) = endservent_r;
    if (g == nullptr) return 1;"
  LIBRARIES none
  FILLS_BUFFER NO
  LOCKED NO
  CALLS getservbyname_r endservent_r
  STANDIN r4_entry.h
  PRESET r4-entry
  KNOWN_FORM_OF none
  AUTO YES)
