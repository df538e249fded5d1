#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# commit.sh CMAKE SOURCE [CMAKE_ARG...]: what configure says the tree is
# (cmake/Commit.cmake), in a clone of SOURCE's HEAD that each row changes
# first, from a clean checkout: an edit, staged or not, or a tracked file
# removed, is an uncommitted change; an untracked file is not; a tree that
# is not its own checkout names no commit.
set -eu
cmake=$1 source=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "commit: $*" >&2; exit 1; }
tree=$work/tree
git clone -q "$source" "$tree"
head=$(git -C "$tree" rev-parse HEAD)

# ROW: SETUP, run in the tree | what configure must say after "commit ".
while IFS='|' read -r setup expected; do
  [ -n "$setup" ] || continue
  [ ! -d "$work/away" ] || mv "$work/away" "$tree/.git"
  rm -rf "$work/.git"
  git -C "$tree" reset -q --hard
  git -C "$tree" clean -q -f -d
  expected=$(echo "$expected" | sed "s/HEAD/$head/")
  (cd "$tree" && eval "$setup" && "$cmake" -S . -B "$work/build" -DBUILD_TESTING=OFF "$@") \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "'$setup': configure failed"; }
  got=$(sed -n 's/^-- krb5 [^,]*, commit //p' "$work/configure.log")
  [ "$got" = "$expected" ] || fail "'$setup': configure says the commit is '$got', not '$expected'"
  echo "commit: '$setup': $got"
done <<'EOF'
:|HEAD (from git)
echo new >untracked-file|HEAD (from git)
echo changed >>README.md|HEAD (from git, with uncommitted changes)
echo changed >>README.md && git add README.md|HEAD (from git, with uncommitted changes)
rm CHANGELOG.md|HEAD (from git, with uncommitted changes)
mv .git "$work/away" && export GIT_CEILING_DIRECTORIES="$work"|unknown: neither an exported tarball nor a git checkout of this tree
mv .git "$work/away" && git init -q "$work"|unknown: neither an exported tarball nor a git checkout of this tree
EOF
