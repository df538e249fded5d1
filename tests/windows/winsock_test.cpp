// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// krb5_getportbyname over Winsock, against a services file of the tests'
// own: wine.sh lays it in the wine prefix and gives its Windows path in
// KRB5_TEST_SERVICES. Every test starts with no Winsock reference of the
// program's own, as a program that never called WSAStartup.
#include "krb5_locl.h"

#include <winsock2.h>
#include <windows.h>

#include "shared_suite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using shared_suite::dflt;
using shared_suite::lookup_case;
using shared_suite::net;

const char *database()
{
    const char *path = std::getenv("KRB5_TEST_SERVICES");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

// Replaces the services file; Winsock reads it afresh at its next query.
void write_database(std::string_view content)
{
    std::ofstream out(database(), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    ASSERT_FALSE(out.fail()) << "cannot write " << database();
}

// Whether the program holds no Winsock reference: WSACleanup then fails,
// and says so. Under wine a query answers without one, so only this shows it.
::testing::AssertionResult winsock_not_started()
{
    const int rc = WSACleanup();
    const int error = WSAGetLastError();
    if (rc == SOCKET_ERROR && error == WSANOTINITIALISED)
        return ::testing::AssertionSuccess();
    if (rc == 0)
        return ::testing::AssertionFailure()
               << "WSACleanup succeeded: a Winsock reference was left";
    return ::testing::AssertionFailure() << "WSACleanup failed with " << error;
}

// A context that cannot be read or written: a look inside it would crash.
krb5_context sealed_context()
{
    static void *page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    return static_cast<krb5_context>(page);
}

// Tests that rewrite the database; outside wine.sh there is none of the
// tests' own, and the machine's must not be touched.
class PrivateDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (database() == nullptr)
            GTEST_SKIP() << "no services file of the tests' own: run under tests/windows/wine.sh, "
                            "as ctest does";
    }
};

// The databases a line of the file each, the tables a case each row.
// clang-format off
const std::string common =
    "# kerberos 99/udp is only a comment\n"
    "kerberos\t88/tcp\n"
    "kerberos\t88/udp\n"
    "kpasswd\t\t464/udp\n"
    "2049\t\t7777/tcp\n"
    "split\t\t100/tcp\n"
    "split\t\t200/udp\n";

// The library's own contract on Winsock's answers. Case and aliases are left
// to Winsock (wine folds case and reads no aliases), so no row depends on
// them.
const lookup_case cases[] = {
    {"ListedForProtocol", {common}, "kerberos", "udp", dflt, net(88)},
    {"HitIgnoresDefault", {common}, "kerberos", "tcp", INT_MIN, net(88)},
    {"PortDependsOnProtocol", {common}, "split", "udp", dflt, net(200)},
    {"ListedOnlyForOtherProtocol", {common}, "kpasswd", "tcp", dflt, dflt},
    {"NullProtoMatchesAnyProtocol", {common}, "kpasswd", nullptr, dflt, net(464)},
    {"EmptyName", {common}, "", "udp", dflt, dflt},
    {"EmptyProto", {common}, "kerberos", "", dflt, dflt},
    {"UnlistedName", {common}, "nosuch", "udp", dflt, dflt},
    {"DigitsNotReadAsPort", {common}, "88", "udp", dflt, dflt},
    {"NameMadeOfDigits", {common}, "2049", "tcp", dflt, net(7777)},
    {"LeadingSpaceNotTrimmed", {common}, " kerberos", "udp", dflt, dflt},
    {"TrailingSpaceNotTrimmed", {common}, "kerberos ", "udp", dflt, dflt},
    {"CommentIsNoEntry", {"# kerberos 88/udp\n"}, "kerberos", "udp", dflt, dflt},
    {"NegativeDefaultUnchanged", {common}, "nosuch", "udp", -1, -1},
    {"MostNegativeDefaultUnchanged", {common}, "nosuch", "udp", INT_MIN, INT_MIN},
    {"DefaultOver16BitsUnchanged", {common}, "nosuch", "udp", 0x12345678, 0x12345678},
    {"EmptyDatabase", {""}, "kerberos", "udp", dflt, dflt},
    // Windows' own services file ends its lines so.
    {"CrLfLines", {"kpasswd 464/tcp\r\nkerberos 88/udp\r\n"}, "kerberos", "udp", dflt, net(88)},
    {"EntryBehindMalformedLines", {"noport\nnoproto 99\n   \t \nafter-junk 4245/tcp\n"},
     "after-junk", "tcp", dflt, net(4245)},
    {"NameOnLineWithoutPort", {"noport\nafter 1/tcp\n"}, "noport", "tcp", dflt, dflt},
};
// clang-format on

