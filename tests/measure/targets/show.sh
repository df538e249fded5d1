#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# Why m68k and sh4 have no preset, and why the suites skip a fork beside
# running threads under qemu-user: builds the plain C programs here, without
# this library, for each TRIPLE:QEMU given (by default m68k, sh4, mips and
# powerpc) and runs them under qemu-user with the cross compiler's sysroot;
# hello also linked statically, without the sysroot's loader; fork six times
# at once. Exit status 124 is a program stopped by the timeout. Needs
# gcc-TRIPLE and qemu-user.
#   tests/measure/targets/show.sh [TRIPLE:QEMU...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
[ $# -gt 0 ] || set -- m68k-linux-gnu:qemu-m68k sh4-linux-gnu:qemu-sh4 mips-linux-gnu:qemu-mips \
  powerpc-linux-gnu:qemu-ppc
for target in "$@"; do
  triple=${target%%:*} qemu=${target#*:}
  for program in hello hello-static threads fork; do
    link=
    [ "$program" = hello-static ] && link=-static
    "$triple-gcc" -O2 -pthread $link -o "$out/$program" "$here/${program%-static}.c" || exit 1
    echo "== $triple $program"
    if [ "$program" = fork ]; then
      # Six at once: on an idle machine a child rarely catches another
      # thread inside the emulator's lock.
      for run in 1 2 3 4 5 6; do
        { timeout 60 "$qemu" -L "/usr/$triple" "$out/fork" 2>&1; echo "exit status $?"; } \
          >"$out/fork-$run.log" &
      done
      wait
      cat "$out"/fork-*.log
      continue
    fi
    timeout 30 "$qemu" -L "/usr/$triple" "$out/$program" 2>&1
    echo "exit status $?"
  done
done
