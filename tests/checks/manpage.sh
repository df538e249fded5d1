#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# manpage.sh PAGE: the manual page renders without a warning under man,
# groff and mandoc.
set -eu
page=$1
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "manpage: man: $warnings" >&2; exit 1; }
warnings=$(groff -ww -z -t -man "$page" 2>&1)
[ -z "$warnings" ] || { echo "manpage: groff: $warnings" >&2; exit 1; }
mandoc -Tlint -W warning "$page"
echo "manpage: ok"
