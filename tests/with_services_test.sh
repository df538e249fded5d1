#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# with_services_test.sh FIXTURE DATABASE CASE [proot]: one case of
# with_services.sh's contract, which every suite runs under: a fault there
# hides the suites' own failures. With proot, the fixture finds no namespace
# (an unshare that refuses), as an ordinary user in a chroot does, and takes
# proot. Exit status 77 is a skip, with its reason on stdout.
set -u
fixture=$1 database=$2 case=$3 mode=${4:-}
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
unshare=$(command -v unshare)
mkdir "$dir/bin" "$dir/refused"
printf '#!/bin/sh\necho "unshare: refused here"\nexit 1\n' >"$dir/refused/unshare"
chmod +x "$dir/refused/unshare"
want_fixture=
nscd_dir=$(realpath -m /var/run/nscd)
parent=$(dirname "$nscd_dir")
namespace=
for try in -m -rm; do
  if "$unshare" "$try" true 2>/dev/null; then namespace=$try; break; fi
done
# Where this user may write the parent of a missing nscd directory, proot
# would make it on the machine, and the fixture takes no proot: there the
# parent is made read-only in a namespace first, as an ordinary user sees it.
read_only=
case $case in refuses_proot_*) mode=proot ;; esac
if [ "$mode" = proot ] || [ "$case" = each_reason_given ]; then
  if [ ! -d "$nscd_dir" ] && [ -w "$parent" ]; then
    if [ -z "$namespace" ]; then
      echo "skipped: this user may write $parent, and no namespace can be made here to make it read-only"
      exit 77
    fi
    read_only=1
  fi
fi
if [ "$mode" = proot ]; then
  PATH=$dir/refused:$PATH
  want_fixture=proot
fi

fail() {
  echo "with_services.sh: $*" >&2
  exit 1
}

