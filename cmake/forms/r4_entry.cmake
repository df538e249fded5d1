# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# NetBSD.
krb5_form(
  CALLS "struct servent *getservbyname_r(const char *, const char *, struct servent *, struct servent_data *)"
        "void endservent_r(struct servent_data *)"
  HEADER netdb.h
  LIBRARIES none
  FILLS_BUFFER NO
  LOCKED NO
  PRESET r4-entry
  KNOWN_FORM_OF none
  AUTO YES)
