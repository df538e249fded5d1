#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# backend_test.sh WITH_SERVICES BACKEND DATABASE LIMIT CASE: one case of
# backend.sh's contract, under with_services.sh as the backend tests run it:
# a fault there passes every test under a backend. LIMIT is the tests' time
# limit in seconds, as scaled for this build; every wait here is a part of it.
#   exit_status.nscd             the command's status, through a private nscd
#                                in a PID namespace of its own
#   exit_status.nscd_watched     the same where no PID namespace is made (as
#                                under proot), the nscd ended by backend.sh
#   refuses_unlaid.unset         no KRB5_TEST_SERVICES: refused, nothing run
#   refuses_unlaid.copy          a copy of the database that is not laid over
#                                /etc/services
#   refuses_unlaid.machine_path  /etc/services itself, which is the same file
#                                as itself, and no private one
#   db_keys                      libnss-db answers by name, each alias, the
#                                first among them, and port
#   nscd_watcher_ends_it         backend.sh and its command killed, as ctest
#                                kills a test at its limit, where no PID
#                                namespace is made: the watcher ends nscd
set -u
with_services=$1 backend=$2 database=$3 limit=$4 case=$5
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "backend.sh: $case: $*" >&2
  exit 1
}
# wait_for SECONDS COMMAND...: until COMMAND succeeds, for at most SECONDS.
wait_for() {
  tries=$(($1 * 20))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}
part=$((limit / 4))
[ "$part" -gt 0 ] || part=1

# The backend's fixture, as the backend tests run it; with -w, backend.sh
# takes the way it takes under proot, where no PID namespace is made.
under() { # [-h DIR] [-w] BACKEND_NAME COMMAND...
  hide='' fixture_way=''
  if [ "$1" = -h ]; then hide="-h $2"; shift 2; fi
  if [ "$1" = -w ]; then fixture_way=KRB5_TEST_FIXTURE=proot; shift; fi
  # shellcheck disable=SC2086 # -h and its directory, if any
  sh "$with_services" $hide "$database" env $fixture_way sh "$backend" "$@"
}

case $case in
exit_status.nscd | exit_status.nscd_watched)
  # Every test under nscd passes if its status is lost.
  way=
  [ "$case" = exit_status.nscd_watched ] && way=-w
  for want in 0 1 7; do
    under $way nscd sh -c "exit $want" >"$dir/out" 2>&1
    got=$?
    [ "$got" -eq "$want" ] || fail "the command exited $want, backend.sh $got: $(cat "$dir/out")"
  done
  # And the command ran beside the private nscd.
  under $way nscd sh -c '
    [ "$KRB5_TEST_BACKEND" = nscd ] && [ -s "$(dirname "$KRB5_TEST_SERVICES")/nscd.pid" ]' ||
    fail "the command did not run beside the private nscd"
  ;;
refuses_unlaid.unset | refuses_unlaid.copy | refuses_unlaid.machine_path)
  # backend.sh writes the nsswitch.conf beside the database: anywhere but
  # over the private one it would write the machine's.
  cp "$database" "$dir/services"
  : >"$dir/nsswitch.conf"
  case $case in
    *.unset) set -- env -u KRB5_TEST_SERVICES ;;
    *.copy) set -- env KRB5_TEST_SERVICES="$dir/services" ;;
    *.machine_path) set -- env KRB5_TEST_SERVICES=/etc/services ;;
  esac
  sh "$with_services" "$database" "$@" sh "$backend" files sh -c ': >"$1"' sh "$dir/ran" \
    >"$dir/out" 2>&1
  got=$?
  [ "$got" -eq 1 ] || fail "backend.sh exited $got, not 1: $(cat "$dir/out")"
  [ ! -e "$dir/ran" ] || fail "the command ran without a private database laid"
  grep -q "no private database laid over /etc/services" "$dir/out" ||
    fail "the refusal does not say why: $(cat "$dir/out")"
  ;;
