// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The four-argument getservbyname_r that returns int (its prototype:
// cmake/forms/r4_int.cmake): OpenBSD, AIX. The C library allocates what the
// entry needs inside servent_data.
#include <netdb.h>
#include <string.h>

namespace {

[[gnu::always_inline]] inline int lookup(const char *service, const char *proto, int default_port)
{
    servent entry;
    servent_data data;
    // Zeroed before first use, as both C libraries ask.
    memset(&data, 0, sizeof data);
    const int port =
        getservbyname_r(service, proto, &entry, &data) == 0 ? entry.s_port : default_port;
    endservent_r(&data);
    return port;
}

} // namespace
