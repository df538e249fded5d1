#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
"""Turns krb5_bench JSON (run with repetitions) into the tables of bench/README.md.

    krb5_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
        --benchmark_out=bench.json --benchmark_out_format=json
    bench/summarize.py bench.json
"""
import json
import re
import sys


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    out = {}
    for r in runs:
        if r.get("aggregate_name") != "median":
            continue
        name = re.sub(r"/real_time", "", r["run_name"])
        out[name] = r
    return out


def main(path):
    m = medians(path)

    print("| lookup | krb5_getportbyname | getservbyname_r, 1 KiB | ratio | allocs/call (krb5, bare) |")
    print("|---|---|---|---|---|")
    for pos in ("first", "last", "missing"):
        k = m[f"krb5_getportbyname/{pos}/threads:1"]
        r = m[f"getservbyname_r_1KiB/{pos}/threads:1"]
        print(f"| {pos} | {k['real_time']:.0f} ns | {r['real_time']:.0f} ns | "
              f"{k['real_time'] / r['real_time']:.3f} | {k['allocs']:.0f}, {r['allocs']:.0f} |")

    print()
    print("| threads | lookup | krb5 calls/s | getservbyname_r calls/s | locked getservbyname calls/s "
          "| krb5 / locked | target 0.8·T |")
    print("|---|---|---|---|---|---|---|")
    threads = sorted({int(n.rsplit(":", 1)[1]) for n in m if "/threads:" in n})
    for t in threads:
        for pos in ("first", "last", "missing"):
            k = m[f"krb5_getportbyname/{pos}/threads:{t}"]["items_per_second"]
            r = m[f"getservbyname_r_1KiB/{pos}/threads:{t}"]["items_per_second"]
            lk = m[f"locked_getservbyname/{pos}/threads:{t}"]["items_per_second"]
            print(f"| {t} | {pos} | {k / 1e3:.1f}k | {r / 1e3:.1f}k | {lk / 1e3:.1f}k | "
                  f"{k / lk:.2f} | {0.8 * t:.1f} |")

    print()
    print("| entry behind a 64 KiB line | time | vs right-sized | allocs/call |")
    print("|---|---|---|---|")
    base = m["getservbyname_r_right_sized/behind_64KiB_line"]["real_time"]
    for name in ("krb5_getportbyname", "getservbyname_r_right_sized", "getservbyname_r_doubling"):
        b = m[f"{name}/behind_64KiB_line"]
        print(f"| {name} | {b['real_time'] / 1e3:.0f} µs | {b['real_time'] / base:.2f} | {b['allocs']:.0f} |")


if __name__ == "__main__":
    main(sys.argv[1])
