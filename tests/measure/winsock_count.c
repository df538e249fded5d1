/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* winsock_count [ROUNDS]: Winsock's reference count after a thread of the
 * program's own calls WSAStartup and WSACleanup in pairs while four threads
 * look ports up through the library. The program holds 3 references
 * throughout; a round prints the count that it finds afterwards (by calling
 * WSACleanup until it fails), then restores 3. Windows, or wine through
 * tests/windows/wine.sh. */
#include <krb5/krb5.h>

#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

enum { held = 3, pairs = 20000, lookers = 4 };

static volatile LONG done;

static DWORD WINAPI look_up(LPVOID arg)
{
    (void)arg;
    while (!done)
        krb5_getportbyname(NULL, "kerberos", "udp", -1);
    return 0;
}

static DWORD WINAPI start_and_end(LPVOID arg)
{
    (void)arg;
    WSADATA data;
    for (int i = 0; i < pairs; ++i)
        if (WSAStartup(MAKEWORD(2, 2), &data) == 0)
            WSACleanup();
    return 0;
}

static int take(int n)
{
    WSADATA data;
    int taken = 0;
    while (taken < n && WSAStartup(MAKEWORD(2, 2), &data) == 0)
        ++taken;
    return taken;
}

/* The count, read by giving every reference back. */
static int give_all_back(void)
{
    int n = 0;
    while (WSACleanup() == 0)
        ++n;
    return n;
}

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 5;
    int kept = 0;
    for (int r = 0; r < rounds; ++r) {
        if (take(held) != held)
            return 1;
        done = 0;
        HANDLE threads[lookers + 1];
        for (int i = 0; i < lookers; ++i)
            threads[i] = CreateThread(NULL, 0, look_up, NULL, 0, NULL);
        threads[lookers] = CreateThread(NULL, 0, start_and_end, NULL, 0, NULL);
        WaitForSingleObject(threads[lookers], INFINITE);
        done = 1;
        WaitForMultipleObjects(lookers + 1, threads, TRUE, INFINITE);
        for (int i = 0; i <= lookers; ++i)
            CloseHandle(threads[i]);
        const int count = give_all_back();
        kept += count == held;
        printf("  round %d: count %d where the program held %d\n", r + 1, count, held);
    }
    printf("winsock_count: %d of %d rounds kept the count at %d\n", kept, rounds, held);
    return 0;
}
