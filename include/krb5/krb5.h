/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* Main public header of the Kerberos V5 library: include this one. */
#ifndef KRB5_KRB5_H
#define KRB5_KRB5_H

/* Handle to a caller's library context. The structure behind it belongs to the
 * context module; callers never look inside. */
#ifndef KRB5_CONTEXT_DECLARED
#define KRB5_CONTEXT_DECLARED
typedef struct krb5_context_data *krb5_context;
#endif

#include <krb5/krb5-version.h>
#include <krb5/krb5-protos.h>

#endif
