// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// krb5_getportbyname beside what a caller would use instead: the reentrant
// query with a 1 KiB stack buffer, and the non-reentrant query under a
// mutex. Runs against a private copy of the machine's services database, and
// against ones whose entry lies behind a long line, from 1 KiB to 2 MiB,
// where the library retries with larger buffers: start it
// under tests/with_services.sh /etc/services (bench/run.sh does). On a C
// library without the six-argument getservbyname_r, only the mutex
// contender is there. With KRB5_BENCH_COMPARE naming another build's
// libkrb5.so.0, that copy, loaded beside this one with dlopen, looks up the
// entries behind long lines too, so that two builds are timed in one run.
#include "alloc_counter.h"
#include "private_services.h"

#include <krb5/krb5.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <netdb.h>
#include <sched.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

struct long_line_case {
    const char *name;
    std::size_t line;
    // Behind the machine's own entries, in a database of its size, or
    // alone before the entry.
    bool after_system_entries;
    // On the threads of the rows above too, not one alone.
    bool on_threads;
    std::string database;
};
// Just over the first stack buffer; 2.5 KiB, whose entry needs just under
// 4 KiB of buffer; 4 KiB, whose entry needs about 6 KiB; then lines that take
// each larger buffer of the retry. Each in a database of the line and the
// entry alone, where a query costs little more than opening the file, and at
// the end of the machine's entries, where each query reads them all first.
// The last, in the small database on threads, takes every buffer it maps.
constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;
long_line_case long_lines[] = {
    {"behind_1KiB_line", 1 * KiB, false, false, {}},
    {"behind_2.5KiB_line", 5 * KiB / 2, false, false, {}},
    {"behind_4KiB_line", 4 * KiB, false, false, {}},
    {"behind_64KiB_line", 64 * KiB, false, false, {}},
    {"behind_1MiB_line", 1 * MiB, false, false, {}},
    {"behind_2MiB_line", 2 * MiB, false, true, {}},
    {"services_behind_1KiB_line", 1 * KiB, true, false, {}},
    {"services_behind_2.5KiB_line", 5 * KiB / 2, true, false, {}},
    {"services_behind_4KiB_line", 4 * KiB, true, false, {}},
    {"services_behind_64KiB_line", 64 * KiB, true, false, {}},
    {"services_behind_1MiB_line", 1 * MiB, true, false, {}},
    {"services_behind_2MiB_line", 2 * MiB, true, false, {}},
};

// Another build's krb5_getportbyname, from KRB5_BENCH_COMPARE, or none;
// its library stays loaded for the run.
void *compared_library = nullptr;
decltype(&krb5_getportbyname) compared = nullptr;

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

// An entry of many aliases, as the tests' long lines: glibc's buffer holds a
// pointer per alias besides the line.
std::string make_long_line_database(const long_line_case &c)
{
    std::string line = "filler 1/tcp";
    for (int i = 0; line.size() < c.line; ++i)
        line += " filler-alias-" + std::to_string(i);
    std::string database = c.after_system_entries ? system_database : std::string();
    if (!database.empty() && database.back() != '\n')
        database += '\n';
    return database + line + "\n" + behind_long_line.service + " 4444/tcp\n";
}

void use_database(const std::string &content)
{
    if (!private_services::write(content)) {
        std::perror("writing the benchmark's services database");
        std::exit(1);
    }
}

long page_faults_of_this_thread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Reports the heap allocations and the page faults per call next to the
// time; each thread counts its own, and the benchmark sums them over all.
class per_call_counts {
public:
    explicit per_call_counts(benchmark::State &state)
        : state_(state), before_(alloc_counter::this_thread()),
          faults_before_(page_faults_of_this_thread())
    {
    }
    ~per_call_counts()
    {
        state_.counters["allocs"] =
            benchmark::Counter(static_cast<double>(alloc_counter::this_thread() - before_),
                               benchmark::Counter::kAvgIterations);
        state_.counters["faults"] =
            benchmark::Counter(static_cast<double>(page_faults_of_this_thread() - faults_before_),
                               benchmark::Counter::kAvgIterations);
    }
    per_call_counts(const per_call_counts &) = delete;
    per_call_counts &operator=(const per_call_counts &) = delete;

private:
    benchmark::State &state_;
    unsigned long before_;
    long faults_before_;
};

