// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Counts this thread's heap allocations: the benchmark executable puts
// counting malloc, calloc and realloc in front of the C library's.
#ifndef KRB5_BENCH_ALLOC_COUNTER_H
#define KRB5_BENCH_ALLOC_COUNTER_H

namespace alloc_counter {

unsigned long this_thread();

} // namespace alloc_counter

#endif
