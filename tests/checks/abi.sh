#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# abi.sh ABIDIFF BASELINE HEADERS LIBRARY [CMAKE GENERATOR SOURCE_DIR CACHE]:
# abidiff of LIBRARY, whose public headers are in HEADERS, against BASELINE.
# Given CMAKE, the library is first built again from SOURCE_DIR with GENERATOR
# and the initial cache CACHE (this build's, less link-time optimisation),
# and that one is read.
set -eu
abidiff=$1 baseline=$2 headers=$3 library=$4
shift 4
if [ $# -gt 0 ]; then
  cmake=$1 generator=$2 source_dir=$3 cache=$4
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$cmake" -C "$cache" -S "$source_dir" -B "$work/build" -G "$generator" >"$work/log" 2>&1 &&
    "$cmake" --build "$work/build" --target krb5 >>"$work/log" 2>&1 ||
    { cat "$work/log" >&2; echo "abi: the library does not build without LTO" >&2; exit 1; }
  library=$(find "$work/build/lib/krb5" -name 'libkrb5.so.*.*.*')
  echo "abi: reading the library built again without link-time optimisation"
fi
"$abidiff" --headers-dir2 "$headers" --drop-private-types "$baseline" "$library"
echo "abi: as the baseline"
