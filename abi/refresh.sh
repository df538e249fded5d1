#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# refresh.sh [BUILD_DIR]: writes abi/libkrb5.abi from the shared library of
# BUILD_DIR (default build/default; it must carry debug info). The build
# names its sources relative to the tree, so the baseline is the same from
# any checkout path.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
abidw --headers-dir "$root/include/krb5" --drop-private-types --drop-undefined-syms \
  --no-corpus-path --no-comp-dir-path --no-show-locs \
  "$build/lib/krb5/libkrb5.so" | sed "s|path='\./|path='|" >"$root/abi/libkrb5.abi"
