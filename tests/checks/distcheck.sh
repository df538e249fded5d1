#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# distcheck.sh CMAKE SOURCE_DIR: makes the release tarball of SOURCE_DIR's
# HEAD in a clone, as a release does, unpacks it and, as a distribution's
# build would, configures it without a preset in a build directory inside the
# unpacked tree, builds it, runs its tests and installs it. Its configure
# names the commit, which the tarball holds. Beside it lie what a packager's
# build leaves at the top of the tree (a build log, rpm's debugsources.list),
# which the licence check passes over.
set -eu
cmake=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "distcheck: $*" >&2; exit 1; }

git clone -q "$source_dir" "$work/clone"
"$cmake" -DOUTPUT_DIR="$work" -P "$work/clone/cmake/Tarball.cmake" >"$work/tarball.log" 2>&1 ||
  { cat "$work/tarball.log"; fail "no tarball"; }
tarball=$(find "$work" -maxdepth 1 -name 'krb5-*.tar.gz')
name=$(basename "$tarball" .tar.gz)
tar -xzf "$tarball" -C "$work"
tree=$work/$name build=$work/$name/obj-x86_64-linux-gnu
echo "dpkg-buildpackage: info: source package krb5" >"$tree/build.log"
echo "/usr/src/debug/krb5/lib/krb5/get_port.cpp" >"$tree/debugsources.list"
"$cmake" -S "$tree" -B "$build" -G Ninja >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "the unpacked tree does not configure"; }
commit=$(git -C "$work/clone" rev-parse HEAD)
grep -q "^-- krb5 [0-9.]*, commit $commit (from the tarball)\$" "$work/configure.log" ||
  fail "configure does not name the tarball's commit $commit: $(grep '^-- krb5 ' "$work/configure.log")"
"$cmake" --build "$build" >"$work/build.log" || { cat "$work/build.log"; fail "it does not build"; }
ctest --test-dir "$build" -j4 --output-on-failure --no-tests=error -LE '^(static|release)$' \
  >"$work/test.log" || { cat "$work/test.log"; fail "its tests fail"; }
grep "tests passed" "$work/test.log"
DESTDIR=$work/stage "$cmake" --install "$build" >/dev/null
[ -n "$(find "$work/stage" -name 'libkrb5.so.*')" ] || fail "no libkrb5.so installed"
echo "distcheck: ok ($name.tar.gz)"
