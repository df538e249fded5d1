// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Winsock's getservbyname, from ws2_32 (its prototype:
// cmake/forms/winsock.cmake), on Windows. Winsock keeps the entry it returns
// in storage of the calling thread, so the query needs no lock.
#include <winsock2.h>
#include <windows.h>

namespace {

// Winsock answers only between WSAStartup and WSACleanup, which keep a count
// per process. Each call takes a reference of its own and gives it back
// before it returns, so the caller's count is as it was, whatever the
// caller does with it: a program that never starts Winsock, or ends it,
// still finds it so. One reference kept for good from the first call would
// save little, as starting and ending Winsock costs a small part of the
// query's own time (bench/README.md, from tests/windows/winsock_bench.cpp),
// but would keep Winsock up behind the caller's last WSACleanup, and a
// caller's extra WSACleanup would take it away. wine counts without atomic
// operations, so concurrent calls lose counts and end Winsock under the
// caller, closing its sockets (WinsockCount.ConcurrentCallsLoseNoCount
// shows it without the lock): this lock keeps the library's own changes of
// the count in turn. It is never held across the query.
SRWLOCK winsock_count = SRWLOCK_INIT;

bool start_winsock()
{
    WSADATA data;
    AcquireSRWLockExclusive(&winsock_count);
    const bool started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    ReleaseSRWLockExclusive(&winsock_count);
    return started;
}

void end_winsock()
{
    AcquireSRWLockExclusive(&winsock_count);
    WSACleanup();
    ReleaseSRWLockExclusive(&winsock_count);
}

int lookup(const char *service, const char *proto, int default_port)
{
    // Winsock's last error is the thread's GetLastError: a miss sets it, and
    // the caller may still mean to read it for a call of its own.
    const DWORD saved_error = GetLastError();
    int port = default_port;
    if (start_winsock()) {
        const servent *entry = getservbyname(service, proto);
        // s_port is a short holding the port in network byte order; read as
        // signed, a port whose network-order value has the top bit set
        // (749 is 0xED02) would come back negative.
        if (entry != nullptr)
            port = static_cast<unsigned short>(entry->s_port);
        end_winsock();
    }
    SetLastError(saved_error);
    return port;
}

} // namespace
