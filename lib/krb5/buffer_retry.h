// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// The retry rule of the forms whose query fills a buffer of the caller's.
#ifndef KRB5_BUFFER_RETRY_H
#define KRB5_BUFFER_RETRY_H

#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>

namespace krb5_buffer {

enum class outcome : unsigned char { found, missing, too_small };

// A form is a type whose static query(service, proto, buf, len, port) makes
// one query of the C library: a type rather than a function pointer, so that
// every call is a direct one.

// The buffers a call tries, in order: stack_size on the stack; then, out of
// line, retry_stack_size on the stack; then, in one mapping,
// first_mapped_size, times growth again and again up to max_size, the
// bound. Moving one asks for the Sizes/RetryRule table of
// tests/retry_test.cpp, which states the rule literally, to move with it;
// tests/checks/retry_rule.py then names each statement of the manual to
// change, and each recorded measurement (bench/README.md,
// tests/measure/README.md) that stays stale until it is made again under the
// new rule.

// Ordinary services lines fit easily; larger entries take the retry.
constexpr size_t stack_size = 1024;

// An entry behind a line of a few KiB: in a small database, a mapping's
// system calls and page faults cost more than the query itself, so the
// retry first tries a buffer on the stack of its own out-of-line function,
// which only the retry pays for. 7 KiB holds what glibc needs for a 4 KiB
// line of aliases (about 6 KiB, with a pointer per alias), and with the
// retry's two frames stays within the 8 KiB of stack beyond the ordinary
// frame that the manual allows any path. Entries behind longer lines pay
// this query on top of the mapped ones.
constexpr size_t retry_stack_size = size_t{7} * 1024;

// The C library reads every line up to the match into the buffer, so one
// long line hides everything behind it and each attempt rescans the
// database: jump past lines of tens of KiB at once, then grow steeply up to a
// bound that no real database reaches. The bound also caps what one call may
// cost against a source that always says the buffer is too small.
constexpr size_t first_mapped_size = size_t{256} * 1024;
constexpr size_t growth = 8;
constexpr size_t max_size = size_t{16} * 1024 * 1024;
// The mapped buffers are first_mapped_size times a power of growth, the last
// of them max_size itself: the loop below, and its fall-back to smaller
// mappings, step by growth between the two, and would miss max_size
// otherwise. Moving max_size alone breaks that: move first_mapped_size or
// growth with it, so that the sizes stay whole steps apart (two here:
// 256 KiB, 2 MiB, 16 MiB), or change the number of steps here too.
static_assert(max_size / growth / growth == first_mapped_size,
              "the mapped sizes are whole steps of growth from first_mapped_size to max_size: "
              "move first_mapped_size or growth with max_size");
static_assert(stack_size < retry_stack_size && retry_stack_size < first_mapped_size,
              "each buffer larger than the one before");

// A fresh mapping of size bytes, or nullptr.
inline char *map_buffer(size_t size)
{
    void *buf = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buf == MAP_FAILED)
        return nullptr;
#ifdef MADV_NOHUGEPAGE
    // A huge page would zero megabytes for an entry of a few KiB. None fits
    // in less than 2 MiB, where the advice would be a system call for nothing.
    if (size >= size_t{2} * 1024 * 1024)
        madvise(buf, size, MADV_NOHUGEPAGE);
#endif
    return static_cast<char *>(buf);
}

#if defined(__linux__) && defined(MREMAP_MAYMOVE) && defined(MREMAP_FIXED) && defined(MADV_HUGEPAGE)
// The huge page of x86-64, arm64 and others with 4 KiB pages; elsewhere the
// alignment to it is harmless, and the advice below may find none.
constexpr size_t huge_page = size_t{2} * 1024 * 1024;
static_assert(first_mapped_size < huge_page && max_size % huge_page == 0,
              "the first buffer fits before a huge page's boundary, the last is whole huge pages");