void bm_library(benchmark::State &state, const query *q)
{
    per_call_counts count(state);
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
    per_call_counts count(state);
    for (auto _ : state) {
        char buf[1024];
        benchmark::DoNotOptimize(reentrant(*q, buf, sizeof buf));
    }
    state.SetItemsProcessed(state.iterations());
}

// The library and the bare query in alternating blocks on each thread, in
// the order library, bare, bare, library, so that a change in the machine's
// load falls on both alike: krb5_vs_bare is the library's throughput over
// the bare query's, averaged over the threads. Time alone, in separate runs,
// swings by more than the library's share on a shared machine.
void bm_paired(benchmark::State &state, const query *q)
{
    using clock = std::chrono::steady_clock;
    constexpr int block = 8;
    clock::duration library{}, bare{};
    const auto time = [](clock::duration &total, auto call) {
        const auto start = clock::now();
        for (int i = 0; i < block; ++i)
            call();
        total += clock::now() - start;
    };
    const auto through_library = [q] {
        benchmark::DoNotOptimize(
            krb5_getportbyname(nullptr, q->service.c_str(), q->proto.c_str(), -1));
    };
    const auto through_bare = [q] {
        char buf[1024];
        benchmark::DoNotOptimize(reentrant(*q, buf, sizeof buf));
    };
    for (auto _ : state) {
        time(library, through_library);
        time(bare, through_bare);
        time(bare, through_bare);
        time(library, through_library);
    }
    state.counters["krb5_vs_bare"] = benchmark::Counter(std::chrono::duration<double>(bare) /
                                                            std::chrono::duration<double>(library),
                                                        benchmark::Counter::kAvgThreads);
    state.SetItemsProcessed(state.iterations() * 4 * block);
}

#endif

std::mutex non_reentrant_lock;

