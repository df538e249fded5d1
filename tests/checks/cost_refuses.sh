#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# cost_refuses.sh COST_SH PYTHON3: cost.sh counts the files backend alone,
# with no nscd answering. Run inside tests/with_services.sh's namespace,
# where this writes each row's lines into the private nsswitch.conf that it
# laid over /etc/nsswitch.conf (in a namespace, or under proot), and
# makes nscd's socket at the path glibc asks it at (/var/run/nscd/socket),
# and runs cost.sh with a valgrind that counts 1000 instructions for each
# query: a refused row must name what it refuses, an accepted one count.
set -eu
cost_sh=$1 python3=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "cost_refuses: $*" >&2; exit 1; }
[ -n "${KRB5_TEST_SERVICES:-}" ] || fail "run it under tests/with_services.sh"
[ -e /etc/nsswitch.conf ] ||
  { echo "skipped: this machine has no /etc/nsswitch.conf to lay the rows' lines over"; exit 77; }

printf '#!/bin/sh\nfor arg; do\n  case $arg in --callgrind-out-file=*) echo "summary: 1000" >"${arg#*=}" ;; esac\ndone\n' \
  >"$work/valgrind"
chmod +x "$work/valgrind"
nsswitch=$(dirname "$KRB5_TEST_SERVICES")/nsswitch.conf
[ /etc/nsswitch.conf -ef "$nsswitch" ] || fail "no private nsswitch.conf laid over /etc/nsswitch.conf"
cp "$nsswitch" "$work/nsswitch.conf.laid"
trap 'cp "$work/nsswitch.conf.laid" "$nsswitch"; rm -rf "$work"' EXIT
# with_services.sh hid nscd's directory behind an empty one where it is;
# elsewhere it is made here, on an empty /var/run.
socket=/var/run/nscd/socket
if [ ! -d /var/run/nscd ]; then
  mount -t tmpfs none "$(readlink -f /var/run)"
  mkdir /var/run/nscd
fi

failed=
# ROW: NSSWITCH LINES (printf %b) | nscd or - | what cost.sh must say, or
# "counts" where it must count.
while IFS='|' read -r lines nscd expected; do
  [ -n "$lines" ] || continue
  printf '%b\n' "$lines" >"$nsswitch"
  rm -f "$socket"
  if [ "$nscd" = nscd ]; then
    "$python3" -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$socket"
    [ -S "$socket" ] || fail "could not make a socket at $socket"
  fi
  row="'$lines'"
  [ "$nscd" = - ] || row="$row, nscd's socket there"
  # Every row is tried; a wrong one says so, with cost.sh's output.
  wrong=
  if bash "$cost_sh" "$work/valgrind" cost_guard >"$work/out" 2>&1; then
    if [ "$expected" != counts ]; then
      wrong="counted, expected it to say: $expected"
    elif ! grep -qF "counted under 'services: files', without nscd" "$work/out"; then
      wrong="counted without saying under what"
    fi
  elif [ "$expected" = counts ]; then
    wrong="refused, expected it to count"
  elif ! grep -qF -- "$expected" "$work/out"; then
    wrong="refused without saying: $expected"
  fi
  if [ -n "$wrong" ]; then
    cat "$work/out" >&2
    echo "cost_refuses: $row: $wrong" >&2
    failed=1
  else
    printf 'cost_refuses: %s: %s\n' "$row" "$expected"
  fi
done <<'EOF'
services: files|-|counts
services:files|-|counts
  services:\tfiles  |-|counts
#services: db\nservices: files|-|counts
hosts: files dns\nservices: files\nprotocols: db files|-|counts
services: db files|-|the services backend here is 'db files', not files alone
services: files db|-|the services backend here is 'files db', not files alone
services: db|-|the services backend here is 'db', not files alone
services: files [NOTFOUND=return] db|-|the services backend here is 'files [NOTFOUND=return] db'
services: files|nscd|nscd answers here
EOF
[ -z "$failed" ] || fail "cost.sh counted or refused a row wrongly (above)"
