#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# find_package_refuses.sh CMAKE BUILD_DIR CASE [CMAKE_ARGS...]: find_package(krb5)
# pointed at a krb5Config.cmake without its target files stops the
# consumer's configure there, naming the files, rather than giving no
# target for a later target_link_libraries to miss. CASE:
#   build_tree            krb5_DIR is BUILD_DIR, whose krb5Config.cmake is
#                         the one to install, beside no target file
#   without_target_files  an install of BUILD_DIR, which configures the
#                         consumer, less its krb5Targets-*.cmake
set -eu
cmake=$1 build=$(cd "$2" && pwd) case=$3
shift 3
here=$(cd "$(dirname "$0")/../consumers" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "find_package_refuses: $*" >&2; exit 1; }
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/krb5ConfigVersion.cmake")
[ -n "$version" ] || fail "no version in $build/krb5ConfigVersion.cmake"

consumer() { # PACKAGE_DIR CMAKE_ARGS...: configures the consumer there, its log in $work/log
  package_dir=$1
  shift
  rm -rf "$work/consumer"
  "$cmake" -S "$here/find_package" -B "$work/consumer" "$@" -Dkrb5_DIR="$package_dir" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DKRB5_EXPECTED_VERSION="$version" >"$work/log" 2>&1
}

case $case in
build_tree)
  package=$build ;;
without_target_files)
  "$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
  package=$(dirname "$(find "$work/prefix" -name krb5Config.cmake)")
  # The same consumer finds the whole install: what fails below is the
  # missing files alone.
  consumer "$package" "$@" || { cat "$work/log" >&2; fail "the consumer does not configure on $package"; }
  [ -n "$(find "$package" -name 'krb5Targets-*.cmake')" ] ||
    fail "the install wrote no krb5Targets-*.cmake into $package"
  find "$package" -name 'krb5Targets-*.cmake' -exec rm -f {} + ;;
*)
  fail "no case $case" ;;
esac

if consumer "$package" "$@"; then
  cat "$work/log" >&2
  fail "$case: the consumer configured with no target file in $package"
fi
# CMake wraps the reason's lines: one line of it to read.
said=$(tr -s ' \n' '  ' <"$work/log")
case $said in
  *"holds neither krb5Targets-shared.cmake nor krb5Targets-static.cmake"*) ;;
  *) cat "$work/log" >&2; fail "$case: the consumer stopped without naming the missing target files" ;;
esac
echo "find_package_refuses: $case: stopped, naming the missing target files"