// The first buffer's pages moved to end just at a huge page's boundary, in
// a reservation of the address space made for it, and grown there to size:
// past the boundary, which only an entry larger than the first buffer
// reaches, the kernel may then give huge pages where it gives any. One huge
// page is zeroed at one fault (about 45 us here) where the 4 KiB pages of a
// 1 MiB line take 300 faults (about 360 us). The first buffer's own pages
// stay small, as its entries need at most 256 KiB. nullptr, with buf as it
// was, where the address space has no room for the reservation.
inline char *grow_to_huge_pages(char *buf, size_t mapped, size_t size)
{
    const size_t reserved = size + huge_page;
    void *space =
        mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED)
        return nullptr;
    char *const start = static_cast<char *>(space);
    const auto at = reinterpret_cast<uintptr_t>(start) + mapped;
    char *const target = start + ((at + huge_page - 1) / huge_page * huge_page - at);
    // The move takes [target, target + size) of the reservation in place.
    void *moved = mremap(buf, mapped, size, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        munmap(space, reserved);
        return nullptr;
    }
    if (target > start)
        munmap(start, static_cast<size_t>(target - start));
    munmap(target + size, static_cast<size_t>(start + reserved - (target + size)));
    madvise(target + mapped, size - mapped, MADV_HUGEPAGE);
    return target;
}

// Linux moves a mapping's pages into a larger one without copying them or
// faulting them in again, so a call maps the first buffer alone, which costs
// less than the largest, and grows it only for an entry that needs more:
// to max_size, or to the largest size on the way that the address space has
// room for. Returns nullptr, with buf as it was, where it has room for none.
inline char *grow_buffer(char *buf, size_t &mapped)
{
    for (size_t size = max_size; size > mapped; size /= growth) {
        char *grown = grow_to_huge_pages(buf, mapped, size);
        if (grown == nullptr) {
            // No room for the reservation: grown where the kernel finds room.
            void *moved = mremap(buf, mapped, size, MREMAP_MAYMOVE);
            if (moved == MAP_FAILED)
                continue;
            grown = static_cast<char *>(moved);
        }
        mapped = size;
        return grown;
    }
    return nullptr;
}
constexpr size_t mapped_at_first = first_mapped_size;
#else
// Elsewhere the call maps the largest buffer at once.
inline char *grow_buffer(char *, size_t &)
{
    return nullptr;
}
constexpr size_t mapped_at_first = max_size;
#endif

// The retry's first step, and its answer: a port, or none yet.
struct stack_answer {
    outcome result;
    int port;
};

// A function of its own, so that its buffer is off the stack again before
// the mapped attempts make their calls.
template <class Form>
[[gnu::cold, gnu::noinline]] stack_answer in_retry_stack(const char *service, const char *proto,
                                                         int default_port)
{
    char buf[retry_stack_size];
    stack_answer answer{outcome::missing, default_port};
    answer.result = Form::query(service, proto, buf, sizeof buf, answer.port);
    return answer;
}

// The larger buffers are mapped rather than taken from malloc, which would
// keep megabytes resident in every calling thread's arena after the call.
// One mapping serves every attempt of the call, so that each attempt finds
// the pages that the one before it touched: only the pages the C library
// fills become resident, and each of them faults in once. Where the address
// space has no room for the largest buffer, the attempts go as far as the
// largest that it has room for.
template <class Form>
[[gnu::cold, gnu::noinline]] int in_mapped_buffer(const char *service, const char *proto,
                                                  int default_port)
{
    size_t mapped = mapped_at_first;
    char *buf;
    while ((buf = map_buffer(mapped)) == nullptr) {
        if (mapped == first_mapped_size)
            return default_port;
        mapped /= growth;
    }
    int port = default_port;
    for (size_t len = first_mapped_size; len <= max_size; len *= growth) {
        if (len > mapped) {
            char *grown = grow_buffer(buf, mapped);
            if (grown == nullptr)
                break;
            buf = grown;
        }
        if (Form::query(service, proto, buf, len, port) != outcome::too_small)
            break;
    }
    munmap(buf, mapped);
    return port;
}

// Rare; kept out of line so that the common path saves no extra registers,
// and no stack beyond its own buffer.
template <class Form>
[[gnu::cold, gnu::noinline]] int in_larger_buffers(const char *service, const char *proto,
                                                   int default_port)
{
    const stack_answer answer = in_retry_stack<Form>(service, proto, default_port);
    if (answer.result != outcome::too_small)
        return answer.port;
    return in_mapped_buffer<Form>(service, proto, default_port);
}

template <class Form>
[[gnu::always_inline]] inline int lookup(const char *service, const char *proto, int default_port)
{
    char buf[stack_size];
    int port = default_port;
    if (Form::query(service, proto, buf, sizeof buf, port) == outcome::too_small)
        return in_larger_buffers<Form>(service, proto, default_port);
    return port;
}

} // namespace krb5_buffer

#endif
