#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# subproject.sh CMAKE SOURCE_DIR [CMAKE_ARGS...]: builds the parent projects
# in tests/consumers/add_subdirectory and fetchcontent (the latter from
# SOURCE_DIR's git repository at HEAD, no network), configured with
# CMAKE_ARGS, and runs their C consumer. A parent gets the library alone:
# none of the project's tests, benchmarks or example, and nothing installed.
# Run under with_services.sh with GoogleTest and Google Benchmark hidden, on
# tests/example.services.
set -eu
cmake=$1 source_dir=$2
shift 2
here=$source_dir/tests/consumers
[ ! -e /usr/include/gtest/gtest.h ] || { echo "subproject: GoogleTest is still visible" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parent() { # NAME CMAKE_ARGS...: configures, builds, runs and installs one parent
  name=$1
  shift
  "$cmake" -S "$here/$name" -B "$work/$name" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  "$cmake" --build "$work/$name" >/dev/null
  # Every command of the build is for the library or the consumer.
  others=$(ninja -C "$work/$name" -t commands all | grep -vE 'get_port|consumer|libkrb5' || true)
  [ -z "$others" ] || { printf 'subproject: %s also builds:\n%s\n' "$name" "$others" >&2; exit 1; }
  "$work/$name/consumer"
  "$cmake" --install "$work/$name" --prefix "$work/$name-prefix" >/dev/null
  installed=$(cd "$work/$name-prefix" && find . -type f | sort | tr '\n' ' ')
  [ "$installed" = "./bin/consumer " ] || { echo "subproject: $name installs: $installed" >&2; exit 1; }
  echo "subproject: $name: ok"
}

parent add_subdirectory -DKRB5_SOURCE_DIR="$source_dir" "$@"
if head=$(git -C "$source_dir" rev-parse -q --verify HEAD 2>/dev/null); then
  parent fetchcontent -DKRB5_GIT_REPOSITORY="$source_dir" -DKRB5_GIT_TAG="$head" "$@"
else
  echo "subproject: fetchcontent: skipped, $source_dir is no git checkout"
fi
