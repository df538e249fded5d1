#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
"""Turns krb5_bench JSON (run with repetitions) into the tables of bench/README.md,
and with --plot into its thread-scaling figure.

    summarize.py [--plot FILE.png] [--readme README.md [--cost COST.txt]] [--retry RETRY.json] BENCH.json

Prints the tables; --readme writes them into README.md between its
"figures" markers instead, and --cost adds the cost guard's line from that
file between its "cost" markers (bench/run.sh does all of it). --retry adds
the tables of the entries behind long lines, from their own run, which names
the retry rule it ran under, between the "retry" markers. Medians only.
Contenders missing from the JSON (the reentrant ones, on a C library without
the six-argument getservbyname_r) are left out of the tables and the plot. The plot needs matplotlib (Debian's python3-matplotlib, for
/usr/bin/python3); the tables do not.
"""
import argparse
import json

LOOKUPS = ("first", "last", "missing")
LIBRARY = "krb5_getportbyname"
BARE = "getservbyname_r_1KiB"
LOCKED = "locked_getservbyname"
PAIRED = "paired_krb5_and_bare"
CONTENDERS = (
    (LIBRARY, "krb5_getportbyname"),
    (BARE, "getservbyname_r, 1 KiB stack buffer"),
    (LOCKED, "getservbyname under a mutex"),
)
RIGHT_SIZED = "getservbyname_r_right_sized"
DOUBLING = "getservbyname_r_doubling"
# Another build's library, loaded beside this one (KRB5_BENCH_COMPARE).
COMPARED = "krb5_compared"
LONG_LINE = (LIBRARY, COMPARED, RIGHT_SIZED, DOUBLING)
# Each line on one thread, from just over the first stack buffer up: in a
# database of the line and the entry alone, then behind the machine's own
# entries.
LINES = (("1KiB", "1 KiB"), ("2.5KiB", "2.5 KiB"), ("4KiB", "4 KiB"), ("64KiB", "64 KiB"),
         ("1MiB", "1 MiB"), ("2MiB", "2 MiB"))
DATABASES = (("behind_", "alone"), ("services_behind_", "after the machine's entries"))
LONG_LINE_THREADS = "behind_2MiB_line"


def load(path):
    with open(path) as f:
        run = json.load(f)
    medians = {}
    for r in run["benchmarks"]:
        if r.get("aggregate_name") == "median":
            medians[r["run_name"].replace("/real_time", "")] = r
    return run.get("context", {}), medians


def thread_counts(m):
    return sorted({int(n.rsplit(":", 1)[1]) for n in m if "/threads:" in n})


def ratio_range(values):
    values = [v for v in values if v is not None]
    if not values:
        return "—"
    lo, hi = min(values), max(values)
    return f"{lo:.2f}" if f"{lo:.2f}" == f"{hi:.2f}" else f"{lo:.2f} to {hi:.2f}"


def calls_per_second(m, contender, lookup, threads):
    r = m.get(f"{contender}/{lookup}/threads:{threads}")
    return r["items_per_second"] if r else None


def table(out, header, rows):
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "---|" * len(header))
    for row in rows:
        out.append("| " + " | ".join(row) + " |")
    out.append("")


def tables(m):
    """The tables and notes of the README's figures, as lines of Markdown."""
    out = []
    have_bare = any(n.startswith(BARE + "/") for n in m)
    one = [(p, m.get(f"{LIBRARY}/{p}/threads:1"), m.get(f"{BARE}/{p}/threads:1")) for p in LOOKUPS]
    one = [(p, k, r) for p, k, r in one if k]
    if one:
        header = ["lookup", "krb5_getportbyname"]
        if have_bare:
            header += ["getservbyname_r, 1 KiB", "ratio", "allocs/call (krb5, bare)"]
        else:
            header += ["allocs/call"]
        rows = []
        for p, k, r in one:
            row = [p, f"{k['real_time']:.0f} ns"]
            if have_bare:
                row += [f"{r['real_time']:.0f} ns", f"{k['real_time'] / r['real_time']:.3f}",
                        f"{k['allocs']:.0f}, {r['allocs']:.0f}"] if r else ["", "", f"{k['allocs']:.0f}"]
            else:
                row += [f"{k['allocs']:.0f}"]
            rows.append(row)
        table(out, header, rows)

    header = ["threads", "lookup", "krb5 calls/s"]
    if have_bare:
        header += ["getservbyname_r calls/s", "krb5 / bare"]
    header += ["locked getservbyname calls/s", "krb5 / locked", "target 0.8·T"]
    rows = []
    for t in thread_counts(m):
        for p in LOOKUPS:
            k, r, lk = (calls_per_second(m, c, p, t) for c in (LIBRARY, BARE, LOCKED))
            if k is None or lk is None:
                continue
            row = [str(t), p, f"{k / 1e3:.1f}k"]
            if have_bare:
                row += [f"{r / 1e3:.1f}k", f"{k / r:.2f}"] if r is not None else ["", ""]
            row += [f"{lk / 1e3:.1f}k", f"{k / lk:.2f}", f"{0.8 * t:.1f}"]
            rows.append(row)
    if rows:
        table(out, header, rows)

    paired = {t: {p: m.get(f"{PAIRED}/{p}/threads:{t}") for p in LOOKUPS} for t in thread_counts(m)}
    rows = [[str(t)] + [f"{r['krb5_vs_bare']:.3f}" if r else "" for r in paired[t].values()]
            + [ratio_range([r["krb5_vs_bare"] for r in paired[t].values() if r])]
            for t in thread_counts(m) if any(paired[t].values())]
    if rows:
        out.append("Throughput of `krb5_getportbyname` over the bare `getservbyname_r` on "
                   "the same threads, in alternating blocks of 8 calls (`paired_krb5_and_bare`), "
                   "so that a change in the machine's load falls on both alike:")
        out.append("")
        table(out, ["threads"] + list(LOOKUPS) + ["range"], rows)
    return out


