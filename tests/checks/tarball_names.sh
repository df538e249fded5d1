#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# tarball_names.sh CMAKE SOURCE_DIR: what cmake/Tarball.cmake names each
# commit of a small history, and what it refuses, saying why. The history:
# 0.1.0's commit; the one naming it in CHANGELOG.md; 0.2.0's, not yet
# named; the one naming it, below the changes to come; and side branches
# whose CHANGELOG.md names a commit of another version, or one off HEAD's
# line.
set -eu
cmake=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "tarball_names: $*" >&2; exit 1; }
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.org

repo=$work/repo
mkdir -p "$repo/cmake" "$repo/include/krb5"
cp "$source_dir/cmake/Tarball.cmake" "$source_dir/cmake/Version.cmake" "$repo/cmake/"
git -C "$repo" init -q
commit() { # VERSION CHANGELOG_SECTIONS...: a commit of that version, its hash on stdout
  printf '#define KRB5_VERSION_MAJOR %s\n#define KRB5_VERSION_MINOR %s\n#define KRB5_VERSION_PATCH %s\n' \
    $(echo "$1" | tr . ' ') >"$repo/include/krb5/krb5-version.h"
  shift
  printf '# Changes\n' >"$repo/CHANGELOG.md"
  for section; do printf '\n%b\n' "$section" >>"$repo/CHANGELOG.md"; done
  git -C "$repo" add -A
  git -C "$repo" commit -q -m "$(head -c 60 "$repo/CHANGELOG.md")" --allow-empty
  git -C "$repo" rev-parse HEAD
}
named() { printf '## %s — 2026-12-24\\n\\nCommit `%s`; tarball SHA-256\\n`...`.' "$1" "$2"; }

r1=$(commit 0.1.0 "## 0.1.0 — 2026-12-24")
n1=$(commit 0.1.0 "$(named 0.1.0 "$r1")")
r2=$(commit 0.2.0 "## 0.2.0 — 2026-12-25" "$(named 0.1.0 "$r1")")
# The changes to come wait above the releases, under Unreleased.
n2=$(commit 0.2.0 "## Unreleased\\n\\n- A change to come." "$(named 0.2.0 "$r2")" "$(named 0.1.0 "$r1")")
git -C "$repo" checkout -q -b wrong-version
wrong_version=$(commit 0.2.0 "$(named 0.2.0 "$r1")" "$(named 0.1.0 "$r1")")
git -C "$repo" checkout -q -b off-line "$r1"
off=$(commit 0.2.0 "## off the line")
git -C "$repo" checkout -q -b off-named "$n2"
off_named=$(commit 0.2.0 "$(named 0.2.0 "$off")" "$(named 0.1.0 "$r1")")
git -C "$repo" checkout -q --detach "$n2"
short() { echo "$1" | cut -c1-12; }

# AT RELEASE EXPECTED: Tarball.cmake at commit AT, given RELEASE (- for
# none), makes EXPECTED.tar.gz of the commit EXPECTED names (NAME=COMMIT),
# or is refused (!WHAT IT MUST SAY).
case_() {
  at=$1 release=$2 expected=$3
  git -C "$repo" checkout -q --detach "$at"
  out=$work/out/$at-$release
  rm -rf "$out" && mkdir -p "$out"
  set -- -DOUTPUT_DIR="$out"
  [ "$release" = - ] || set -- "$@" -DRELEASE="$release"
  if "$cmake" "$@" -P "$repo/cmake/Tarball.cmake" >"$out.log" 2>&1; then
    made=$(cd "$out" && ls)
    case $expected in
      !*) fail "at $at, RELEASE $release: made $made, expected a refusal saying '${expected#!}'" ;;
    esac
    [ "$made" = "${expected%%=*}.tar.gz" ] || fail "at $at, RELEASE $release: made $made, not ${expected%%=*}.tar.gz"
    got=$(gzip -dc "$out/$made" | git get-tar-commit-id)
    [ "$got" = "${expected#*=}" ] || fail "at $at, RELEASE $release: $made holds $got, not ${expected#*=}"
    tar -tzf "$out/$made" | grep -qx "${expected%%=*}/CHANGELOG.md" ||
      fail "at $at, RELEASE $release: $made's files are not under ${expected%%=*}/"
  else
    case $expected in
      !*) tr '\n' ' ' <"$out.log" | tr -s ' ' | grep -qF "${expected#!}" ||
            { cat "$out.log" >&2; fail "at $at, RELEASE $release: the refusal does not say '${expected#!}'"; } ;;
      *) cat "$out.log" >&2; fail "at $at, RELEASE $release: refused, expected $expected" ;;
    esac
  fi
}

# No release named yet: nothing to count from.
case_ "$r1" - "!names no release's commit to count from"
case_ "$r1" 0.1.0 "!names no commit for 0.1.0"
# Counted from the newest release named, with HEAD's 12 first hex digits.
case_ "$n1" - "krb5-0.1.0+1-g$(short "$n1")=$n1"
case_ "$n1" 0.1.0 "krb5-0.1.0=$r1"
# A release's own commit is not named in its own tree: counted from the
# last, with a note of how its tarball is made.
case_ "$r2" - "krb5-0.1.0+2-g$(short "$r2")=$r2"
grep -q "cmake -DRELEASE=0.2.0 -P cmake/Tarball.cmake" "$work/out/$r2--.log" ||
  fail "at 0.2.0's commit, Tarball.cmake does not say how its tarball is made"
case_ "$r2" 0.2.0 "!names no commit for 0.2.0"
# Once named, each release from any later commit.
case_ "$n2" - "krb5-0.2.0+1-g$(short "$n2")=$n2"
case_ "$n2" 0.2.0 "krb5-0.2.0=$r2"
case_ "$n2" 0.1.0 "krb5-0.1.0=$r1"
# A CHANGELOG.md that names a wrong commit.
case_ "$wrong_version" 0.2.0 "!names $r1 for 0.2.0, whose header gives 0.1.0"
case_ "$off_named" 0.2.0 "!names $off for 0.2.0, which is not an ancestor of HEAD"
case_ "$off_named" - "!names $off for 0.2.0, which is not an ancestor of HEAD"

# A shallow clone has no release to count from.
git -C "$repo" checkout -q --detach "$n2"
git clone -q --depth 1 "file://$repo" "$work/shallow"
[ "$(git -C "$work/shallow" rev-parse HEAD)" = "$n2" ] || fail "the shallow clone is not of $n2"
if "$cmake" -DOUTPUT_DIR="$work/shallow-out" -P "$work/shallow/cmake/Tarball.cmake" >"$work/shallow.log" 2>&1; then
  fail "a shallow clone gave $(ls "$work/shallow-out")"
fi
tr '\n' ' ' <"$work/shallow.log" | tr -s ' ' |
  grep -qF "names $r2 for 0.2.0, which is not an ancestor of HEAD in this clone (a shallow one?)" ||
  { cat "$work/shallow.log" >&2; fail "the shallow clone's refusal does not say why"; }
echo "tarball_names: ok"
