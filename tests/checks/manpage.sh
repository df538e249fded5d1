#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# manpage.sh PAGE: the manual page renders without a warning under man,
# groff and mandoc.
set -eu
page=$1
# The page is ASCII, and C the one locale every system has: under the
# caller's, if not installed, man warns that it cannot set it.
LC_ALL=C
export LC_ALL
fail() { echo "manpage: $*" >&2; exit 1; }
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
  fail "man failed (exit status $?): ${warnings:-no message}"
[ -z "$warnings" ] || fail "man: $warnings"
warnings=$(groff -ww -z -t -man "$page" 2>&1) || fail "groff failed (exit status $?): ${warnings:-no message}"
[ -z "$warnings" ] || fail "groff: $warnings"
mandoc -Tlint -W warning "$page" || fail "mandoc -Tlint found the above (exit status $?)"
echo "manpage: ok"