def retry_tables(m):
    """The tables of the entries behind long lines, as lines of Markdown."""
    out = []
    have_compared = any(n.startswith(COMPARED + "/") for n in m)
    rows = []
    for prefix, where in DATABASES:
        for size, title in LINES:
            line = f"{prefix}{size}_line"
            # The line that also runs on threads: its row of one thread.
            def one(n):
                return m.get(f"{n}/{line}") or m.get(f"{n}/{line}/threads:1")

            base, other = one(RIGHT_SIZED), one(COMPARED)
            for n in LONG_LINE:
                b = one(n)
                if b is None:
                    continue
                row = [title, where, n, f"{b['real_time'] / 1e3:.1f} µs"]
                row.append(f"{b['real_time'] / base['real_time']:.2f}" if base else "")
                if have_compared:
                    row.append(f"{b['real_time'] / other['real_time']:.2f}" if other else "")
                row += [f"{b['faults']:.0f}", f"{b['allocs']:.0f}"]
                rows.append(row)
    if rows:
        header = ["line before the entry, 1 thread", "database", "lookup", "time", "vs right-sized"]
        if have_compared:
            header.append("vs compared")
        table(out, header + ["page faults/call", "allocs/call"], rows)

    def long_line(c, t):
        return m.get(f"{c}/{LONG_LINE_THREADS}/threads:{t}")

    rows = []
    for t in thread_counts(m):
        base, doubling = long_line(RIGHT_SIZED, t), long_line(DOUBLING, t)
        for c in LONG_LINE:
            b = long_line(c, t)
            if b is None:
                continue
            row = [str(t), c, f"{b['items_per_second']:.0f}"]
            row.append(f"{b['items_per_second'] / base['items_per_second']:.2f}" if base else "")
            row.append(f"{b['items_per_second'] / doubling['items_per_second']:.2f}" if doubling else "")
            row += [f"{b['faults']:.0f}", f"{b['allocs']:.0f}"]
            rows.append(row)
    if rows:
        table(out, ["threads", "entry behind a 2 MiB line", "calls/s", "vs right-sized", "vs doubling",
               "page faults/call", "allocs/call"], rows)
    return out


def describe(context, m, retry=False):
    """The run's machine and build, from the JSON's context; with retry, the
    retry rule that it ran under."""
    cpus, usable = context.get("num_cpus"), context.get("usable_cpus")
    parts = []
    if "date" in context:
        parts.append(f"Run of {context['date'][:10]}")
    if usable and cpus:
        parts.append(f"{usable} usable cores of {cpus}")
    for key in ("c_library", "compiler", "build_type"):
        if key in context:
            parts.append(context[key])
    if "first" in context and "last" in context:
        parts.append(f"first entry `{context['first']}`, last `{context['last']}`")
    reps = next((r.get("repetitions") for r in m.values() if r.get("repetitions")), None)
    if reps:
        parts.append(f"medians of {reps} interleaved repetitions")
    if "load_avg" in context:
        parts.append(f"load average {context['load_avg'][0]:.1f} as it started")
    if retry:
        # The run's own (bench/run.sh gives it): tests/checks/retry_rule.py
        # finds the figures stale once the code's rule is another.
        parts.append(f"retry rule `{context.get('retry_rule', 'not recorded')}`")
        if "compared" in context:
            parts.append(f"`{COMPARED}` the library of `{context['compared']}`")
    return ", ".join(parts) + "."


def replace_between(text, name, body):
    begin, end = f"<!-- {name}: begin -->", f"<!-- {name}: end -->"
    if begin not in text or end not in text:
        raise SystemExit(f"summarize.py: no {begin} ... {end} in the README")
    head, rest = text.split(begin, 1)
    tail = rest.split(end, 1)[1]
    return f"{head}{begin}\n{body.rstrip()}\n{end}{tail}"


