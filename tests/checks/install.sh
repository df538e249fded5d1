#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# install.sh CMAKE BUILD_DIR CC [CMAKE_ARGS...]: installs BUILD_DIR into a
# temporary prefix, then checks what a consumer meets there, building with CC
# and configuring CMake projects with CMAKE_ARGS (generator, compiler):
# - the version in the headers is the one pkg-config, the CMake package, the
#   SONAME and the manual page give;
# - a C program builds and runs through pkg-config and through find_package;
# - after the prefix is moved, pkg-config still finds it;
# - installed under /usr, krb5.pc gives plain system paths, which pkg-config
#   drops;
# - a static archive links into a C program with CC alone, and into a shared
#   object built with -fvisibility=hidden that does not export the function.
# Run under with_services.sh on tests/example.services.
set -eu
cmake=$1 build=$(cd "$2" && pwd) cc=$3
shift 3
here=$(cd "$(dirname "$0")/../consumers" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
pc=$(find "$work/prefix" -name krb5.pc)
libdir_rel=$(dirname "$(dirname "${pc#"$work/prefix/"}")")
header=$work/prefix/include/krb5/krb5-version.h
part() { sed -n "s/^#define KRB5_VERSION_$1 \([0-9]*\)\$/\1/p" "$header"; }
version=$(part MAJOR).$(part MINOR).$(part PATCH)

consume() { # PREFIX: builds and runs consumer.c through pkg-config there
  libdir=$1/$libdir_rel
  static=
  [ -e "$libdir/libkrb5.a" ] && static=--static
  flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config $static --cflags --libs krb5)
  # shellcheck disable=SC2086
  "$cc" -Wall -Wextra -Werror -o "$work/consumer-pc" "$here/consumer.c" $flags
  LD_LIBRARY_PATH=$libdir "$work/consumer-pc"
}

modversion=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --modversion krb5)
[ "$modversion" = "$version" ] || fail "krb5.pc says $modversion, the headers $version"
page=$(find "$work/prefix" -name krb5_getportbyname.3)
grep -q "^\.TH .* \"krb5 $version\"" "$page" || fail "the manual page's .TH: $(grep '^\.TH' "$page")"
if so=$(find "$work/prefix" -name 'libkrb5.so.*.*.*' | grep .); then
  [ "$(basename "$so")" = "libkrb5.so.$version" ] || fail "shared library $(basename "$so")"
fi

consume "$work/prefix"

"$cmake" -S "$here/find_package" -B "$work/cmake-build" "$@" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DKRB5_EXPECTED_VERSION="$version" >/dev/null
"$cmake" --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH=$work/prefix/$libdir_rel "$work/cmake-build/consumer"

mv "$work/prefix" "$work/moved"
consume "$work/moved"
mv "$work/moved" "$work/prefix"

DESTDIR=$work/stage "$cmake" --install "$build" --prefix /usr >/dev/null
flags=$(PKG_CONFIG_PATH=$work/stage/usr/$libdir_rel/pkgconfig PKG_CONFIG_SYSROOT_DIR= \
  pkg-config --cflags --libs krb5 | sed "s/ *$//")
[ "$flags" = "-lkrb5" ] || fail "krb5.pc under /usr gives '$flags', not '-lkrb5'"

archive=$work/prefix/$libdir_rel/libkrb5.a
if [ -e "$archive" ]; then
  "$cc" -Wall -Wextra -Werror -I"$work/prefix/include" -o "$work/consumer-cc" \
    "$here/consumer.c" "$archive"
  "$work/consumer-cc"
  "$cc" -Wall -Wextra -Werror -fPIC -fvisibility=hidden -shared -I"$work/prefix/include" \
    -o "$work/libplugin.so" "$here/plugin.c" "$archive"
  exports=$(nm -D --defined-only "$work/libplugin.so" | awk '$2 == "T" { print $3 }')
  [ "$exports" = plugin_kdc_port ] || fail "the plugin exports: $exports"
  "$cc" -Wall -Wextra -Werror -o "$work/plugin_host" "$here/plugin_host.c" \
    -L"$work" -lplugin -Wl,-rpath,"$work"
  "$work/plugin_host"
fi
echo "install: ok ($version)"
