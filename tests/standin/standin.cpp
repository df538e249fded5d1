// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
#include "standin.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The four-argument forms' C libraries size what they allocate to the
// entry; one roomy mapping, touched only as far as it is filled, stands in.
constexpr size_t data_size = size_t{4} << 20;

// servent_data handed out and not yet released; checked at exit.
long outstanding = 0;

[[noreturn]] void misuse(const char *what)
{
    fprintf(stderr, "getservbyname_r stand-in: %s\n", what);
    abort();
}

[[gnu::destructor]] void check_all_released()
{
    if (__atomic_load_n(&outstanding, __ATOMIC_SEQ_CST) != 0) {
        fprintf(stderr, "getservbyname_r stand-in: %ld servent_data never released\n", outstanding);
        _exit(70);
    }
}

// The one query of the real getservbyname_r: 0 and the entry, ERANGE, or
// another failure. errno is left to the caller: a stale ERANGE is its to
// clear, as with the real forms.
int query(const char *name, const char *proto, servent *entry, char *buf, size_t len,
          servent **found)
{
    *found = nullptr;
    const int rc = getservbyname_r(name, proto, entry, buf, len, found);
    if (rc == ERANGE || (rc == -1 && errno == ERANGE))
        return ERANGE;
    return rc == 0 && *found != nullptr ? 0 : -1;
}

servent *r4(const char *name, const char *proto, servent *entry, servent_data *data)
{
    if (data->buffer != nullptr || data->size != 0)
        misuse("servent_data was not zeroed before its first use");
    void *buf = mmap(nullptr, data_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     // cppcheck-suppress invalidFunctionArg
                     -1, 0);
    if (buf == MAP_FAILED)
        return nullptr;
    data->buffer = buf;
    data->size = data_size;
    __atomic_add_fetch(&outstanding, 1, __ATOMIC_SEQ_CST);
    servent *found = nullptr;
    return query(name, proto, entry, static_cast<char *>(buf), data_size, &found) == 0 ? found
                                                                                       : nullptr;
}

} // namespace

servent *krb5_standin_r5(const char *name, const char *proto, servent *result, char *buffer,
                         int buflen)
{
    if (buflen < 0)
        misuse("negative buffer length");
    servent *found = nullptr;
    const int rc = query(name, proto, result, buffer, static_cast<size_t>(buflen), &found);
    if (rc == ERANGE)
        errno = ERANGE;
    return rc == 0 ? found : nullptr;
}

int krb5_standin_r4_int(const char *name, const char *proto, servent *entry, servent_data *data)
{
    return r4(name, proto, entry, data) != nullptr ? 0 : -1;
}

servent *krb5_standin_r4_entry(const char *name, const char *proto, servent *entry,
                               servent_data *data)
{
    return r4(name, proto, entry, data);
}

void krb5_standin_endservent_r(servent_data *data)
{
    if (data->buffer == nullptr)
        return;
    munmap(data->buffer, data->size);
    data->buffer = nullptr;
    data->size = 0;
    __atomic_sub_fetch(&outstanding, 1, __ATOMIC_SEQ_CST);
}
