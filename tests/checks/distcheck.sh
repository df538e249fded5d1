#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# distcheck.sh CMAKE SOURCE_DIR WORK_DIR: makes the release tarball of
# SOURCE_DIR's HEAD in a clone, as a release does, unpacks it in WORK_DIR
# (made anew) and, as a distribution's build would, configures it without a
# preset in a build directory inside the unpacked tree, builds it and
# installs it. Its configure names the commit, which the tarball holds.
# Beside it lie what a packager's build leaves at the top of the tree (a
# build log, rpm's debugsources.list), which the licence check passes over.
# distcheck.sh --tests CTEST WORK_DIR: runs the suite of that build
# (release.distcheck.tests, which needs release.distcheck's tree).
set -eu
fail() { echo "distcheck: $*" >&2; exit 1; }

if [ "$1" = --tests ]; then
  ctest=$2 work=$3
  build=$(find "$work" -mindepth 2 -maxdepth 2 -name obj-x86_64-linux-gnu)
  [ -n "$build" ] || fail "no unpacked tree built in $work: release.distcheck makes it"
  "$ctest" --test-dir "$build" -j4 --output-on-failure --no-tests=error -LE '^(static|release)$' \
    >"$work/test.log" || { cat "$work/test.log"; fail "its tests fail"; }
  grep "tests passed" "$work/test.log"
  exit 0
fi

cmake=$1 source_dir=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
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
DESTDIR=$work/stage "$cmake" --install "$build" >/dev/null
[ -n "$(find "$work/stage" -name 'libkrb5.so.*')" ] || fail "no libkrb5.so installed"
echo "distcheck: ok ($name.tar.gz)"
