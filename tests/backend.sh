#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# backend.sh BACKEND COMMAND [ARG...]: under with_services.sh, puts a
# name-service backend of the tests' own in front of the private database
# (KRB5_TEST_SERVICES) and runs COMMAND with KRB5_TEST_BACKEND=BACKEND.
# COMMAND makes the backend see the database's new contents with
# `sh backend.sh refresh BACKEND` (KRB5_TEST_BACKEND_SCRIPT is this script's
# path).
#   files   "services: files", as with_services.sh lays it; refresh does nothing
#   db      "services: db" alone: libnss-db's database, built from the
#           private one by makedb into /var/lib/misc, which with_services.sh
#           -h must have given; refresh builds it again
#   nscd    a private nscd caching services, with a configuration of its own
#           (no server-user, no persistent or shared cache, stale answers
#           kept for an hour), its socket in the empty directory that
#           with_services.sh gives; COMMAND runs once it answers. It ends
#           with COMMAND: in a PID namespace of its own, or where none can
#           be made (proot) ended by this script, or by a watcher of its own
#           once this script and what it runs are gone (as when ctest kills
#           them at the test's time limit). refresh is `nscd -i services`, or where that is refused
#           (it asks for root, which proot's user is not) a new nscd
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

# Everything below writes over the machine's own paths: only ever under
# with_services.sh, where its private files are the ones seen at
# /etc/services and /etc/nsswitch.conf, from paths of their own.
laid() { # PRIVATE SYSTEM
  [ -e "$1" ] && [ "$1" -ef "$2" ] && [ "$(realpath "$1")" != "$(realpath "$2")" ]
}
if [ -z "${KRB5_TEST_SERVICES-}" ] || ! laid "$KRB5_TEST_SERVICES" /etc/services ||
   ! laid "$(dirname "$KRB5_TEST_SERVICES")/nsswitch.conf" /etc/nsswitch.conf; then
  echo "backend.sh: no private database laid over /etc/services: run under with_services.sh" >&2
  exit 1
fi

dir=$(dirname "$KRB5_TEST_SERVICES")
nscd_dir=$(realpath -m /var/run/nscd)

# given DIR: whether with_services.sh gave this command DIR of its own.
given() {
  printf '%s' "${KRB5_TEST_HIDDEN-}" | grep -Fqx -e "$1"
}

# nscd_answers NAME: whether the private nscd answers. A name read from the
# file and asked again once the file says otherwise answers as before only
# from nscd's cache: glibc reads the file itself where it cannot reach
# nscd, which must not pass for nscd's answer. The file is left as it was.
nscd_answers() {
  probe=krb5-test-nscd-probe-$1
  cp "$KRB5_TEST_SERVICES" "$dir/services.kept"
  printf '%s 1/tcp\n' "$probe" >"$KRB5_TEST_SERVICES"
  first=$(env -u LD_PRELOAD getent services "$probe/tcp" || true)
  printf '%s 2/tcp\n' "$probe" >"$KRB5_TEST_SERVICES"
  again=$(env -u LD_PRELOAD getent services "$probe/tcp" || true)
  cat "$dir/services.kept" >"$KRB5_TEST_SERVICES"
  [ -n "$first" ] && [ "$first" = "$again" ]
}

# nscd_start: a private nscd, its pid in $dir/nscd.pid, once it answers.
# A subshell starts it, so that it is never the zombie of a shell busy
# with something else: nscd takes a live pid file's process for a running
# nscd, and a new one would not start in its place. It holds none of the
# lifeline's write end (below).
nscd_start() {
  (env -u LD_PRELOAD nscd -F -f "$dir/nscd.conf" </dev/null >/dev/null 2>&1 9>&- &
    echo $! >"$dir/nscd.pid")
  pid=$(cat "$dir/nscd.pid")
  tries=0
  until nscd_answers "$pid-$tries"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 2000 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "backend.sh: the private nscd did not answer" >&2
      cat "$dir/nscd.log" >&2 || true
      return 1
    fi
    sleep 0.01
  done
}

