#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# configure.sh CMAKE SOURCE_DIR [CMAKE_ARGS...]: a packager's configure of
# SOURCE_DIR at top level, on a machine without GoogleTest: a plain one
# configures, names the commit, says that the suites are left out, builds
# Release, and its example answers; one that asks for the tests stops,
# naming GoogleTest.
# Run under with_services.sh with GoogleTest and Google Benchmark hidden, on
# tests/example.services.
set -eu
cmake=$1 source_dir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "configure: $*" >&2; exit 1; }
[ ! -e /usr/include/gtest/gtest.h ] || fail "GoogleTest is still visible"

"$cmake" -S "$source_dir" -B "$work/plain" -G Ninja "$@" >"$work/plain.log" 2>&1 ||
  { cat "$work/plain.log"; fail "a plain configure failed without GoogleTest"; }
# From a checkout, git names it; an unpacked tarball's is release.distcheck's.
if head=$(git -C "$source_dir" rev-parse --show-toplevel HEAD 2>/dev/null) &&
   [ "$(echo "$head" | head -n 1)" = "$(cd "$source_dir" && pwd -P)" ]; then
  grep -q "^-- krb5 [0-9.]*, commit $(echo "$head" | tail -n 1) (from git" "$work/plain.log" ||
    fail "configure does not name the checkout's commit: $(grep '^-- krb5 ' "$work/plain.log")"
fi
# Without GoogleTest, or without a C++ standard library for it (musl).
grep -qE "^-- Check left out: the GoogleTest suites(, [a-z]+)*: (GoogleTest not found|no C\+\+ standard library)" \
  "$work/plain.log" ||
  fail "configure did not say that the GoogleTest suites are left out, expected 'Check left out: the GoogleTest suites: WHY'; it said: $(grep 'left out' "$work/plain.log" | head -n 3)"
grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$work/plain/CMakeCache.txt" ||
  fail "a plain configure does not build Release: $(grep CMAKE_BUILD_TYPE: "$work/plain/CMakeCache.txt")"
"$cmake" --build "$work/plain" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the build failed"; }
port=$("$work/plain/examples/getport" kerberos udp)
[ "$port" = 8888 ] || fail "the example says $port, not 8888"

if "$cmake" -S "$source_dir" -B "$work/required" -G Ninja -DKRB5_BUILD_TESTS=ON "$@" \
     >"$work/required.log" 2>&1; then
  fail "KRB5_BUILD_TESTS=ON configured without GoogleTest"
fi
grep -q "KRB5_BUILD_TESTS=ON needs GoogleTest" "$work/required.log" ||
  { cat "$work/required.log"; fail "the refusal does not name GoogleTest"; }
echo "configure: ok"
