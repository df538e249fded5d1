#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# shape.sh OBJDUMP NM CALLS LIBRARY [IMPORT_LIBRARY]: the Windows library
# defines krb5_getportbyname and no other global name. A DLL exports it
# alone, needs no DLL but KERNEL32, WS2_32 and the C runtime (no compiler
# runtime such as libgcc_s, libstdc++ or libwinpthread), takes from WS2_32
# exactly the form's CALLS (comma-separated: the query and the start and end
# of Winsock), and comes with an import library for it.
set -eu
export LC_ALL=C
objdump=$1 nm=$2 calls=$3 file=$4 implib=${5:-}
fail() { echo "shape: $file: $*" >&2; exit 1; }
words() { tr '\n' ' ' | sed 's/ $//'; }

case $file in
  *.a)
    defined=$("$nm" -g --defined-only "$file" | awk 'NF == 3 { print $3 }' | words)
    [ "$defined" = krb5_getportbyname ] || fail "global definitions: $defined"
    "$nm" -g --undefined-only "$file" | grep -q ' __imp_getservbyname$' ||
      fail "does not call Winsock's getservbyname"
    ;;
  *)
    dump=$("$objdump" -p "$file")
    exported=$(echo "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | words)
    [ "$exported" = krb5_getportbyname ] || fail "exports: $exported"
    dlls=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:lower:]' '[:upper:]' |
      sort | words)
    for dll in $dlls; do
      case $dll in
        KERNEL32.DLL | WS2_32.DLL | MSVCRT.DLL | UCRTBASE.DLL | API-MS-WIN-CRT-*.DLL) ;;
        *) fail "needs $dll (all: $dlls)" ;;
      esac
    done
    winsock=$(echo "$dump" | sed -n '/DLL Name: WS2_32.dll/,/^$/p' |
      awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' | sort | words)
    expected=$(echo "$calls" | tr ',' '\n' | sort | words)
    [ "$winsock" = "$expected" ] || fail "takes from WS2_32: $winsock, not $expected"
    [ -n "$implib" ] && "$nm" "$implib" | grep -q ' I __imp_krb5_getportbyname$' ||
      fail "no import library ${implib:-given} for krb5_getportbyname"
    ;;
esac
echo "shape: $file: ok"
