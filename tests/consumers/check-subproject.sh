#!/bin/sh
# SPDX-License-Identifier: MIT
# check-subproject.sh: builds the parent projects in add_subdirectory/ and
# fetchcontent/ (the latter from this checkout's git repository at HEAD, no
# network) on a view of the machine without GoogleTest or Google Benchmark,
# and runs their C consumer. A parent gets the library alone: none of the
# project's tests, benchmarks or example, and nothing installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

if [ "${KRB5_WITHOUT_GTEST:-}" != 1 ]; then
  # Hide GoogleTest and Google Benchmark in a private mount namespace.
  ns=-m
  [ "$(id -u)" -eq 0 ] || ns=-rm
  exec unshare "$ns" sh -c '
    for dir in /usr/src/googletest /usr/include/gtest /usr/include/gmock \
               /usr/include/benchmark /usr/lib/*/cmake/GTest /usr/lib/*/cmake/benchmark; do
      [ -d "$dir" ] && mount -t tmpfs none "$dir"
    done
    KRB5_WITHOUT_GTEST=1 exec sh "$0"' "$here/check-subproject.sh"
fi
[ ! -e /usr/include/gtest/gtest.h ] || { echo "check-subproject: GoogleTest still visible" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parent() { # NAME CMAKE_ARGS...: configures, builds, runs and installs one parent
  name=$1
  shift
  cmake -S "$here/$name" -B "$work/$name" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "$work/$name" >/dev/null
  # Every command of the build is for the library or the consumer.
  others=$(ninja -C "$work/$name" -t commands all | grep -vE 'get_port|consumer|libkrb5' || true)
  [ -z "$others" ] || { printf 'check-subproject: %s also builds:\n%s\n' "$name" "$others" >&2; exit 1; }
  "$work/$name/consumer"
  cmake --install "$work/$name" --prefix "$work/$name-prefix" >/dev/null
  installed=$(cd "$work/$name-prefix" && find . -type f | sort | tr '\n' ' ')
  [ "$installed" = "./bin/consumer " ] || { echo "check-subproject: $name installs: $installed" >&2; exit 1; }
  echo "check-subproject: $name: ok"
}

parent add_subdirectory -DKRB5_SOURCE_DIR="$source_dir"
parent fetchcontent -DKRB5_GIT_REPOSITORY="$source_dir" \
  -DKRB5_GIT_TAG="$(git -C "$source_dir" rev-parse HEAD)"
