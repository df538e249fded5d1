// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The krb5 project contributors
// What the suites that fork and cancel share: how a child ended, and
// whether AddressSanitizer or ThreadSanitizer is built in.
#ifndef KRB5_TESTS_PROCESSES_H
#define KRB5_TESTS_PROCESSES_H

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRB5_TEST_ASAN 1
#include <sanitizer/asan_interface.h>
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KRB5_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KRB5_TEST_TSAN 1
#endif
#endif

#include <chrono>
#include <ostream>
#include <thread>

// How a child ended: exit status 0 (found), another end (wrong), or hung
// when it had not finished within its patience and had to be killed.
enum class child_outcome { found, wrong, hung };

inline void PrintTo(child_outcome outcome, std::ostream *os)
{
    *os << (outcome == child_outcome::found   ? "found"
            : outcome == child_outcome::wrong ? "wrong"
                                              : "hung");
}

inline child_outcome wait_for(pid_t pid, std::chrono::seconds patience, int *exit_code = nullptr)
{
    if (pid < 0)
        return child_outcome::wrong;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return child_outcome::hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (exit_code != nullptr && WIFEXITED(status))
        *exit_code = WEXITSTATUS(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? child_outcome::found
                                                         : child_outcome::wrong;
}

#endif
