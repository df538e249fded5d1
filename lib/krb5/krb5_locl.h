// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Private header of the library.
#ifndef KRB5_KRB5_LOCL_H
#define KRB5_KRB5_LOCL_H

#include <krb5/krb5.h>

// The context module owns this structure and fills it in; the functions in
// this directory only carry the handle.
struct krb5_context_data {};

#endif