db_keys)
  # Each of the keys of libnss-db's Makefile: a lookup that misses falls
  # to no other backend ("services: db" alone).
  printf 'krb5-test-db 4242/tcp krb5-first krb5-second # a comment\nkrb5-test-other 4343/udp\n' \
    >"$dir/db.services"
  database=$dir/db.services
  under -h /var/lib/misc db sh -c '
    for key in krb5-test-db/tcp krb5-test-db krb5-first/tcp krb5-first krb5-second/tcp krb5-second \
               4242/tcp 4242; do
      got=$(getent services "$key") || { echo "no entry for $key"; exit 1; }
      set -- $got
      [ "$1 $2" = "krb5-test-db 4242/tcp" ] || { echo "$key gave: $got"; exit 1; }
    done
    ! getent services krb5-test-db/udp || { echo "krb5-test-db/udp answered"; exit 1; }
    [ "$(getent services krb5-test-other/udp | cut -c1-15)" = krb5-test-other ]' \
    >"$dir/out" 2>&1 || fail "$(cat "$dir/out")"
  ;;
nscd_watcher_ends_it)
  # The command tells its fixture's directory and nscd's pid, then waits to
  # be killed.
  cat >"$dir/hold.sh" <<'EOF'
fixture=$(dirname "$KRB5_TEST_SERVICES")
printf '%s %s\n' "$(cat "$fixture/nscd.pid")" "$fixture" >"$1.part"
mv "$1.part" "$1"
exec sleep "$2"
EOF
  # An nscd that keeps the descriptors it inherits, as nscd -d does (-F
  # closes them): the lifeline's write end must not reach it.
  real_nscd=$(command -v nscd || echo /usr/sbin/nscd)
  mkdir "$dir/bin"
  printf '#!/bin/sh\nif [ "$1" = -F ]; then shift; exec "%s" -d "$@"; fi\nexec "%s" "$@"\n' \
    "$real_nscd" "$real_nscd" >"$dir/bin/nscd"
  chmod +x "$dir/bin/nscd"
  PATH=$dir/bin:$PATH under -w nscd sh "$dir/hold.sh" "$dir/pids" "$limit" >"$dir/out" 2>&1 &
  fixture=$!
  wait_for "$part" test -s "$dir/pids" ||
    { kill "$fixture"; fail "the command did not start beside nscd: $(cat "$dir/out")"; }
  # The path last, where read keeps its spaces.
  read -r nscd fixture_dir <"$dir/pids"
  kill -0 "$nscd" || fail "no nscd $nscd running beside the command"
  # As ctest does at a test's limit: the test's tree of processes, found
  # from their parents in /proc, killed. nscd, whose parent is gone, has
  # left the tree.
  tree=$(for stat in /proc/[0-9]*/stat; do cat "$stat" 2>/dev/null; echo; done |
    sed -n 's/^\([0-9]*\) .*) [A-Za-z] \([0-9]*\) .*/\1 \2/p' | awk -v root="$fixture" '
    { children[$2] = children[$2] " " $1 }
    END {
      todo = root
      while (todo != "") {
        n = split(todo, now, " ")
        todo = ""
        for (i = 1; i <= n; i++) { print now[i]; todo = todo " " children[now[i]] }
      }
    }')
  # shellcheck disable=SC2086,SC2116 # the pids on one line
  tree=$(echo $tree)
  case " $tree " in
    *" $nscd "*) kill "$nscd"; fail "nscd $nscd is inside the fixture's tree of processes ($tree)" ;;
  esac
  # shellcheck disable=SC2086 # the pids
  kill -KILL $tree
  wait "$fixture" 2>/dev/null || :   # killed, as meant
  gone() { [ ! -e "/proc/$nscd" ] || awk '$3 == "Z" { exit 0 } { exit 1 }' "/proc/$nscd/stat" 2>/dev/null; }
  if ! wait_for "$part" gone; then
    kill "$nscd"
    rm -rf "$fixture_dir"
    fail "nscd $nscd ran on for $part s after the fixture's processes ($tree) were killed"
  fi
  # What the fixture, killed, left.
  rm -rf "$fixture_dir"
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "backend.sh: $case: ok"