class Lookup : public PrivateDatabase, public ::testing::WithParamInterface<lookup_case> {};

TEST_P(Lookup, AnswersWithAnyContext)
{
    const lookup_case &c = GetParam();
    write_database(c.db.contents());
    krb5_context_data live{};
    krb5_context sealed = sealed_context();
    ASSERT_NE(sealed, nullptr);
    for (krb5_context context : {static_cast<krb5_context>(nullptr), &live, sealed})
        EXPECT_EQ(krb5_getportbyname(context, c.service, c.proto, c.default_port), c.expected)
            << "context " << context;
    EXPECT_TRUE(winsock_not_started());
}

INSTANTIATE_TEST_SUITE_P(Database, Lookup, ::testing::ValuesIn(cases),
                         [](const auto &row) { return std::string(row.param.name); });

// Winsock's s_port is a short: read as one, a port whose network-order value
// has the top bit set comes back negative.
struct sign_case {
    const char *name;
    const char *line;
    const char *service;
    int port;
};

void PrintTo(const sign_case &c, std::ostream *os)
{
    *os << c.name;
}

const sign_case sign_cases[] = {
    {"KerberosAdm749", "kerberos-adm 749/tcp\n", "kerberos-adm", 749},
    {"LowByte128", "low128 128/tcp\n", "low128", 128},
    {"Highest65535", "highest 65535/tcp\n", "highest", 65535},
    // 0x8000 in host order, 0x0080 in network order: positive either way.
    {"HighByteOnly32768", "high 32768/tcp\n", "high", 32768},
};

class Sign : public PrivateDatabase, public ::testing::WithParamInterface<sign_case> {};

TEST_P(Sign, PortIsUnsigned16Bits)
{
    const sign_case &c = GetParam();
    write_database(c.line);
    const int port = krb5_getportbyname(nullptr, c.service, "tcp", -1);
    EXPECT_EQ(port, net(c.port));
    EXPECT_GE(port, 0);
    EXPECT_EQ(ntohs(static_cast<u_short>(port)), c.port);
}

INSTANTIATE_TEST_SUITE_P(Ports, Sign, ::testing::ValuesIn(sign_cases),
                         [](const auto &row) { return std::string(row.param.name); });

using DatabaseChange = PrivateDatabase;

TEST_F(DatabaseChange, SeenAtNextCall)
{
    write_database("kerberos 88/udp\n");
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", -1), net(88));
    write_database("kerberos 8888/udp\n");
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", -1), net(8888));
    write_database("kpasswd 464/udp\n");
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", -1), -1);
}

TEST(NullService, GivesDefault)
{
    for (int fallback : {net(88), -1, INT_MIN, 0x12345678})
        EXPECT_EQ(krb5_getportbyname(nullptr, nullptr, "udp", fallback), fallback);
    EXPECT_EQ(krb5_getportbyname(nullptr, nullptr, nullptr, 7), 7);
    EXPECT_TRUE(winsock_not_started());
}

// The caller's own Winsock reference count, whatever it is, is the same
// after a call: neither a reference left behind nor one of the caller's
// given back.
class CallersWinsock : public PrivateDatabase, public ::testing::WithParamInterface<int> {};

