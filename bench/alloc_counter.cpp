// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
#include "alloc_counter.h"

#include <cstddef>

// glibc's own entry points, under the names it exports for allocators that
// wrap it. NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" void *__libc_malloc(std::size_t);
extern "C" void *__libc_calloc(std::size_t, std::size_t);
extern "C" void *__libc_realloc(void *, std::size_t);
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

thread_local unsigned long allocations = 0;

} // namespace

unsigned long alloc_counter::this_thread()
{
    return allocations;
}

extern "C" void *malloc(std::size_t size)
{
    ++allocations;
    return __libc_malloc(size);
}

extern "C" void *calloc(std::size_t count, std::size_t size)
{
    ++allocations;
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *p, std::size_t size)
{
    ++allocations;
    return __libc_realloc(p, size);
}
