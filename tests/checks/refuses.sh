#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# refuses.sh SOURCE FILE SED EXPECTED COMMAND...: a check refuses a wrong
# input. Copies the sources that the checks read from SOURCE, changes FILE
# there with the sed script SED, and runs COMMAND in the copy: it must fail,
# saying EXPECTED.
set -eu
source=$1 file=$2 script=$3 expected=$4
shift 4
fail() { echo "refuses: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree/tests"
for path in .clang-format CMakePresets.json README.md CONTRIBUTING.md CHANGELOG.md .ci bench cmake docs examples include \
            lib man \
            tests/standin tests/checks tests/windows tests/measure tests/backend.sh; do
  cp -R "$source/$path" "$tree/$path"
done
# The documents under docs/, where the tree has them.
[ ! -d "$source/docs" ] || cp -R "$source/docs" "$tree/docs"
sed -e "$script" "$tree/$file" >"$scratch/changed"
! cmp -s "$tree/$file" "$scratch/changed" || fail "'$script' no longer changes $file"
cat "$scratch/changed" >"$tree/$file"
if (cd "$tree" && "$@") >"$scratch/out" 2>&1; then
  cat "$scratch/out"
  fail "$* passed with $file changed by '$script'"
fi
# CMake wraps its messages: compare with the lines joined.
tr -s ' \n' '  ' <"$scratch/out" | grep -F -e "$expected" >/dev/null || { cat "$scratch/out"; fail "$* failed without saying '$expected'"; }
echo "refuses: $file changed by '$script': $expected"
