#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# manpage.sh PAGE...: each manual page renders without a warning under man,
# groff and mandoc.
set -eu
# The page is ASCII, and C the one locale every system has: under the
# caller's, if not installed, man warns that it cannot set it.
LC_ALL=C
export LC_ALL
fail() { echo "manpage: $*" >&2; exit 1; }
[ $# -gt 0 ] || fail "no page given"
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man failed on $page (exit status $?): ${warnings:-no message}"
  [ -z "$warnings" ] || fail "man: $page: $warnings"
  warnings=$(groff -ww -z -t -man "$page" 2>&1) || fail "groff failed on $page (exit status $?): ${warnings:-no message}"
  [ -z "$warnings" ] || fail "groff: $page: $warnings"
  mandoc -Tlint -W warning "$page" || fail "mandoc -Tlint found the above in $page (exit status $?)"
done
echo "manpage: ok"
