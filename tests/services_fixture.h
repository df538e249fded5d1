// A services database of the tests' own, laid over /etc/services inside a
// private mount namespace, so that results never depend on the machine's.
#ifndef KRB5_TESTS_SERVICES_FIXTURE_H
#define KRB5_TESTS_SERVICES_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace services_fixture {

// Enters the namespace. Call from main before any thread starts: a process
// that is not root needs a user namespace, which only a single thread gets.
void enter();

// Empty once the private database is in place, otherwise why it is not.
const std::string &unavailable_reason();

// Replaces the database in place (same file), so the next query sees it.
void write(std::string_view content);

} // namespace services_fixture

// Base for tests that need the private database; they skip, saying why,
// where it cannot be made.
template <class Base>
class WithPrivateDatabase : public Base {
protected:
    void SetUp() override
    {
        const std::string &why = services_fixture::unavailable_reason();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
};

using PrivateDatabaseTest = WithPrivateDatabase<::testing::Test>;

#endif
