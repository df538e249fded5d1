#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# subproject.sh PART CMAKE SOURCE_DIR [CMAKE_ARGS...]: builds a parent
# project of tests/consumers, configured with CMAKE_ARGS, and runs its C
# consumer. PART is add_subdirectory, whose parent takes SOURCE_DIR as it
# is, with and without KRB5_INSTALL, or fetchcontent, whose parent fetches
# SOURCE_DIR's git repository at HEAD (no network): configure adds that one
# only where SOURCE_DIR is a git checkout. A parent gets the library alone:
# none of the project's tests, benchmarks or example, and nothing installed
# unless it sets KRB5_INSTALL, and then the licence under share/doc/krb5.
# Run under with_services.sh with GoogleTest and Google Benchmark hidden, on
# tests/example.services.
set -eu
part=$1 cmake=$2 source_dir=$3
shift 3
here=$source_dir/tests/consumers
[ ! -e /usr/include/gtest/gtest.h ] || { echo "subproject: GoogleTest is still visible" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "subproject: $*" >&2; exit 1; }
parent() { # LABEL PROJECT CMAKE_ARGS...: configures, builds, runs and installs one parent
  label=$1 name=$2
  shift 2
  "$cmake" -S "$here/$name" -B "$work/$label" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  "$cmake" --build "$work/$label" >/dev/null
  # Every command of the build is for the library or the consumer, as the
  # ninja that built it lists them.
  ninja=$(sed -n 's/^CMAKE_MAKE_PROGRAM:[A-Z]*=//p' "$work/$label/CMakeCache.txt")
  commands=$("$ninja" -C "$work/$label" -t commands all) || fail "$label: $ninja -t commands failed"
  [ -n "$commands" ] || fail "$label: $ninja lists no commands"
  others=$(echo "$commands" | grep -vE 'get_port|fork_gate|consumer|libkrb5' || true)
  [ -z "$others" ] || fail "$(printf '%s also builds:\n%s' "$label" "$others")"
  "$work/$label/consumer"
  "$cmake" --install "$work/$label" --prefix "$work/$label-prefix" >/dev/null
  installed=$(cd "$work/$label-prefix" && find . -type f | sort)
}

case $part in
  add_subdirectory)
    parent add_subdirectory add_subdirectory -DKRB5_SOURCE_DIR="$source_dir" "$@"
    [ "$installed" = ./bin/consumer ] || fail "add_subdirectory installs '$installed', expected ./bin/consumer alone"
    echo "subproject: add_subdirectory: ok"

    # Asked to install, the library puts its licence under its own name, not
    # under the parent's, which GNUInstallDirs gave first.
    parent installing add_subdirectory -DKRB5_SOURCE_DIR="$source_dir" -DKRB5_INSTALL=ON "$@"
    licences=$(echo "$installed" | grep LICENSE || true)
    [ "$licences" = ./share/doc/krb5/LICENSE ] || fail "an installing parent puts the licence at '$licences', expected ./share/doc/krb5/LICENSE"
    echo "$installed" | grep -q '/libkrb5\.a$' || fail "an installing parent installs '$installed', expected libkrb5.a among them"
    echo "subproject: add_subdirectory with KRB5_INSTALL=ON: ok"
    ;;
  fetchcontent)
    head=$(git -C "$source_dir" rev-parse HEAD) || fail "fetchcontent: $source_dir is no git checkout"
    parent fetchcontent fetchcontent -DKRB5_GIT_REPOSITORY="$source_dir" -DKRB5_GIT_TAG="$head" "$@"
    [ "$installed" = ./bin/consumer ] || fail "fetchcontent installs '$installed', expected ./bin/consumer alone"
    echo "subproject: fetchcontent: ok"
    ;;
  *)
    fail "no part $part"
    ;;
esac
