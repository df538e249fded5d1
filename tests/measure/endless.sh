#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# endless.sh PROGRAM [SECONDS]: runs PROGRAM (endless_database.c, linked
# against a build of the library) as root, in a mount namespace, with each
# database that never ends laid over /etc/services under "services: files":
# a FIFO without a writer, /dev/urandom and /dev/zero. Prints how each run
# ended: PROGRAM's line, or "hung" when SECONDS (5) passed first.
set -eu
program=$1 seconds=${2:-5}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/fifo"
printf 'services: files\n' >"$dir/nsswitch.conf"
for source in "$dir/fifo" /dev/urandom /dev/zero; do
  printf '%s: ' "$(basename "$source")"
  unshare -m sh -c '
    mount --bind "$1" /etc/services
    mount --bind "$2" /etc/nsswitch.conf
    mount -t tmpfs none /run/nscd 2>/dev/null || true
    timeout "$3" "$4" || { [ $? -eq 124 ] && echo "hung, killed after $3 s"; }' \
    sh "$source" "$dir/nsswitch.conf" "$seconds" "$program"
done
