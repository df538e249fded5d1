#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# licence_files.sh REUSE SOURCE_DIR CASE: licence.sh over a small tree of its
# own, as the project's files and what else lies beside them: it lints the
# project's own files, whatever else the tree holds, and fails on one of
# them without its licence. CASE:
#   tarball.stray_files          an unpacked tarball (MANIFEST) beside a
#                                packager's build.log, debugsources.list,
#                                debian/ and a build tree: passes
#   tarball.listed_unlicensed    a file MANIFEST lists has no licence: fails
#   checkout.ignored_stray       a git checkout beside an ignored build.log:
#                                passes
#   checkout.untracked_unlicensed a new file, untracked, not ignored, has no
#                                licence: fails
set -eu
reuse=$1 source_dir=$2 case=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "licence_files: $case: $*" >&2; exit 1; }

tree=$work/tree
mkdir -p "$tree/LICENSES" "$tree/src"
cp "$source_dir/LICENSES/MIT.txt" "$tree/LICENSES/"
# The tags written in two parts, so that reuse reads none in this file.
tag=SPDX
licensed() { # FILE: a file with its licence
  printf '/* %s-License-Identifier: MIT */\n/* %s-FileCopyrightText: 2026 The krb5 project contributors */\n' \
    "$tag" "$tag" >"$tree/$1"
}
licensed src/own.c
# What a packager's build leaves beside the project's files.
strays() {
  echo "make: Entering directory" >"$tree/build.log"
  echo "/usr/src/debug/krb5/src/own.c" >"$tree/debugsources.list"
  mkdir -p "$tree/debian" "$tree/obj-x86_64-linux-gnu/tests"
  echo "#!/usr/bin/make -f" >"$tree/debian/rules"
  echo "# This is the CMakeCache file." >"$tree/obj-x86_64-linux-gnu/CMakeCache.txt"
  echo "Start testing" >"$tree/obj-x86_64-linux-gnu/tests/LastTest.log"
}
unlicensed=
case $case in
tarball.*)
  strays
  if [ "$case" = tarball.listed_unlicensed ]; then
    unlicensed=src/unlicensed.c
    echo "int unlicensed;" >"$tree/$unlicensed"
  fi
  (cd "$tree" && find LICENSES src -type f | sort) >"$tree/MANIFEST" ;;
checkout.*)
  git -C "$tree" init -q
  printf '# %s-License-Identifier: MIT\n# %s-FileCopyrightText: 2026 The krb5 project contributors\n*.log\n' \
    "$tag" "$tag" >"$tree/.gitignore"
  git -C "$tree" add -A
  git -C "$tree" -c user.name=test -c user.email=test@example.org commit -q -m fixture
  echo "make: Entering directory" >"$tree/build.log"
  if [ "$case" = checkout.untracked_unlicensed ]; then
    unlicensed=src/new.c
    echo "int new_file;" >"$tree/$unlicensed"
  fi ;;
*)
  fail "no case" ;;
esac

status=0
sh "$(dirname "$0")/licence.sh" "$reuse" "$tree" >"$work/out" 2>&1 || status=$?
if [ -z "$unlicensed" ]; then
  [ "$status" -eq 0 ] || { cat "$work/out" >&2; fail "the project's own files, all licensed, failed"; }
else
  [ "$status" -ne 0 ] || { cat "$work/out" >&2; fail "$unlicensed, without its licence, passed"; }
  grep -qF "$unlicensed" "$work/out" || { cat "$work/out" >&2; fail "the failure does not name $unlicensed"; }
fi
# The strays are never named, passing or failing.
for stray in build.log debugsources.list debian/rules LastTest.log; do
  ! grep -qF "$stray" "$work/out" || { cat "$work/out" >&2; fail "it linted $stray"; }
done
echo "licence_files: $case: ok"
