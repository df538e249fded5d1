// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// A fork while another thread's lookup holds a name-service module's own
// lock, as libnss-db's does: the tests' module (nss_krb5test.c) keeps it for
// a while when asked for "held". A child that inherited it held would wait
// for ever at its first lookup.
#include "processes.h"
#include "shared_suite.h"
#include "time_limit.h"

#include <krb5/krb5.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using shared_suite::net;

using inside_query = int (*)();

// The module's own flag, from the copy that the C library loaded.
inside_query module_inside_held()
{
    void *module = dlopen("libnss_krb5test.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr)
        return nullptr;
    auto *inside = reinterpret_cast<inside_query>(dlsym(module, "krb5test_inside_held"));
    dlclose(module);
    return inside;
}

class HeldInModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *backend = std::getenv("KRB5_TEST_BACKEND");
        if (backend == nullptr || std::string_view(backend) != "module")
            FAIL() << "needs the tests' module as the services backend: run under "
                      "tests/with_services.sh and tests/backend.sh module, as ctest does";
    }
};

TEST_F(HeldInModule, ForkWaitsAndChildLooksUp)
{
    // The first lookup loads the module.
    ASSERT_EQ(krb5_getportbyname(nullptr, "child", "tcp", -1), net(3333));
    const inside_query inside = module_inside_held();
    ASSERT_NE(inside, nullptr) << "libnss_krb5test.so.2 was not loaded: " << dlerror();

    std::atomic<int> held{0};
    std::atomic<bool> forked{false};
    // It lives on until the fork is made: ThreadSanitizer counts a thread
    // that ended unjoined before a fork as one the child leaked.
    std::thread holder([&] {
        held = krb5_getportbyname(nullptr, "held", "tcp", -1);
        while (!forked)
            std::this_thread::yield();
    });
    const auto until = std::chrono::steady_clock::now() + time_limit::scaled(10s);
    while (inside() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_NE(inside(), 0) << "the lookup of \"held\" never reached the module";

    const pid_t pid = fork();
    if (pid == 0)
        _exit(krb5_getportbyname(nullptr, "child", "tcp", -1) == net(3333) ? 0 : 1);
    const bool fork_waited = inside() == 0;
    forked = true;
    const child_outcome child = wait_for(pid, time_limit::scaled(5s));
    holder.join();

    ASSERT_GT(pid, 0);
    EXPECT_TRUE(fork_waited) << "the fork did not wait for the lookup inside the module";
    EXPECT_NE(child, child_outcome::hung)
        << "the child waited on the module's lock, inherited held";
    EXPECT_NE(child, child_outcome::wrong) << "the child's lookup went wrong";
    EXPECT_EQ(held, net(2223));
}

// Two threads fork at once while a third looks up again and again, each of
// its lookups holding the module's lock for a while. A prepare handler
// registered before the library's, so run while the gate is closed, makes
// the second thread's fork last longer: the gate is the first fork's until
// it ends, and a second fork that went on beside it would find the looking
// thread back inside the module as the first one opens the gate, and its
// child would inherit the module's lock held.
namespace two_forks {

std::atomic<bool> armed{false};
std::atomic<pthread_t> slow_thread{};

void prepare()
{
    if (armed && pthread_equal(slow_thread.load(), pthread_self()))
        std::this_thread::sleep_for(time_limit::scaled(100ms));
}

void register_early()
{
    pthread_atfork(prepare, nullptr, nullptr);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const early_registration)() = register_early;

} // namespace two_forks

TEST_F(HeldInModule, TwoForksAtOnceBesideALookupInside)
{
    ASSERT_EQ(krb5_getportbyname(nullptr, "child", "tcp", -1), net(3333));
    const inside_query inside = module_inside_held();
    ASSERT_NE(inside, nullptr) << "libnss_krb5test.so.2 was not loaded: " << dlerror();

    std::atomic<bool> done{false};
    std::atomic<int> wrong_held{0};
    std::thread holder([&] {
        while (!done)
            if (krb5_getportbyname(nullptr, "held", "tcp", -1) != net(2223))
                ++wrong_held;
    });
    const auto until = std::chrono::steady_clock::now() + time_limit::scaled(10s);
    while (inside() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_NE(inside(), 0) << "the lookup of \"held\" never reached the module";

    two_forks::armed = true;
    std::atomic<int> ready{0};
    child_outcome children[2] = {child_outcome::wrong, child_outcome::wrong};
    std::vector<std::thread> forkers(2);
    for (int i = 0; i < 2; ++i) {
        forkers[static_cast<std::size_t>(i)] = std::thread([&, i] {
            if (i == 1)
                two_forks::slow_thread = pthread_self();
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            const pid_t pid = fork();
            if (pid == 0)
                _exit(krb5_getportbyname(nullptr, "child", "tcp", -1) == net(3333) ? 0 : 1);
            children[i] = wait_for(pid, time_limit::scaled(5s));
        });
    }
    for (std::thread &t : forkers)
        t.join();
    two_forks::armed = false;
    done = true;
    holder.join();

    EXPECT_EQ(children[0], child_outcome::found) << "the first fork's child";
    EXPECT_EQ(children[1], child_outcome::found)
        << "the fork that went on beside another thread's left its child the module's lock";
    EXPECT_EQ(wrong_held, 0);
}

} // namespace
