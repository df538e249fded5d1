#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# ci_verdict.sh CI_DIR CMAKE GENERATOR CASE: CI's verdicts (.ci/verdict.sh,
# .ci/debhelper.sh) fed what they must refuse, over a fixture project whose
# presets and builds make the tests a row asks for. CASE:
#   steps: a failed step fails the verdict, which goes on to the next step
#   presets: a preset's failed test, and one that runs no test, fail it
#   left_out: debhelper.sh fails on a test of the reference build that the
#     package build leaves out, unless a "Check left out" line names it
#   not_run: a run as an ordinary user fails on a test that passed as root
#     and did not pass there (skipped, or not made), unless it is named
set -euo pipefail
ci=$1 cmake=$2 generator=$3 case=$4
# The verdicts and debhelper.sh call cmake and ctest by name: this build's.
PATH=$(dirname "$cmake"):$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ci_verdict: $*" >&2; exit 1; }

# The fixture: each of TESTS (NAME or NAME:LABEL; the environment's
# FIXTURE_TESTS if not set) a ctest test that runs cmake -E true, or
# cmake -E false for one named fails; FIXTURE_LEFT_OUT's lines (;) said as
# "Check left out" lines; FIXTURE_SKIPPED's tests (;) skip.
fixture=$work/fixture
mkdir -p "$fixture"
cat >"$fixture/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.21)
project(fixture NONE)
enable_testing()
if(NOT DEFINED TESTS)
  set(TESTS "$ENV{FIXTURE_TESTS}")
endif()
set(left_out "$ENV{FIXTURE_LEFT_OUT}")
set(skipped "$ENV{FIXTURE_SKIPPED}")
foreach(line IN LISTS left_out)
  message(STATUS "Check left out: ${line}")
endforeach()
foreach(test IN LISTS TESTS)
  string(REPLACE ":" ";" test "${test}")
  list(GET test 0 name)
  set(result true)
  if(name STREQUAL "fails")
    set(result false)
  endif()
  if(name IN_LIST skipped)
    set(result false)
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E ${result})
  if(name IN_LIST skipped)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 1)
  endif()
  list(LENGTH test length)
  if(length GREATER 1)
    list(GET test 1 label)
    set_tests_properties(${name} PROPERTIES LABELS ${label})
  endif()
endforeach()
EOF
# PRESET TESTS: a configure preset of the fixture.
presets=
add_preset() {
  presets="$presets${presets:+,}
    {\"name\": \"$1\", \"generator\": \"$generator\", \"binaryDir\": \"\${sourceDir}/build/$1\",
     \"cacheVariables\": {\"TESTS\": \"$2\"}}"
}
add_preset passes "passes"
add_preset fails "passes;fails"
add_preset none ""
printf '{"version": 3, "configurePresets": [%s\n]}\n' "$presets" >"$fixture/CMakePresets.json"

# STATUS SCRIPT: the verdict's functions run SCRIPT in the fixture, which
# must exit STATUS; its output in $work/out.
verdict_of() {
  local want=$1 got=0
  rm -rf "$work/logs" && mkdir "$work/logs"
  (cd "$fixture" && verdict_name=T verdict_logs=$work/logs verdict_shown=LOGS &&
    . "$ci/verdict.sh" && eval "$2") >"$work/out" 2>&1 || got=$?
  [ "$got" = "$want" ] || { cat "$work/out" >&2; fail "'$2' exited $got, not $want"; }
}
says() { grep -qF -- "$1" "$work/out" || { cat "$work/out" >&2; fail "'$2' did not say '$1'"; }; }
never_says() { ! grep -qF -- "$1" "$work/out" || { cat "$work/out" >&2; fail "'$2' said '$1'"; }; }

case $case in
steps)
  script='run first true; run broken false; run after true; verdict'
  verdict_of 1 "$script"
  says "T broken: FAILED (LOGS/broken.log)" "$script"
  says "T after: " "$script"
  says "T: FAILED: broken" "$script"
  never_says "T: ok" "$script"
  [ -e "$work/logs/after.log" ] || fail "'$script' did not run the step after the failed one"
  script='run first true; run second true; verdict'
  verdict_of 0 "$script"
  says "T: ok" "$script"
  ;;
presets)
  # ROW: STATUS, SCRIPT, what it must say.
  while IFS='|' read -r want script expected; do
    [ -n "$want" ] || continue
    verdict_of "$want" "$script"
    says "$expected" "$script"
  done <<'EOF'
0|run p preset passes; verdict|T p: 100% tests passed, 0 tests failed out of 1
1|run p preset fails; verdict|The following tests FAILED
1|run p preset fails; verdict|T p: FAILED (LOGS/p.log)
1|run p preset none; verdict|T: FAILED: p
1|run p preset passes -L no-such-label; verdict|T: FAILED: p
1|run p preset passes; run q preset none; verdict|T: FAILED: q
EOF
  ;;
