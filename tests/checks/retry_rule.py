#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
"""What the documents say of the retry rule, against the code.

    retry_rule.py CXX          checks the documents (run from the top of the tree)
    retry_rule.py --rule CXX   prints the rule, as a measurement names it

Compiles tests/checks/retry_rule.cpp with CXX and runs it, for the buffers
that lib/krb5/buffer_retry.h tries, in order. Then:

- the manual's pages state the rule in the sentences of MANUAL below, each
  with the code's sizes, number of queries and bound;
- every figure that the pages give, and that the paragraphs of README.md and
  docs/*.md about the retry give, agrees with the rule: a size, in digits
  or in words ("64 MiB", "sixty-four megabytes", "16\~MiB", "512 bytes", a
  figure broken over two lines), in any unit (bytes, KiB, KB, kilobytes,
  kibibytes, K and the like, each a power of 1024), is one of the rule's
  sizes, unless it is the size of something else (a line's, the stack's
  bound, a pointer's, a piece read, an alias's: see OTHER); a number of queries or attempts is at
  most the rule's, a number of retries at most one fewer;
- a recorded measurement is never rewritten from the code: each document of
  MEASURED names the rule that its figures were measured under, as
  retry rule `RULE`, and one that names another rule than the code's is
  stale until it is measured again (bench/run.sh writes it for its figures).
"""
import glob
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
WORDS = ("zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
         "sixteen seventeen eighteen nineteen").split()
TENS = "twenty thirty forty fifty sixty seventy eighty ninety".split()
RULE_NAMED = re.compile(r"retry rule `([^`]*)`")

# A number in digits (a fraction too) or in words, up to "nine hundred and
# ninety-nine".
_ONES = "|".join(sorted(WORDS, key=len, reverse=True))
_TENS = "|".join(TENS)
_BELOW_100 = rf"(?:(?:{_TENS})(?:-(?:{'|'.join(WORDS[1:10])}))?|{_ONES})"
NUMBER = rf"(?:\d+(?:,\d{{3}})*(?:\.\d+)?|(?i:(?:(?:{_ONES})\s+hundred(?:\s+(?:and\s+)?{_BELOW_100})?)|{_BELOW_100}))"
# Units of size, each a power of 1024: the manual's KiB and MiB, and what a
# writer may put in their place.
UNITS = [(r"(?i:bytes?)|B", 1), (r"KiB|KB|kB|(?i:kibibytes?|kilobytes?)|K", KIB),
         (r"MiB|MB|(?i:mebibytes?|megabytes?)|M", MIB), (r"GiB|GB|(?i:gibibytes?|gigabytes?)|G", 1024 * MIB)]
FIGURE = re.compile(rf"(?<![\w.])(?P<number>{NUMBER})(?P<sep>[ -]?)(?P<unit>"
                    + "|".join(f"(?P<u{i}>{u})" for i, (u, _) in enumerate(UNITS)) + r")(?![\w])")
COUNT = re.compile(rf"(?<![\w.])(?P<number>{NUMBER})[ -](?:(?P<queries>(?i:quer(?:y|ies)|attempts?|tries))"
                   rf"|(?P<retries>(?i:retr(?:y|ies))))\b")
# The size of something else than a buffer, after the figure: a line's
# length ("a 2 MiB line"), the stack's bound ("8 KiB of stack"), a
# pointer's ("8-byte pointers", "8 bytes on 64-bit systems"), a piece that
# a C library reads ("128-byte pieces"), an alias's ("two bytes each"), an
# alignment.
OTHER = re.compile(r"^(?:\s+(?:lines?|pointers?|pieces?|each)\b|\s+of\s+stack\b|\s+on\s+\d+-bit\b|-aligned\b)")
# A paragraph of README.md or docs/*.md about the retry.
ABOUT_RETRY = re.compile(r"\bretr(?:y|ies|ied)\b|\bERANGE\b|\bbuffers?\b|\bbound\b|\bmapp(?:ing|ed)\b"
                         r"|\bquer(?:y|ies)\b|\battempts?\b", re.IGNORECASE)


def value_of(text):
    """The value of a number in digits or in words."""
    if text[0].isdigit():
        return float(text.replace(",", ""))
    words = re.split(r"[\s-]+", text.lower())
    value = 0
    for word in words:
        if word == "hundred":
            value *= 100
        elif word in WORDS:
            value += WORDS.index(word)
        elif word in TENS:
            value += 20 + 10 * TENS.index(word)
    return value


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


