/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* Version of the Kerberos V5 library that these headers belong to. The build
 * takes the library's version from here, and from nowhere else. */
#ifndef KRB5_KRB5_VERSION_H
#define KRB5_KRB5_VERSION_H

#define KRB5_VERSION_MAJOR 0
#define KRB5_VERSION_MINOR 4
#define KRB5_VERSION_PATCH 0

#endif
