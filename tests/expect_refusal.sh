#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# expect_refusal.sh COMMAND [ARG...]: passes when COMMAND refuses cleanly:
# exit status 1 or 2 (not a signal), one line on stderr, nothing on stdout.
# On a failure says what was expected and what came.
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
"$@" >"$scratch/out" 2>"$scratch/err"
rc=$?
lines=$(wc -l <"$scratch/err")
cat "$scratch/err"
if { [ "$rc" -eq 1 ] || [ "$rc" -eq 2 ]; } && [ "$lines" -eq 1 ] && [ ! -s "$scratch/out" ]; then
  exit 0
fi
got=$(od -An -c "$scratch/out" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
printf '%s\n' "expected a refusal: exit status 1 or 2, one line on stderr and nothing on stdout;" \
  "got exit status $rc, $lines line(s) on stderr and stdout [$got]" >&2
exit 1
