#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# manpage_refuses.sh PAGE CASE: manpage.sh refuses PAGE with one fault added,
# and names it. Each case's fault is one that only the tool it names sees, so
# that each of the three checks is shown to count.
set -u
page=$1 case=$2
case $case in
# A word wider than man's 80 columns, narrower than groff's 6.5-inch line.
# groff 1.22 says it "can't break line", 1.23 "cannot", later ones that
# it "cannot adjust line".
man_word_wider_than_terminal)
  fault=$(printf '%85s' '' | tr ' ' a) seen="can.t break line\|cannot break line\|cannot adjust line" ;;
groff_undefined_register) fault='\n[no-such-register]' seen=no-such-register ;;
mandoc_empty_paragraph) fault='.SH EMPTY
.PP
.SH AFTER
text' seen=PP ;;
*) echo "manpage_refuses: no case $case" >&2; exit 2 ;;
esac
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
{ cat "$page"; printf '%s\n' "$fault"; } >"$dir/broken.3"
sh "$(dirname "$0")/manpage.sh" "$dir/broken.3" >"$dir/out" 2>&1
rc=$?
cat "$dir/out"
if [ "$rc" -eq 0 ] || grep -q 'manpage: ok' "$dir/out"; then
  echo "manpage_refuses: a page with '$fault' passed" >&2
  exit 1
fi
grep -q -e "$seen" "$dir/out" || { echo "manpage_refuses: the refusal does not name $seen" >&2; exit 1; }
echo "manpage_refuses: $case: refused"
