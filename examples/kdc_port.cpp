// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
#include <krb5/krb5.h> // extern "C" inside

#include <arpa/inet.h>

#include <cstdint>
#include <iostream>

int main()
{
    // The default goes in network byte order, like the database's ports.
    const int port = krb5_getportbyname(nullptr, "kpasswd", "udp", htons(464));
    const std::uint16_t host = ntohs(static_cast<std::uint16_t>(port));

    std::cout << "kpasswd/udp: port " << host << '\n';
}
