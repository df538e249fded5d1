#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# debhelper.sh SOURCE REFERENCE_BUILD: builds and tests SOURCE as a Debian
# package's build does with debhelper's defaults (compat 13): dpkg-buildflags'
# flags in the environment (DEB_BUILD_MAINT_OPTIONS as the caller gives it),
# CPPFLAGS folded into CFLAGS and CXXFLAGS, dh_auto_configure's cmake command
# in SOURCE/obj-x86_64-linux-gnu, dh_auto_build's make, and dh_auto_test's
# make test, which runs every test made, as many at a time as
# DEB_BUILD_OPTIONS' parallel=N says (else up to 4). Then checks that every
# test of REFERENCE_BUILD (the README's build, built; or a file of its
# tests, .ci/verdict.sh's tests_of, for a user who may not run ctest there)
# is made here too, or named by one of this configure's "Check left out"
# lines: as the test's name, a prefix of it before a dot, or one of its
# labels.
set -euo pipefail
source_dir=$(cd "$1" && pwd) reference=$(realpath "$2") ci=$(cd "$(dirname "$0")" && pwd)
jobs=$(( $(nproc) >= 4 ? 4 : $(nproc) ))
parallel=$(sed -n 's/.*\bparallel=\([0-9][0-9]*\).*/\1/p' <<<"${DEB_BUILD_OPTIONS:-}")
jobs=${parallel:-$jobs}
build=$source_dir/obj-x86_64-linux-gnu
fail() { echo "debhelper: $*" >&2; exit 1; }

cd "$source_dir"
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
echo "debhelper: CXXFLAGS=$CXXFLAGS"
mkdir -p "$build"
(cd "$build" && cmake -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_VERBOSE_MAKEFILE=ON -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_SYSCONFDIR=/etc -DCMAKE_INSTALL_LOCALSTATEDIR=/var \
  -DCMAKE_EXPORT_NO_PACKAGE_REGISTRY=ON -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DFETCHCONTENT_FULLY_DISCONNECTED=ON \
  -DCMAKE_INSTALL_RUNSTATEDIR=/run -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "-GUnix Makefiles" \
  -DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu ..) >"$build/debhelper-configure.log" 2>&1 ||
  { cat "$build/debhelper-configure.log"; fail "configure failed"; }
grep '^-- Check left out' "$build/debhelper-configure.log" || true
make -C "$build" -j"$jobs" >"$build/debhelper-build.log" 2>&1 || { tail -n 60 "$build/debhelper-build.log"; fail "make failed"; }
CTEST_OUTPUT_ON_FAILURE=1 make -C "$build" -j"$jobs" test "ARGS+=--verbose" "ARGS+=-j$jobs" \
  >"$build/debhelper-test.log" 2>&1 ||
  { grep -E '^[0-9]+% tests passed|\*\*\*|Failed|Not Run' "$build/debhelper-test.log" | tail -n 60
    fail "make test failed ($build/debhelper-test.log)"; }
summary=$(grep -E '^[0-9]+% tests passed' "$build/debhelper-test.log") || fail "ctest ran no tests"
echo "debhelper: make test: $summary"

# The comparison is .ci/verdict.sh's, where a test feeds it a build that
# leaves a test out.
. "$ci/verdict.sh"
missing=$(tests_left_out "$reference" "$build" "$build/debhelper-configure.log") ||
  fail "$(printf 'tests of %s neither made here nor left out, saying why:\n%s' "$reference" "$missing")"
echo "debhelper: all $(tests_of "$reference" | wc -l) tests of $reference made here ($(tests_of "$build" | wc -l) made) or left out, saying why"
