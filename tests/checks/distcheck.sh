#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# distcheck.sh CMAKE CPACK BUILD_DIR SOURCE_DIR NAME: makes the release tarball
# as package_source does, checks that it holds exactly the files that git
# tracks under NAME/ (when SOURCE_DIR is a git checkout), then unpacks it,
# configures it without a preset, builds, tests and installs it.
set -eu
cmake=$1 cpack=$2 build=$3 source_dir=$4 name=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "distcheck: $*" >&2; exit 1; }

"$cpack" --config "$build/CPackSourceConfig.cmake" -B "$work/out" >/dev/null
tarball=$work/out/$name.tar.gz
[ -f "$tarball" ] || fail "cpack made no $name.tar.gz"
if git -C "$source_dir" rev-parse -q --verify HEAD >/dev/null 2>&1; then
  tar -tzf "$tarball" | grep -v '/$' | sed "s|^$name/||" | sort >"$work/packed"
  git -C "$source_dir" -c core.quotePath=false ls-files | sort >"$work/tracked"
  if ! cmp -s "$work/packed" "$work/tracked"; then
    diff "$work/tracked" "$work/packed" | sed 's/^</  tracked, not packed:/; s/^>/  packed, not tracked:/' >&2
    fail "the tarball does not hold exactly the tracked files"
  fi
fi

tar -xzf "$tarball" -C "$work"
"$cmake" -S "$work/$name" -B "$work/build" -G Ninja >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "the unpacked tree does not configure"; }
"$cmake" --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; fail "it does not build"; }
ctest --test-dir "$work/build" -j4 --output-on-failure --no-tests=error -LE '^(static|release)$' \
  >"$work/test.log" || { cat "$work/test.log"; fail "its tests fail"; }
tail -n 1 "$work/test.log"
DESTDIR=$work/stage "$cmake" --install "$work/build" >/dev/null
[ -n "$(find "$work/stage" -name 'libkrb5*')" ] || fail "nothing installed"
echo "distcheck: ok ($name.tar.gz)"
