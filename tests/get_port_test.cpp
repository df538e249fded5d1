// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// What krb5_getportbyname answers, against a database of the tests' own.
#include "services_fixture.h"
#include "shared_suite.h"

#include "krb5_locl.h"

#include <arpa/inet.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;
using services_fixture::long_line;
using services_fixture::net;

// The databases a line of the file each, the tables a case each row.
// clang-format off
const std::string_view common =
    "# kerberos 99/udp is only a comment\n"
    "kerberos\t88/tcp\t\tkerberos5 krb5 kerberos-sec\n"
    "kerberos\t88/udp\t\tkerberos5 krb5 kerberos-sec\n"
    "kpasswd\t\t464/udp\n"
    "2049\t\t7777/tcp\n"
    "split\t\t100/tcp\n"
    "split\t\t200/udp\n"sv;

const std::string_view malformed =
    "noport\n"
    "noproto 99\n"
    "badport abc/tcp\n"
    "slash /tcp\n"
    "\xff\xfe\x01\x7f binary\t\x80\n"
    "nul\0inside 5/tcp\n"
    "   \t \n"
    "after-junk 4245/tcp\n"sv;

using shared_suite::dflt;
using shared_suite::lookup_case;

#if defined(__GLIBC__)
constexpr bool ports_in_c_notation = !__GLIBC_PREREQ(2, 43);
#else
constexpr bool ports_in_c_notation = true;
#endif

const lookup_case lookup_cases[] = {
    {"ListedForProtocol", {common}, "kerberos", "udp", dflt, net(88)},
    {"HitIgnoresDefault", {common}, "kerberos", "tcp", INT_MIN, net(88)},
    {"PortDependsOnProtocol", {common}, "split", "udp", dflt, net(200)},
    {"ListedOnlyForOtherProtocol", {common}, "kpasswd", "tcp", dflt, dflt},
    {"Alias", {common}, "krb5", "udp", dflt, net(88)},
    {"NullProtoMatchesAnyProtocol", {common}, "kpasswd", nullptr, dflt, net(464)},
    {"EmptyName", {common}, "", "udp", dflt, dflt},
    // db keys an entry by "name/" for any protocol, and nscd asks for it so.
    {"EmptyProto", {common}, "kerberos", "", dflt, dflt, net(88)},
    {"UnlistedName", {common}, "nosuch", "udp", dflt, dflt},
    {"DigitsNotReadAsPort", {common}, "88", "udp", dflt, dflt},
    {"NameMadeOfDigits", {common}, "2049", "tcp", dflt, net(7777)},
    {"NameCaseNotFolded", {common}, "Kerberos", "udp", dflt, dflt},
    {"ProtoCaseNotFolded", {common}, "kerberos", "UDP", dflt, dflt},
    {"LeadingSpaceNotTrimmed", {common}, " kerberos", "udp", dflt, dflt},
    {"TrailingSpaceNotTrimmed", {common}, "kerberos ", "udp", dflt, dflt},
    {"CommentIsNoEntry", {"# kerberos 88/udp\n"}, "kerberos", "udp", dflt, dflt},
    // glibc up to 2.41 at least reads the port as C reads a number (a
    // leading 0 is octal, 0x hex); 2.43 reads decimal digits alone, so 0x16
    // is no port and the line no entry.
    {"PortInOctal", {"octal 077/tcp\n"}, "octal", "tcp", dflt, net(ports_in_c_notation ? 63 : 77)},
    {"PortInHex", {"hex 0x16/tcp\n"}, "hex", "tcp", dflt, ports_in_c_notation ? net(22) : dflt},
    {"NegativeDefaultUnchanged", {common}, "nosuch", "udp", -1, -1},
    {"MostNegativeDefaultUnchanged", {common}, "nosuch", "udp", INT_MIN, INT_MIN},
    {"DefaultOver16BitsUnchanged", {common}, "nosuch", "udp", 0x12345678, 0x12345678},
    {"DefaultJustOver16BitsUnchanged", {common}, "nosuch", "udp", 65536, 65536},
    {"EmptyDatabase", {""}, "kerberos", "udp", dflt, dflt},
    {"EntryOver1KiB", {{}, [] { return long_line("big", 4242, 1500); }}, "big", "tcp", dflt,
     net(4242)},
    {"EntryOver200KiB", {{}, [] { return long_line("huge", 4243, std::size_t{210} * 1024); }},
     "huge", "tcp", dflt, net(4243), std::nullopt, true},
    {"EntryBehind64KiBLine",
     {{}, [] { return long_line("filler", 1, std::size_t{64} * 1024) + "after 4244/tcp\n"; }},
     "after", "tcp", dflt, net(4244)},
    {"EntryBehind200KiBLine",
     {{}, [] { return long_line("filler", 1, std::size_t{210} * 1024) + "after 4244/tcp\n"; }},
     "after", "tcp", dflt, net(4244)},
    {"EntryBehindMalformedLines", {malformed},
     "after-junk", "tcp", dflt, net(4245)},
    {"NameOnLineWithoutPort", {malformed}, "noport", "tcp", dflt, dflt},
    {"NameOnLineWithBadPort", {malformed}, "badport", "tcp", dflt, dflt},
};
// clang-format on

