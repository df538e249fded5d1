#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# with_services_test.sh FIXTURE DATABASE CASE: one case of with_services.sh's
# contract, which every suite runs under: a fault there hides the suites'
# own failures. Exit status 77 is a skip, with its reason on stdout.
set -u
fixture=$1 database=$2 case=$3
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT

fail() {
  echo "with_services.sh: $*" >&2
  exit 1
}

# The exit status of `with_services.sh DATABASE sh -c SCRIPT`, its output in
# $dir/out and $dir/err.
run() {
  sh "$fixture" "$@" >"$dir/out" 2>"$dir/err"
}

case $case in
exit_status)
  # A suite's failure is its status: one lost passes the run.
  for want in 0 1 7 125; do
    run "$database" sh -c "exit $want"
    got=$?
    [ "$got" -eq "$want" ] || fail "the command exited $want, the fixture $got"
  done
  run "$database" sh -c 'kill -TERM $$'
  got=$?
  [ "$got" -eq 143 ] || fail "a command killed by SIGTERM gave $got, not 143"
  ;;
preload_given_back)
  # libc.so.6 is loaded anyway, so preloading it changes nothing else.
  LD_PRELOAD=libc.so.6 run "$database" sh -c 'printf "%s\n" "${LD_PRELOAD-unset}"' ||
    fail "the command failed: $(cat "$dir/err")"
  [ "$(cat "$dir/out")" = libc.so.6 ] ||
    fail "LD_PRELOAD=libc.so.6 reached the command as '$(cat "$dir/out")'"
  LD_PRELOAD= run "$database" sh -c 'printf "[%s]\n" "${LD_PRELOAD-unset}"' || fail "the command failed"
  [ "$(cat "$dir/out")" = "[]" ] || fail "an empty LD_PRELOAD reached the command as $(cat "$dir/out")"
  (unset LD_PRELOAD; run "$database" sh -c 'printf "%s\n" "${LD_PRELOAD-unset}"') || fail "the command failed"
  [ "$(cat "$dir/out")" = unset ] || fail "an unset LD_PRELOAD reached the command as '$(cat "$dir/out")'"
  ;;
missing_database | uncopyable_database)
  # The command must not run on the machine's own database instead.
  bad=$dir/no-such-file
  if [ "$case" = uncopyable_database ]; then
    bad=$dir/a-directory
    mkdir "$bad"
  fi
  run "$bad" sh -c ': >"$1"' sh "$dir/ran"
  got=$?
  [ "$got" -ne 0 ] || fail "a database it cannot copy ($bad) passed"
  [ ! -e "$dir/ran" ] || fail "the command ran without its database ($bad)"
  ;;
plain_namespace_first)
  # Only real root can make a mount namespace without a user namespace; a
  # preload such as fakeroot's fakes getuid, not /proc.
  uid=$(awk '$1 == "Uid:" { print $2 }' /proc/self/status)
  map=$(awk '{ print $1, $2, $3 }' /proc/self/uid_map)
  if [ "$uid" != 0 ] || [ "$map" != "0 0 4294967295" ]; then
    echo "skipped: not real root in the first user namespace (uid $uid, uid_map '$map'), where only a user namespace can be made"
    exit 77
  fi
  run "$database" awk '{ print $1, $2, $3 }' /proc/self/uid_map || fail "the command failed: $(cat "$dir/err")"
  [ "$(cat "$dir/out")" = "0 0 4294967295" ] ||
    fail "as root the command ran in a user namespace (uid_map '$(cat "$dir/out")'), not a plain mount namespace"
  ;;
each_reason_given)
  # Where no namespace can be made, the line names why each attempt failed:
  # an unshare that fails every attempt with a reason of its own.
  mkdir "$dir/bin"
  printf '#!/bin/sh\necho "first line of $1"\necho "reason for $1"\nexit 1\n' >"$dir/bin/unshare"
  chmod +x "$dir/bin/unshare"
  PATH=$dir/bin:$PATH run "$database" true
  got=$?
  [ "$got" -eq 1 ] || fail "with no namespace it exited $got, not 1"
  [ "$(wc -l <"$dir/err")" -eq 1 ] || fail "with no namespace it said more than one line: $(cat "$dir/err")"
  for try in -m -rm; do
    grep -q -e "reason for $try" "$dir/err" || fail "the line gives no reason for unshare $try: $(cat "$dir/err")"
  done
  # -o runs the command anyway, the line in its environment, its status kept.
  PATH=$dir/bin:$PATH run -o "$database" \
    sh -c 'printf "%s|%s\n" "${KRB5_TEST_SERVICES-unset}" "$KRB5_TEST_SERVICES_UNAVAILABLE"; exit 5'
  got=$?
  [ "$got" -eq 5 ] || fail "with -o the command exited 5, the fixture $got"
  grep -q '^unset|.*reason for -m.*reason for -rm' "$dir/out" ||
    fail "with -o the command saw '$(cat "$dir/out")'"
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "with_services.sh: $case: ok"