nscd_stop() {
  [ -e "$dir/nscd.pid" ] || return 0
  pid=$(cat "$dir/nscd.pid")
  rm -f "$dir/nscd.pid"
  kill "$pid" 2>/dev/null || return 0
  # Until it is gone, or a zombie that its reaper has yet to take.
  while [ -e "/proc/$pid" ] && awk '$3 == "Z" { exit 1 }' "/proc/$pid/stat" 2>/dev/null; do
    sleep 0.01
  done
  rm -f "$nscd_dir/nscd.pid" "$nscd_dir/socket"
}

# COMMAND, with the caller's preload back, once nscd answers.
with_nscd() { # PRELOAD_SET PRELOAD COMMAND [ARG...]
  preload_set=$1 preload=$2
  shift 2
  nscd_start
  if [ -n "$preload_set" ]; then
    LD_PRELOAD=$preload
    export LD_PRELOAD
  fi
  status=0
  "$@" || status=$?
  exit "$status"
}

case $1 in
  refresh)
    case $2 in
      files | module) ;;
      db) build_db ;;
      nscd)
        if [ "${KRB5_TEST_FIXTURE-}" = proot ]; then
          nscd_stop
          nscd_start
        else
          env -u LD_PRELOAD nscd -i services
        fi ;;
      *) echo "backend.sh: no backend $2" >&2; exit 2 ;;
    esac
    exit 0 ;;
  nscd-pid-1)
    # PID 1 of the namespace below: when it ends, so does nscd.
    shift
    with_nscd "$@" ;;
esac

backend=$1
shift
KRB5_TEST_BACKEND=$backend KRB5_TEST_BACKEND_SCRIPT=$script
export KRB5_TEST_BACKEND KRB5_TEST_BACKEND_SCRIPT

switch() { # LINE: the nsswitch.conf that with_services.sh laid
  printf 'services: %s\n' "$1" >"$dir/nsswitch.conf"
}

case $backend in
  files) exec "$@" ;;
  db)
    given "$misc" ||
      { echo "backend.sh: $misc is the machine's here: run under with_services.sh -h $misc" >&2; exit 1; }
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

# nscd checks that no other answers on its socket, so the one on the
# machine must be hidden (with_services.sh does).
given "$nscd_dir" && [ -d "$nscd_dir" ] && [ -z "$(ls -A "$nscd_dir")" ] ||
  { echo "backend.sh: no empty $nscd_dir of this command's own: run under with_services.sh" >&2; exit 1; }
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
if [ "${KRB5_TEST_FIXTURE-}" != proot ]; then
  # --kill-child ends the namespace should this script be killed. The
  # namespace's own /proc is what LeakSanitizer reads its threads from.
  exec env -u LD_PRELOAD unshare -p -f --kill-child --mount-proc \
    sh "$script" nscd-pid-1 "${LD_PRELOAD+1}" "${LD_PRELOAD-}" "$@"
fi
# No PID namespace can be made: this script ends whichever nscd runs. At
# the test's time limit ctest kills the test's tree of processes, which
# nscd, a child of a subshell gone, has left: a watcher outside it too
# holds the read end of a lifeline, whose write end this script and what
# it runs hold, and ends nscd once they are all gone, however they ended.
mkfifo "$dir/nscd.lifeline"
(setsid sh -c '
  cat >/dev/null
  pid=$(cat "$1" 2>/dev/null) && kill "$pid" 2>/dev/null
  exit 0' sh "$dir/nscd.pid" <"$dir/nscd.lifeline" >/dev/null 2>&1 &)
exec 9>"$dir/nscd.lifeline"
trap 'nscd_stop' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
with_nscd "${LD_PRELOAD+1}" "${LD_PRELOAD-}" "$@"
