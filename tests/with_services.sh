#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# with_services.sh [-o] [-h DIR]... DATABASE COMMAND [ARG...]: runs COMMAND
# with a copy of DATABASE laid over /etc/services, and "services: files" over
# /etc/nsswitch.conf, so that its answers never depend on the machine's
# database. COMMAND finds the copy in KRB5_TEST_SERVICES and may rewrite it
# in place. -h hides DIR behind an empty one of COMMAND's own, which it may
# write. nscd's socket directory is always so: glibc asks a running nscd
# before it reads nsswitch.conf, which would answer from the machine's
# database; where the machine has none (nscd installed but never started)
# COMMAND gets an empty one all the same, for a private nscd, and the
# machine's directories are left as they are. KRB5_TEST_HIDDEN lists the
# directories so given, a line each.
# What the machine allows is found by trying: a plain mount namespace, then
# one inside a user namespace, then proot, which lays the files by tracing
# COMMAND's system calls where no namespace can be made (as an ordinary user
# in a chroot); KRB5_TEST_FIXTURE names the one taken (-m, -rm or proot).
# They are tried without the caller's preload, if any, which COMMAND gets
# back: fakeroot's fakes the uid, which a user namespace would then fail to
# map.
# Where none works it fails with one line that says why and what to do;
# with -o it runs COMMAND as it is instead, without KRB5_TEST_SERVICES and
# with that line in KRB5_TEST_SERVICES_UNAVAILABLE, so that a test program
# can list its tests, and those that need the database fail giving the line.
set -eu
optional=
# glibc's socket path is under /var/run, which is most often /run.
nscd_dir=$(realpath -m /var/run/nscd)
hide="$nscd_dir
"
while getopts oh: flag; do
  case $flag in
    o) optional=1 ;;
    h) hide="$hide$OPTARG
" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
database=$1
shift

# The tries and the mounts run without the preload; COMMAND gets it back.
preload_set=${LD_PRELOAD+1} preload=${LD_PRELOAD-}
bare() { env -u LD_PRELOAD "$@"; }

fixture=
whys=
for try in -m -rm; do
  if why=$(bare unshare "$try" mount -n --bind /etc/services /etc/services 2>&1); then
    fixture=$try
    break
  fi
  # Each attempt's own reason: a missing mount fails the first one for
  # another reason than the second's.
  whys="$whys${whys:+; }unshare $try: $(printf '%s\n' "$why" | tail -n 1)"
done
if [ -z "$fixture" ]; then
  # proot must be seen to lay a file, not only to start. It cannot trace a
  # process traced already (under proot itself, say): it would hang.
  tracer=$(awk '$1 == "TracerPid:" { print $2 }' /proc/self/status 2>/dev/null || true)
  if ! command -v proot >/dev/null 2>&1; then
    whys="$whys; proot: not found"
  elif [ -n "$tracer" ] && [ "$tracer" != 0 ]; then
    whys="$whys; proot: this process is traced already (by process $tracer)"
  elif [ ! -d "$nscd_dir" ] && [ -w "$(dirname "$nscd_dir")" ]; then
    # It makes a missing directory to bind over on the machine, where it may.
    whys="$whys; proot: it would make $nscd_dir on the machine, whose $(dirname "$nscd_dir") this user may write"
  else
    # Read as the tests read it. Where proot's seccomp acceleration lets
    # some calls through untraced (5.4 on newer kernels: the file's own
    # contents read), it runs without.
    probe=$(mktemp)
    echo "krb5 test probe $$" >"$probe"
    for seccomp in on off; do
      if [ "$seccomp" = off ]; then PROOT_NO_SECCOMP=1; export PROOT_NO_SECCOMP; fi
      if why=$(bare proot -b "$probe:/etc/services" sh -c \
                 '[ /etc/services -ef "$1" ] && cat /etc/services' sh "$probe" 2>&1); then
        [ "$why" != "$(cat "$probe")" ] || { fixture=proot; break; }
        why="what it read was not the file laid"
      fi
      whys="$whys; proot (seccomp $seccomp): $(printf '%s\n' "${why:-it laid no file}" | tail -n 1)"
    done
    rm -f "$probe"
    [ -n "$fixture" ] || unset PROOT_NO_SECCOMP
  fi
