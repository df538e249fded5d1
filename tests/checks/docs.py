#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
"""docs.py: the examples that README.md and the manual page show are the
files in examples/ that the build compiles with warnings as errors, quoted
whole (less their licence line), so a reader's copy compiles as well. Each
form of cmake/forms/ has its entry in the README's platform list and its
block in the manual page's list of forms, and those with a stand-in
(tests/standin/) in the README's KRB5_LOOKUP_STANDIN item. CONTRIBUTING.md's
preset list names every preset of CMakePresets.json, and no other; each has
a build and a test preset of its name; each cross target has its compiler
in .ci/run's package list and a preset in the README's platform list. Each
release in CHANGELOG.md names its commit, but for the newest on the commit
that cuts it, whose version the tree's header gives (a commit cannot name
itself: the next one does), and only an Unreleased section above them is
no release; the README's FetchContent example names the newest named one's
commit, and says its version; in a git checkout, each named commit's tree
gives the version it is named for.

docs.py page FORM PAGE...: the manual pages that configure made for a
build of FORM list that form alone (in whichever page holds the list), name
no other form, and hold no block marker left over.

docs.py names CTEST BUILD LEFT_OUT: each name that the documents' "checked
by", "measured by" and "follows from" comments give (CONTRIBUTING.md's "The
manual page" has their grammar) is a test of BUILD, one that its configure
left out (LEFT_OUT, one a line), a Windows suite's or check's, or a file of
the tree."""
import json
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent.parent
forms = {p.stem for p in (root / "cmake" / "forms").glob("*.cmake")}
BLOCK = re.compile(r'^\.\\" (?:if: .*|end)$', re.M)
# The manual's pages, each generated per form: the caller's page, which
# quotes the example, and the page of the detail, which lists the forms.
PAGES = sorted(str(p.relative_to(root)) for p in (root / "man").glob("*.in"))
CALLERS_PAGE = "man/krb5_getportbyname.3.in"


def query_section(roff):
    """The text of the manual's section on the C library's query."""
    query = roff.split(".SS The C library's query", 1)
    return re.split(r"^\.S[SH] ", query[1], flags=re.M)[0] if len(query) == 2 else ""


def configured_pages(form, *pages):
    failures, listed = [], []
    for page in pages:
        roff = pathlib.Path(page).read_text()
        listed += re.findall(r"^\.TP\n\.B (\S+)$", query_section(roff), re.M)
        others = sorted(set(re.findall(r"^\.BR? (\S+)", roff, re.M)) & forms - {form})
        if others:
            failures.append(f"{page}, a page of {form}, names {', '.join(others)}")
        left = BLOCK.findall(roff)
        if left:
            failures.append(f"{page}: block markers left: {left[0]}")
    if listed != [form]:
        failures.append(f"{', '.join(pages)}: their list of forms is {', '.join(listed) or 'empty'}, "
                        f"not {form} alone")
    return failures


# What a statement's comment names: "checked by:" and "measured by:" give
# names, "follows from:" the test a statement follows from; text in
# parentheses is a note, free text, and "not checked here:" says why nothing
# does. CONTRIBUTING.md's "The manual page" gives the grammar.
KIND = re.compile(r"(checked by|measured by|follows from):")
FREE = re.compile(r"not checked here:")
# A GoogleTest name, wherever it stands, notes included.
GTEST = re.compile(r"(?<![\w/.])((?:[A-Z]\w*/)?[A-Z]\w*\.[A-Z]\w*(?:/[A-Z]\w*)?)(?![\w.])")


# A comment that starts as a reference but is none: its kind without the
# colon, so nothing would check what it names.
MISWRITTEN = re.compile(r"(?:checked by|measured by|follows from)(?!:)\b")


def roff_references(path, text):
    """(line, text) of each reference of a roff page, continuation lines
    joined; a comment that misses the colon is a reference naming nothing."""
    found, current = [], None
    for number, line in enumerate(text.splitlines(), 1):
        comment = re.match(r'^\.\\" ?(.*)$', line)
        body = comment and comment.group(1)
        if body is not None and MISWRITTEN.match(body):
            found.append([number, body])
            current = None
        elif body is None or BLOCK.match(line) or not body.strip():
            current = None
        elif KIND.match(body) or FREE.match(body):
            current = [number, body] if KIND.match(body) else None
            if current:
                found.append(current)
        elif current:
            current[1] += " " + body
    return [(f"{path}:{n}", body) for n, body in found]