TEST_P(CallersWinsock, CountKept)
{
    const int references = GetParam();
    write_database("kerberos 88/udp\n");
    ASSERT_TRUE(winsock_not_started());
    for (int i = 0; i < references; ++i) {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", -1), net(88));
    EXPECT_EQ(krb5_getportbyname(nullptr, "nosuch", "udp", -1), -1);
    for (int i = 0; i < references; ++i)
        EXPECT_EQ(WSACleanup(), 0) << "the caller's reference " << i + 1 << " of " << references;
    EXPECT_TRUE(winsock_not_started());
}

INSTANTIATE_TEST_SUITE_P(References, CallersWinsock, ::testing::Values(0, 1, 2),
                         [](const auto &row) { return std::to_string(row.param); });

// WSAGetLastError() is the thread's GetLastError(); a miss sets it in
// Winsock, and errno is the C library's. A caller's value of each is kept,
// whether the call hits, misses or has no service, and whether the caller
// has Winsock started or not.
struct error_case {
    const char *name;
    const char *service;
    bool caller_started;
};

void PrintTo(const error_case &c, std::ostream *os)
{
    *os << c.name;
}

// A case each row.
// clang-format off
const error_case error_cases[] = {
    {"HitWithoutWinsock", "kerberos", false},
    {"MissWithoutWinsock", "nosuch", false},
    {"NullServiceWithoutWinsock", nullptr, false},
    {"HitWithWinsock", "kerberos", true},
    {"MissWithWinsock", "nosuch", true},
};
// clang-format on

class CallersErrors : public PrivateDatabase, public ::testing::WithParamInterface<error_case> {};

TEST_P(CallersErrors, Kept)
{
    const error_case &c = GetParam();
    write_database("kerberos 88/udp\n");
    WSADATA data;
    if (c.caller_started) {
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    // No error, the error a miss reports, and one of no Winsock's.
    for (const DWORD value : {DWORD{0}, DWORD{WSANO_DATA}, DWORD{ERROR_ACCESS_DENIED}}) {
        for (const int caller_errno : {0, EINTR}) {
            if (c.caller_started)
                WSASetLastError(static_cast<int>(value));
            else
                SetLastError(value);
            errno = caller_errno;
            krb5_getportbyname(nullptr, c.service, "udp", -1);
            EXPECT_EQ(errno, caller_errno) << "caller's last error " << value;
            EXPECT_EQ(GetLastError(), value) << "errno " << caller_errno;
            if (c.caller_started) {
                EXPECT_EQ(WSAGetLastError(), static_cast<int>(value)) << "errno " << caller_errno;
            }
        }
    }
    if (c.caller_started) {
        EXPECT_EQ(WSACleanup(), 0);
    }
    EXPECT_TRUE(winsock_not_started());
}

INSTANTIATE_TEST_SUITE_P(Calls, CallersErrors, ::testing::ValuesIn(error_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// Other code of the program, which starts Winsock itself and calls
// getservbyname. It starts it before the library's callers begin and ends it
// after they are done: wine keeps the count without atomic operations, so a
// program's own WSAStartup at the same time as a call could lose a count,
// which no library can prevent.
class winsock_query {
public:
    explicit winsock_query(int i)
        : service_(shared_suite::thread_name("foreign", i)), port_(net(2000 + i))
    {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~winsock_query()
    {
        if (started_)
            WSACleanup();
    }
    winsock_query(const winsock_query &) = delete;
    winsock_query &operator=(const winsock_query &) = delete;

    bool call() const
    {
        const servent *entry = getservbyname(service_.c_str(), "tcp");
        return entry != nullptr && static_cast<u_short>(entry->s_port) == port_;
    }

private:
    std::string service_;
    int port_;
    bool started_ = false;
};

// Many threads at once, each must get the port of its own query, alongside
// other code of the program calling getservbyname itself.
class Threads : public PrivateDatabase {
protected:
    static constexpr int own_threads = 8;
    static constexpr int foreign_threads = 4;
    static constexpr int calls_per_thread = 100;

    void SetUp() override
    {
        PrivateDatabase::SetUp();
        if (IsSkipped())
            return;
        write_database(shared_suite::threads_database(own_threads, foreign_threads));
    }

    static shared_suite::thread_outcome run(int foreign)
    {
        return shared_suite::run_threads<winsock_query>(own_threads, calls_per_thread, foreign);
    }
};

TEST_F(Threads, EachGetsItsOwnPortAlongsideForeignCallers)
{
    const shared_suite::thread_outcome o = run(foreign_threads);
    EXPECT_EQ(o.own_wrong, 0);
    EXPECT_EQ(o.foreign_wrong, 0) << "of " << o.foreign_calls << " foreign calls";
    EXPECT_GT(o.foreign_calls, 0) << "the foreign callers never ran";
    EXPECT_TRUE(winsock_not_started());
}

// With nobody else holding Winsock, the threads' own references start and
// end it in every order; each call must still get its port, and no
// reference may be left.
TEST_F(Threads, EachGetsItsOwnPortWithoutCallersWinsock)
{
    const shared_suite::thread_outcome o = run(0);
    EXPECT_EQ(o.own_wrong, 0);
    EXPECT_TRUE(winsock_not_started());
}

// The test's seam: an import of the module that holds krb5_getportbyname
// (the DLL, or this program when it links the archive) pointed elsewhere,
// in that module's import address table, through which every call of it
// goes. The shipped library is unchanged. Returns the address it held, or
// 0 where the module imports no such function from ws2_32.
ULONG_PTR replace_winsock_import(const char *name, ULONG_PTR replacement)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&krb5_getportbyname), &module))
        return 0;
    auto *base = reinterpret_cast<BYTE *>(module);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *dll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll) {
        if (_stricmp(reinterpret_cast<const char *>(base + dll->Name), "ws2_32.dll") != 0)
            continue;
        auto *address = reinterpret_cast<IMAGE_THUNK_DATA *>(base + dll->FirstThunk);
        auto *entry = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + dll->OriginalFirstThunk);
        for (; entry->u1.AddressOfData != 0; ++entry, ++address) {
            if (IMAGE_SNAP_BY_ORDINAL(entry->u1.Ordinal))
                continue;
            const auto *by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + entry->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), name) != 0)
                continue;
            DWORD protection;
            VirtualProtect(&address->u1.Function, sizeof address->u1.Function, PAGE_READWRITE,
                           &protection);
            const ULONG_PTR previous = address->u1.Function;
            address->u1.Function = replacement;
            VirtualProtect(&address->u1.Function, sizeof address->u1.Function, protection,
                           &protection);
            return previous;
        }
    }
    return 0;
}