# The exit status of `with_services.sh DATABASE sh -c SCRIPT`, its output in
# $dir/out and $dir/err.
fixture_run() {
  if [ -n "$read_only" ]; then
    "$unshare" "$namespace" sh -c 'mount -n --bind "$1" "$1" && mount -n -o remount,bind,ro "$1" &&
      shift && exec sh "$@"' sh "$parent" "$fixture" "$@"
  else
    sh "$fixture" "$@"
  fi
}
run() {
  fixture_run "$@" >"$dir/out" 2>"$dir/err"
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
  # A process that the command leaves behind, and that ends after it (a
  # private nscd, say), has no say in the status.
  run "$database" sh -c '(sleep 0.3 &); exit 7'
  got=$?
  [ "$got" -eq 7 ] || fail "a command that exited 7, leaving a process behind, gave $got"
  # And the copy is what the command sees, by the way it was asked for.
  run "$database" sh -c '[ /etc/services -ef "$KRB5_TEST_SERVICES" ] &&
    cmp -s "$1" /etc/services && grep -qx "services: files" /etc/nsswitch.conf &&
    printf "%s\n" "$KRB5_TEST_FIXTURE"' sh "$database" ||
    fail "the command did not see the database's copy laid: $(cat "$dir/err")"
  [ -z "$want_fixture" ] || [ "$(cat "$dir/out")" = "$want_fixture" ] ||
    fail "the fixture took '$(cat "$dir/out")', not $want_fixture"
  ;;
given_dirs)
  # Where the machine has no nscd directory (nscd installed, never started)
  # the command gets an empty one it may write, the machine none, and what
  # stood beside it stays in view; a directory of -h is hidden so too.
  # Where the machine has one, it is taken away in a namespace first, the
  # parent then read-only (for proot, as above).
  outer=
  if [ -e "$nscd_dir" ] || [ -n "$read_only" ]; then
    if [ -z "$namespace" ]; then
      echo "skipped: the machine has a $nscd_dir, and no namespace can be made here to take it away"
      exit 77
    fi
    outer="$unshare $namespace"
  fi
  mkdir "$dir/hide"
  : >"$dir/hide/machine's"
  # shellcheck disable=SC2086 # the outer command, if any
  $outer sh -c '
    nscd_dir=$1 parent=$2 hide=$3 read_only=$4
    shift 4
    if [ -e "$nscd_dir" ] || [ -n "$read_only" ]; then
      mount -n -t tmpfs none "$parent" && : >"$parent/beside" && mount -n -o remount,bind,ro "$parent" || exit 2
    fi
    before=$(ls -A "$parent")
    "$@" sh -c "
      [ -d \"\$1\" ] && [ -z \"\$(ls -A \"\$1\")\" ] && : >\"\$1/socket\" &&
      [ \"\$(ls -A \"\$2\" | grep -vx nscd)\" = \"\$4\" ] &&
      [ -z \"\$(ls -A \"\$3\")\" ] && : >\"\$3/own\" &&
      printf \"%s\" \"\$KRB5_TEST_HIDDEN\" | grep -qx \"\$1\" &&
      printf \"%s\" \"\$KRB5_TEST_HIDDEN\" | grep -qx \"\$3\"" sh "$nscd_dir" "$parent" "$hide" "$before" ||
      { echo "the command did not get an empty $nscd_dir and $hide of its own, and $parent as it was"; exit 1; }
    [ ! -e "$nscd_dir" ] || { echo "the fixture made $nscd_dir on the machine"; exit 1; }
    [ "$(ls -A "$parent")" = "$before" ] ||
      { echo "the fixture left $(ls -A "$parent") in $parent, not $before"; exit 1; }' \
    sh "$nscd_dir" "$parent" "$dir/hide" "$read_only" sh "$fixture" -h "$dir/hide" "$database" >"$dir/out" 2>&1 ||
    fail "$(cat "$dir/out")"
  [ "$(ls -A "$dir/hide")" = "machine's" ] || fail "-h $dir/hide wrote the machine's directory"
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
  # So too a proot that cannot lay a file.
  printf '#!/bin/sh\necho "first line of $1"\necho "reason for $1"\nexit 1\n' >"$dir/bin/unshare"
  printf '#!/bin/sh\necho "first line"\necho "reason for proot"\nexit 1\n' >"$dir/bin/proot"
  chmod +x "$dir/bin/unshare" "$dir/bin/proot"
  PATH=$dir/bin:$PATH run "$database" true
  got=$?
  [ "$got" -eq 1 ] || fail "with no namespace it exited $got, not 1"
  [ "$(wc -l <"$dir/err")" -eq 1 ] || fail "with no namespace it said more than one line: $(cat "$dir/err")"
  for try in -m -rm proot; do
    grep -q -e "reason for $try" "$dir/err" || fail "the line gives no reason for $try: $(cat "$dir/err")"
  done
  # -o runs the command anyway, the line in its environment, its status kept.
  PATH=$dir/bin:$PATH run -o "$database" \
    sh -c 'printf "%s|%s\n" "${KRB5_TEST_SERVICES-unset}" "$KRB5_TEST_SERVICES_UNAVAILABLE"; exit 5'
  got=$?
  [ "$got" -eq 5 ] || fail "with -o the command exited 5, the fixture $got"
  grep -q '^unset|.*reason for -m.*reason for -rm.*reason for proot' "$dir/out" ||
    fail "with -o the command saw '$(cat "$dir/out")'"
  ;;
refuses_proot_reading_another_file | refuses_proot_reading_nothing)
  # proot must be seen to lay the file, not only to start: one whose read
  # passes untraced (seccomp's acceleration, say) and gives another file, or
  # one that starts and reads nothing, is no fixture, with its acceleration
  # or without.
  if [ "$case" = refuses_proot_reading_another_file ]; then
    printf '#!/bin/sh\necho "the machine'"'"'s own services"\n' >"$dir/bin/proot"
  else
    printf '#!/bin/sh\nexit 0\n' >"$dir/bin/proot"
  fi
  why="what it read was not the file laid"
  chmod +x "$dir/bin/proot"
  PATH=$dir/bin:$PATH run "$database" sh -c ': >"$1"' sh "$dir/ran"
  got=$?
  [ "$got" -eq 1 ] || fail "with a proot that lays no file it exited $got, not 1: $(cat "$dir/err")"
  [ ! -e "$dir/ran" ] || fail "the command ran under a proot that lays no file"
  for seccomp in on off; do
    grep -qF "proot (seccomp $seccomp): $why" "$dir/err" ||
      fail "the line does not say, for seccomp $seccomp, '$why': $(cat "$dir/err")"
  done
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "with_services.sh: $case: ok"
