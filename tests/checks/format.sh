#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# format.sh CLANG_FORMAT SOURCE_DIR: each C and C++ source of the project's
# own (own_files.sh) is as clang-format lays it out by .clang-format. The
# files in format_pending, written before there was a formatter and not yet
# reformatted, must still differ, so that the list only shrinks; every other
# must not. clang-format 14 (Debian 12's) is the one .clang-format is tuned
# to: other versions lay out some lines otherwise.
set -eu
clang_format=$1 source_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
pending_list=$here/format_pending
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$here/own_files.sh" "$source_dir" | grep -E '\.(c|cpp|h)$' | sort >"$scratch/sources" || true
[ -s "$scratch/sources" ] || { echo "format: no C or C++ sources found in $source_dir" >&2; exit 1; }
grep -v -e '^#' -e '^$' "$pending_list" | sort >"$scratch/pending" || true
failed=0 checked=0
while IFS= read -r file; do
  checked=$((checked + 1))
  (cd "$source_dir" && "$clang_format" --style=file "$file") >"$scratch/formatted"
  if grep -qxF "$file" "$scratch/pending"; then
    if cmp -s "$source_dir/$file" "$scratch/formatted"; then
      echo "format: $file is listed in tests/checks/format_pending, expected to differ, and is formatted: take it off the list" >&2
      failed=1
    fi
  elif ! cmp -s "$source_dir/$file" "$scratch/formatted"; then
    echo "format: $file differs from clang-format's layout, expected none (clang-format -i $file):" >&2
    diff -u "$source_dir/$file" "$scratch/formatted" | sed -n '3,40p' >&2 || true
    failed=1
  fi
done <"$scratch/sources"
# A listed file that is no source of the project's any longer.
while IFS= read -r file; do
  grep -qxF "$file" "$scratch/sources" ||
    { echo "format: $file is listed in tests/checks/format_pending, expected a source of the tree, and is none" >&2; failed=1; }
done <"$scratch/pending"
[ "$failed" -eq 0 ] || exit 1
echo "format: $checked sources, $(wc -l <"$scratch/pending") of them listed as not yet reformatted, as $("$clang_format" --version | sed 's/^.*version //') lays them out"
