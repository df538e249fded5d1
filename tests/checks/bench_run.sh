#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# bench_run.sh RUN_SH BUILD PYTHON3: bench/run.sh -n, on one benchmark for a
# moment, pins the bench to -c's CPUs and runs it on the private database.
# It runs under two CPUs of this test's own; the bench records how many it
# may use (usable_cpus in its JSON), and refuses to run without the private
# database, so a run off it fails. A row is -c's CPUs, of the two, or -
# for none, and the usable_cpus expected. The cost guard's count is not
# what this shows: a valgrind of the test's own counts 1000 instructions a
# query, through cost.sh, which still refuses off the private database.
set -eu
run_sh=$1 build=$2 python3=$3
fail() { echo "bench_run: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nfor arg; do\n  case $arg in --callgrind-out-file=*) echo "summary: 2000000" >"${arg#*=}" ;; esac\ndone\n' \
  >"$work/valgrind"
chmod +x "$work/valgrind"
PATH=$work:$PATH
# This test's CPUs, as a list taskset takes.
cpus=$("$python3" -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
set -- $cpus
[ $# -ge 2 ] ||
  { echo "skipped: this test may run on one CPU alone ($cpus): a pinned run would look the same"; exit 77; }
a=$1 b=$2
json=$build/krb5_bench.json
while IFS='|' read -r pin expected; do
  [ -n "$pin" ] || continue
  pin=$(echo "$pin" | sed "s/A/$a/; s/B/$b/")
  rm -f "$json"
  set -- -n
  how="without -c"
  [ "$pin" = - ] || { set -- "$@" -c "$pin"; how="-c $pin"; }
  taskset -c "$a,$b" sh "$run_sh" "$@" "$build" --benchmark_filter='^krb5_getportbyname/first/real_time/threads:1$' \
    --benchmark_min_time=0.01 --benchmark_repetitions=1 >"$build/bench_run.log" 2>&1 ||
    { cat "$build/bench_run.log" >&2; fail "$how: run.sh failed"; }
  got=$("$python3" -c '
import json, sys
run = json.load(open(sys.argv[1]))
names = [b["name"] for b in run["benchmarks"]]
if not any(n.startswith("krb5_getportbyname/first/") for n in names):
    sys.exit("no krb5_getportbyname/first run in %s" % names)
print(run["context"]["usable_cpus"])' "$json") || fail "$how: $json: $got"
  [ "$got" = "$expected" ] ||
    { cat "$build/bench_run.log" >&2; fail "$how under CPUs $a,$b: the bench could use $got CPUs, not $expected"; }
  grep -q '^cost: ' "$build/cost.txt" || fail "$how: $build/cost.txt has no count"
  echo "bench_run: $how under CPUs $a,$b: the bench could use $got"
done <<'EOF'
B|1
A,B|2
-|2
EOF