def plot(context, m, path):
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FixedLocator, FuncFormatter, NullLocator

    threads = thread_counts(m)
    lookups = [p for p in LOOKUPS if any(f"/{p}/threads:" in n for n in m)]
    if not threads or not lookups:
        raise SystemExit("summarize.py: no thread-scaling medians to plot")
    fig, axes = plt.subplots(1, len(lookups), figsize=(4.2 * len(lookups), 4.4), squeeze=False)
    panel_titles = {
        "first": f"first entry ({context['first']})" if "first" in context else "first entry",
        "last": f"last entry ({context['last']})" if "last" in context else "last entry",
        "missing": "missing name",
    }
    usable = int(context["usable_cpus"]) if "usable_cpus" in context else None
    cpus = context.get("num_cpus")
    # Fixed per contender, so a plot without the reentrant query reads the same.
    styles = {LIBRARY: ("o", "-", "C0"), BARE: ("s", "--", "C1"), LOCKED: ("^", ":", "C2")}
    for ax, p in zip(axes[0], lookups):
        for c, label in CONTENDERS:
            points = [(t, calls_per_second(m, c, p, t)) for t in threads]
            points = [(t, v) for t, v in points if v is not None]
            if points:
                marker, line, colour = styles[c]
                ax.plot([t for t, _ in points], [v for _, v in points], marker=marker,
                        linestyle=line, color=colour, linewidth=1.8, markersize=6, label=label)
        if usable and cpus and usable < cpus:
            ax.axvline(usable, color="grey", linewidth=0.8, alpha=0.6)
            ax.annotate(f"{usable} usable cores", (usable, 0.02), xycoords=("data", "axes fraction"),
                        rotation=90, ha="right", va="bottom", fontsize=8, color="grey")
        ax.set_xscale("log", base=2)
        ax.xaxis.set_major_locator(FixedLocator(threads))
        ax.xaxis.set_minor_locator(NullLocator())
        ax.xaxis.set_major_formatter(FuncFormatter(lambda x, _: f"{x:g}"))
        ax.yaxis.set_major_formatter(FuncFormatter(lambda y, _: f"{y / 1e3:g}k" if y else "0"))
        ax.set_ylim(bottom=0)
        ax.set_title(panel_titles[p])
        ax.set_xlabel("threads")
        ax.grid(True, alpha=0.3)
    axes[0][0].set_ylabel("calls per second (median)")
    handles, labels = axes[0][0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=len(labels), frameon=False)

    machine = []
    if cpus:
        machine.append(f"{cpus} CPUs" + (f", {usable} usable" if usable and usable < cpus else ""))
    if "c_library" in context:
        machine.append(context["c_library"])
    title = "Service lookups per second against threads"
    if machine:
        title += " — " + ", ".join(machine)
    reps = next((r.get("repetitions") for r in m.values() if r.get("repetitions")), None)
    detail = [context["date"][:10]] if "date" in context else []
    if reps:
        detail.append(f"median of {reps} repetitions")
    fig.suptitle(title + ("\n" + ", ".join(detail) if detail else ""), fontsize=12)
    fig.tight_layout(rect=(0, 0.07, 1, 1))
    fig.savefig(path, dpi=110)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("json", help="krb5_bench --benchmark_out JSON, run with repetitions")
    parser.add_argument("--plot", metavar="FILE.png", help="also draw thread scaling to FILE.png")
    parser.add_argument("--readme", metavar="README.md", help="write the tables into README.md")
    parser.add_argument("--cost", metavar="COST.txt", help="with --readme: the cost guard's output")
    parser.add_argument("--retry", metavar="RETRY.json",
                        help="the run of the entries behind long lines, for the retry's tables")
    args = parser.parse_args()
    if args.plot:
        try:
            import matplotlib
        except ImportError:
            raise SystemExit("summarize.py: --plot needs matplotlib: apt-get install python3-matplotlib, "
                             "and run this with /usr/bin/python3") from None
        matplotlib.use("Agg")
    context, m = load(args.json)
    if not m:
        raise SystemExit(f"summarize.py: no median aggregates in {args.json} (run with repetitions)")
    out = [describe(context, m), ""] + tables(m)
    retry = []
    if args.retry:
        retry_context, retry_m = load(args.retry)
        if not retry_m:
            raise SystemExit(f"summarize.py: no median aggregates in {args.retry} (run with repetitions)")
        retry = [describe(retry_context, retry_m, retry=True), ""] + retry_tables(retry_m)
    if args.readme:
        with open(args.readme) as f:
            text = f.read()
        text = replace_between(text, "figures", "\n".join(out))
        if retry:
            text = replace_between(text, "retry", "\n".join(retry))
        if args.cost:
            with open(args.cost) as f:
                cost = [line for line in f.read().splitlines() if line.startswith("cost:")]
            if not cost:
                raise SystemExit(f"summarize.py: no cost line in {args.cost}")
            text = replace_between(text, "cost", "```text\n" + "\n".join(cost) + "\n```")
        with open(args.readme, "w") as f:
            f.write(text)
    else:
        print("\n".join(out + retry))
    if args.plot:
        plot(context, m, args.plot)


if __name__ == "__main__":
    main()