def markdown_references(path, text):
    return [(f"{path}:{text.count(chr(10), 0, m.start()) + 1}", re.sub(r"\s+", " ", m.group(1)))
            for m in re.finditer(r"<!--\s*((?:checked by|measured by|follows from):.*?)-->", text, re.S)]


def split_reference(text):
    """The names of a reference and its notes: names are separated by ",",
    ";", "and" or another kind; a note is in parentheses; a brace list
    {A,B} is part of its name."""
    names, notes, piece, note, depth, braces = [], [], "", "", 0, 0
    text = KIND.sub(";", text)
    for ch in text + ";":
        if depth:
            depth += {"(": 1, ")": -1}.get(ch, 0)
            if depth:
                note += ch
            else:
                notes.append(note)
                note = ""
        elif ch == "(":
            depth = 1
        elif ch in "{}":
            braces += 1 if ch == "{" else -1
            piece += ch
        elif ch in ",;" and not braces:
            names.extend(w for w in re.split(r"\s+and\s+|^and\s+|\s+and$", piece.strip()) if w)
            piece = ""
        else:
            piece += ch
    return [n.strip() for n in names if n.strip() not in ("", "and")], notes


def expand(name):
    braces = re.match(r"^(.*)\{([^}]*)\}(.*)$", name)
    if not braces:
        return [name]
    return [braces.group(1) + row.strip() + braces.group(3) for row in braces.group(2).split(",")]


def without_braced_spaces(name):
    """A brace list broken over lines, joined: {A, B} is {A,B}."""
    return re.sub(r"\{[^}]*\}", lambda m: re.sub(r"\s+", "", m.group(0)), name)


def windows_names():
    """The Windows suite's GoogleTest names and the Windows checks' ctest
    names, from their sources: no native build has them."""
    windows = root / "tests" / "windows"
    source = "".join(p.read_text() for p in sorted(windows.glob("*.cpp")))
    suites = re.findall(r"INSTANTIATE_TEST_SUITE_P\(\s*(\w+),\s*(\w+),", source)
    names = set()
    for kind, suite, test in re.findall(r"^TEST(_F|_P)?\((\w+),\s*(\w+)\)", source, re.M):
        if kind == "_P":
            names |= {f"{prefix}/{suite}.{test}" for prefix, of in suites if of == suite}
        else:
            names.add(f"{suite}.{test}")
    return names | set(re.findall(r"add_test\(NAME (\S+)", (windows / "CMakeLists.txt").read_text()))


def known(name, tests):
    return name in tests or any(t.startswith(name + "/") for t in tests)


def references_named(ctest, build, left_out_file):
    """Each name a reference gives is a test of this build (or one that its
    configure left out, saying so), a Windows suite's or check's, or a path
    of the tree."""
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                             capture_output=True, text=True)
    if listing.returncode != 0:
        return [f"ctest --show-only in {build} failed: {listing.stderr.strip()}"], 0
    # GoogleTest's discovery names a row with its value after the name.
    tests = {re.sub(r"\s+# GetParam\(\) = .*$", "", t["name"]) for t in json.loads(listing.stdout)["tests"]}
    left_out = set(pathlib.Path(left_out_file).read_text().split())
    windows = windows_names()
    references = [r for page in PAGES for r in roff_references(page, (root / page).read_text())]
    for md in sorted(root.glob("*.md")) + sorted(root.glob("*/README.md")) + sorted(root.glob("tests/*/README.md")):
        references += markdown_references(str(md.relative_to(root)), md.read_text())
    failures, count = [], 0
    for where, text in references:
        if MISWRITTEN.match(text):
            failures.append(f"{where}: a reference without its colon, which nothing would check: {text}")
            continue
        names, notes = split_reference(text)
        if not names and not notes:
            failures.append(f"{where}: a reference that names nothing: {text}")
        for name in names + [g for note in notes for g in GTEST.findall(note)]:
            name = without_braced_spaces(name)
            if re.search(r"\s", name):
                failures.append(f"{where}: '{name}' is no name: free text goes in parentheses")
                continue
            for one in expand(name):
                count += 1
                if re.match(r"^[a-z][a-z0-9_.-]*/", one):
                    if not (root / one).exists():
                        failures.append(f"{where}: {one} is no file of the tree")
                elif one in left_out:
                    print(f"docs: {where}: {one} is left out of this build, as configure said")
                elif not (known(one, tests) or known(one, windows)):
                    failures.append(f"{where}: {one} is no test of this build nor of tests/windows/")
    return failures, count


