#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# wine.sh DIR DLLDIR PROGRAM [ARG...]: the tests' emulator. Runs the Windows
# PROGRAM under wine in a prefix of the build's own, DIR/prefix, made on
# first use, with the DLLs of DLLDIR on its path.
#
# The prefix's services file, which Winsock reads, is wine's own as it came
# (DIR/services.wine), or the file KRB5_WINE_SERVICES names; it is put back
# after PROGRAM ends. PROGRAM may rewrite it in place, at the Windows path
# that KRB5_TEST_SERVICES gives it.
#
# One program at a time per prefix: the services file is shared. Besides,
# wineserver and wine's own services are started here, persistent and with
# their standard streams on /dev/null: started by PROGRAM instead, they
# would keep its output pipes open, and whoever reads them (ctest, a pipe
# to tee) would wait for them.
set -eu
mkdir -p "$1"
dir=$(cd "$1" && pwd)
dlldir=$(cd "$2" && pwd)
shift 2

export WINEPREFIX="$dir/prefix"
export WINEARCH=win64
# -all also keeps Debian's launcher from advising the 32-bit wine on stderr.
export WINEDEBUG="${WINEDEBUG:--all}"
# A fresh prefix would otherwise offer to install .NET and a browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:$(printf '%s' "$dlldir" | tr / '\\')"
etc=$WINEPREFIX/drive_c/windows/system32/drivers/etc

exec 9>"$dir/lock"
flock 9
# No wine process may hold the lock on after this script.
quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

if [ ! -f "$dir/services.wine" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
fi
# Exit status 0: a server was started; 2: one runs for this prefix already.
# It stays 300 s after its last client: longer than any pause between two
# tests of a loaded run, so that it does not end just as the next connects.
status=0
quiet wineserver -p300 || status=$?
if [ "$status" -eq 0 ] || [ ! -f "$dir/services.wine" ]; then
  quiet wine wineboot --init
fi
if [ ! -f "$dir/services.wine" ]; then
  cp "$etc/services" "$dir/services.wine.new"
  mv "$dir/services.wine.new" "$dir/services.wine"
fi

trap 'cp "$dir/services.wine" "$etc/services"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
cp "${KRB5_WINE_SERVICES:-$dir/services.wine}" "$etc/services"

export KRB5_TEST_SERVICES='C:\windows\system32\drivers\etc\services'
status=0
wine "$@" 9>&- || status=$?
exit "$status"
