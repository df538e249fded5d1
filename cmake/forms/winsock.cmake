# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Windows; each call starts and ends Winsock around the query.
krb5_form(
  CALLS "struct servent *getservbyname(const char *, const char *)"
        "int WSAStartup(WORD, WSADATA *)"
        "int WSACleanup(void)"
  HEADER winsock2.h
  LIBRARIES ws2_32
  FILLS_BUFFER NO
  LOCKED NO
  PRESET mingw
  KNOWN_FORM_OF windows
  AUTO NO)
