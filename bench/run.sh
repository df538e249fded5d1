#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# run.sh [-c CPUS] [-n] BUILD [BENCHMARK_ARG...]: makes bench/README.md's
# figures again. Builds krb5_bench and cost_guard in BUILD, runs the
# benchmark over a private copy of /etc/services (pinned to taskset's CPUS
# list when given) into bench/results/krb5_bench.json, counts the cost guard
# under callgrind into bench/results/cost.txt, and rewrites the README's
# figures and thread-scaling.png from those two files. Both run under
# "services: files" and without nscd (with_services.sh): whatever the
# machine's nsswitch.conf names, the figures are those of the files backend.
# -n leaves bench/ as it is: the results stay in BUILD (krb5_bench.json,
# cost.txt), for a try with a filter, say (tests/checks/bench_run.sh).
set -eu
cpus= keep=
while getopts c:n flag; do
  case $flag in
    c) cpus=$OPTARG ;;
    n) keep=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: run.sh [-c CPUS] [-n] BUILD [BENCHMARK_ARG...]" >&2; exit 2; }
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
pinned sh "$root/tests/with_services.sh" /etc/services "$build/bench/krb5_bench" \
  --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$build/krb5_bench.json" --benchmark_out_format=json "$@"
sh "$root/tests/with_services.sh" /etc/services \
  bash "$root/tests/checks/cost.sh" valgrind "$build/bench/cost_guard" >"$build/cost.txt"
if [ -n "$keep" ]; then
  echo "run.sh: $build/krb5_bench.json and $build/cost.txt are new; bench/ is as it was"
  exit 0
fi
# Only a complete run replaces the committed results.
cp "$build/krb5_bench.json" "$results/krb5_bench.json"
cp "$build/cost.txt" "$results/cost.txt"
/usr/bin/python3 "$bench/summarize.py" --plot "$bench/thread-scaling.png" \
  --readme "$bench/README.md" --cost "$results/cost.txt" "$results/krb5_bench.json"
echo "run.sh: bench/README.md, bench/thread-scaling.png and bench/results/ are new"