fi
if [ -z "$fixture" ]; then
  line="with_services.sh: cannot lay a private services database here ($whys); run the tests as root, allow user namespaces, install proot, or configure with -DKRB5_TEST_PRIVATE_DATABASE=OFF to leave out the tests that need it"
  if [ -z "$optional" ]; then
    echo "$line" >&2
    exit 1
  fi
  unset KRB5_TEST_SERVICES
  KRB5_TEST_SERVICES_UNAVAILABLE=$line
  export KRB5_TEST_SERVICES_UNAVAILABLE
  exec "$@"
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$database" "$dir/services"
printf 'services: files\n' >"$dir/nsswitch.conf"
chmod -R a+rwX "$dir"
# What there is to hide, and nscd's directory in any case.
given=
set -f
IFS='
'
for d in $hide; do
  if [ -d "$d" ] || [ "$d" = "$nscd_dir" ]; then
    given="$given$d
"
  fi
done
unset IFS
set +f
KRB5_TEST_SERVICES=$dir/services KRB5_TEST_FIXTURE=$fixture KRB5_TEST_HIDDEN=$given
export KRB5_TEST_SERVICES KRB5_TEST_FIXTURE KRB5_TEST_HIDDEN

# COMMAND, with the caller's preload back; its status is also written to
# STATUS_FILE, if given (proot exits with that of the last process it
# traced, or 255 for one killed by a signal).
run='
  preload_set=$1 preload=$2 status_file=$3
  shift 3
  if [ -n "$preload_set" ]; then
    LD_PRELOAD=$preload
    export LD_PRELOAD
  fi
  status=0
  "$@" || status=$?
  if [ -n "$status_file" ]; then echo "$status" >"$status_file"; fi
  exit "$status"'

status=0
if [ "$fixture" = proot ]; then
  set -f
  IFS='
'
  binds="-b
$dir/services:/etc/services"
  if [ -e /etc/nsswitch.conf ]; then
    binds="$binds
-b
$dir/nsswitch.conf:/etc/nsswitch.conf"
  fi
  # An empty directory of $dir's over each, which COMMAND may write; proot
  # makes one that is missing (nscd's) in its own view alone, as the user
  # may not write its parent (above).
  n=0
  for d in $given; do
    n=$((n + 1))
    mkdir -m 777 "$dir/hidden.$n"
    binds="$binds
-b
$dir/hidden.$n:$d"
  done
  # shellcheck disable=SC2086 # split on newlines
  bare proot $binds sh -c "$run" sh "$preload_set" "$preload" "$dir/status" "$@" || status=$?
  unset IFS
  if [ -s "$dir/status" ]; then status=$(cat "$dir/status"); fi
  exit "$status"
fi

bare unshare "$fixture" sh -c '
  set -eu
  dir=$1 given=$2
  shift 2
  mount -n --bind "$dir/services" /etc/services
  if [ -e /etc/nsswitch.conf ]; then
    mount -n --bind "$dir/nsswitch.conf" /etc/nsswitch.conf
  fi
  set -f
  IFS="
"
  for d in $given; do
    if [ -d "$d" ]; then
      mount -n -t tmpfs none "$d"
      continue
    fi
    # Missing (nscd'\''s): a tmpfs over its parent, with what the parent
    # held bound back, takes it; the machine'\''s parent is left as it is.
    parent=$(dirname "$d")
    mkdir "$dir/parent"
    mount -n --rbind "$parent" "$dir/parent"
    mount -n -t tmpfs -o "mode=$(stat -c %a "$parent")" none "$parent"
    for e in $(ls -A "$dir/parent"); do
      if [ -e "$parent/$e" ] || [ -L "$parent/$e" ]; then
        continue
      elif [ -L "$dir/parent/$e" ]; then
        ln -s "$(readlink "$dir/parent/$e")" "$parent/$e"
      elif [ -d "$dir/parent/$e" ]; then
        mkdir "$parent/$e"
        mount -n --rbind "$dir/parent/$e" "$parent/$e"
      else
        : >"$parent/$e"
        mount -n --bind "$dir/parent/$e" "$parent/$e"
      fi
    done
    mkdir "$d"
  done
  unset IFS
  exec sh -c "$0" sh "$@"' "$run" "$dir" "$given" "$preload_set" "$preload" "" "$@" || status=$?
exit "$status"
