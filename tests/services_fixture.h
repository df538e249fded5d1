// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// GoogleTest side of the private services database.
#ifndef KRB5_TESTS_SERVICES_FIXTURE_H
#define KRB5_TESTS_SERVICES_FIXTURE_H

#include "private_services.h"
#include "shared_suite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The form of the C library's query that the library under test is built on.
namespace lookup_form {

// The form's name and traits, from its declaration (cmake/forms/<form>.cmake).
constexpr std::string_view name = KRB5_TEST_LOOKUP_FORM;
// The query fills a buffer of the library's, which it grows when too small.
constexpr bool fills_buffer = KRB5_TEST_LOOKUP_FILLS_BUFFER;
// The query calls the plain getservbyname under the library's lock, whose
// entry other callers of getservbyname may overwrite.
constexpr bool locked = KRB5_TEST_LOOKUP_LOCKED;

} // namespace lookup_form

namespace services_fixture {

using shared_suite::net;

// A services line of at least `size` bytes: one entry with many aliases.
inline std::string long_line(const std::string &name, int port, std::size_t size)
{
    std::string line = name + " " + std::to_string(port) + "/tcp";
    for (int i = 0; line.size() < size; ++i)
        line += " alias-of-" + name + "-" + std::to_string(i);
    return line + "\n";
}

inline void write(std::string_view content)
{
    ASSERT_TRUE(private_services::write(content))
        << std::strerror(errno) << "; " << private_services::unavailable_reason();
}

// The file alone, behind the backend's back.
inline void edit(std::string_view content)
{
    ASSERT_TRUE(private_services::edit(content))
        << std::strerror(errno) << "; " << private_services::unavailable_reason();
}

inline void refresh()
{
    ASSERT_TRUE(private_services::refresh())
        << "the " << private_services::backend() << " backend did not take the new database";
}

} // namespace services_fixture

// Base for tests that need the private database. Where it cannot be laid
// they fail, saying why: a run that skipped them would pass having shown
// nothing. Only a build that leaves them out on purpose skips them.
template <class Base>
class WithPrivateDatabase : public Base {
protected:
    void SetUp() override
    {
        if (private_services::left_out())
            GTEST_SKIP() << "left out: configured with -DKRB5_TEST_PRIVATE_DATABASE=OFF";
        const std::string why = private_services::unavailable_reason();
        if (!why.empty())
            FAIL() << why;
    }
};

using PrivateDatabaseTest = WithPrivateDatabase<::testing::Test>;

// How the library queries the C library (platform_query_test.cpp) and
// retries it (retry_test.cpp), on a database of two entries.
class PlatformQuery : public PrivateDatabaseTest {
protected:
    void SetUp() override
    {
        PrivateDatabaseTest::SetUp();
        if (!IsSkipped())
            services_fixture::write("kerberos 88/udp krb5\nkpasswd 464/tcp\n");
    }
};

#endif
