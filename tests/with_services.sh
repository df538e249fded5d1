#!/bin/sh
# SPDX-License-Identifier: MIT
# with_services.sh DATABASE COMMAND [ARG...]: runs COMMAND with DATABASE laid
# over /etc/services, and "services: files" over /etc/nsswitch.conf, inside a
# private mount namespace (as root a plain one, otherwise inside a user
# namespace), so that its answers never depend on the machine's database.
# Exits 77, which the tests count as skipped, where no namespace can be made.
set -eu
database=$1
shift
if [ "$(id -u)" -eq 0 ]; then
  namespace=-m
else
  namespace=-rm
fi
if ! unshare "$namespace" true 2>/dev/null; then
  echo "with_services.sh: cannot make a mount namespace here" >&2
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$database" "$dir/services"
printf 'services: files\n' >"$dir/nsswitch.conf"
chmod -R a+rX "$dir"

status=0
unshare "$namespace" sh -c '
  dir=$1
  shift
  mount --bind "$dir/services" /etc/services
  if [ -e /etc/nsswitch.conf ]; then
    mount --bind "$dir/nsswitch.conf" /etc/nsswitch.conf
  fi
  exec "$@"' sh "$dir" "$@" || status=$?
exit "$status"