if sys.argv[1:2] == ["names"]:
    failures, count = references_named(*sys.argv[2:5])
    for failure in failures:
        print("docs:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"docs: the {count} names that the documents' references give are tests or files")
    sys.exit(0)


if sys.argv[1:2] == ["page"]:
    failures = configured_pages(*sys.argv[2:])
    for failure in failures:
        print("docs:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"docs: {', '.join(sys.argv[3:])} describe {sys.argv[2]} alone")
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
man = man_examples((root / CALLERS_PAGE).read_text())
if example("kdc_port.c").lstrip("\n") not in man:
    failures.append("the manual page's EXAMPLES does not quote examples/kdc_port.c whole")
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
preset_file = json.loads((root / "CMakePresets.json").read_text())
presets = {p["name"]: p for p in preset_file["configurePresets"]}
visible = {name for name, p in presets.items() if not p.get("hidden")}
# A preset's item: its names in backquotes before the first colon.
same("CONTRIBUTING.md's preset list",
     set().union(set(), *(named(item.split(":", 1)[0]) for item in items((root / "CONTRIBUTING.md").read_text(),
                                                                        "## Presets")
                          if item.startswith("- `"))), visible)
for kind in ("buildPresets", "testPresets"):
    same(f"CMakePresets.json's {kind}, for each configure preset",
         {p["configurePreset"] for p in preset_file.get(kind, []) if p.get("configurePreset") == p["name"]},
         visible)


def inherited(name, variable):
    """A cache variable of a preset, its own or the nearest parent's."""
    preset = presets[name]
    if variable in preset.get("cacheVariables", {}):
        return preset["cacheVariables"][variable]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        found = inherited(parent, variable)
        if found is not None:
            return found
    return None


def ancestors(name):
    parents = presets[name].get("inherits", [])
    parents = [parents] if isinstance(parents, str) else parents
    return set(parents).union(*(ancestors(p) for p in parents))


# A Debian cross target (a preset over "cross"): its compiler in .ci/run's
# package list, which brings the sysroot that clang uses too, and one of its
# presets in the README's platform list.
ci_packages = set(re.search(r"^packages=\((.*?)\)", (root / ".ci" / "run").read_text(), re.M | re.S)
                  .group(1).split())
platform_names = set().union(*(named(item) for item in items(readme_text, "## Platforms")))
targets = {}
for name in sorted(visible):
    if "cross" in ancestors(name):
        targets.setdefault(inherited(name, "KRB5_TARGET"), []).append(name)
for target, names in sorted(targets.items()):
    if f"g++-{target}" not in ci_packages:
        failures.append(f".ci/run's package list has no g++-{target}, the compiler of {', '.join(names)}")
    if not platform_names & set(names):
        failures.append(f"README.md's platform list names no preset of {target} ({', '.join(names)})")
# Each form's entry stands in a block of its own, which configure keeps for
# that form's build alone.
listing = [page for page in PAGES if query_section((root / page).read_text())]
if len(listing) != 1:
    failures.append(f"the list of forms, the section \"The C library's query\", stands in "
                    f"{', '.join(listing) or 'no page'} of {', '.join(PAGES)}, not in one")
for page in listing:
    same(f"{page}'s list of forms",
         {name for tag, name in re.findall(r'^\.\\" if: (\S+)\n\.TP\n\.B (\S+)$',
                                           query_section((root / page).read_text()), re.M)
          if tag == name}, forms)


def releases(changelog):
    """(version, commit or None) of each release, newest first. Above them
    the changes to come wait under "Unreleased"; no other section is."""
    sections = re.split(r"^## ", changelog, flags=re.M)[1:]
    found = []
    for number, section in enumerate(sections):
        version = re.match(r"(\d+\.\d+\.\d+) ", section)
        heading = section.split("\n", 1)[0]
        if version:
            commit = re.search(r"^Commit `([0-9a-f]{40})`", section, re.M)
            found.append((version.group(1), commit and commit.group(1)))
        elif heading != "Unreleased":
            failures.append(f"CHANGELOG.md's section '{heading}' is neither a release (## X.Y.Z — DATE) "
                            "nor Unreleased")
        elif number:
            failures.append("CHANGELOG.md's Unreleased section is not the first, above the releases")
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
