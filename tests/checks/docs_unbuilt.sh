#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# docs_unbuilt.sh CMAKE CTEST PYTHON3 SOURCE_DIR [CMAKE_ARGS...]: docs.names on
# a tree configured (with CMAKE_ARGS) but not built refuses in one line that
# says to build first, rather than reading every name as unknown.
set -u
cmake=$1 ctest=$2 python3=$3 source_dir=$4
shift 4
fail() { echo "docs_unbuilt: $*" >&2; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$cmake" -S "$source_dir" -B "$work/build" -DKRB5_BUILD_TESTS=ON "$@" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure failed"; }
"$python3" "$source_dir/tests/checks/docs.py" names "$ctest" "$work/build" \
  "$work/build/tests/checks/left_out_tests.txt" >"$work/out" 2>&1
rc=$?
cat "$work/out"
[ "$rc" -ne 0 ] || fail "docs.names passed on a tree that is not built"
lines=$(wc -l <"$work/out")
[ "$lines" -eq 1 ] || fail "docs.names said $lines lines, not one"
grep -q "build it first" "$work/out" || fail "docs.names did not say to build first"
echo "docs_unbuilt: refused in one line"
