#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# tarball.sh CMAKE FAKETIME SOURCE_DIR: the tarball of SOURCE_DIR's HEAD
# (cmake/Tarball.cmake), made in two clones at different paths, one of them
# holding a dot, a space and an untracked file, the other a year later by the
# clock in another time zone, is the same bytes; it is git archive's tar of
# the commit, named for the commits since a release, holding exactly the
# tracked files under that name and MANIFEST, which lists them,
# cmake/Commit.cmake naming the commit; a
# clone with an unstaged or a staged change is refused, saying so. Each
# release's tarball, made from HEAD's clone, has the SHA-256 that
# CHANGELOG.md gives it.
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

a=$work/a b="$work/src/krb5-0.4.0 copy"
git clone -q "$source_dir" "$a"
git clone -q "$source_dir" "$b"
echo scratch >"$b/untracked.txt"
ta=$(make_tarball "$a" "$work/out-a")
tb=$(make_tarball "$b" "$work/out b" env TZ=Pacific/Kiritimati "$faketime" -f +365d)
cmp "$ta" "$tb" || fail "two clones of one commit give different tarballs"

name=$(basename "$ta" .tar.gz)
head=$(git -C "$a" rev-parse HEAD)
echo "$name" | grep -qE "^krb5-[0-9]+\.[0-9]+\.[0-9]+\+[0-9]+-g$(echo "$head" | cut -c1-12)\$" ||
  fail "HEAD's tarball is named $name, not krb5-X.Y.Z+N-g and HEAD's first 12 hex digits"
git -C "$a" -c core.quotePath=false ls-files | sort >"$work/tracked"
git -C "$a" archive --format=tar \
  --add-virtual-file="$name/MANIFEST:$(git -C "$a" -c core.quotePath=false ls-tree -r --name-only HEAD)
" --prefix="$name/" HEAD >"$work/archive.tar"
gzip -dc "$ta" | cmp - "$work/archive.tar" ||
  fail "the tarball is not git archive's tar of HEAD with MANIFEST"
tar -xzf "$ta" -C "$work" "$name/MANIFEST"
sort "$work/$name/MANIFEST" | cmp -s - "$work/tracked" ||
  fail "the tarball's MANIFEST does not list exactly the tracked files"
[ "$(gzip -dc "$ta" | git get-tar-commit-id)" = "$head" ] || fail "the tarball does not name the commit"
# The one file that differs from the checkout's: git archive wrote the commit in.
tar -xzf "$ta" -C "$work" "$name/cmake/Commit.cmake"
diff "$a/cmake/Commit.cmake" "$work/$name/cmake/Commit.cmake" >"$work/commit.diff" || :
[ "$(grep -c '^[<>]' "$work/commit.diff")" = 2 ] &&
  grep -qF "> set(_krb5_archived_commit \"$head\")" "$work/commit.diff" ||
  { cat "$work/commit.diff" >&2; fail "the tarball's cmake/Commit.cmake does not name the commit in place of git's placeholder"; }
tar -tzf "$ta" | grep -v '/$' | sed "s|^$name/||" | grep -vx MANIFEST | sort >"$work/packed"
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
# Each release CHANGELOG.md names, again from HEAD's clone.
sed -n 's/^## \([0-9.]*\) .*/\1/p' "$a/CHANGELOG.md" | while read -r version; do
  listed=$(sed -n "/^## $version /,/^## /p" "$a/CHANGELOG.md" | tr '\n' ' ' |
    sed -n 's/.*tarball SHA-256 `\([0-9a-f]\{64\}\)`.*/\1/p')
  [ -n "$listed" ] || continue   # the release being cut, named in the next commit
  out=$work/release-$version
  "$cmake" -DOUTPUT_DIR="$out" -DRELEASE="$version" -P "$a/cmake/Tarball.cmake" >"$out.log" 2>&1 ||
    { cat "$out.log" >&2; fail "no tarball of $version"; }
  made=$(sha256sum "$out/krb5-$version.tar.gz" | cut -d' ' -f1)
  [ "$made" = "$listed" ] || fail "$version's tarball has SHA-256 $made; CHANGELOG.md gives $listed"
  echo "tarball: $version: $made"
done
echo "tarball: ok ($name.tar.gz, $(wc -l <"$work/tracked") files, $(sha256sum "$ta" | cut -c1-16)...)"