// A Winsock import of the library's replaced for one test.
class ReplacedImport {
public:
    ReplacedImport(const char *name, ULONG_PTR replacement)
        : name_(name), real_(replace_winsock_import(name, replacement))
    {
    }
    ~ReplacedImport()
    {
        if (real_ != 0)
            replace_winsock_import(name_, real_);
    }
    ReplacedImport(const ReplacedImport &) = delete;
    ReplacedImport &operator=(const ReplacedImport &) = delete;

    ULONG_PTR real() const { return real_; }

private:
    const char *name_;
    ULONG_PTR real_;
};

// WSAStartup as a machine without a usable network stack answers it: an
// error as its result, and, as Winsock may, the thread's last error changed.
namespace failing_start {

std::atomic<bool> failing{false};
std::atomic<int> calls{0};
ULONG_PTR real = 0;

int WSAAPI start(WORD version, LPWSADATA data)
{
    ++calls;
    if (!failing)
        // An import table holds the address as an integer.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        return reinterpret_cast<decltype(&WSAStartup)>(real)(version, data);
    WSASetLastError(WSASYSNOTREADY);
    return WSASYSNOTREADY;
}

} // namespace failing_start

using WinsockStart = PrivateDatabase;

TEST_F(WinsockStart, FailureGivesDefaultAndKeepsLastError)
{
    write_database("kerberos 88/udp\n");
    const ReplacedImport seam("WSAStartup", reinterpret_cast<ULONG_PTR>(&failing_start::start));
    ASSERT_NE(seam.real(), 0U) << "the library imports no WSAStartup";
    failing_start::real = seam.real();
    // Through the seam, as it is when Winsock starts.
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), net(88));
    ASSERT_EQ(failing_start::calls, 1) << "the library's WSAStartup did not go through the seam";
    failing_start::failing = true;
    for (const DWORD value : {DWORD{0}, DWORD{WSANO_DATA}, DWORD{ERROR_ACCESS_DENIED}}) {
        SetLastError(value);
        // Under wine the query answers even without Winsock started.
        const int port = krb5_getportbyname(nullptr, "kerberos", "udp", 777);
        const DWORD after = GetLastError();
        EXPECT_EQ(port, 777) << "the query went on without Winsock";
        EXPECT_EQ(after, value);
    }
    failing_start::failing = false;
    EXPECT_EQ(failing_start::calls, 4);
    EXPECT_TRUE(winsock_not_started());
}

