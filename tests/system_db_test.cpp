// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Against the machine's own services database: entries netbase always has.
#include <krb5/krb5.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdint>

namespace {

class SystemDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A requirement of the tests, not a trait of the target.
        if (access("/etc/services", R_OK) != 0)
            FAIL()
                << "no readable /etc/services: install the services database (netbase on Debian)";
    }
};

int net(int port)
{
    return htons(static_cast<uint16_t>(port));
}

TEST_F(SystemDatabase, WellKnownEntries)
{
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", -1), net(88));
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "tcp", -1), net(88));
    EXPECT_EQ(krb5_getportbyname(nullptr, "ssh", "tcp", -1), net(22));
    EXPECT_EQ(krb5_getportbyname(nullptr, "domain", nullptr, -1), net(53));
    EXPECT_EQ(krb5_getportbyname(nullptr, "no-such-service-here", "tcp", -1), -1);
}

TEST_F(SystemDatabase, AgreesWithPlatformQuery)
{
    for (const char *service : {"kerberos", "kpasswd", "http", "krb5", "ntp"}) {
        for (const char *proto : {"tcp", "udp", static_cast<const char *>(nullptr)}) {
            // The plain query is what every C library has; this test runs
            // no other thread.
            // cppcheck-suppress getservbynameCalled
            const servent *found = getservbyname(service, proto);
            EXPECT_EQ(krb5_getportbyname(nullptr, service, proto, -1),
                      found != nullptr ? found->s_port : -1)
                << service << "/" << (proto != nullptr ? proto : "(any)");
        }
    }
}

TEST_F(SystemDatabase, PortIsPlainNumberOnBigEndianHosts)
{
    if (htons(1) != 1)
        GTEST_SKIP() << "host byte order differs from network byte order here";
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 750), 88);
}

} // namespace
