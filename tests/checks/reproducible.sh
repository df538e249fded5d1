#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# reproducible.sh CMAKE FAKETIME SOURCE_DIR [FLAGS]: builds the default preset
# twice, from copies of SOURCE_DIR (git clones of HEAD in a checkout, else its
# own files: own_files.sh) at different paths, one a year later by the clock,
# both with the same SOURCE_DATE_EPOCH and with FLAGS as CFLAGS, CXXFLAGS and
# LDFLAGS (a distribution's, LTO say), and checks that they install
# byte-identical trees, debug information included.
set -eu
cmake=$1 faketime=$2 source_dir=$3 flags=${4-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1766448000
if [ -n "$flags" ]; then
  export CFLAGS="$flags" CXXFLAGS="$flags" LDFLAGS="$flags"
fi
top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null || true)
checkout=
if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$(cd "$source_dir" && pwd -P)" ]; then
  checkout=yes
fi

build() { # DIR [CLOCK...]
  dir=$1
  shift
  mkdir -p "$(dirname "$dir")"
  if [ -n "$checkout" ]; then
    git clone -q "$source_dir" "$dir"
  else
    mkdir "$dir"
    sh "$here/own_files.sh" "$source_dir" >"$work/files"
    (cd "$source_dir" && tar -cf - --no-recursion -T "$work/files") | tar -xf - -C "$dir"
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
echo "reproducible: ok ($(find "$work/a.installed" -type f | wc -l) files identical${flags:+, with $flags})"
