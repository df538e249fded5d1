// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// What the fork gate costs a program that forks: fork() and _exit() in a
// loop beside 0, 1 and 4 threads looking up the first entry of the machine's
// database, through krb5_getportbyname or through the bare getservbyname_r,
// which the gate does not wait for. Prints forks and lookups per second, the
// time fork() takes in the parent, and the gate's own wait in the prepare
// handlers, each at p50 and p99. Run it under tests/with_services.sh
// /etc/services (bench/README.md gives the command).
#include <krb5/krb5.h>

#include <netdb.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

std::string service, proto;

// The first entry of /etc/services.
bool read_first_entry()
{
    std::ifstream in("/etc/services");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string name, port_proto;
        if (fields >> name >> port_proto && port_proto.find('/') != std::string::npos) {
            service = name;
            proto = port_proto.substr(port_proto.find('/') + 1);
            return true;
        }
    }
    return false;
}

int look_up_krb5()
{
    return krb5_getportbyname(nullptr, service.c_str(), proto.c_str(), -1);
}

int look_up_bare()
{
    servent entry{};
    servent *result = nullptr;
    char buf[1024];
    getservbyname_r(service.c_str(), proto.c_str(), &entry, buf, sizeof buf, &result);
    return result != nullptr ? result->s_port : -1;
}

// The gate's wait: from the prepare handler registered after the library's
// (which runs before it) to the one registered before (from the preinit
// array, which runs after it).
clock_type::time_point before_gate, after_gate;

void stamp_before_gate()
{
    before_gate = clock_type::now();
}

void stamp_after_gate()
{
    after_gate = clock_type::now();
}

void register_early()
{
    pthread_atfork(stamp_after_gate, nullptr, nullptr);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const early_registration)() = register_early;

double percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return v[at];
}

void row(const char *via, int (*look_up)(), int lookers, double seconds)
{
    std::atomic<bool> done{false};
    std::atomic<long> lookups{0};
    std::vector<std::thread> threads(static_cast<std::size_t>(lookers));
    for (std::thread &t : threads) {
        t = std::thread([&] {
            long mine = 0;
            while (!done.load(std::memory_order_relaxed)) {
                look_up();
                ++mine;
            }
            lookups += mine;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> fork_us, wait_us;
    const auto start = clock_type::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    long forks = 0;
    while (clock_type::now() < until) {
        const auto t0 = clock_type::now();
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        const auto t1 = clock_type::now();
        if (pid < 0) {
            std::perror("fork_bench: fork");
            std::exit(1);
        }
        waitpid(pid, nullptr, 0);
        ++forks;
        fork_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        wait_us.push_back(
            std::chrono::duration<double, std::micro>(after_gate - before_gate).count());
    }
    const double elapsed = std::chrono::duration<double>(clock_type::now() - start).count();
    done = true;
    for (std::thread &t : threads)
        t.join();
    std::printf("| %d | %s | %.0f | %.0f | %.1f | %.1f | %.1f | %.1f |\n", lookers, via,
                static_cast<double>(forks) / elapsed, static_cast<double>(lookups) / elapsed,
                percentile(fork_us, 0.5), percentile(fork_us, 0.99), percentile(wait_us, 0.5),
                percentile(wait_us, 0.99));
}

// One lookup's time on one thread, the median of 2,000.
double lookup_us(int (*look_up)())
{
    std::vector<double> us;
    for (int i = 0; i < 2000; ++i) {
        const auto t0 = clock_type::now();
        look_up();
        us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
    }
    return percentile(us, 0.5);
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 2.0;
    if (!read_first_entry() || look_up_krb5() == -1) {
        std::fprintf(stderr, "fork_bench: no first entry in /etc/services\n");
        return 2;
    }
    cpu_set_t usable;
    CPU_ZERO(&usable);
    sched_getaffinity(0, sizeof usable, &usable);
    // Registered once the library's handlers are: this one runs first.
    pthread_atfork(stamp_before_gate, nullptr, nullptr);
    std::printf("fork_bench: %s/%s, %u usable cores, %.1f s a row; one lookup %.1f us "
                "(krb5_getportbyname), %.1f us (getservbyname_r)\n\n",
                service.c_str(), proto.c_str(), static_cast<unsigned>(CPU_COUNT(&usable)), seconds,
                lookup_us(look_up_krb5), lookup_us(look_up_bare));
    std::printf("| looking threads | lookups through | forks/s | lookups/s | fork() p50 us | "
                "fork() p99 us | gate's wait p50 us | gate's wait p99 us |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (int lookers : {0, 1, 4}) {
        row("krb5_getportbyname", look_up_krb5, lookers, seconds);
        row("getservbyname_r", look_up_bare, lookers, seconds);
    }
    return 0;
}
