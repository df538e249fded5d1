// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// A fork while another thread's lookup holds a name-service module's own
// lock, as libnss-db's does: the tests' module (nss_krb5test.c) keeps it for
// a while when asked for "held". A child that inherited it held would wait
// for ever at its first lookup.
#include "processes.h"
#include "shared_suite.h"

#include <krb5/krb5.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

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
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (inside() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_NE(inside(), 0) << "the lookup of \"held\" never reached the module";

    const pid_t pid = fork();
    if (pid == 0)
        _exit(krb5_getportbyname(nullptr, "child", "tcp", -1) == net(3333) ? 0 : 1);
    const bool fork_waited = inside() == 0;
    forked = true;
    const child_outcome child = wait_for(pid, std::chrono::seconds(5));
    holder.join();

    ASSERT_GT(pid, 0);
    EXPECT_TRUE(fork_waited) << "the fork did not wait for the lookup inside the module";
    EXPECT_NE(child, child_outcome::hung) << "the child waited on the module's lock, inherited held";
    EXPECT_NE(child, child_outcome::wrong) << "the child's lookup went wrong";
    EXPECT_EQ(held, net(2223));
}

} // namespace
