#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# with_services.sh [-o] [-h DIR]... DATABASE COMMAND [ARG...]: runs COMMAND in
# a private mount namespace with a copy of DATABASE laid over /etc/services,
# and "services: files" over /etc/nsswitch.conf, so that its answers never
# depend on the machine's database. COMMAND finds the copy in
# KRB5_TEST_SERVICES and may rewrite it in place. -h hides DIR behind an
# empty one. nscd's socket directory is always hidden so: glibc asks a
# running nscd before it reads nsswitch.conf, which would answer from the
# machine's database.
# What the machine allows is found by trying: a plain mount namespace, then
# one inside a user namespace. Both are tried without the caller's preload,
# if any, which COMMAND gets back: fakeroot's fakes the uid, which a user
# namespace would then fail to map.
# Where neither works it fails with one line that says why and what to do;
# with -o it runs COMMAND as it is instead, without KRB5_TEST_SERVICES and
# with that line in KRB5_TEST_SERVICES_UNAVAILABLE, so that a test program
# can list its tests, and those that need the database fail giving the line.
set -eu
optional=
hide="/run/nscd
/var/run/nscd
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

# unshare and the mounts run without the preload; COMMAND gets it back.
preload_set=${LD_PRELOAD+1} preload=${LD_PRELOAD-}
bare() { env -u LD_PRELOAD "$@"; }

namespace=
whys=
for try in -m -rm; do
  if why=$(bare unshare "$try" mount --bind /etc/services /etc/services 2>&1); then
    namespace=$try
    break
  fi
  # Each attempt's own reason: a missing mount fails the first one for
  # another reason than the second's.
  whys="$whys${whys:+; }unshare $try: $(printf '%s\n' "$why" | tail -n 1)"
done
if [ -z "$namespace" ]; then
  line="with_services.sh: cannot lay a private services database in a mount namespace here ($whys); run the tests as root, allow user namespaces, or configure with -DKRB5_TEST_PRIVATE_DATABASE=OFF to leave out the tests that need it"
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

status=0
KRB5_TEST_SERVICES=$dir/services bare unshare "$namespace" sh -c '
  dir=$1 hide=$2 preload_set=$3 preload=$4
  shift 4
  mount --bind "$dir/services" /etc/services
  if [ -e /etc/nsswitch.conf ]; then
    mount --bind "$dir/nsswitch.conf" /etc/nsswitch.conf
  fi
  set -f
  IFS="
"
  for d in $hide; do
    if [ -d "$d" ]; then mount -t tmpfs none "$d"; fi
  done
  if [ -n "$preload_set" ]; then
    LD_PRELOAD=$preload
    export LD_PRELOAD
  fi
  export KRB5_TEST_SERVICES
  exec "$@"' sh "$dir" "$hide" "$preload_set" "$preload" "$@" || status=$?
exit "$status"
