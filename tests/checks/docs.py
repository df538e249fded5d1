#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
"""docs.py: the examples that README.md and the manual page show are the
files in examples/ that the build compiles with warnings as errors, quoted
whole (less their licence line), so a reader's copy compiles as well."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent.parent


def example(name):
    lines = (root / "examples" / name).read_text().splitlines(keepends=True)
    return "".join(line for line in lines if "SPDX-" not in line)


def fenced_blocks(markdown):
    return [m.group(1) for m in re.finditer(r"^```[a-z+]*\n(.*?)^```$", markdown, re.M | re.S)]


def man_examples(roff):
    section = roff.split(".SH EXAMPLES", 1)[1].split(".SH ", 1)[0]
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE$", section, re.M | re.S)
    return [re.sub(r"^\\&", "", b, flags=re.M).replace("\\e", "\\") for b in blocks]


failures = []
readme = fenced_blocks((root / "README.md").read_text())
for name in ("kdc_port.c", "kdc_port.cpp"):
    if example(name).lstrip("\n") not in readme:
        failures.append(f"README.md does not quote examples/{name} whole")
man = man_examples((root / "man" / "krb5_getportbyname.3.in").read_text())
if example("kdc_port.c").lstrip("\n") not in man:
    failures.append("the manual page's EXAMPLES does not quote examples/kdc_port.c whole")
for failure in failures:
    print("docs:", failure, file=sys.stderr)
if failures:
    sys.exit(1)
print("docs: ok")
