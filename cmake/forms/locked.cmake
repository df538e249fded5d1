# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Any C library has it, so AUTO takes it only when it finds no other form.
krb5_form(
  CALLS "struct servent *getservbyname(const char *, const char *)"
  HEADER netdb.h
  LIBRARIES none
  FILLS_BUFFER NO
  LOCKED YES
  PRESET locked
  KNOWN_FORM_OF none
  AUTO LAST)
