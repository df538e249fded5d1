#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# licence.sh REUSE SOURCE_DIR: reuse lint over the project's own files
# (own_files.sh) alone, copied to a scratch tree, so that neither a build tree
# inside the source nor, in an unpacked tarball, a distribution's packaging is
# judged.
set -eu
reuse=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$(dirname "$0")/own_files.sh" "$source_dir" >"$work/files"
[ -s "$work/files" ] || { echo "licence: no files found in $source_dir" >&2; exit 1; }
mkdir "$work/tree"
(cd "$source_dir" && tar -cf - --no-recursion -T "$work/files") | tar -xf - -C "$work/tree"
# The copy is no repository, nor inside one (a TMPDIR in the build tree, say),
# or reuse would leave out what that repository ignores.
GIT_CEILING_DIRECTORIES=$work "$reuse" --root "$work/tree" lint