// A caller that holds Winsock keeps its reference through a call whose own
// WSAStartup failed: that call has no reference to give back.
TEST_F(WinsockStart, FailureLeavesTheCallersReference)
{
    write_database("kerberos 88/udp\n");
    const ReplacedImport seam("WSAStartup", reinterpret_cast<ULONG_PTR>(&failing_start::start));
    ASSERT_NE(seam.real(), 0U) << "the library imports no WSAStartup";
    failing_start::real = seam.real();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    failing_start::failing = true;
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), 777);
    failing_start::failing = false;
    EXPECT_EQ(WSACleanup(), 0) << "the caller's reference was taken by the failed call";
    EXPECT_TRUE(winsock_not_started());
}

// Winsock's entry lives in storage that WSACleanup may free (on Windows,
// with the thread's Winsock state): its port is read before. The seam's
// entry is overwritten at WSACleanup, as freed storage may be.
namespace entry_at_cleanup {

servent entry{};
ULONG_PTR real_cleanup = 0;

servent *WSAAPI query(const char *, const char *)
{
    entry.s_port = static_cast<short>(htons(88));
    return &entry;
}

int WSAAPI cleanup()
{
    entry.s_port = static_cast<short>(htons(9999));
    // An import table holds the address as an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<decltype(&WSACleanup)>(real_cleanup)();
}

} // namespace entry_at_cleanup

TEST(WinsockEntry, PortReadBeforeCleanup)
{
    const ReplacedImport query("getservbyname",
                               reinterpret_cast<ULONG_PTR>(&entry_at_cleanup::query));
    ASSERT_NE(query.real(), 0U) << "the library imports no getservbyname";
    const ReplacedImport cleanup("WSACleanup",
                                 reinterpret_cast<ULONG_PTR>(&entry_at_cleanup::cleanup));
    ASSERT_NE(cleanup.real(), 0U) << "the library imports no WSACleanup";
    entry_at_cleanup::real_cleanup = cleanup.real();
    EXPECT_EQ(krb5_getportbyname(nullptr, "kerberos", "udp", 777), net(88))
        << (krb5_getportbyname(nullptr, "kerberos", "udp", 777) == net(9999)
                ? "the port was read after WSACleanup"
                : "not the seam's entry");
    EXPECT_TRUE(winsock_not_started());
}

// A query that answers at once, so that the calls spend their time starting
// and ending Winsock, all at the same moments.
servent *WSAAPI instant_miss(const char *, const char *)
{
    return nullptr;
}

// Threads of the library's calls change Winsock's count all at once while
// the program holds a reference and a socket of its own: a lost change
// either leaves a reference behind or ends Winsock under the program.
TEST(WinsockCount, ConcurrentCallsLoseNoCount)
{
    ASSERT_TRUE(winsock_not_started());
    const ReplacedImport seam("getservbyname", reinterpret_cast<ULONG_PTR>(&instant_miss));
    ASSERT_NE(seam.real(), 0U) << "the library imports no getservbyname";
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET own = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(own, INVALID_SOCKET);

    constexpr int threads = 8, calls = 20000;
    std::atomic<int> ready{0}, wrong{0};
    std::vector<std::thread> callers;
    callers.reserve(threads);
    for (int i = 0; i < threads; ++i) {
        callers.emplace_back([&] {
            ++ready;
            while (ready < threads)
                std::this_thread::yield();
            for (int n = 0; n < calls; ++n)
                if (krb5_getportbyname(nullptr, "kerberos", "udp", 777) != 777)
                    ++wrong;
        });
    }
    for (std::thread &t : callers)
        t.join();
    EXPECT_EQ(wrong, 0);

    int type = 0, length = sizeof type;
    EXPECT_EQ(getsockopt(own, SOL_SOCKET, SO_TYPE, reinterpret_cast<char *>(&type), &length), 0)
        << "the program's socket was closed: Winsock ended under it";
    closesocket(own);
    EXPECT_EQ(WSACleanup(), 0) << "the program's own reference was lost";
    EXPECT_TRUE(winsock_not_started());
    // Leave none behind for the tests after this one.
    while (WSACleanup() == 0) {
    }
}

} // namespace
