# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# struct servent *getservbyname(name, proto) from Winsock, whose entry is the
# calling thread's; each call starts and ends Winsock around it.
krb5_form(
  SIGNATURE "struct servent *getservbyname(const char *, const char *)"
  HEADER winsock2.h
  PROBE "servent *(*volatile f)(const char *, const char *) = getservbyname;"
  LIBRARIES ws2_32
  FILLS_BUFFER NO
  LOCKED NO
  CALLS getservbyname WSAStartup WSACleanup
  STANDIN none
  PRESET mingw
  KNOWN_FORM_OF windows
  AUTO NO)
