#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
"""What the documents say of the retry rule, against the code.

    retry_rule.py CXX          checks the documents (run from the top of the tree)
    retry_rule.py --rule CXX   prints the rule, as a measurement names it

Compiles tests/checks/retry_rule.cpp with CXX and runs it, for the buffers
that lib/krb5/buffer_retry.h tries, in order. Then:

- the manual's pages state the rule in the sentences of MANUAL below, each
  with the code's sizes, number of queries and bound; any other size that
  it names must be one of the rule's, a line's length ("a 2 MiB line") or
  the stack's bound ("8 KiB of stack");
- the README's lines about the retry name no size but the rule's;
- a recorded measurement is never rewritten from the code: each document of
  MEASURED names the rule that its figures were measured under, as
  retry rule `RULE`, and one that names another rule than the code's is
  stale until it is measured again (bench/run.sh writes it for its figures).
"""
import os
import re
import subprocess
import sys
import tempfile

KIB, MIB = 1024, 1024 * 1024
# The caller's page and the page of the detail: a statement may stand in
# either.
PAGES = ["man/krb5_getportbyname.3.in", "man/krb5-port-lookup.7.in"]
README = "README.md"
MEASURED = {
    "bench/README.md": "bench/run.sh",
    "tests/measure/README.md": "the commands of its table",
}
WORDS = "zero one two three four five six seven eight nine ten".split()
SIZE = re.compile(r"\b(\d+) (KiB|MiB)\b")
RULE_NAMED = re.compile(r"retry rule `([^`]*)`")


def size(n):
    if n % MIB == 0:
        return f"{n // MIB} MiB"
    if n % KIB == 0:
        return f"{n // KIB} KiB"
    return f"{n} bytes"


def buffers(cxx, root):
    """The code's buffers, in order: (where, bytes), where is stack or mapped."""
    with tempfile.TemporaryDirectory() as scratch:
        program = os.path.join(scratch, "retry_rule")
        compiled = subprocess.run([cxx, "-std=c++17", "-O1", "-I", os.path.join(root, "lib/krb5"),
                                   "-o", program, os.path.join(root, "tests/checks/retry_rule.cpp")])
        if compiled.returncode != 0:
            raise SystemExit("retry_rule: lib/krb5/buffer_retry.h does not compile with "
                             f"tests/checks/retry_rule.cpp, as the compiler says above")
        out = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    tried = [(where, int(n)) for where, n in (line.split() for line in out.splitlines())]
    if not tried or tried[0][0] != "stack":
        raise SystemExit(f"retry_rule: the code's buffers make no sense: {tried}")
    return tried


def rule_text(tried):
    """The rule as a measurement names it: no commas, so that it passes
    through --benchmark_context."""
    parts = []
    for where in ("stack", "mapped"):
        sizes = [size(n) for w, n in tried if w == where]
        if sizes:
            parts.append(f"{where} " + " / ".join(sizes))
    return "; ".join(parts)


def in_order(sizes):
    return sizes[0] if len(sizes) == 1 else ", ".join(sizes[:-1]) + " and then " + sizes[-1]


def manual_statements(tried):
    stack = [size(n) for w, n in tried if w == "stack"]
    mapped = [size(n) for w, n in tried if w == "mapped"]
    bound = size(tried[-1][1])
    again = "".join(f"{s} on the stack, then of " for s in stack[1:])
    return [
        (f"The first query uses {stack[0]} on the stack.", "the first buffer"),
        (f"the same query is made again with a buffer of {again}{in_order(mapped)}, in one mapping",
         "the larger buffers, in order"),
        (f"a call makes at most {WORDS[len(tried)]} queries", "the number of queries"),
        (f"Where the address space has no room for {bound},", "the bound"),
        (f"needs at most {bound};", "the bound"),
        (f"reaches the bound well before {bound}:", "the bound"),
    ]


def text_lines(path):
    """(line number, text) of the page's text, comments and requests left out."""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if path in PAGES:
                if line.startswith('.\\"'):
                    continue
                line = line.replace("\\~", " ")
            yield number, line


def main(argv):
    root = os.getcwd()
    if len(argv) == 3 and argv[1] == "--rule":
        print(rule_text(buffers(argv[2], root)))
        return 0
    if len(argv) != 2:
        raise SystemExit("usage: retry_rule.py [--rule] CXX")
    tried = buffers(argv[1], root)
    rule = rule_text(tried)
    sizes = {size(n) for _, n in tried}
    errors = []

    pages = {path: list(text_lines(path)) for path in PAGES}
    joined = [" ".join(" ".join(text.split()) for _, text in page) for page in pages.values()]
    for sentence, what in manual_statements(tried):
        if not any(sentence in text for text in joined):
            errors.append(f"the manual ({', '.join(PAGES)}) does not say \"{sentence}\" "
                          f"({what}, by the code's retry rule `{rule}`)")

    def stray_sizes(path, lines):
        for number, text in lines:
            for match in SIZE.finditer(text):
                figure = f"{match.group(1)} {match.group(2)}"
                if figure not in sizes and not text[match.end():].startswith((" line", " of stack")):
                    errors.append(f"{path}:{number}: {figure} is none of the retry rule's sizes (`{rule}`)")

    for path, page in pages.items():
        stray_sizes(path, page)
    about_retry = re.compile(r"retry|bound|stack buffer|mapp", re.IGNORECASE)
    stray_sizes(README, [(n, t) for n, t in text_lines(README) if about_retry.search(t)])

    for path, again in MEASURED.items():
        named = [(n, m.group(1)) for n, t in text_lines(path) for m in RULE_NAMED.finditer(t)]
        if not named:
            errors.append(f"{path} names no retry rule for its measurements (retry rule `{rule}`)")
        for number, measured in named:
            if measured != rule:
                errors.append(f"stale: {path}:{number} was measured under retry rule `{measured}`, "
                              f"the code's is `{rule}`: measure it again ({again})")

    for error in errors:
        print(f"retry_rule: {error}", file=sys.stderr)
    if errors:
        return 1
    print(f"retry_rule: the manual, the README and the measurements agree with the code: {rule}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
