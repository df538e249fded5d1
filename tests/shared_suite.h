// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// What the POSIX suites and the Windows one share: the row of the answer
// table, and the harness of the threads test. Each suite keeps its own
// databases and rows, since the C libraries read the file differently.
#ifndef KRB5_TESTS_SHARED_SUITE_H
#define KRB5_TESTS_SHARED_SUITE_H

#include <krb5/krb5.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace shared_suite {

// A port as the database gives it: in network byte order.
inline int net(int port)
{
    return htons(static_cast<std::uint16_t>(port));
}

// A row's database: text as it stands, or a long line that only the test
// that needs it builds (every test program runs every row's registration,
// which under an emulator is slow for megabytes of aliases).
struct database {
    std::string_view text;
    std::string (*build)() = nullptr;

    std::string contents() const { return build ? build() : std::string(text); }
};

struct lookup_case {
    const char *name;
    database db;
    const char *service;
    const char *proto;
    int default_port;
    int expected;
    // What the db and nscd backends answer where it differs from files.
    std::optional<int> expected_beyond_files = std::nullopt;
    // nscd writes its answer without waiting for the reader: one larger than
    // the socket's buffer may not come through, and glibc then reads the
    // file itself.
    bool may_bypass_nscd = false;

    int expected_under(const std::string &backend) const
    {
        return backend == "files" ? expected : expected_beyond_files.value_or(expected);
    }
};

// Rows print by name rather than as a dump of bytes.
inline void PrintTo(const lookup_case &c, std::ostream *os)
{
    *os << c.name;
}

inline const int dflt = net(9999);

// The threads test's database: own<i> at port 1000 + i and foreign<i> at
// 2000 + i, on tcp.
inline std::string thread_name(const char *prefix, int i)
{
    return prefix + std::to_string(i);
}

inline std::string threads_database(int own, int foreign)
{
    std::string db;
    for (int i = 0; i < own; ++i)
        db += thread_name("own", i) + " " + std::to_string(1000 + i) + "/tcp\n";
    for (int i = 0; i < foreign; ++i)
        db += thread_name("foreign", i) + " " + std::to_string(2000 + i) + "/tcp\n";
    return db;
}

struct thread_outcome {
    int own_wrong = 0;
    long foreign_calls = 0;
    long foreign_wrong = 0;
};

// `own` threads of the library's callers, which start at once and make
// `calls` calls each for their own entry, while `foreign` threads of the
// program's other code query the C library themselves until the callers are
// done. A Foreign is that code on its thread: Foreign(i), made before the
// callers start and ended after they are done, and its call(), which says
// whether the query got foreign<i>'s port.
template <class Foreign>
thread_outcome run_threads(int own, int calls, int foreign)
{
    std::atomic<int> own_wrong{0}, ready{0};
    std::atomic<long> foreign_calls{0}, foreign_wrong{0};
    std::atomic<bool> done{false};
    const int all = own + foreign;
    std::vector<std::thread> others;
    others.reserve(static_cast<std::size_t>(foreign));
    for (int i = 0; i < foreign; ++i) {
        others.emplace_back([&, i] {
            const Foreign code(i);
            ++ready;
            while (!done) {
                // One suite's Foreign can never miss; the others' can.
                // cppcheck-suppress knownConditionTrueFalse
                if (!code.call())
                    ++foreign_wrong;
                ++foreign_calls;
            }
        });
    }
    std::vector<std::thread> callers;
    callers.reserve(static_cast<std::size_t>(own));
    for (int i = 0; i < own; ++i) {
        callers.emplace_back([&, i] {
            const std::string service = thread_name("own", i);
            const int expected = net(1000 + i);
            ++ready;
            while (ready < all)
                std::this_thread::yield();
            for (int n = 0; n < calls; ++n)
                if (krb5_getportbyname(nullptr, service.c_str(), "tcp", -1) != expected)
                    ++own_wrong;
        });
    }
    for (std::thread &t : callers)
        t.join();
    done = true;
    for (std::thread &t : others)
        t.join();
    return {own_wrong.load(), foreign_calls.load(), foreign_wrong.load()};
}

} // namespace shared_suite

#endif
