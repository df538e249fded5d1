#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# expect_output.sh [-crlf] EXPECTED COMMAND [ARG...]: passes when COMMAND
# exits 0 having printed the one line EXPECTED on stdout (ended by CR LF
# with -crlf, as a Windows program's text output is). On a failure says
# what was expected and what came, stdout, stderr and exit status.
eol='\n' shown_eol=''
if [ "$1" = -crlf ]; then
  eol='\r\n' shown_eol=' (ended by CR LF)'
  shift
fi
expected=$1
shift
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
"$@" >"$scratch/out" 2>"$scratch/err"
rc=$?
printf "%s$eol" "$expected" >"$scratch/expected"
cat "$scratch/out"
cat "$scratch/err" >&2
if [ "$rc" -eq 0 ] && cmp -s "$scratch/out" "$scratch/expected"; then
  exit 0
fi
# od shows a stray CR or a missing newline, which a plain print would hide.
got=$(od -An -c "$scratch/out" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
printf '%s\n' "expected exit status 0 and the line '$expected'$shown_eol on stdout;" \
  "got exit status $rc, stdout [$got] and $(wc -l <"$scratch/err") line(s) on stderr" >&2
exit 1
