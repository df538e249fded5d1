// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// retry_rule: the buffers that the library's retry tries, as the code tries
// them, one line each ("stack 1024", "mapped 262144"): it runs the retry
// against a query that always answers that the buffer is too small.
#include "buffer_retry.h"

#include <cstdint>
#include <cstdio>

namespace {

// An address in main's frame: the stack buffers lie near it, in main's
// frame too (the first, whose function is inlined) or just below.
const char *top_of_stack;

struct always_too_small {
    static krb5_buffer::outcome query(const char *, const char *, char *buf, size_t len, int &)
    {
        const auto here = reinterpret_cast<std::uintptr_t>(top_of_stack),
                   there = reinterpret_cast<std::uintptr_t>(buf);
        const auto distance = here > there ? here - there : there - here;
        // Far more than the stack buffers take; a mapping lies far from the stack.
        const bool on_stack = distance < (std::uintptr_t{1} << 20);
        std::printf("%s %zu\n", on_stack ? "stack" : "mapped", len);
        return krb5_buffer::outcome::too_small;
    }
};

} // namespace

int main()
{
    const char here = 0;
    top_of_stack = &here;
    return krb5_buffer::lookup<always_too_small>("any", "tcp", -1) == -1 ? 0 : 1;
}
