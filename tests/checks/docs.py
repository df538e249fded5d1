#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
"""docs.py: the examples that README.md and the manual page show are the
files in examples/ that the build compiles with warnings as errors, quoted
whole (less their licence line), so a reader's copy compiles as well. Each
form of cmake/forms/ has its entry in the README's platform list and its
block in the manual page's list of forms, and those with a stand-in
(tests/standin/) in the README's KRB5_LOOKUP_STANDIN item; CONTRIBUTING.md's
preset table names every preset of CMakePresets.json, and no other. Each
release in CHANGELOG.md names its commit, but for the newest on the commit
that cuts it, whose version the tree's header gives (a commit cannot name
itself: the next one does); the README's FetchContent example names the
newest named one's, and says its version; in a git checkout, each named
commit's tree gives the version it is named for.

docs.py page PAGE FORM: the manual page that configure made for a build of
FORM lists that form alone, names no other form, and holds no block marker
left over."""
import json
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent.parent
forms = {p.stem for p in (root / "cmake" / "forms").glob("*.cmake")}
BLOCK = re.compile(r'^\.\\" (?:if: .*|end)$', re.M)


def query_section(roff):
    """The text of the manual's section on the C library's query."""
    query = roff.split(".SS The C library's query", 1)
    return re.split(r"^\.S[SH] ", query[1], flags=re.M)[0] if len(query) == 2 else ""


def configured_page(page, form):
    failures = []
    roff = pathlib.Path(page).read_text()
    listed = re.findall(r"^\.TP\n\.B (\S+)$", query_section(roff), re.M)
    if listed != [form]:
        failures.append(f"{page}: its list of forms is {', '.join(listed) or 'empty'}, not {form} alone")
    others = sorted(set(re.findall(r"^\.BR? (\S+)", roff, re.M)) & forms - {form})
    if others:
        failures.append(f"{page}, a page of {form}, names {', '.join(others)}")
    left = BLOCK.findall(roff)
    if left:
        failures.append(f"{page}: block markers left: {left[0]}")
    return failures


if sys.argv[1:2] == ["page"]:
    failures = configured_page(*sys.argv[2:4])
    for failure in failures:
        print("docs:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"docs: {sys.argv[2]} describes {sys.argv[3]} alone")
    sys.exit(0)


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
def table(markdown, header):
    """The cells of each row of the table whose header row starts so."""
    lines = markdown.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith(header)), len(lines))
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        rows.append([cell.strip() for cell in line.strip("|").split("|")])
    return rows


def named(text):
    return set(re.findall(r"`([A-Za-z0-9_-]+)`", text))


def same(what, found, expected):
    if found != expected:
        missing, extra = sorted(expected - found), sorted(found - expected)
        failures.append(f"{what}: missing {', '.join(missing) or 'none'}; "
                        f"unknown {', '.join(extra) or 'none'}")


readme_text = (root / "README.md").read_text()
standins = {f for f in forms if (root / "tests" / "standin" / f"{f}.h").exists()}


def items(markdown, heading):
    """The items of the list under that heading, continuation lines joined."""
    section = re.split(r"^## ", markdown.split(f"\n{heading}\n", 1)[-1], flags=re.M)[0]
    return [re.sub(r"\n  ", " ", item) for item in re.findall(r"^- .*(?:\n  .*)*", section, re.M)]


# A platform's item: its name in bold, then its form, the first name in
# backquotes.
same("README.md's platform list, its forms",
     {m.group(1) for item in items(readme_text, "## Platforms") if item.startswith("- **")
      for m in [re.search(r"`([a-z0-9_]+)`", item)] if m}, forms)
standin_item = next((re.search(r"\(((?:`[a-z0-9_]+`,? ?)+)\)", item) for item in items(readme_text, "## Build options")
                     if item.startswith("- `KRB5_LOOKUP_STANDIN`")), None)
same("README.md's KRB5_LOOKUP_STANDIN item, its forms with a stand-in",
     named(standin_item.group(1)) if standin_item else set(), standins)
