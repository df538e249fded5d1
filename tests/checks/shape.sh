#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# shape.sh NM READELF LIBRARY PROBE SONAME CALLS [STANDIN_CALLS OBJECTS]:
# LIBRARY defines krb5_getportbyname and no other global name (an archive
# but the fork gate's, hidden, in its namespace). A shared one
# exports it alone, in node KRB5_0.1, has the SONAME given, and needs exactly
# what PROBE needs: a shared object of the same build that uses only the C
# library (and its threads, and what the query links), as the library
# should. Either calls each getserv* function of CALLS (comma-separated) and
# no other. With a stand-in, which is inside the library, its OBJECTS
# (comma-separated) call each krb5_standin_* function of STANDIN_CALLS and
# no other.
set -eu
nm=$1 readelf=$2 file=$3 probe=$4 soname=$5 calls=$6
shift 6
fail() { echo "shape: $file: $*" >&2; exit 1; }
needed() { "$readelf" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort; }

case $file in
  *.a)
    defined=$("$nm" -g --defined-only "$file" | awk 'NF == 3 { print $3 }')
    # The fork gate's state and handlers are shared between its objects, so
    # global there, but hidden, in its own namespace: a shared object that
    # links the archive exports none of them.
    gate=$(echo "$defined" | grep '^_ZN9fork_gate' || true)
    if [ -n "$gate" ]; then
      shown=$("$readelf" -sW "$file" | awk '$5 == "GLOBAL" && $7 != "UND" && $6 != "HIDDEN" { print $8 }' |
        grep '^_ZN9fork_gate' || true)
      [ -z "$shown" ] || fail "the fork gate's names not hidden: $(echo "$shown" | tr '\n' ' ')"
      defined=$(echo "$defined" | grep -v '^_ZN9fork_gate')
    fi
    undefined=$("$nm" -g --undefined-only "$file" | awk '{ print $2 }' | sort -u)
    ;;
  *)
    # Version nodes show up as absolute symbols; they are not functions.
    exported=$("$nm" -D --defined-only "$file" | awk '$2 != "A" { print $3 }')
    [ "$exported" = "krb5_getportbyname@@KRB5_0.1" ] || fail "exports: $exported"
    defined=${exported%@@*}
    [ "$(needed "$file")" = "$(needed "$probe")" ] ||
      fail "needs $(needed "$file" | tr '\n' ' '), a C library's program $(needed "$probe" | tr '\n' ' ')"
    actual=$("$readelf" -d "$file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$actual" = "$soname" ] || fail "SONAME $actual, not $soname"
    undefined=$("$nm" -D --undefined-only "$file" | awk '{ print $2 }' | sed 's/@.*//' | sort -u)
    ;;
esac
[ "$defined" = krb5_getportbyname ] || fail "global definitions: $(echo "$defined" | tr '\n' ' ')"

called=$(echo "$undefined" | grep '^getserv\|^endserv' | tr '\n' ',' | sed 's/,$//')
expected=$(echo "$calls" | tr ',' '\n' | sort | tr '\n' ',' | sed 's/,$//')
[ "$called" = "$expected" ] || fail "calls $called, not $expected"
sorted() { tr ',' '\n' | sort -u | tr '\n' ',' | sed 's/,$//'; }
if [ $# -gt 0 ]; then
  expected=$(echo "$1" | sorted)
  set -f
  IFS=,
  # shellcheck disable=SC2086
  set -- $2
  unset IFS
  standin=$("$nm" -C --undefined-only "$@" | sed -n 's/^ *U \(krb5_standin_[A-Za-z0-9_]*\).*/\1/p' | sorted)
  [ "$standin" = "$expected" ] || fail "the form's code calls $standin, not $expected"
  called="$called; the form's code $standin"
fi
echo "shape: $file: ok (calls $called)"