def roff_text(line):
    """A line of a page as it reads: requests' names, font changes and
    escapes taken out."""
    line = re.sub(r"^\.[A-Za-z]+\s*", "", line)
    line = re.sub(r"\\f(?:\[[^]]*\]|.)", "", line)
    for escape, text in (("\\~", " "), ("\\-", "-"), ("\\&", ""), ("\\(mu", "x"), ("\\e", "\\"),
                         ("\\ ", " ")):
        line = line.replace(escape, text)
    return line


def paragraphs(path):
    """The paragraphs of a page or a Markdown document, each a list of
    (line number, text): comments, code blocks and tables left out."""
    found, current, fenced = [], [], False
    roff = path.endswith(".in")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    text = "\n".join(lines)
    if not roff:  # a comment may span lines: blank them, keeping the numbering
        text = re.sub(r"<!--.*?-->", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
        lines = text.split("\n")
    for number, line in enumerate(lines, 1):
        if roff:
            if line.startswith('.\\"') or line.startswith("'\\\""):
                continue
            breaks = re.match(r"^\.(?:PP|LP|P|SS|SH|TP|IP|TS|TE|EX|EE|PD|in|nf|fi)\b", line)
        else:
            if line.startswith("```"):
                fenced = not fenced
                continue
            if fenced:
                continue
            breaks = not line.strip() or re.match(r"^(?:#|\s*[-*] |\s*\d+\. |\|)", line)
        if breaks and current:
            found.append(current)
            current = []
        if not roff and (not line.strip() or line.lstrip().startswith("|")):
            continue
        current.append((number, roff_text(line) if roff else line))
    if current:
        found.append(current)
    return found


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
    errors = []

    pages = {path: list(text_lines(path)) for path in PAGES}
    joined = [" ".join(" ".join(text.split()) for _, text in page) for page in pages.values()]
    for sentence, what in manual_statements(tried):
        if not any(sentence in text for text in joined):
            errors.append(f"the manual ({', '.join(PAGES)}) does not say \"{sentence}\" "
                          f"({what}, by the code's retry rule `{rule}`)")

    byte_sizes = {n for _, n in tried}

    def stray_figures(path, paragraph):
        """The figures of a paragraph, its lines joined, that the rule
        contradicts."""
        starts, text = [], ""
        for number, line in paragraph:
            starts.append((len(text), number))
            text += " ".join(line.split()) + " "

        def line_of(offset):
            return max(n for start, n in starts if start <= offset)
        for match in FIGURE.finditer(text):
            unit = next(value for i, (_, value) in enumerate(UNITS) if match.group(f"u{i}"))
            if unit > 1 and match.group("unit") in "KMG" and match.group("sep"):
                continue  # a K, M or G stands for a size only when it follows the digits
            figure = re.sub(r"\s+", " ", match.group(0))
            if value_of(match.group("number")) * unit not in byte_sizes and not OTHER.match(text[match.end():]):
                errors.append(f"{path}:{line_of(match.start())}: {figure} is none of the retry rule's sizes "
                              f"(`{rule}`)")
        for match in COUNT.finditer(text):
            most = len(tried) - (1 if match.group("retries") else 0)
            if value_of(match.group("number")) > most:
                errors.append(f"{path}:{line_of(match.start())}: {re.sub(r'[ ]+', ' ', match.group(0))}: "
                              f"the retry rule makes at most {WORDS[len(tried)]} queries, "
                              f"{WORDS[len(tried) - 1]} retries (`{rule}`)")

    # The pages whole; of the other documents, what they say of the retry.
    for path in PAGES:
        for paragraph in paragraphs(path):
            stray_figures(path, paragraph)
    documents = [README] + sorted(os.path.relpath(p, root) for p in glob.glob(os.path.join(root, "docs", "**", "*.md"),
                                                                              recursive=True))
    for path in documents:
        for paragraph in paragraphs(path):
            if ABOUT_RETRY.search(" ".join(text for _, text in paragraph)):
                stray_figures(path, paragraph)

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
    print(f"retry_rule: the manual, {', '.join(documents)} and the measurements agree with the code: {rule}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
