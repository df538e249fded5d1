#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# msvc_header.sh CLANG_CL INCLUDE_DIR: the public header, as an MSVC user's
# compiler (clang-cl) sees it for 64- and 32-bit Windows, compiles without
# warnings and declares the function __cdecl whatever the default calling
# convention (/Gd, /Gz, /Gr, /Gv): a caller refers to the undecorated C name,
# through the DLL's import, or directly with KRB5_STATIC.
set -eu
# The source goes by /Tc: a bare path such as /work/... would read as the
# option /wo.
clang_cl=$1 include=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "msvc_header: $*" >&2; exit 1; }
cat >"$work/caller.c" <<'C'
#include <krb5/krb5.h>
int caller(void);
int caller(void) { return krb5_getportbyname(0, "kerberos", "udp", 0); }
C
for target in x86_64 i686; do
  # 32-bit C names take a leading underscore.
  name=krb5_getportbyname
  [ "$target" = i686 ] && name=_krb5_getportbyname
  for convention in /Gd /Gz /Gr /Gv; do
    for linkage in dll static; do
      defines=
      expected=__imp_$name
      if [ "$linkage" = static ]; then
        defines=/DKRB5_STATIC
        expected=$name
      fi
      "$clang_cl" --target="$target-pc-windows-msvc" /nologo /W4 /WX $convention $defines \
        /I"$include" /c /FA /Fa"$work/caller.asm" /Fo"$work/caller.obj" /Tc"$work/caller.c"
      refs=$(grep -o '[_a-zA-Z0-9@]*krb5_getportbyname[@0-9]*' "$work/caller.asm" | sort -u |
        tr '\n' ' ')
      [ "$refs" = "$expected " ] ||
        fail "$target $convention $linkage: refers to $refs, not $expected"
    done
  done
done
echo "msvc_header: ok"