left_out)
  # .ci/debhelper.sh whole over the fixture, against a reference build of it
  # with the tests below: the package's configure makes the row's tests
  # and says the row's "Check left out" lines.
  reference=$work/reference
  FIXTURE_TESTS="a;b.one;b.two;c:lab;d" "$cmake" -S "$fixture" -B "$reference" -G "$generator" \
    >"$work/reference.log" 2>&1 || { cat "$work/reference.log" >&2; fail "the fixture did not configure"; }
  # ROW: TESTS MADE | LEFT OUT LINES (;) | the tests it must name (;), none
  # where it must pass.
  while IFS='|' read -r tests lines expected; do
    [ -n "$tests" ] || continue
    row="made $tests, left out '$lines'"
    rm -rf "$fixture/obj-x86_64-linux-gnu"
    status=0
    FIXTURE_TESTS=$tests FIXTURE_LEFT_OUT=$lines bash "$ci/debhelper.sh" "$fixture" "$reference" \
      >"$work/out" 2>&1 || status=$?
    if [ "$expected" = none ]; then
      [ "$status" = 0 ] || { cat "$work/out" >&2; fail "$row: failed"; }
      says "debhelper: all 5 tests of $reference made here" "$row"
    else
      [ "$status" != 0 ] || { cat "$work/out" >&2; fail "$row: passed, expected it to name $expected"; }
      got=$(sed -n '/neither made here nor left out/,$p' "$work/out" | sed 1d | tr '\n' ';')
      [ "$got" = "$expected;" ] || { cat "$work/out" >&2; fail "$row: named '$got', not '$expected;'"; }
    fi
    echo "ci_verdict: $row: $expected"
  done <<'EOF'
a;b.one;b.two;c:lab;d||none
a;b.one;b.two;c:lab||d
a;b.one;b.two;c:lab|d: why|none
a;c:lab;d|b: why|none
a;b.one;b.two;d|lab: why|none
b.one;b.two;c:lab;d|x, a: why|none
a;b.one;c:lab;d|b.tw: why|b.two
a;d|c: why|b.one;b.two
EOF
  # The reference as a file of its tests, as a user who may not run ctest
  # in the reference build gives it.
  (. "$ci/verdict.sh" && tests_of "$reference") >"$work/reference.tests"
  rm -rf "$fixture/obj-x86_64-linux-gnu"
  FIXTURE_TESTS="a;b.one;b.two;c:lab" bash "$ci/debhelper.sh" "$fixture" "$work/reference.tests" \
    >"$work/out" 2>&1 && { cat "$work/out" >&2; fail "a list of the reference's tests: d left out passed"; }
  says "neither made here nor left out" "the reference's tests as a file"
  [ "$(sed -n '/neither made here nor left out/,$p' "$work/out" | sed 1d)" = d ] ||
    { cat "$work/out" >&2; fail "a list of the reference's tests: d was not named"; }
  echo "ci_verdict: the reference's tests as a file: d"
  ;;
not_run)
  # The fixture's ctest run as root and as the user: each row's tests made
  # and skipped in each, the names allowed, and the tests the verdict must
  # name (;), none where it must pass.
  ctest_run() { # NAME TESTS SKIPPED
    FIXTURE_SKIPPED=$3 "$cmake" -S "$fixture" -B "$work/$1" -G "$generator" "-DTESTS=$2" \
      >"$work/$1.configure.log" 2>&1 || { cat "$work/$1.configure.log" >&2; fail "the fixture did not configure"; }
    (cd "$work/$1" && ctest) >"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; fail "ctest failed over $2"; }
  }
  while IFS='|' read -r root root_skipped user user_skipped allowed expected; do
    [ -n "$root" ] || continue
    row="root made $root, skipped '$root_skipped'; the user made $user, skipped '$user_skipped'; allowed '$allowed'"
    rm -rf "$work/root" "$work/user"
    ctest_run root "$root" "$root_skipped"
    ctest_run user "$user" "$user_skipped"
    status=0
    # shellcheck disable=SC2086 # the allowed names, a word each
    (. "$ci/verdict.sh" && not_run_beyond "$work/root.log" "$work/user.log" ${allowed//;/ }) \
      >"$work/out" 2>&1 || status=$?
    if [ "$expected" = none ]; then
      [ "$status" = 0 ] || { cat "$work/out" >&2; fail "$row: failed"; }
    elif [ "$expected" = "shows no test that passed" ]; then
      # A root run that passed nothing is no reference: nothing could differ.
      [ "$status" != 0 ] || { cat "$work/out" >&2; fail "$row: passed over a root run that passed nothing"; }
      says "$work/root.log $expected" "$row"
    else
      [ "$status" != 0 ] || { cat "$work/out" >&2; fail "$row: passed, expected it to name $expected"; }
      got=$(tr '\n' ';' <"$work/out")
      [ "$got" = "$expected;" ] || { cat "$work/out" >&2; fail "$row: named '$got', not '$expected;'"; }
    fi
    echo "ci_verdict: $row: $expected"
  done <<'EOF'
a;b.one;c||a;b.one;c|||none
a;b.one;c||a;b.one;c|b.one||b.one
a;b.one;c|b.one|a;b.one;c|b.one||none
a;b.one;c||a;b.one;c|b.one|b.one|none
a;b.one;c||a;c|||b.one
a;b.one;c||a;b.one;c|a;c|c|a
a;b.one;c||a;b.one;c|b.one|b|b.one
a;b.one;c|a;b.one;c|a;b.one;c|||shows no test that passed
EOF
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "ci_verdict: $case: ok"
