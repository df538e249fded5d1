// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// winsock_bench [ROUNDS [CALLS]]: what krb5_getportbyname costs on Winsock
// against the bare getservbyname made after the program's own WSAStartup,
// and what each way of starting Winsock for a call would add: a
// WSAStartup/WSACleanup pair per call, bare or in turns under a lock as the
// library makes it, or one reference per process taken once. Prints
// nanoseconds per call, the best of ROUNDS rounds of CALLS calls each, on
// kerberos/udp in the machine's services file (run it with
// tests/windows/wine.sh, which lays wine's own). Times are only reported;
// what is checked is that every call gets the bare query's answer.
#include <krb5/krb5.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const char service[] = "kerberos";
const char proto[] = "udp";
int expected = -1;
bool wrong = false;

int bare()
{
    const servent *entry = getservbyname(service, proto);
    return entry != nullptr ? static_cast<u_short>(entry->s_port) : -1;
}

void check(int port)
{
    if (port != expected)
        wrong = true;
}

template <class Call>
double round_ns(int calls, Call call)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        call();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / calls;
}

template <class Call>
double best_ns(int rounds, int calls, Call call)
{
    double best = round_ns(calls, call);
    for (int r = 1; r < rounds; ++r)
        best = std::min(best, round_ns(calls, call));
    return best;
}

void start_and_end()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) == 0)
        WSACleanup();
}

SRWLOCK count_lock = SRWLOCK_INIT;

void start_and_end_in_turn()
{
    WSADATA data;
    AcquireSRWLockExclusive(&count_lock);
    const bool ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    ReleaseSRWLockExclusive(&count_lock);
    if (ok) {
        AcquireSRWLockExclusive(&count_lock);
        WSACleanup();
        ReleaseSRWLockExclusive(&count_lock);
    }
}

BOOL CALLBACK start_for_good(PINIT_ONCE, PVOID, PVOID *)
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0 ? TRUE : FALSE;
}

INIT_ONCE once = INIT_ONCE_STATIC_INIT;

bool started()
{
    if (WSACleanup() != 0)
        return false;
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// A positive count from the command line, or 0.
int count(const char *arg)
{
    char *end = nullptr;
    const long n = std::strtol(arg, &end, 10);
    return *end == '\0' && n > 0 && n <= 1000000 ? static_cast<int>(n) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? count(argv[1]) : 21;
    const int calls = argc > 2 ? count(argv[2]) : 1000;
    if (rounds < 1 || calls < 1) {
        std::fprintf(stderr, "usage: winsock_bench [ROUNDS [CALLS]]\n");
        return 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        std::fprintf(stderr, "winsock_bench: WSAStartup failed\n");
        return 1;
    }
    expected = bare();
    if (expected < 0) {
        std::fprintf(stderr, "winsock_bench: no %s/%s in the services file\n", service, proto);
        return 1;
    }

    const auto library = [] { check(krb5_getportbyname(nullptr, service, proto, -1)); };
    const auto query_only = [] { check(bare()); };
    // In alternate rounds, so that a drift of the machine's speed falls on
    // both.
    double query = round_ns(calls, query_only);
    double held = round_ns(calls, library);
    for (int r = 1; r < rounds; ++r) {
        query = std::min(query, round_ns(calls, query_only));
        held = std::min(held, round_ns(calls, library));
    }
    const double pair_held = best_ns(rounds, calls, start_and_end);
    const double locked_held = best_ns(rounds, calls, start_and_end_in_turn);
    WSACleanup();
    if (started()) {
        std::fprintf(stderr, "winsock_bench: a Winsock reference is left\n");
        return 1;
    }
    const double alone = best_ns(rounds, calls, library);
    const double pair_alone = best_ns(rounds, calls, start_and_end);
    const double locked_alone = best_ns(rounds, calls, start_and_end_in_turn);
    // Last: this strategy keeps its reference for good.
    const double for_good = best_ns(rounds, calls, [] {
        if (!InitOnceExecuteOnce(&once, start_for_good, nullptr, nullptr))
            wrong = true;
    });

    std::printf("winsock_bench: best of %d rounds of %d calls, %s/%s, in ns per call\n", rounds,
                calls, service, proto);
    std::printf("  getservbyname, after the program's WSAStartup       %12.1f\n", query);
    std::printf("  krb5_getportbyname, the program holds Winsock       %12.1f\n", held);
    std::printf("  krb5_getportbyname, the program never started it    %12.1f\n", alone);
    std::printf("  WSAStartup + WSACleanup, the program holds Winsock  %12.1f\n", pair_held);
    std::printf("  WSAStartup + WSACleanup, nobody else holds it       %12.1f\n", pair_alone);
    std::printf("  the same pair in turns under a lock, Winsock held   %12.1f\n", locked_held);
    std::printf("  the same pair in turns under a lock, nobody else    %12.1f\n", locked_alone);
    std::printf("  InitOnceExecuteOnce, once done (one reference kept) %12.1f\n", for_good);
    std::printf("  krb5_getportbyname / getservbyname: %.3f (Winsock held), %.3f (not started)\n",
                held / query, alone / query);
    if (wrong) {
        std::fprintf(stderr, "winsock_bench: a call did not get getservbyname's answer\n");
        return 1;
    }
    return 0;
}
