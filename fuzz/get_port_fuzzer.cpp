// SPDX-License-Identifier: MIT
// Any service, protocol and default give the port that a direct reentrant
// query with a roomy buffer gives, or the default. Input: 4 bytes of
// default port, 1 byte whose low bit asks for a null protocol, then the
// service, a NUL, and the protocol.
#include <krb5/krb5.h>

#include <netdb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

    static std::vector<char> buf(std::size_t{4} << 20);
    servent entry, *found = nullptr;
    const int rc = getservbyname_r(service.c_str(), proto_arg, &entry, buf.data(),
                                   buf.size(), &found);
    if (rc == ERANGE)
        return 0;
    const int expected = rc == 0 && found != nullptr ? found->s_port : default_port;

    if (krb5_getportbyname(nullptr, service.c_str(), proto_arg, default_port) != expected)
        std::abort();
    return 0;
}
