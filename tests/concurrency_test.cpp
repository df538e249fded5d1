// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Many threads at once, each must get the port of its own query.
#include "services_fixture.h"
#include "shared_suite.h"

#include <krb5/krb5.h>

#include <netdb.h>

#include <string>

namespace {

constexpr int own_threads = 16;
constexpr int foreign_threads = 4;
constexpr int calls_per_thread = 400;

// Other code of the program, calling the non-reentrant query; whose
// entry the other foreign threads may overwrite, so its answer is not
// checked.
struct plain_query {
    std::string service;

    explicit plain_query(int i) : service(shared_suite::thread_name("foreign", i)) {}

    bool call() const
    {
        // The non-reentrant query is the point here, not its answer.
        // cppcheck-suppress [getservbynameCalled, ignoredReturnValue]
        getservbyname(service.c_str(), "tcp");
        return true;
    }
};

class Concurrency : public PrivateDatabaseTest {
protected:
    void SetUp() override
    {
        PrivateDatabaseTest::SetUp();
        if (IsSkipped())
            return;
        services_fixture::write(shared_suite::threads_database(own_threads, foreign_threads));
    }

    // Runs the library's callers, with `foreign` threads calling the
    // non-reentrant query until they finish; returns how many calls got a
    // port other than their own.
    int wrong_ports(int foreign)
    {
        const shared_suite::thread_outcome o =
            shared_suite::run_threads<plain_query>(own_threads, calls_per_thread, foreign);
        if (foreign > 0) {
            EXPECT_GT(o.foreign_calls, 0) << "the foreign callers never ran";
        }
        return o.own_wrong;
    }
};

TEST_F(Concurrency, EachThreadGetsItsOwnPort)
{
    EXPECT_EQ(wrong_ports(0), 0);
}

TEST_F(Concurrency, OwnPortWhileOthersCallNonReentrantQuery)
{
    if (lookup_form::locked)
        GTEST_SKIP() << "this build calls getservbyname, whose entry other callers "
                        "of getservbyname may overwrite";
    EXPECT_EQ(wrong_ports(foreign_threads), 0);
}

} // namespace
