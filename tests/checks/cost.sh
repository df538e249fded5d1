#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# cost.sh VALGRIND COST_GUARD [LIMIT_PERCENT]: instructions per call of
# krb5_getportbyname against the bare query that cost_guard makes (the
# reentrant one with a 1 KiB stack buffer, where the C library has it), for
# the first entry of the machine's services database (the cheapest lookup,
# where the library's own share is largest), counted by callgrind. Fails when
# the library costs more than LIMIT_PERCENT (5) more.
# The figures are those of glibc's files backend, with no nscd answering:
# run it under tests/with_services.sh, which pins both.
set -euo pipefail
valgrind=$1 program=$2
limit=${3:-5}
calls=2000
backend=files
if [ -e /etc/nsswitch.conf ]; then
  backend=$(sed -n 's/^[[:space:]]*services:[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*$/\1/p' /etc/nsswitch.conf)
fi
[ "$backend" = files ] ||
  { echo "cost: the services backend here is '$backend', not files alone: run under tests/with_services.sh" >&2; exit 1; }
[ ! -S /var/run/nscd/socket ] ||
  { echo "cost: nscd answers here: run under tests/with_services.sh" >&2; exit 1; }
echo "cost: counted under 'services: files', without nscd" >&2
read -r service proto < <(awk '!/^[[:space:]]*#/ && split($2, pp, "/") == 2 { print $1, pp[2]; exit }' /etc/services)
[ -n "$service" ] || { echo "cost: no entry in /etc/services" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {
  "$valgrind" --tool=callgrind --callgrind-out-file="$out/$1" --toggle-collect="measure_$1" \
    "$program" "$1" "$service" "$proto" "$calls" 2>"$out/$1.log" ||
    { cat "$out/$1.log" >&2; exit 1; }
  sed -n 's/^summary: //p' "$out/$1"
}
krb5=$(count krb5)
bare=$(count bare)
awk -v k="$krb5" -v b="$bare" -v n="$calls" -v limit="$limit" -v s="$service/$proto" 'BEGIN {
  extra = (k - b) / b * 100
  printf "cost: %s: %.0f instructions per call through krb5_getportbyname, %.0f bare: %+.0f (%+.2f %%, limit %s %%)\n",
         s, k / n, b / n, (k - b) / n, extra, limit
  exit extra > limit
}'
