#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# expect_refusal.sh COMMAND [ARG...]: passes when COMMAND refuses cleanly:
# exit status 1 or 2 (not a signal), one line on stderr, nothing on stdout.
err=$(mktemp) || exit 1
trap 'rm -f "$err"' EXIT
out=$("$@" 2>"$err")
rc=$?
lines=$(wc -l <"$err")
cat "$err"
if [ "$rc" -ne 1 ] && [ "$rc" -ne 2 ]; then
  echo "exit status $rc, expected 1 or 2" >&2
  exit 1
fi
if [ "$lines" -ne 1 ] || [ -n "$out" ]; then
  echo "expected one line on stderr and nothing on stdout" >&2
  exit 1
fi
