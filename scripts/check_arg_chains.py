#!/usr/bin/env python3
"""Finds chained QString::arg calls (`.arg(x).arg(y)`), which format a text a second time.

Usage: scripts/check_arg_chains.py [--self-test] [--root DIR] [FOLDER ...]
  FOLDER      a folder or file below the checkout (default: source tests testsupport bench fuzz)
  --root DIR  the checkout the folders lie in (default: the one holding this script)
  --self-test first checks the scanner on a few snippets
Exit status 1 and one line `file:line` per chain when any is found.

Each later `.arg` of a chain fills the `%1`, `%2` ... that an earlier argument brought in: a name that holds
"%1" becomes another text. One call `arg(a, b, ...)` fills each place once and leaves what an argument holds
as it is; it takes only texts, so a number is turned into one first (`QString::number(n)`,
`QString::number(x, 'f', 3)`, `rightJustified` for a field width). clazy's qstring-arg finds only chains of
texts, and only in the files a change touches: this finds every chain in every file.

A chain is an `.arg(` whose closing parenthesis is followed, past white space, comments and line breaks, by
another `.arg(`. Comments and string and character literals (raw strings too) are blanked before the search,
so a parenthesis or an `.arg(` inside one counts for nothing.
"""
import os
import re
import sys

FOLDERS = ["source", "tests", "testsupport", "bench", "fuzz"]
SUFFIXES = (".cpp", ".h", ".hpp", ".cc", ".cxx")
ARG = re.compile(r"(?:\.|->)\s*arg\s*\(")
FOLLOWING_ARG = re.compile(r"\s*((?:\.|->)\s*arg\s*\()")
INTERESTING = re.compile(r"[/\"']")
RAW_PREFIXES = ("R", "uR", "UR", "LR", "u8R")
CHAR_PREFIXES = ("", "u", "U", "L", "u8")


def blank(text):
    """Every character of `text` but line breaks as a space: line numbers stay."""
    return re.sub(r"[^\n]", " ", text)


def token_before(src, i):
    """The identifier or number that ends just before `i`."""
    j = i
    while j > 0 and (src[j - 1].isalnum() or src[j - 1] == "_"):
        j -= 1
    return src[j:i]


def strip(src):
    """`src` with comments and the insides of string and character literals blanked."""
    out = []
    i = 0
    n = len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            j = i
            # A comment goes on past a line that ends in a backslash.
            while True:
                j = src.find("\n", j)
                if j < 0:
                    j = n
                    break
                if src[j - 1] != "\\":
                    break
                j += 1
            out.append(blank(src[i:j]))
            i = j
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(blank(src[i:j]))
            i = j
        elif c == '"' and token_before(src, i) in RAW_PREFIXES:
            match = re.match(r'"([^()\\\s]{0,16})\(', src[i:])
            if not match:
                out.append(c)
                i += 1
                continue
            end = ")" + match.group(1) + '"'
            j = src.find(end, i + match.end())
            j = n if j < 0 else j + len(end)
            out.append('"' + blank(src[i + 1 : j - 1]) + '"')
            i = j
        elif c == '"' or (c == "'" and token_before(src, i) in CHAR_PREFIXES):
            # A quote after a digit is a digit separator (1'000), not a literal.
            j = i + 1
            while j < n and src[j] != c and src[j] != "\n":
                j += 2 if src[j] == "\\" else 1
            if j >= n:
                out.append(c + blank(src[i + 1 :]))
                break
            out.append(c + blank(src[i + 1 : j]) + src[j])
            i = j + 1
        else:
            # Up to the next character that may begin a comment or a literal.
            following = INTERESTING.search(src, i + 1)
            j = following.start() if following else n
            out.append(src[i:j])
            i = j
    return "".join(out)


def closing(src, opening):
    """The index of the parenthesis that closes the one at `opening`, or -1."""
    depth = 0
    for j in range(opening, len(src)):
        if src[j] == "(":
            depth += 1
        elif src[j] == ")":
            depth -= 1
            if depth == 0:
                return j
    return -1