presets = json.loads((root / "CMakePresets.json").read_text())["configurePresets"]
same("CONTRIBUTING.md's preset table",
     set().union(*(named(row[0]) for row in table((root / "CONTRIBUTING.md").read_text(), "| preset |"))),
     {p["name"] for p in presets if not p.get("hidden")})
# Each form's entry stands in a block of its own, which configure keeps for
# that form's build alone.
same("the manual page's list of forms",
     {name for tag, name in re.findall(r'^\.\\" if: (\S+)\n\.TP\n\.B (\S+)$',
                                       query_section((root / "man" / "krb5_getportbyname.3.in").read_text()),
                                       re.M) if tag == name}, forms)


def releases(changelog):
    """(version, commit or None) of each release, newest first."""
    sections = re.split(r"^## ", changelog, flags=re.M)[1:]
    found = []
    for section in sections:
        version = re.match(r"(\d+\.\d+\.\d+) ", section)
        if version:
            commit = re.search(r"^Commit `([0-9a-f]{40})`", section, re.M)
            found.append((version.group(1), commit and commit.group(1)))
    return found


def git(*args):
    try:
        return subprocess.run(["git", "-C", str(root), *args], capture_output=True, text=True)
    except FileNotFoundError:
        return subprocess.CompletedProcess(args, 127, "", "no git")


def version_at(commit):
    """The version that commit's tree gives, from the version header or,
    before there was one, from CMakeLists.txt's project()."""
    header = git("show", f"{commit}:include/krb5/krb5-version.h")
    if header.returncode == 0:
        parts = [re.search(rf"^#define KRB5_VERSION_{p} +(\d+)$", header.stdout, re.M)
                 for p in ("MAJOR", "MINOR", "PATCH")]
        return ".".join(p.group(1) for p in parts) if all(parts) else None
    project = re.search(r"VERSION (\d+\.\d+\.\d+)", git("show", f"{commit}:CMakeLists.txt").stdout)
    return project and project.group(1)


listed = releases((root / "CHANGELOG.md").read_text())
header = (root / "include" / "krb5" / "krb5-version.h").read_text()
own = ".".join(re.search(rf"^#define KRB5_VERSION_{p} +(\d+)$", header, re.M).group(1)
               for p in ("MAJOR", "MINOR", "PATCH"))
if listed and not listed[0][1] and listed[0][0] == own:
    listed = listed[1:]  # this tree cuts it
for version, commit in listed:
    if not commit:
        failures.append(f"CHANGELOG.md names no commit (Commit `<40 hex digits>`) for {version}")
fetch = re.search(r"GIT_TAG ([0-9a-f]+)\)? # (\S+)", (root / "README.md").read_text())
if not fetch or len(fetch.group(1)) != 40:
    failures.append("README.md's FetchContent example names no full commit hash and version (GIT_TAG HASH) # X.Y.Z")
elif listed and fetch.groups() != (listed[0][1], listed[0][0]):
    failures.append(f"README.md's FetchContent example names {fetch.group(1)} as {fetch.group(2)}; "
                    f"CHANGELOG.md's newest release is {listed[0][0]}, commit {listed[0][1]}")

top = git("rev-parse", "--show-toplevel")
if top.returncode != 0 or pathlib.Path(top.stdout.strip()).resolve() != root:
    print("docs: the releases' commits are not checked against their versions: "
          "this tree is no git checkout of its own (an unpacked tarball, say)")
else:
    shallow = git("rev-parse", "--is-shallow-repository").stdout.strip() == "true"
    for version, commit in listed:
        if not commit:
            continue
        if git("cat-file", "-e", f"{commit}^{{commit}}").returncode != 0:
            if shallow:
                print(f"docs: {version}'s commit is not checked: this clone is shallow")
            else:
                failures.append(f"CHANGELOG.md's commit for {version}, {commit}, is not in this repository")
            continue
        got = version_at(commit)
        if got != version:
            failures.append(f"CHANGELOG.md names {commit} as {version}; its tree gives {got}")

for failure in failures:
    print("docs:", failure, file=sys.stderr)
if failures:
    sys.exit(1)
print("docs: ok")
