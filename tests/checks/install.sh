#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# install.sh CMAKE BUILD_DIR SOURCE_DIR OTHER_CACHE CC [CMAKE_ARGS...]: installs
# BUILD_DIR into a temporary prefix, then checks what a consumer meets there,
# building with CC and configuring CMake projects with CMAKE_ARGS (generator,
# compiler):
# - the version in the headers is the one pkg-config, the CMake package, the
#   SONAME and the manual pages give; each page is the build's configured one;
# - a C program builds and runs through pkg-config and through find_package;
# - the package accepts a request for an earlier version of its major, and
#   refuses a later minor, a later major and an earlier one;
# - after the prefix is moved, pkg-config still finds it;
# - installed under /usr, krb5.pc gives plain system paths, which pkg-config
#   drops;
# - a static archive links into a C program with CC alone, and into a shared
#   object built with -fvisibility=hidden that does not export the function;
# - the other kind of library, built from SOURCE_DIR with the initial cache
#   OTHER_CACHE, installs beside this one in either order to the same files:
#   find_package gives the shared library as krb5::krb5 and the archive as
#   krb5::krb5_static, and pkg-config --static what the archive needs.
# Run under with_services.sh on tests/example.services.
set -eu
cmake=$1 build=$(cd "$2" && pwd) source_dir=$3 other_cache=$4 cc=$5
shift 5
here=$(cd "$(dirname "$0")/../consumers" && pwd)
work=$(mktemp -d)
spaceless=
trap 'rm -rf "$work" ${spaceless:+"$spaceless"}' EXIT
fail() { echo "install: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
pc=$(find "$work/prefix" -name krb5.pc)
libdir_rel=$(dirname "$(dirname "${pc#"$work/prefix/"}")")
header=$work/prefix/include/krb5/krb5-version.h
part() { sed -n "s/^#define KRB5_VERSION_$1 \([0-9]*\)\$/\1/p" "$header"; }
major=$(part MAJOR) minor=$(part MINOR) patch=$(part PATCH)
version=$major.$minor.$patch

pkg_config() { # PREFIX PKG-CONFIG-ARGS...: for the krb5.pc there
  prefix=$1
  shift
  PKG_CONFIG_PATH=$prefix/$libdir_rel/pkgconfig pkg-config "$@" krb5
}
cc_consumer() { # OUTPUT FLAGS: builds consumer.c with FLAGS, as a shell reads them
  output=$work/$1
  eval "set -- $2"
  "$cc" -Wall -Wextra -Werror -o "$output" "$here/consumer.c" "$@"
}
needs_shared() { # PROGRAM: whether it needs libkrb5.so
  readelf -d "$1" | grep -q 'NEEDED.*\[libkrb5\.so'
}
consume() { # PREFIX: builds and runs consumer.c through pkg-config there
  static=
  [ -e "$1/$libdir_rel/libkrb5.a" ] && static=--static
  cc_consumer consumer-pc "$(pkg_config "$1" $static --cflags --libs)"
  LD_LIBRARY_PATH=$1/$libdir_rel "$work/consumer-pc"
}
find_package() { # PREFIX KRB5_TYPE KRB5_STATIC_TYPE [CMAKE_ARGS...]: builds and runs
  prefix=$1 types="$2;$3"
  shift 3
  rm -rf "$work/cmake-build"
  "$cmake" -S "$here/find_package" -B "$work/cmake-build" "$@" -DCMAKE_PREFIX_PATH="$prefix" \
    -DKRB5_EXPECTED_VERSION="$version" -DKRB5_EXPECTED_TYPES="$types" >/dev/null
  "$cmake" --build "$work/cmake-build" >/dev/null
  for program in consumer consumer_static; do
    [ -e "$work/cmake-build/$program" ] || continue
    ! readelf -d "$work/cmake-build/$program" | grep -q 'NEEDED.*\[libstdc++' ||
      fail "$program, a C program, was linked with the C++ runtime"
    LD_LIBRARY_PATH=$prefix/$libdir_rel "$work/cmake-build/$program"
  done
}
kinds() { # PREFIX: the target types that find_package should give there
  if [ -e "$1/$libdir_rel/libkrb5.so" ] && [ -e "$1/$libdir_rel/libkrb5.a" ]; then
    echo "SHARED_LIBRARY STATIC_LIBRARY"
  elif [ -e "$1/$libdir_rel/libkrb5.so" ]; then
    echo "SHARED_LIBRARY NONE"
  else
    echo "STATIC_LIBRARY STATIC_LIBRARY"
  fi
}
consumers() { # PREFIX [CMAKE_ARGS...]
  prefix=$1
  shift
  # shellcheck disable=SC2046
  set -- "$prefix" $(kinds "$prefix") "$@"
  find_package "$@"
}

modversion=$(pkg_config "$work/prefix" --modversion)
[ "$modversion" = "$version" ] || fail "krb5.pc says $modversion, the headers $version"
# The pages installed, the caller's and the detail's, are those configured
# for this build's form, which docs.manpage.form checks.
for section_page in 3/krb5_getportbyname.3 7/krb5-port-lookup.7; do
  name=${section_page#*/}
  page=$(find "$work/prefix" -path "*/man${section_page%%/*}/$name")
  [ -n "$page" ] || fail "no man${section_page%%/*}/$name installed"
  grep -q "^\.TH .* \"krb5 $version\"" "$page" || fail "$name's .TH is '$(grep '^\.TH' "$page")', expected one that gives \"krb5 $version\""
  cmp -s "$page" "$build/man/$name" || fail "the installed manual page $page is not $build/man/$name"
done
if so=$(find "$work/prefix" -name 'libkrb5.so.*.*.*' | grep .); then
  [ "$(basename "$so")" = "libkrb5.so.$version" ] || fail "the shared library is $(basename "$so"), expected libkrb5.so.$version"
fi
[ -f "$work/prefix/share/doc/krb5/LICENSE" ] || fail "no share/doc/krb5/LICENSE"

consume "$work/prefix"
consumers "$work/prefix" "$@"

# The caller's page's EXAMPLES, its build line and its run line as they
# stand there, on the example it quotes, with the prefix outside the
# loader's path as a user's own prefix is.
if [ -e "$work/prefix/$libdir_rel/libkrb5.so" ]; then
  # The page's lines rely on the shell's word splitting, as a user's do: in
  # a prefix whose path has a space (CI's unpacked tarball) no such line
  # works, so they run on a copy of the prefix at a path without one.
  example_prefix=$work/prefix
  case $work in
    *[[:space:]]*)
      spaceless=$(mktemp -d /tmp/krb5-example.XXXXXX)
      cp -R "$work/prefix" "$spaceless/prefix"
      example_prefix=$spaceless/prefix
      ;;
  esac
  page=$(find "$example_prefix" -path "*/man3/krb5_getportbyname.3")
  quoted() { sed -n "s/^\.BR \"\(\\\\%\)\{0,1\}\($1.*\)\" \.\$/\2/p" "$page" | sed 's/\\-/-/g'; }
  build_line=$(quoted "cc kdc_port\.c ") run_line=$(quoted "LD_LIBRARY_PATH=")
  [ -n "$build_line" ] && [ -n "$run_line" ] ||
    fail "the manual page's EXAMPLES gives no build line (cc kdc_port.c ...) or no run line (LD_LIBRARY_PATH=...)"
  mkdir "$work/example"
  cp "$source_dir/examples/kdc_port.c" "$work/example/"
  got=$(cd "$work/example" && export PKG_CONFIG_PATH="$example_prefix/$libdir_rel/pkgconfig" &&
        eval "\"\$cc\" ${build_line#cc }" && eval "$run_line") ||
    fail "the manual page's example, built with '$build_line' and run with '$run_line', failed"
  [ "$got" = "kerberos/udp: port 8888" ] ||
    fail "the manual page's example printed '$got', expected 'kerberos/udp: port 8888' (tests/example.services)"
fi

# The version file's rule, also read at the next major, where a request for
# an earlier major can be made.
package=$work/prefix/$libdir_rel/cmake/krb5
restamped=$work/restamped
mkdir "$restamped"
sed "s/\"$major\.$minor\.$patch\"/\"$((major + 1)).$minor.$patch\"/g" \
  "$package/krb5ConfigVersion.cmake" >"$restamped/krb5ConfigVersion.cmake"
! cmp -s "$package/krb5ConfigVersion.cmake" "$restamped/krb5ConfigVersion.cmake" ||
  fail "krb5ConfigVersion.cmake does not give \"$version\""
echo "# The version file alone is asked." >"$restamped/krb5Config.cmake"
earlier=$major.$((minor > 0 ? minor - 1 : 0))
request() { # PACKAGE_DIR VERSION accepted|refused WHAT [CMAKE_ARGS...]
  dir=$1 request=$2 expected=$3 what=$4
  shift 4
  "$cmake" -S "$here/find_version" -B "$work/version" "$@" -DKRB5_PACKAGE_DIR="$dir" \
    -DKRB5_REQUEST="$request" -DKRB5_EXPECTED="$expected" >"$work/version.log" 2>&1 ||
    { cat "$work/version.log" >&2; fail "a request for $request, $what, should be $expected"; }
  rm -rf "$work/version"
}
request "$package" "$earlier" accepted "an earlier version of the same major" "$@"
request "$package" "$major.$((minor + 1))" refused "a later minor" "$@"
request "$package" "$((major + 1)).0" refused "a later major" "$@"
request "$restamped" "$major.$minor" refused "an earlier major" "$@"

mv "$work/prefix" "$work/moved"
consume "$work/moved"
mv "$work/moved" "$work/prefix"

DESTDIR=$work/stage "$cmake" --install "$build" --prefix /usr >/dev/null
# The words, one space between: pkgconf 2 puts a space before -lkrb5 when
# the cflags are empty, pkgconf 1 one after it.
flags=$(PKG_CONFIG_PATH=$work/stage/usr/$libdir_rel/pkgconfig PKG_CONFIG_SYSROOT_DIR= \
  pkg-config --cflags --libs krb5 | awk '{ $1 = $1 } NF { print }')
[ "$flags" = "-lkrb5" ] || fail "krb5.pc under /usr gives '$flags', not '-lkrb5'"

archive=$work/prefix/$libdir_rel/libkrb5.a
if [ -e "$archive" ]; then
  "$cc" -Wall -Wextra -Werror -I"$work/prefix/include" -o "$work/consumer-cc" \
    "$here/consumer.c" "$archive"
  "$work/consumer-cc"
  "$cc" -Wall -Wextra -Werror -fPIC -fvisibility=hidden -shared -I"$work/prefix/include" \
    -o "$work/libplugin.so" "$here/plugin.c" "$archive"
  exports=$(nm -D --defined-only "$work/libplugin.so" | awk '$2 == "T" { print $3 }')
  [ "$exports" = plugin_kdc_port ] || fail "the plugin exports '$exports', expected plugin_kdc_port alone"
  "$cc" -Wall -Wextra -Werror -o "$work/plugin_host" "$here/plugin_host.c" \
    -L"$work" -lplugin -Wl,-rpath,"$work"
  "$work/plugin_host"
fi

# Shared and static side by side, in either order.
"$cmake" -C "$other_cache" -S "$source_dir" -B "$work/other" "$@" >"$work/other.log" 2>&1 &&
  "$cmake" --build "$work/other" >>"$work/other.log" 2>&1 ||
  { cat "$work/other.log" >&2; fail "the other kind of library does not build"; }
"$cmake" --install "$work/other" --prefix "$work/other-alone" >/dev/null
consumers "$work/other-alone" "$@"
install_both() { # PREFIX TREE TREE: installs the two trees there, in that order
  "$cmake" --install "$2" --prefix "$1" >/dev/null
  "$cmake" --install "$3" --prefix "$1" >/dev/null
}
first=$work/this-then-other second=$work/other-then-this
install_both "$first" "$build" "$work/other"
install_both "$second" "$work/other" "$build"
diff -r "$first" "$second" >&2 || fail "the two orders install different files"
[ "$(kinds "$first")" = "SHARED_LIBRARY STATIC_LIBRARY" ] || fail "expected both libraries in $libdir_rel, found: $(ls "$first/$libdir_rel")"
ls "$first/$libdir_rel/cmake/krb5/krb5Targets-shared.cmake" "$first/$libdir_rel/cmake/krb5/krb5Targets-static.cmake" >/dev/null
consumers "$first" "$@"
needs_shared "$work/cmake-build/consumer" || fail "krb5::krb5 is not the shared library"
! needs_shared "$work/cmake-build/consumer_static" || fail "krb5::krb5_static needs the shared library"
cc_consumer consumer-static-pc "$(pkg_config "$first" --static --cflags --libs | sed 's/-lkrb5/-l:libkrb5.a/')"
! needs_shared "$work/consumer-static-pc" || fail "-l:libkrb5.a linked the shared library"
"$work/consumer-static-pc"
echo "install: ok ($version, with the other kind beside it in either order)"
