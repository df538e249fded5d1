// GoogleTest side of the private services database.
#ifndef KRB5_TESTS_SERVICES_FIXTURE_H
#define KRB5_TESTS_SERVICES_FIXTURE_H

#include "private_services.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace services_fixture {

inline void write(std::string_view content)
{
    ASSERT_TRUE(private_services::write(content))
        << std::strerror(errno) << "; " << private_services::unavailable_reason();
}

} // namespace services_fixture

// Base for tests that need the private database; they skip, saying why,
// where it cannot be made.
template <class Base>
class WithPrivateDatabase : public Base {
protected:
    void SetUp() override
    {
        const std::string &why = private_services::unavailable_reason();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
};

using PrivateDatabaseTest = WithPrivateDatabase<::testing::Test>;

#endif
