# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# The verdicts of CI's scripts, sourced by them (bash), and by
# tests/checks/ci_verdict.sh, which feeds each a step that fails, a preset
# that runs no test and a package build that leaves a test out.
#
# run NAME COMMAND...: runs COMMAND, its output into $verdict_logs/NAME.log;
# says NAME's summary, or its failed tests' output and FAILED, and goes on.
# verdict_name prefixes each line (chroot.sh's release), verdict_shown is
# where the logs are as the reader sees them.
# preset PRESET [CTEST_ARG...]: configures PRESET with warnings as errors,
# builds it and runs its tests; a ctest that runs none fails.
# verdict: exits 1 naming every step that failed, else 0.
# tests_left_out REFERENCE BUILD CONFIGURE_LOG: prints each test of the
# REFERENCE build (or of a file of tests_of's lines) that BUILD neither makes nor names in one of
# CONFIGURE_LOG's "Check left out: NAMES: WHY" lines (as the test's name, a
# prefix of it before a dot, or one of its labels); fails if it prints any.
# not_run_beyond REFERENCE_LOG LOG [NAME...]: prints each test that passed
# in REFERENCE_LOG's ctest run and did not pass in LOG's (skipped, left out,
# or not made there), but the NAMEs; fails if it prints any.
verdict_failed=()

run() { # NAME COMMAND...
  local log=$verdict_logs/$1.log
  if (shift; "$@") >"$log" 2>&1; then
    echo "$verdict_name $1: $(grep -E 'tests passed' "$log" | tail -n 1)"
    sed -n '/tests did not run:/,/^$/p' "$log"
  else
    # The failed tests' own output, else the end of the log.
    grep -E -A30 '^(The following tests FAILED|[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Exception|Timeout))' "$log" |
      grep -v '(Not Run)' | head -n 150 || tail -n 40 "$log"
    echo "$verdict_name $1: FAILED ($verdict_shown/$1.log)"
    verdict_failed+=("$1")
  fi
}

preset() { # PRESET [CTEST_ARG...]
  local p=$1
  shift
  cmake --preset "$p" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON && cmake --build "build/$p" &&
    ctest --test-dir "build/$p" --output-on-failure --no-tests=error "$@"
}

verdict() {
  ((${#verdict_failed[@]} == 0)) || { echo "$verdict_name: FAILED: ${verdict_failed[*]}"; exit 1; }
  echo "$verdict_name: ok"
  exit 0
}

# The tests of a build, one a line: NAME then its labels; or the lines of a
# file that holds them, written where the build could be read (as root).
tests_of() {
  if [ -f "$1" ]; then
    cat "$1"
    return
  fi
  ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, sys
for t in json.load(sys.stdin)["tests"]:
    labels = [l for p in t.get("properties", []) if p["name"] == "LABELS" for l in p["value"]]
    print(" ".join([t["name"]] + labels))'
}

tests_left_out() { # REFERENCE BUILD CONFIGURE_LOG
  local reference made missing
  reference=$(tests_of "$1") && made=$(tests_of "$2") || return 1
  [ -n "$reference" ] || { echo "$1 has no tests"; return 1; }
  missing=$(awk '
    FILENAME == ARGV[1] { have[$1] = 1; next }
    FILENAME == ARGV[2] { out[$0] = 1; next }
    {
      if ($1 in have) next
      name = $1
      for (;;) { if (name in out) next; if (!sub(/\.[^.]*$/, "", name)) break }
      for (i = 2; i <= NF; i++) if ($i in out) next
      print $1
    }' <(printf '%s\n' "$made") <(verdict_left_out_names "$3") - <<<"$reference")
  [ -z "$missing" ] || { echo "$missing"; return 1; }
}

# What each "Check left out: NAMES: WHY" line names, one a line.
verdict_left_out_names() {
  sed -n 's/^-- Check left out: \([^:]*\):.*/\1/p' "$1" | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep . || true
}

# The tests that a ctest run's output says passed, one a line.
verdict_passed() {
  sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .* Passed *[0-9.]* sec$/\1/p' "$1" | sort -u
}

not_run_beyond() { # REFERENCE_LOG LOG [NAME...]
  local reference missing
  reference=$(verdict_passed "$1")
  [ -n "$reference" ] || { echo "$1 shows no test that passed"; return 1; }
  missing=$(awk '
    FILENAME == ARGV[1] { passed[$0] = 1; next }
    FILENAME == ARGV[2] { allowed[$0] = 1; next }
    !($0 in passed) && !($0 in allowed)' <(verdict_passed "$2") <(printf '%s\n' "${@:3}") - <<<"$reference")
  [ -z "$missing" ] || { echo "$missing"; return 1; }
}
