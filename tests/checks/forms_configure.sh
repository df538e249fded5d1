#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# forms_configure.sh CMAKE SOURCE CASE [CMAKE_ARGS...]: configures the
# library alone, from a copy of SOURCE, with this build's compilers:
#   auto     with the C library taken as unknown, AUTO tries the forms
#            declared AUTO YES before locked (LAST), and takes r6
#   reprobe  once r6 is configured, a change of its prototype is probed
#            again, and stops configure
set -eu
cmake=$1 source=$2 case=$3
shift 3
fail() { echo "forms_configure $case: $*" >&2; cat "$scratch/log" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src/tests"
for path in CMakeLists.txt cmake include lib; do
  cp -R "$source/$path" "$scratch/src/$path"
done
configure() {
  "$cmake" -S "$scratch/src" -B "$scratch/build" -DBUILD_TESTING=OFF -DKRB5_BUILD_EXAMPLES=OFF \
    -DKRB5_INSTALL=OFF "$@" >"$scratch/log" 2>&1
}
case $case in
  auto)
    configure -DKRB5_C_LIBRARY=unknown "$@" || fail "configure failed"
    grep -q '^-- Service lookup: r6,' "$scratch/log" ||
      fail "AUTO on an unknown C library took $(sed -n 's/^-- Service lookup: \([^,]*\),.*/\1/p' "$scratch/log"), not r6"
    ;;
  reprobe)
    configure -DKRB5_LOOKUP=r6 "$@" || fail "the first configure failed"
    sed -i 's/char \*, size_t,/char *, int,/' "$scratch/src/cmake/forms/r6.cmake"
    grep -q 'char \*, int,' "$scratch/src/cmake/forms/r6.cmake" || fail "r6's prototype has no size_t to change"
    ! configure || fail "configure kept the result of r6's old prototype"
    grep -q 'KRB5_LOOKUP=r6 needs' "$scratch/log" || fail "configure failed, not on r6's probe"
    ;;
  *) echo "forms_configure: no case $case" >&2; exit 2 ;;
esac
echo "forms_configure $case: ok"
