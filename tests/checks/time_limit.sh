#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# time_limit.sh CTEST BUILD_DIR SECONDS: a test without a limit of its own
# gets SECONDS, the build's scaled time limit, from BUILD_DIR's
# DartConfiguration.tcl, as ctest and `make test` read it there: a key that
# ctest does not know leaves every such test without a limit. Read in a
# copy of the file beside a test of its own, so that the build's own ctest
# run and its logs are left alone.
set -eu
ctest=$1 build=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "time_limit: $*" >&2; exit 1; }
[ -f "$build/DartConfiguration.tcl" ] || fail "no $build/DartConfiguration.tcl"
cp "$build/DartConfiguration.tcl" "$work/"
echo 'add_test(probe true)' >"$work/CTestTestfile.cmake"
(cd "$work" && "$ctest" -V) >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "ctest failed"; }
got=$(sed -n 's/.*Test timeout computed to be: \([^ ]*\).*/\1/p' "$work/log")
[ -n "$got" ] || { cat "$work/log" >&2; fail "ctest said no time limit"; }
[ "$got" = "$seconds" ] ||
  fail "a test without a limit of its own gets $got s, not the build's $seconds s ($(cat "$build/DartConfiguration.tcl"))"
echo "time_limit: a test without a limit of its own gets $got s"
