#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# backend.sh BACKEND COMMAND [ARG...]: inside the mount namespace of
# with_services.sh, puts a name-service backend of the tests' own in front
# of the private database (KRB5_TEST_SERVICES) and runs COMMAND with
# KRB5_TEST_BACKEND=BACKEND. COMMAND makes the backend see the database's
# new contents with `sh backend.sh refresh BACKEND` (KRB5_TEST_BACKEND_SCRIPT
# is this script's path).
#   files   "services: files", as with_services.sh lays it; refresh does nothing
#   db      "services: db" alone: libnss-db's database, built from the
#           private one by makedb into a tmpfs over /var/lib/misc; refresh
#           builds it again
#   nscd    a private nscd caching services, with a configuration of its own
#           (no server-user, no persistent or shared cache, stale answers
#           kept for an hour), in a PID namespace of its own that ends with
#           COMMAND; its socket is in the tmpfs that with_services.sh lays
#           over /run/nscd; refresh is `nscd -i services`
#   module  "services: krb5test" alone: the tests' own module
#           (libnss_krb5test.so.2 in KRB5_TEST_MODULE_DIR, put before the
#           caller's LD_LIBRARY_PATH, which fakeroot's preload needs)
set -eu
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
misc=/var/lib/misc

# The awk program of libnss-db's Makefile (/var/lib/misc/Makefile): a key per
# line number, name/protocol, name/, port/protocol and port/, and for each
# alias, each with the whole line. A line of thousands of aliases would so
# take gigabytes: over 64 KiB a line gets no alias keys, which none of the
# tests' lookups of such a line's entry uses.
build_db() {
  awk 'BEGIN { FS = "[ \t/]+"; cnt = 0 }
    /^[ \t]*$/ { next }
    /^[ \t]*#/ { next }
    { printf "0%u ", cnt++; print }
    /^[^#]/ { printf ".%s/%s ", $1, $3; print
      printf ".%s/ ", $1; print
      printf "=%s/%s ", $2, $3; print
      printf "=%s/ ", $2; print
      for (i = 4; i <= NF && !($i ~ /^#/) && length($0) <= 65536; ++i) {
        printf ".%s/%s ", $i, $3; print
        printf ".%s/ ", $i; print } }' "$KRB5_TEST_SERVICES" |
    env -u LD_PRELOAD makedb --quiet -o "$misc/services.db.new" -
  mv -f "$misc/services.db.new" "$misc/services.db"
}

# Everything below mounts or writes over the machine's own paths: only ever
# inside with_services.sh's namespace, where its private files are the ones
# seen at /etc/services and /etc/nsswitch.conf, from paths of their own.
laid() { # PRIVATE SYSTEM
  [ -e "$1" ] && [ "$1" -ef "$2" ] && [ "$(realpath "$1")" != "$(realpath "$2")" ]
}
if [ -z "${KRB5_TEST_SERVICES-}" ] || ! laid "$KRB5_TEST_SERVICES" /etc/services ||
   ! laid "$(dirname "$KRB5_TEST_SERVICES")/nsswitch.conf" /etc/nsswitch.conf; then
  echo "backend.sh: no private database laid over /etc/services: run under with_services.sh" >&2
  exit 1
fi

if [ "$1" = refresh ]; then
  case $2 in
    files | module) ;;
    db) build_db ;;
    nscd) env -u LD_PRELOAD nscd -i services ;;
    *) echo "backend.sh: no backend $2" >&2; exit 2 ;;
  esac
  exit 0
fi

backend=$1
shift
dir=$(dirname "$KRB5_TEST_SERVICES")
KRB5_TEST_BACKEND=$backend KRB5_TEST_BACKEND_SCRIPT=$script
export KRB5_TEST_BACKEND KRB5_TEST_BACKEND_SCRIPT

switch() { # LINE: the namespace's nsswitch.conf
  printf 'services: %s\n' "$1" >"$dir/nsswitch.conf"
}

case $backend in
  files) exec "$@" ;;
  db)
    env -u LD_PRELOAD mount -t tmpfs none "$misc"
    build_db
    switch db
    exec "$@" ;;
  module)
    switch krb5test
    LD_LIBRARY_PATH=$KRB5_TEST_MODULE_DIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    export LD_LIBRARY_PATH
    exec "$@" ;;
  nscd) ;;
  *) echo "backend.sh: no backend $backend" >&2; exit 2 ;;
esac

[ -d /run/nscd ] && [ -z "$(ls -A /run/nscd)" ] ||
  { echo "backend.sh: no empty /run/nscd here: run under with_services.sh" >&2; exit 1; }
# nscd checks that no other answers on its socket, so the one on the
# machine must be hidden (with_services.sh does).
cat >"$dir/nscd.conf" <<EOF
logfile $dir/nscd.log
debug-level ${KRB5_TEST_NSCD_DEBUG:-0}
paranoia no
enable-cache passwd no
enable-cache group no
enable-cache hosts no
enable-cache netgroup no
enable-cache services yes
positive-time-to-live services 3600
negative-time-to-live services 3600
check-files services no
persistent services no
shared services no
EOF
# PID 1 of the namespace is the shell below: when it ends, so does nscd,
# and --kill-child ends it should this script be killed.
exec env -u LD_PRELOAD unshare -p -f --kill-child sh -c '
  conf=$1 preload_set=$2 preload=$3
  shift 3
  nscd -F -f "$conf" &
  tries=0
  until [ -S /run/nscd/socket ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 500 ] || ! kill -0 $! 2>/dev/null; then
      echo "backend.sh: the private nscd did not start" >&2
      cat "$(dirname "$conf")/nscd.log" >&2 || true
      exit 1
    fi
    sleep 0.01
  done
  if [ -n "$preload_set" ]; then
    LD_PRELOAD=$preload
    export LD_PRELOAD
  fi
  status=0
  "$@" || status=$?
  exit "$status"' sh "$dir/nscd.conf" "${LD_PRELOAD+1}" "${LD_PRELOAD-}" "$@"