def chains(src):
    """The line of the first `.arg(` of each chain in `src`, with the number of calls the chain makes."""
    code = strip(src)
    found = []
    followers = set()
    for match in ARG.finditer(code):
        if match.start() in followers:
            continue
        calls = 1
        end = closing(code, match.end() - 1)
        while end >= 0:
            following = FOLLOWING_ARG.match(code, end + 1)
            if not following:
                break
            calls += 1
            followers.add(following.start(1))
            end = closing(code, following.end() - 1)
        if calls > 1:
            found.append((code.count("\n", 0, match.start()) + 1, calls))
    return found


def source_files(root, folders):
    """Each C++ file of the folders (or files) below `root`, in a stable order: its path and its text."""
    for folder in folders:
        top = os.path.join(root, folder)
        if os.path.isfile(top):
            paths = [top]
        else:
            paths = []
            for directory, subdirectories, files in os.walk(top):
                subdirectories[:] = sorted(d for d in subdirectories if not d.startswith("."))
                paths += [os.path.join(directory, f) for f in sorted(files) if f.endswith(SUFFIXES)]
        for path in paths:
            with open(path, encoding="utf-8", errors="replace") as file:
                yield path, file.read()


def scan(root, folders):
    faults = []
    for path, src in source_files(root, folders):
        for line, calls in chains(src):
            faults.append(f"{os.path.relpath(path, root)}:{line}: a chain of {calls} .arg calls")
    return faults


SELF_TEST = [
    # (what, snippet, the lines of the chains it holds)
    ("a chain over lines and a comment", 'x = tr("%1 %2")\n    .arg(a)\n    // b\n    .arg(b);\n', [2]),
    ("one chain of three", 'x = s.arg(a).arg(b).arg(c);', [1]),
    ("one call of several", 'x = QStringLiteral("%1 %2").arg(a, QString::number(n));', []),
    ("calls one after another", 'x = s.arg(a); y = s.arg(b);\nz = s.arg(c)\n    + t.arg(d);', []),
    ("in a string and a comment", 'x = "s.arg(a).arg(b)"; // s.arg(a).arg(b)\n/* s.arg(1)\n.arg(2) */', []),
    ("in a raw string", 'x = R"(.arg(1).arg(2))"; y = u8R"q(")" .arg(1).arg(2) )q";\nz.arg(1);', []),
    ("a parenthesis in a character literal", "x = s.arg(QChar(')'))\n     .arg(b);", [1]),
    ("an escaped quote in a string", 'x = s.arg("\\")").arg(b);', [1]),
    ("a digit separator", "x = s.arg(1'000).arg(b); y = u')';", [1]),
    ("a chain inside an argument", 'x = s.arg(t.arg(a).arg(b));', [1]),
    ("through a pointer", 'x = p->arg(a)->arg(b);', [1]),
]


def self_test():
    failures = []
    for what, snippet, expected in SELF_TEST:
        got = [line for line, _ in chains(snippet)]
        if got != expected:
            failures.append(f"check_arg_chains self-test: {what}: chains on lines {got}, expected {expected}")
    return failures


def run(arguments, usage, folders_by_default, scan, self_test, advice):
    """A checker's command line: the folders to scan, --root and --self-test, as the usage says."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = []
    faults = []
    i = 0
    while i < len(arguments):
        if arguments[i] == "--self-test":
            faults += self_test()
        elif arguments[i] == "--root" and i + 1 < len(arguments):
            i += 1
            root = arguments[i]
        elif arguments[i].startswith("-"):
            print(usage.split("\n\n")[1], file=sys.stderr)
            return 2
        else:
            folders.append(arguments[i])
        i += 1
    faults += scan(root, folders or folders_by_default)
    for fault in faults:
        print(fault)
    if faults:
        print(advice)
    return 1 if faults else 0


def main(arguments):
    return run(arguments, __doc__, FOLDERS, scan, self_test,
               "check_arg_chains: make each chain one call arg(a, b, ...), numbers turned into text first "
               "(QString::number)")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
