// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The five-argument getservbyname_r (its prototype: cmake/forms/r5.cmake):
// Solaris, illumos. A buffer too small is NULL with ERANGE in errno.
#include "buffer_retry.h"

#include <errno.h>
#include <netdb.h>

namespace {

static_assert(krb5_buffer::max_size <= 0x7fffffff, "a buffer's length must fit the int");

struct form {
    [[gnu::always_inline]] static krb5_buffer::outcome query(const char *service, const char *proto,
                                                             char *buf, size_t len, int &port)
    {
        servent entry;
        // Only this query's ERANGE may count.
        errno = 0;
        const servent *result = getservbyname_r(service, proto, &entry, buf, static_cast<int>(len));
        if (result == nullptr)
            return errno == ERANGE ? krb5_buffer::outcome::too_small
                                   : krb5_buffer::outcome::missing;
        port = result->s_port;
        return krb5_buffer::outcome::found;
    }
};

[[gnu::always_inline]] inline int lookup(const char *service, const char *proto, int default_port)
{
    return krb5_buffer::lookup<form>(service, proto, default_port);
}

} // namespace
