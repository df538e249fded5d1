#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# with_services.sh [-o] [-h DIR]... DATABASE COMMAND [ARG...]: runs COMMAND in
# a private mount namespace (as root a plain one, otherwise inside a user
# namespace) with a copy of DATABASE laid over /etc/services, and
# "services: files" over /etc/nsswitch.conf, so that its answers never depend
# on the machine's database. COMMAND finds the copy in KRB5_TEST_SERVICES and
# may rewrite it in place. -h hides DIR behind an empty one.
# Where no namespace can be made it exits 77, which the tests count as
# skipped; with -o it runs COMMAND as it is, without KRB5_TEST_SERVICES.
set -eu
optional=
hide=
while getopts oh: flag; do
  case $flag in
    o) optional=1 ;;
    h) hide="$hide $OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
database=$1
shift

namespace=-m
[ "$(id -u)" -eq 0 ] || namespace=-rm
if ! unshare "$namespace" true 2>/dev/null; then
  if [ -n "$optional" ]; then
    exec "$@"
  fi
  echo "with_services.sh: cannot make a mount namespace here" >&2
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$database" "$dir/services"
printf 'services: files\n' >"$dir/nsswitch.conf"
chmod -R a+rwX "$dir"

status=0
KRB5_TEST_SERVICES=$dir/services unshare "$namespace" sh -c '
  dir=$1 hide=$2
  shift 2
  mount --bind "$dir/services" /etc/services
  if [ -e /etc/nsswitch.conf ]; then
    mount --bind "$dir/nsswitch.conf" /etc/nsswitch.conf
  fi
  for d in $hide; do
    if [ -d "$d" ]; then mount -t tmpfs none "$d"; fi
  done
  export KRB5_TEST_SERVICES
  exec "$@"' sh "$dir" "$hide" "$@" || status=$?
exit "$status"
