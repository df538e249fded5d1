#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
"""Turns krb5_bench JSON (run with repetitions) into the tables of bench/README.md,
and with --plot into its thread-scaling figure.

    summarize.py [--plot FILE.png] BENCH.json

Medians only. Contenders missing from the JSON (the reentrant ones, on a C
library without the six-argument getservbyname_r) are left out of the tables
and the plot. The plot needs matplotlib (Debian's python3-matplotlib, for
/usr/bin/python3); the tables do not.
"""
import argparse
import json

LOOKUPS = ("first", "last", "missing")
LIBRARY = "krb5_getportbyname"
BARE = "getservbyname_r_1KiB"
LOCKED = "locked_getservbyname"
CONTENDERS = (
    (LIBRARY, "krb5_getportbyname"),
    (BARE, "getservbyname_r, 1 KiB stack buffer"),
    (LOCKED, "getservbyname under a mutex"),
)
LONG_LINE = ("krb5_getportbyname", "getservbyname_r_right_sized", "getservbyname_r_doubling")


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


def calls_per_second(m, contender, lookup, threads):
    r = m.get(f"{contender}/{lookup}/threads:{threads}")
    return r["items_per_second"] if r else None


def table(header, rows):
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()


def print_tables(m):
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
        table(header, rows)

    header = ["threads", "lookup", "krb5 calls/s"]
    if have_bare:
        header.append("getservbyname_r calls/s")
    header += ["locked getservbyname calls/s", "krb5 / locked", "target 0.8·T"]
    rows = []
    for t in thread_counts(m):
        for p in LOOKUPS:
            k, r, lk = (calls_per_second(m, c, p, t) for c in (LIBRARY, BARE, LOCKED))
            if k is None or lk is None:
                continue
            row = [str(t), p, f"{k / 1e3:.1f}k"]
            if have_bare:
                row.append(f"{r / 1e3:.1f}k" if r is not None else "")
            row += [f"{lk / 1e3:.1f}k", f"{k / lk:.2f}", f"{0.8 * t:.1f}"]
            rows.append(row)
    if rows:
        table(header, rows)

    long_line = [(n, m[f"{n}/behind_64KiB_line"]) for n in LONG_LINE if f"{n}/behind_64KiB_line" in m]
    if long_line:
        base = m.get("getservbyname_r_right_sized/behind_64KiB_line")
        header = ["entry behind a 64 KiB line", "time"] + (["vs right-sized"] if base else []) + ["allocs/call"]
        rows = []
        for n, b in long_line:
            row = [n, f"{b['real_time'] / 1e3:.0f} µs"]
            if base:
                row.append(f"{b['real_time'] / base['real_time']:.2f}")
            row.append(f"{b['allocs']:.0f}")
            rows.append(row)
        table(header, rows)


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
    print_tables(m)
    if args.plot:
        plot(context, m, args.plot)


if __name__ == "__main__":
    main()
