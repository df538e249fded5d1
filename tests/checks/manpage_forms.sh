#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# manpage_forms.sh CMAKE SOURCE_DIR lint
# manpage_forms.sh CMAKE SOURCE_DIR length LIMIT
# Every form's pages as that form's build makes them (cmake/ManPages.cmake),
# not only this build's: lint, each passes manpage.sh; length, the caller's
# page, krb5_getportbyname.3, renders to at most LIMIT lines at 80 columns
# under man, so that a caller reads it in minutes.
set -eu
cmake=$1 source_dir=$2 mode=$3
LC_ALL=C
export LC_ALL
fail() { echo "manpage_forms: $*" >&2; exit 1; }
pages=$(mktemp -d)
trap 'rm -rf "$pages"' EXIT
"$cmake" -DKRB5_PAGES="$pages" -P "$source_dir/cmake/ManPages.cmake" >/dev/null
forms=$(cd "$pages" && ls)
[ -n "$forms" ] || fail "cmake/ManPages.cmake made no form's pages"
case $mode in
lint)
  for form in $forms; do
    sh "$(dirname "$0")/manpage.sh" "$pages/$form"/* >/dev/null || fail "the pages of the $form form, above"
  done
  echo "manpage_forms: the pages of $(echo $forms) pass manpage.sh" ;;
length)
  limit=$4 long=
  for form in $forms; do
    page=$pages/$form/krb5_getportbyname.3
    [ -f "$page" ] || fail "no $form/krb5_getportbyname.3 made"
    lines=$(MANWIDTH=80 man -l "$page" 2>/dev/null | wc -l)
    # A page that man cannot render at all is no short page.
    [ "$lines" -gt 0 ] || fail "man rendered nothing of the $form form's krb5_getportbyname.3"
    echo "manpage_forms: krb5_getportbyname.3 of the $form form: $lines lines at 80 columns"
    if [ "$lines" -gt "$limit" ]; then
      echo "manpage_forms: krb5_getportbyname.3 of the $form form renders to more than $limit lines" \
        "at 80 columns: $lines" >&2
      long=yes
    fi
  done
  [ -z "$long" ] || exit 1 ;;
*) fail "no mode $mode" ;;
esac
