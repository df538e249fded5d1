// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
#include "standin.h"
#define getservbyname_r krb5_standin_r4_entry
#define endservent_r krb5_standin_endservent_r
