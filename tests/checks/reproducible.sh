#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# reproducible.sh CMAKE FAKETIME SOURCE_DIR: builds the default preset twice,
# from copies of SOURCE_DIR (git clones of HEAD, in a checkout) at different
# paths, one a year later by the clock, both with the same SOURCE_DATE_EPOCH,
# and checks that they install byte-identical trees, debug information
# included.
set -eu
cmake=$1 faketime=$2 source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1766448000

build() { # DIR [CLOCK...]
  dir=$1
  shift
  if git -C "$source_dir" rev-parse -q --verify HEAD >/dev/null 2>&1; then
    git clone -q "$source_dir" "$dir"
  else
    cp -R "$source_dir" "$dir"
    rm -rf "$dir/build"
  fi
  (cd "$dir" && "$@" "$cmake" --preset default -DBUILD_TESTING=OFF >/dev/null &&
    "$@" "$cmake" --build build/default >/dev/null &&
    DESTDIR=$dir.installed "$cmake" --install build/default >/dev/null)
}
build "$work/a"
build "$work/elsewhere/b" "$faketime" -f +365d
if ! diff -r "$work/a.installed" "$work/elsewhere/b.installed" >"$work/diff"; then
  cat "$work/diff" >&2
  echo "reproducible: the two installed trees differ" >&2
  exit 1
fi
echo "reproducible: ok ($(find "$work/a.installed" -type f | wc -l) files identical)"
