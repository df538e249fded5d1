#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# install.sh CMAKE BUILD_DIR CC GENERATOR TOOLCHAIN EMULATOR...: installs the
# Windows build BUILD_DIR into a temporary prefix, then checks what a
# consumer meets there:
# - the DLL in bin and its import library in lib, or the archive in lib;
# - krb5.pc: for the archive, -DKRB5_STATIC (no DLL import) and Winsock;
# - a C program builds with CC through pkg-config, and with GENERATOR and
#   TOOLCHAIN through find_package, and runs under EMULATOR from the
#   prefix's bin, beside the DLL, on tests/example.services.
set -eu
cmake=$1 build=$(cd "$2" && pwd) cc=$3 generator=$4 toolchain=$5
shift 5
here=$(cd "$(dirname "$0")/../consumers" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install: $*" >&2; exit 1; }
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
libraries=$(cd "$prefix" && find . -name '*.dll' -o -name '*.a' | sort | tr '\n' ' ')
if [ -e "$prefix/lib/libkrb5.a" ]; then
  static=--static
  [ "$libraries" = "./lib/libkrb5.a " ] || fail "installs $libraries"
else
  static=
  [ "$libraries" = "./bin/libkrb5.dll ./lib/libkrb5.dll.a " ] || fail "installs $libraries"
fi
header=$prefix/include/krb5/krb5-version.h
part() { sed -n "s/^#define KRB5_VERSION_$1 \([0-9]*\)\$/\1/p" "$header"; }
version=$(part MAJOR).$(part MINOR).$(part PATCH)

flags=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config $static --cflags --libs krb5)
for flag in -DKRB5_STATIC -lws2_32; do
  case " $flags " in
    *" $flag "*) [ -n "$static" ] || fail "krb5.pc gives the DLL's users $flag: $flags" ;;
    *) [ -z "$static" ] || fail "krb5.pc gives the archive's users no $flag: $flags" ;;
  esac
done

run() { # PROGRAM EMULATOR...: from the prefix's bin, on the example's database
  program=$1
  shift
  cp "$program" "$prefix/bin/"
  out=$(KRB5_WINE_SERVICES=$here/../example.services "$@" "$prefix/bin/${program##*/}")
  echo "$out"
  case $out in "consumer: ok, krb5 $version"*) ;; *) fail "$program printed '$out', expected 'consumer: ok, krb5 $version'" ;; esac
}
mkdir -p "$prefix/bin"

# The consumer's own htons comes from Winsock.
# shellcheck disable=SC2086
"$cc" -Wall -Wextra -Werror -o "$work/consumer-pc.exe" "$here/consumer.c" $flags -lws2_32
run "$work/consumer-pc.exe" "$@"

"$cmake" -S "$here/find_package" -B "$work/cmake-build" -G "$generator" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dkrb5_DIR="$prefix/lib/cmake/krb5" \
  -DKRB5_EXPECTED_VERSION="$version" >/dev/null
"$cmake" --build "$work/cmake-build" >/dev/null
run "$work/cmake-build/consumer.exe" "$@"
echo "install: ok ($version${static:+, static})"
