# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# OpenBSD, AIX.
krb5_form(
  CALLS "int getservbyname_r(const char *, const char *, struct servent *, struct servent_data *)"
        "void endservent_r(struct servent_data *)"
  HEADER netdb.h
  LIBRARIES none
  FILLS_BUFFER NO
  LOCKED NO
  PRESET r4-int
  KNOWN_FORM_OF none
  AUTO YES)