// A context that cannot be read or written: a look inside it would crash.
krb5_context sealed_context()
{
    static void *page = mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)),
                             // An anonymous mapping takes fd -1, which
                             // cppcheck's POSIX model rejects.
                             // cppcheck-suppress invalidFunctionArg
                             PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : static_cast<krb5_context>(page);
}

class Lookup : public WithPrivateDatabase<::testing::TestWithParam<lookup_case>> {};

// A file that gives the row's query another answer: port 1 for its name on
// its protocol and on the usual ones, where the name can stand in a file.
std::string decoy(const lookup_case &c)
{
    const std::string service = c.service != nullptr ? c.service : "";
    if (service.empty() || service.find_first_of(" \t") != std::string::npos)
        return "";
    std::string file = service + " 1/tcp\n" + service + " 1/udp\n";
    if (c.proto != nullptr && *c.proto != '\0')
        file += service + " 1/" + c.proto + "\n";
    return file;
}

// Under db and nscd the row's answers must come from the backend's own copy:
// the same again once the file says otherwise.
TEST_P(Lookup, AnswersWithAnyContext)
{
    const lookup_case &c = GetParam();
    const std::string backend = private_services::backend();
    const int expected = c.expected_under(backend);
    services_fixture::write(c.db.contents());
    krb5_context_data live{};
    krb5_context sealed = sealed_context();
    ASSERT_NE(sealed, nullptr);
    int before_edit = 0;
    for (krb5_context context : {static_cast<krb5_context>(nullptr), &live, sealed}) {
        const int port = krb5_getportbyname(context, c.service, c.proto, c.default_port);
        EXPECT_EQ(port, expected) << "context " << context << ", " << backend << " backend";
        if (context == nullptr)
            before_edit = port;
    }
    if (backend == "files" || (backend == "nscd" && c.may_bypass_nscd))
        return;
    const std::string file = decoy(c);
    services_fixture::edit(file);
    const int after_edit = krb5_getportbyname(nullptr, c.service, c.proto, c.default_port);
    // Only port 1, the edited file's, shows that the answer came from the
    // file; another wrong answer names no cause that this test has seen.
    std::string seen = "after the file alone was edited, " + backend + " backend";
    if (!file.empty() && after_edit == net(1))
        seen = "port 1, the edited file's: the answer came from the file, not from the " + backend +
               " backend's own copy";
    else if (after_edit == before_edit)
        seen = "the same answer as before the file was edited, " + backend + " backend";
    EXPECT_EQ(after_edit, expected) << seen;
}

INSTANTIATE_TEST_SUITE_P(Database, Lookup, ::testing::ValuesIn(lookup_cases),
                         [](const auto &row) { return std::string(row.param.name); });

using DatabaseChange = PrivateDatabaseTest;

// files reads the file at every call, so an edit shows at the next one; db
// answers from its own database until it is built again, nscd from its
// cache until told (nscd -i services; with check-files the daemon looks at
// the file itself, at its own pace).
TEST_F(DatabaseChange, SeenOnceTheBackendReadsIt)
{
    const std::string backend = private_services::backend();
    services_fixture::write("kerberos 88/udp\n");
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", -1), net(88));
    services_fixture::edit("kerberos 8888/udp\n");
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", -1),
              backend == "files" ? net(8888) : net(88))
        << "at the next call, " << backend << " backend";
    services_fixture::refresh();
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", -1), net(8888))
        << "once the " << backend << " backend reads it";
    services_fixture::write("kpasswd 464/udp\n");
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", -1), -1);
}

TEST(NullService, GivesDefault)
{
    for (int fallback : {net(88), -1, INT_MIN, 0x12345678})
        EXPECT_EQ(krb5_getportbyname(nullptr, nullptr, "udp", fallback), fallback);
    EXPECT_EQ(krb5_getportbyname(nullptr, nullptr, nullptr, 7), 7);
}

using ByteOrder = PrivateDatabaseTest;

// Where host and network order coincide (big-endian targets) the port is the
// plain number, with no conversion anywhere.
TEST_F(ByteOrder, PortIsPlainNumberOnBigEndianHosts)
{
    if (htons(1) != 1)
        GTEST_SKIP() << "host byte order differs from network byte order here";
    services_fixture::write("kerberos 88/udp\n");
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 750), 88);
    EXPECT_EQ(krb5_getportbyname(nullptr, "nosuch", "udp", 750), 750);
}

} // namespace
