#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# static.sh CLANG_TIDY CPPCHECK BUILD_DIR SOURCE_DIR [TARGET [INCLUDE_DIR...]]:
# clang-tidy (.clang-tidy) and cppcheck over the project's sources in the
# build's compilation database, as that build compiles them; any finding
# fails. With TARGET (a cross build's triple: Windows), clang reads the
# commands for that target, with the C++ headers of INCLUDE_DIR (the cross
# compiler's), and cppcheck models Windows instead of POSIX. With
# KRB5_STATIC_SOURCES (directories under SOURCE_DIR), only the sources there.
set -euo pipefail
clang_tidy=$1 cppcheck=$2 build=$3 source_dir=$4
target=${5:-}
shift $(($# < 5 ? $# : 5))
platform=(--library=posix)
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
# None of the options that only GCC knows (its TLS dialect, which clang
# knows on x86 only from version 19 on); for a target, clang in GCC's
# place: the target and GCC's C++ headers.
extra=
if [[ -n $target ]]; then
  extra=" --target=$target"
  for dir in "$@"; do extra+=" -isystem $dir"; done
  platform=(--library=windows --platform=win64)
fi
sed -e 's/ -fno-keep-inline-dllexport//g' -e 's/ -mtls-dialect=gnu2//g' \
  -e "s|\"command\": \"\\([^ ]*\\) |\"command\": \"\\1$extra |" \
  "$build/compile_commands.json" >"$database/compile_commands.json"
mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\)",\?$/\1/p' "$database/compile_commands.json" |
  grep "^$source_dir/" | grep -v -e "^$source_dir/tests/headers/" -e '/googletest/' | sort -u)
# KRB5_STATIC_SOURCES, directories under SOURCE_DIR: only the sources there.
if [[ -n ${KRB5_STATIC_SOURCES:-} ]]; then
  scope=()
  for dir in $KRB5_STATIC_SOURCES; do scope+=(-e "^$source_dir/$dir/"); done
  mapfile -t sources < <(printf '%s\n' "${sources[@]}" | grep "${scope[@]}")
fi
((${#sources[@]})) || { echo "static: no sources in $build/compile_commands.json" >&2; exit 1; }
# The analyzer's full path search is for what ships; on the tests' macro-heavy
# sources it takes five times as long, and its shallow mode still finds the
# leaks, frees and null paths that a test can have.
shipped=() rest=()
for source in "${sources[@]}"; do
  case ${source#"$source_dir"/} in
    lib/* | include/* | examples/*) shipped+=("$source") ;;
    *) rest+=("$source") ;;
  esac
done
tidy() { xargs -r -P "$(nproc)" -n 1 "$clang_tidy" --quiet -p "$database" "$@"; }
printf '%s\n' "${shipped[@]}" | tidy
printf '%s\n' "${rest[@]}" | tidy --extra-arg=-Xclang --extra-arg=-analyzer-config \
  --extra-arg=-Xclang --extra-arg=mode=shallow
# cppcheck 2.11 and later follow fewer branches unless told, and report
# that as a finding: the whole depth, as earlier ones analyse.
depth=()
if "$cppcheck" --help | grep -e '--check-level=' >/dev/null; then depth=(--check-level=exhaustive); fi
"$cppcheck" --project="$database/compile_commands.json" --library=googletest "${platform[@]}" "${depth[@]}" \
  --enable=warning,style,performance,portability --inline-suppr \
  --suppress=missingIncludeSystem -i "$build" --error-exitcode=1 --quiet \
  `# Inline suppressions do not reach headers. Its POSIX model rejects` \
  `# the -1 of an anonymous mapping; the locked form is the plain query.` \
  --suppress='invalidFunctionArg:*/lib/krb5/buffer_retry.h' \
  `# Where it takes the system headers' macros as undefined (2.17), it` \
  `# reads the buffer's growth as the branch of the systems without mremap.` \
  --suppress='knownConditionTrueFalse:*/lib/krb5/buffer_retry.h' \
  --suppress='getservbynameCalled:*/lib/krb5/lookup_locked.h' \
  `# cppcheck 2.2x reads the tables' rows, aggregates that braces fill in` \
  `# full, as classes without a constructor.` \
  --suppress='uninitMemberVarNoCtor:*/tests/*' --suppress='uninitMemberVarNoCtor:*/bench/*' \
  "${sources[@]/#/--file-filter=}"
echo "static: ${#sources[@]} sources clean${target:+ for $target}"
