#!/bin/sh
# check.sh BUILD_DIR: installs BUILD_DIR into a temporary prefix and builds and
# runs the consumer from it twice: through pkg-config and through
# find_package. Also renders the installed manual page, which must be clean.
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name krb5.pc)")/..

PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o "$work/consumer-pc" "$here/consumer.c" $(pkg-config --cflags --libs krb5)
LD_LIBRARY_PATH=$libdir "$work/consumer-pc"

cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/consumer"

page=$(find "$prefix" -name krb5_getportbyname.3)
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  printf 'man page warnings:\n%s\n' "$warnings" >&2
  exit 1
fi
echo "install check: ok"