void bm_locked_non_reentrant(benchmark::State &state, const query *q)
{
    per_call_counts count(state);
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
// The reentrant query with a buffer known in advance to be large enough, and
// already touched: one query a call. Twice the line holds it and its
// pointers, an alias taking more bytes than a pointer.
void bm_reentrant_right_sized(benchmark::State &state, const long_line_case *c)
{
    std::vector<char> buf(2 * c->line);
    per_call_counts count(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(reentrant(behind_long_line, buf.data(), buf.size()));
    state.SetItemsProcessed(state.iterations());
}

// What a caller pays that doubles a malloc'd buffer from 1 KiB. glibc's
// malloc then keeps the megabytes in the thread's arena for the next call.
void bm_reentrant_doubling(benchmark::State &state, const long_line_case *)
{
    per_call_counts count(state);
    for (auto _ : state) {
        int port = -2;
        for (std::size_t len = 1024; port == -2; len *= 2) {
            char *buf = static_cast<char *>(std::malloc(len));
            if (buf == nullptr) {
                state.SkipWithError("out of memory");
                break;
            }
            port = reentrant(behind_long_line, buf, len);
            std::free(buf);
        }
        benchmark::DoNotOptimize(port);
    }
    state.SetItemsProcessed(state.iterations());
}

#endif

void bm_library_long_line(benchmark::State &state, const long_line_case *)
{
    bm_library(state, &behind_long_line);
}

void bm_compared_long_line(benchmark::State &state, const long_line_case *)
{
    per_call_counts count(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(compared(nullptr, behind_long_line.service.c_str(),
                                          behind_long_line.proto.c_str(), -1));
    state.SetItemsProcessed(state.iterations());
}

void with_system_database(const benchmark::State &)
{
    use_database(system_database);
}

template <std::size_t I>
void with_long_line_database(const benchmark::State &)
{
    use_database(long_lines[I].database);
}

template <std::size_t... I>
constexpr auto long_line_setups(std::index_sequence<I...>)
{
    using setup = void (*)(const benchmark::State &);
    return std::array<setup, sizeof...(I)>{with_long_line_database<I>...};
}

struct contender {
    const char *name;
    void (*fn)(benchmark::State &, const query *);
};

struct long_line_contender {
    const char *name;
    void (*fn)(benchmark::State &, const long_line_case *);
};

void register_all()
{
    const contender contenders[] = {
        {"krb5_getportbyname", bm_library},
#if KRB5_HAVE_GETSERVBYNAME_R6
        {"getservbyname_r_1KiB", bm_reentrant_1k},
#endif
        {"locked_getservbyname", bm_locked_non_reentrant},
#if KRB5_HAVE_GETSERVBYNAME_R6
        {"paired_krb5_and_bare", bm_paired},
#endif
    };
    const struct {
        const char *name;
        const query *q;
    } positions[] = {{"first", &first}, {"last", &last}, {"missing", &missing}};

    // Up to the cores that the run may use (taskset's, not the machine's).
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
        cores = CPU_COUNT(&usable);
    std::vector<int> threads{1};
    for (int t = 2; t < cores; t *= 2)
        threads.push_back(t);
    if (cores > 1)
        threads.push_back(cores);

    for (const auto &p : positions) {
        for (const auto &c : contenders) {
            auto *b = benchmark::RegisterBenchmark((std::string(c.name) + "/" + p.name).c_str(),
                                                   c.fn, p.q);
            b->Setup(with_system_database)->UseRealTime();
            for (int t : threads)
                b->Threads(t);
        }
    }

    const long_line_contender long_line[] = {
        {"krb5_getportbyname", bm_library_long_line},
        // Set by main before it registers them, which cppcheck does not follow.
        // cppcheck-suppress knownConditionTrueFalse
        {"krb5_compared", compared != nullptr ? bm_compared_long_line : nullptr},
#if KRB5_HAVE_GETSERVBYNAME_R6
        {"getservbyname_r_right_sized", bm_reentrant_right_sized},
        {"getservbyname_r_doubling", bm_reentrant_doubling},
#endif
    };
    static constexpr auto setups =
        long_line_setups(std::make_index_sequence<std::size(long_lines)>());
    for (std::size_t i = 0; i < std::size(long_lines); ++i) {
        for (const auto &c : long_line) {
            if (c.fn == nullptr)
                continue;
            auto *b = benchmark::RegisterBenchmark(
                (std::string(c.name) + "/" + long_lines[i].name).c_str(), c.fn, &long_lines[i]);
            b->Setup(setups[i])->UseRealTime();
            if (long_lines[i].on_threads)
                for (int t : threads)
                    b->Threads(t);
        }
    }
}

// The krb5_getportbyname of the build that KRB5_BENCH_COMPARE names, loaded
// beside this one: dlopen of another file loads a copy of its own, whatever
// its SONAME. False where it names one that does not load.
bool load_compared()
{
    const char *path = std::getenv("KRB5_BENCH_COMPARE");
    if (path == nullptr || *path == '\0')
        return true;
    // The runner names the build to compare: loading it is the point.
    // NOLINTNEXTLINE(clang-analyzer-optin.taint.GenericTaint)
    compared_library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (compared_library == nullptr) {
        std::fprintf(stderr, "krb5_bench: KRB5_BENCH_COMPARE: %s\n", dlerror());
        return false;
    }
    auto *const found = reinterpret_cast<decltype(&krb5_getportbyname)>(
        dlsym(compared_library, "krb5_getportbyname"));
    if (found == nullptr) {
        std::fprintf(stderr, "krb5_bench: KRB5_BENCH_COMPARE: %s\n", dlerror());
        return false;
    }
    compared = found;
    benchmark::AddCustomContext("compared", path);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!read_system_database()) {
        std::fprintf(stderr, "krb5_bench: no entries in /etc/services\n");
        return 1;
    }
    for (auto &c : long_lines)
        c.database = make_long_line_database(c);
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
    benchmark::AddCustomContext("build_type", KRB5_BENCH_BUILD_TYPE);
    benchmark::AddCustomContext("compiler", KRB5_BENCH_COMPILER);
    if (!load_compared())
        return 1;
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
