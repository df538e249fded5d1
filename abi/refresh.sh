#!/bin/sh
# SPDX-License-Identifier: MIT
# refresh.sh [BUILD_DIR]: writes abi/libkrb5.abi from the shared library of
# BUILD_DIR (default build/default; it must carry debug info), the same from
# any checkout path: paths inside the build's source tree are written
# relative to it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
source=$(sed -n 's/^krb5_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")
abidw --headers-dir "$root/include/krb5" --drop-private-types --drop-undefined-syms \
  --no-corpus-path --no-comp-dir-path --no-show-locs \
  "$build/lib/krb5/libkrb5.so" | sed "s|path='$source/|path='|" >"$root/abi/libkrb5.abi"
