// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The six-argument getservbyname_r (its prototype: cmake/forms/r6.cmake):
// glibc, musl, FreeBSD, DragonFly BSD.
#include "buffer_retry.h"

#include <errno.h>
#include <netdb.h>

namespace {

struct form {
    [[gnu::always_inline]] static krb5_buffer::outcome query(const char *service, const char *proto,
                                                             char *buf, size_t len, int &port)
    {
        servent entry;
        servent *result = nullptr;
        // Some C libraries report failure as -1 with errno; only this
        // query's report may count.
        errno = 0;
        const int rc = getservbyname_r(service, proto, &entry, buf, len, &result);
        if (rc == ERANGE || (rc == -1 && errno == ERANGE))
            return krb5_buffer::outcome::too_small;
        if (rc != 0 || result == nullptr)
            return krb5_buffer::outcome::missing;
        port = result->s_port;
        return krb5_buffer::outcome::found;
    }
};

[[gnu::always_inline]] inline int lookup(const char *service, const char *proto, int default_port)
{
    return krb5_buffer::lookup<form>(service, proto, default_port);
}

} // namespace
