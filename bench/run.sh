#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# run.sh [-c CPUS] [-n] [-r] BUILD [BENCHMARK_ARG...]: makes bench/README.md's
# figures again. Builds krb5_bench and cost_guard in BUILD, runs the
# benchmark over a private copy of /etc/services (pinned to taskset's CPUS
# list when given) into bench/results/krb5_bench.json, and the entries behind
# long lines, under the retry rule that it records, into
# bench/results/retry_bench.json; counts the cost guard under callgrind into
# bench/results/cost.txt, and rewrites the README's figures and
# thread-scaling.png from those files. Both run under "services: files" and
# without nscd (with_services.sh): whatever the machine's nsswitch.conf
# names, the figures are those of the files backend.
# -r runs the entries behind long lines alone, and rewrites their figures
# only. -n leaves bench/ as it is: the results stay in BUILD
# (krb5_bench.json, retry_bench.json, cost.txt), for a try with a filter,
# say (tests/checks/bench_run.sh).
set -eu
cpus='' keep='' retry_only=''
while getopts c:nr flag; do
  case $flag in
    c) cpus=$OPTARG ;;
    n) keep=1 ;;
    r) retry_only=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: run.sh [-c CPUS] [-n] [-r] BUILD [BENCHMARK_ARG...]" >&2; exit 2; }
build=$1
shift
bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
results=$bench/results

pinned() {
  if [ -n "$cpus" ]; then taskset -c "$cpus" "$@"; else "$@"; fi
}

cmake --build "$build" --target krb5_bench cost_guard
mkdir -p "$results"
repetitions="--benchmark_repetitions=10 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true"
# The retry rule the figures are measured under, as the build's compiler
# makes it of the sources: the check of the documents flags the figures as
# stale once the rule is another.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
rule=$(cd "$root" && /usr/bin/python3 tests/checks/retry_rule.py --rule "$cxx")
# shellcheck disable=SC2086 # $repetitions is three arguments
pinned sh "$root/tests/with_services.sh" /etc/services "$build/bench/krb5_bench" \
  --benchmark_filter=behind_ --benchmark_context="retry_rule=$rule" $repetitions \
  --benchmark_out="$build/retry_bench.json" --benchmark_out_format=json "$@"
if [ -z "$retry_only" ]; then
  # shellcheck disable=SC2086
  pinned sh "$root/tests/with_services.sh" /etc/services "$build/bench/krb5_bench" \
    --benchmark_filter=-behind_ $repetitions \
    --benchmark_out="$build/krb5_bench.json" --benchmark_out_format=json "$@"
  sh "$root/tests/with_services.sh" /etc/services \
    bash "$root/tests/checks/cost.sh" valgrind "$build/bench/cost_guard" >"$build/cost.txt"
fi
if [ -n "$keep" ]; then
  echo "run.sh: the results in $build are new; bench/ is as it was"
  exit 0
fi
# Only a complete run replaces the committed results.
cp "$build/retry_bench.json" "$results/retry_bench.json"
if [ -n "$retry_only" ]; then
  /usr/bin/python3 "$bench/summarize.py" --readme "$bench/README.md" \
    --retry "$results/retry_bench.json" "$results/krb5_bench.json"
  echo "run.sh: bench/README.md's retry figures and bench/results/retry_bench.json are new"
  exit 0
fi
cp "$build/krb5_bench.json" "$results/krb5_bench.json"
cp "$build/cost.txt" "$results/cost.txt"
/usr/bin/python3 "$bench/summarize.py" --plot "$bench/thread-scaling.png" \
  --readme "$bench/README.md" --cost "$results/cost.txt" \
  --retry "$results/retry_bench.json" "$results/krb5_bench.json"
echo "run.sh: bench/README.md, bench/thread-scaling.png and bench/results/ are new"
