// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// krb5_getportbyname beside what a caller would use instead: the reentrant
// query with a 1 KiB stack buffer, and the non-reentrant query under a
// mutex. Runs against a private copy of the machine's services database, and
// against one whose entry lies behind a 64 KiB line: start it under
// tests/with_services.sh /etc/services. On a C library without the
// six-argument getservbyname_r, only the mutex contender is there.
#include "alloc_counter.h"
#include "private_services.h"

#include <krb5/krb5.h>

#include <benchmark/benchmark.h>

#include <netdb.h>
#include <sched.h>
#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct query {
    std::string service;
    std::string proto;
};

std::string system_database;
query first, last;
const query missing{"no-such-service-here", "tcp"};
const query behind_long_line{"after-long-line", "tcp"};
std::string long_line_database;

// First and last entries of the machine's database.
bool read_system_database()
{
    std::ifstream in("/etc/services");
    std::stringstream all;
    all << in.rdbuf();
    system_database = all.str();
    std::istringstream lines(system_database);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string name, port_proto;
        if (!(fields >> name >> port_proto) || port_proto.find('/') == std::string::npos)
            continue;
        query q{name, port_proto.substr(port_proto.find('/') + 1)};
        if (first.service.empty())
            first = q;
        last = q;
    }
    return !first.service.empty();
}

std::string make_long_line_database()
{
    std::string line = "filler 1/tcp";
    for (int i = 0; line.size() < std::size_t{64} * 1024; ++i)
        line += " filler-alias-" + std::to_string(i);
    return line + "\n" + behind_long_line.service + " 4444/tcp\n";
}

void use_database(const std::string &content)
{
    if (!private_services::write(content)) {
        std::perror("writing the benchmark's services database");
        std::exit(1);
    }
}

// Reports the heap allocations per call next to the time.
class allocations {
public:
    explicit allocations(benchmark::State &state)
        : state_(state), before_(alloc_counter::this_thread())
    {
    }
    ~allocations()
    {
        state_.counters["allocs"] = benchmark::Counter(
            static_cast<double>(alloc_counter::this_thread() - before_),
            benchmark::Counter::kAvgIterations);
    }
    allocations(const allocations &) = delete;
    allocations &operator=(const allocations &) = delete;

private:
    benchmark::State &state_;
    unsigned long before_;
};

void bm_library(benchmark::State &state, const query *q)
{
    allocations count(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            krb5_getportbyname(nullptr, q->service.c_str(), q->proto.c_str(), -1));
    state.SetItemsProcessed(state.iterations());
}

#if KRB5_HAVE_GETSERVBYNAME_R6
int reentrant(const query &q, char *buf, std::size_t len)
{
    servent entry, *found = nullptr;
    const int rc = getservbyname_r(q.service.c_str(), q.proto.c_str(), &entry, buf, len, &found);
    if (rc == ERANGE)
        return -2;
    return found != nullptr ? found->s_port : -1;
}

void bm_reentrant_1k(benchmark::State &state, const query *q)
{
    allocations count(state);
    for (auto _ : state) {
        char buf[1024];
        benchmark::DoNotOptimize(reentrant(*q, buf, sizeof buf));
    }
    state.SetItemsProcessed(state.iterations());
}

#endif

std::mutex non_reentrant_lock;

void bm_locked_non_reentrant(benchmark::State &state, const query *q)
{
    allocations count(state);
    for (auto _ : state) {
        std::lock_guard<std::mutex> hold(non_reentrant_lock);
        // The non-reentrant query is what this measures.
        // cppcheck-suppress getservbynameCalled
        const servent *entry = getservbyname(q->service.c_str(), q->proto.c_str());
        benchmark::DoNotOptimize(entry != nullptr ? entry->s_port : -1);
    }
    state.SetItemsProcessed(state.iterations());
}

#if KRB5_HAVE_GETSERVBYNAME_R6
// The reentrant query with a buffer known in advance to be large enough.
void bm_reentrant_right_sized(benchmark::State &state, const query *q)
{
    std::vector<char> buf(std::size_t{128} * 1024);
    allocations count(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(reentrant(*q, buf.data(), buf.size()));
    state.SetItemsProcessed(state.iterations());
}

// What a caller doubling its buffer from 1 KiB pays.
void bm_reentrant_doubling(benchmark::State &state, const query *q)
{
    allocations count(state);
    for (auto _ : state) {
        int port = -2;
        for (std::size_t len = 1024; port == -2; len *= 2) {
            std::vector<char> buf(len);
            port = reentrant(*q, buf.data(), buf.size());
        }
        benchmark::DoNotOptimize(port);
    }
    state.SetItemsProcessed(state.iterations());
}

#endif

void with_system_database(const benchmark::State &)
{
    use_database(system_database);
}

void with_long_line_database(const benchmark::State &)
{
    use_database(long_line_database);
}

struct contender {
    const char *name;
    void (*fn)(benchmark::State &, const query *);
};

void register_all()
{
    const contender contenders[] = {
        {"krb5_getportbyname", bm_library},
#if KRB5_HAVE_GETSERVBYNAME_R6
        {"getservbyname_r_1KiB", bm_reentrant_1k},
#endif
        {"locked_getservbyname", bm_locked_non_reentrant},
    };
    const struct {
        const char *name;
        const query *q;
    } positions[] = {{"first", &first}, {"last", &last}, {"missing", &missing}};

    std::vector<int> threads{1};
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    for (int t = 2; t < cores; t *= 2)
        threads.push_back(t);
    if (cores > 1)
        threads.push_back(cores);

    for (const auto &p : positions) {
        for (const auto &c : contenders) {
            auto *b = benchmark::RegisterBenchmark(
                (std::string(c.name) + "/" + p.name).c_str(), c.fn, p.q);
            b->Setup(with_system_database)->UseRealTime();
            for (int t : threads)
                b->Threads(t);
        }
    }

    const contender long_line[] = {
        {"krb5_getportbyname/behind_64KiB_line", bm_library},
#if KRB5_HAVE_GETSERVBYNAME_R6
        {"getservbyname_r_right_sized/behind_64KiB_line", bm_reentrant_right_sized},
        {"getservbyname_r_doubling/behind_64KiB_line", bm_reentrant_doubling},
#endif
    };
    for (const auto &c : long_line)
        benchmark::RegisterBenchmark(c.name, c.fn, &behind_long_line)
            ->Setup(with_long_line_database)
            ->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    if (!read_system_database()) {
        std::fprintf(stderr, "krb5_bench: no entries in /etc/services\n");
        return 1;
    }
    long_line_database = make_long_line_database();
    if (!private_services::unavailable_reason().empty()) {
        std::fprintf(stderr, "krb5_bench: %s\n", private_services::unavailable_reason().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("first", first.service + "/" + first.proto);
    benchmark::AddCustomContext("last", last.service + "/" + last.proto);
    // Told apart from num_cpus, which counts the machine's, when taskset
    // leaves the run fewer; and the C library, whose query is what is timed.
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
        benchmark::AddCustomContext("usable_cpus", std::to_string(CPU_COUNT(&usable)));
#if defined(__GLIBC__)
    benchmark::AddCustomContext("c_library", std::string("glibc ") + gnu_get_libc_version());
#endif
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
