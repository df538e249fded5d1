#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# tarball.sh CMAKE FAKETIME SOURCE_DIR: the release tarball of SOURCE_DIR's
# HEAD (cmake/Tarball.cmake), made in two clones at different paths, one of
# them holding a dot, a space and an untracked file, the other a year later
# by the clock in another time zone, is the same bytes; it is git archive's
# tar of the commit, holding exactly the tracked files under krb5-X.Y.Z/; a
# clone with an unstaged or a staged change is refused, saying so.
set -eu
cmake=$1 faketime=$2 source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "tarball: $*" >&2; exit 1; }

make_tarball() { # CLONE OUT [CLOCK...]: the tarball's path on stdout
  clone=$1 out=$2
  shift 2
  mkdir -p "$out"
  "$@" "$cmake" -DOUTPUT_DIR="$out" -P "$clone/cmake/Tarball.cmake" >"$out/log" 2>&1 ||
    { cat "$out/log" >&2; fail "no tarball from $clone"; }
  find "$out" -name 'krb5-*.tar.gz'
}

a=$work/a b="$work/src/krb5-0.3.0 copy"
git clone -q "$source_dir" "$a"
git clone -q "$source_dir" "$b"
echo scratch >"$b/untracked.txt"
ta=$(make_tarball "$a" "$work/out-a")
tb=$(make_tarball "$b" "$work/out b" env TZ=Pacific/Kiritimati "$faketime" -f +365d)
cmp "$ta" "$tb" || fail "two clones of one commit give different tarballs"

name=$(basename "$ta" .tar.gz)
git -C "$a" archive --format=tar --prefix="$name/" HEAD >"$work/archive.tar"
gzip -dc "$ta" | cmp - "$work/archive.tar" || fail "the tarball is not git archive's tar of HEAD"
[ "$(gzip -dc "$ta" | git get-tar-commit-id)" = "$(git -C "$a" rev-parse HEAD)" ] ||
  fail "the tarball does not name the commit"
tar -tzf "$ta" | grep -v '/$' | sed "s|^$name/||" | sort >"$work/packed"
git -C "$a" -c core.quotePath=false ls-files | sort >"$work/tracked"
if ! cmp -s "$work/tracked" "$work/packed"; then
  diff "$work/tracked" "$work/packed" | sed 's/^</  tracked, not packed:/; s/^>/  packed, not tracked:/' >&2
  fail "the tarball does not hold exactly the tracked files"
fi

refused() { # WHAT: a tarball from clone a must be refused now
  if "$cmake" -DOUTPUT_DIR="$work/refused" -P "$a/cmake/Tarball.cmake" >"$work/refused.log" 2>&1; then
    fail "a tree with $1 gave a tarball"
  fi
  grep -q 'uncommitted changes' "$work/refused.log" ||
    { cat "$work/refused.log" >&2; fail "the refusal of $1 does not say why"; }
  [ ! -e "$work/refused" ] || [ -z "$(ls "$work/refused")" ] || fail "a refused tarball was written"
}
echo edit >>"$a/README.md"
refused "an unstaged change"
git -C "$a" checkout -q README.md
echo staged >"$a/staged.txt"
git -C "$a" add staged.txt
refused "a staged file"
echo "tarball: ok ($name.tar.gz, $(wc -l <"$work/tracked") files, $(sha256sum "$ta" | cut -c1-16)...)"
