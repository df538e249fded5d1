#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# differences.sh BUILD: what the C library's own query answers where C
# libraries differ, as the manual page's NOTES list them, through BUILD's
# example program on a private database: glibc or musl through
# tests/with_services.sh, a Windows build under wine through
# tests/windows/wine.sh. Prints each query and the port it gave, or "miss".
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
db=$(mktemp)
trap 'rm -f "$db"' EXIT

# An alias past the line's first 200 bytes, and a comment line whose tail,
# " fake 6666/tcp" from its 128th byte on, is no entry.
far="far 5555/tcp"
while [ ${#far} -lt 200 ]; do far="$far far-alias-${#far}"; done
comment="#"
while [ ${#comment} -lt 126 ]; do comment="${comment}x"; done
cat >"$db" <<END
kerberos 88/udp krb5
big 70000/tcp
2049 7777/tcp
stream 9/sctp
$far far-end
$comment fake 6666/tcp
END

if [ -f "$build/examples/getport.exe" ]; then
  run() {
    KRB5_WINE_SERVICES=$db sh "$here/../windows/wine.sh" "$build/measure" "$build/lib/krb5" \
      "$build/examples/getport.exe" "$@" | tr -d '\r'
  }
else
  run() { sh "$here/../with_services.sh" "$db" "$build/examples/getport" "$@"; }
fi

for query in "kerberos udp" "krb5 udp" "KERBEROS udp" "big tcp" "2049 tcp" "stream sctp" \
  "far-end tcp" "fake tcp"; do
  # shellcheck disable=SC2086 # the query is two words
  port=$(run $query 1)
  [ "$port" != 1 ] || port=miss
  printf '%-14s %s\n' "$query" "$port"
done
