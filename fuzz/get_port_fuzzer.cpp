// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Any service, protocol and default give the port that the C library's plain
// query gives, or the default. Input: 4 bytes of
// default port, 1 byte whose low bit asks for a null protocol, then the
// service, a NUL, and the protocol.
#include <krb5/krb5.h>

#include <netdb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    std::uint32_t raw;
    std::memcpy(&raw, data, sizeof raw);
    const int default_port = static_cast<int>(raw);
    const bool null_proto = (data[4] & 1U) != 0;

    const std::string rest(reinterpret_cast<const char *>(data + 5), size - 5);
    const std::size_t nul = rest.find('\0');
    const std::string service = rest.substr(0, nul);
    const std::string proto = nul == std::string::npos ? "" : rest.substr(nul + 1);
    const char *proto_arg = null_proto ? nullptr : proto.c_str();

    // libFuzzer runs one input at a time, so the plain query's shared entry
    // is safe here, and every C library has it.
    // cppcheck-suppress getservbynameCalled
    const servent *found = getservbyname(service.c_str(), proto_arg);
    const int expected = found != nullptr ? found->s_port : default_port;

    if (krb5_getportbyname(nullptr, service.c_str(), proto_arg, default_port) != expected)
        std::abort();
    return 0;
}
