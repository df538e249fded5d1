// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// Many threads at once, each must get the port of its own query.
#include "services_fixture.h"

#include <krb5/krb5.h>

#include <netdb.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int own_threads = 16;
constexpr int foreign_threads = 4;
constexpr int calls_per_thread = 400;

std::string name(const char *prefix, int i)
{
    return prefix + std::to_string(i);
}

using services_fixture::net;

class Concurrency : public PrivateDatabaseTest {
protected:
    void SetUp() override
    {
        PrivateDatabaseTest::SetUp();
        if (IsSkipped())
            return;
        std::string db;
        for (int i = 0; i < own_threads; ++i)
            db += name("own", i) + " " + std::to_string(1000 + i) + "/tcp\n";
        for (int i = 0; i < foreign_threads; ++i)
            db += name("foreign", i) + " " + std::to_string(2000 + i) + "/tcp\n";
        services_fixture::write(db);
    }

    // Runs the library's callers, with `foreign` threads calling the
    // non-reentrant query until they finish; returns how many calls got a
    // port other than their own.
    int wrong_ports(int foreign)
    {
        std::atomic<int> wrong{0}, ready{0};
        std::atomic<bool> done{false};
        std::atomic<long> foreign_calls{0};
        const int all = own_threads + foreign;
        std::vector<std::thread> threads;
        threads.reserve(static_cast<std::size_t>(foreign));
        for (int i = 0; i < foreign; ++i) {
            threads.emplace_back([&, i] {
                const std::string service = name("foreign", i);
                ++ready;
                while (!done) {
                    // The non-reentrant query is the point here.
                    // cppcheck-suppress getservbynameCalled
                    getservbyname(service.c_str(), "tcp");
                    ++foreign_calls;
                }
            });
        }
        std::vector<std::thread> own;
        own.reserve(own_threads);
        for (int i = 0; i < own_threads; ++i) {
            own.emplace_back([&, i] {
                const std::string service = name("own", i);
                const int expected = net(1000 + i);
                ++ready;
                while (ready < all)
                    std::this_thread::yield();
                for (int n = 0; n < calls_per_thread; ++n)
                    if (krb5_getportbyname(nullptr, service.c_str(), "tcp", -1) != expected)
                        ++wrong;
            });
        }
        for (std::thread &t : own)
            t.join();
        done = true;
        for (std::thread &t : threads)
            t.join();
        if (foreign > 0) {
            EXPECT_GT(foreign_calls.load(), 0) << "the foreign callers never ran";
        }
        return wrong;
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
