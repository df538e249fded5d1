// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
#include <krb5/krb5.h> // extern "C" inside

#include <arpa/inet.h>

#include <cstdint>
#include <iostream>

int main()
{
    const std::uint16_t port = ntohs(static_cast<std::uint16_t>(
        krb5_getportbyname(nullptr, "kpasswd", "udp", htons(464))));
    std::cout << "kpasswd/udp: port " << port << '\n';
}
