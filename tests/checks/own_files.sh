#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# own_files.sh SOURCE_DIR: prints the project's own files there, one a line,
# relative to SOURCE_DIR, and on stderr where the list comes from. In a git
# checkout of the tree, those git tracks or would track (not ignored); in an
# unpacked release tarball, those its MANIFEST lists (cmake/Tarball.cmake
# writes it), whatever else a packager's build left there (a build log, rpm's
# debugsources.list, debian/); in a tree that is neither (a copy), every file
# but the presets' build/ and what a distribution adds to the unpacked tree
# (debian/, quilt's .pc/). Each way less every build tree, a directory that
# holds a CMakeCache.txt (debhelper's obj-*, say).
set -eu
cd "$1"
builds=$(find . -name CMakeCache.txt ! -path './.git/*' | sed 's|^\./||; s|CMakeCache\.txt$||')
top=$(git rev-parse --show-toplevel 2>/dev/null || true)
if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$(pwd -P)" ]; then
  echo "own_files: the files git tracks or would track in $1" >&2
  git -c core.quotePath=false ls-files --cached --others --exclude-standard
elif [ -f MANIFEST ]; then
  echo "own_files: the files $1/MANIFEST lists" >&2
  cat MANIFEST
else
  echo "own_files: $1 is no git checkout and has no MANIFEST: every file but build trees, debian/ and .pc/" >&2
  find . \( -path ./build -o -path ./debian -o -path ./.pc -o -path ./.git \) -prune \
    -o \( -type f -o -type l \) -print | sed 's|^\./||'
fi | builds=$builds awk 'BEGIN { n = split(ENVIRON["builds"], b, "\n") }
  { for (i = 1; i <= n; i++) if (b[i] != "" && index($0, b[i]) == 1) next; print }' |
  while IFS= read -r f; do
    # A tracked file deleted from the tree is no longer the project's.
    if [ -f "$f" ] || [ -L "$f" ]; then printf '%s\n' "$f"; fi
  done
