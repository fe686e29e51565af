#!/usr/bin/env python3
"""Finds nested event loops in the code of the program's windows.

Usage: scripts/check_nested_loops.py [--self-test] [--root DIR] [FOLDER ...]
  FOLDER      a folder or file below the checkout (default: the window folders, WINDOW_FOLDERS)
  --root DIR  the checkout the folders lie in (default: the one holding this script)
  --self-test first checks the scanner on a few snippets
Exit status 1 and one line `file:line` per loop when a file holds a loop outside the list of those kept (KEPT)
beyond the count still allowed to it (COUNTED).

Every dialog of a window is modal to that window alone, so the user goes on in another window and opens a
dialog there. A loop of the first window's (`exec()`, a blocking `get...` of a file, colour or input dialog,
a static message box) then runs below the second one's: it cannot return until the second loop has, and the
first window's deferred deletion lands inside the second loop, under the first dialog's own frame. So a
window's dialogs are opened with `open()` (or `show()`, `popup()`) and answered through their signal.

Found: a call of `exec` on an object (`x.exec()`, `p->exec()`, `Class::exec()`) or of a dialog's own
`exec()` from one of its members, and the blocking static functions of Qt's dialogs and of the kit's
GFileDialog. Definitions (`int GMessageBox::exec()` followed by a body or `override`) are not
calls. Comments and literals are blanked first, as check_arg_chains does.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_arg_chains import closing, run, source_files, strip  # noqa: E402

WINDOW_FOLDERS = [
    "source/app",
    "source/qel_tools/widgets",
    "source/qel_tools/application",
    "source/qel_tools/updates",
    "source/qel_tools/feedback",
    "source/platform/desktop",
]

# The loops kept, each with why it cannot be a window's: (file, a text of its line, why).
KEPT = [
    ("source/app/main/ProgramMain.cpp", "QApplication::exec()",
     "the program's one event loop, which every window runs inside"),
    ("source/qel_tools/widgets/help/GHelpBox.cpp", "solutions().at(id).exec()",
     "a help item's solution sets a property: a call, no loop"),
    ("source/qel_tools/feedback/FeedbackDialog.cpp", "dialog.exec();",
     "the crash report offered at start-up and by --report-crash, before any window exists"),
]

# The loops still run through the kit's blocking boxes and file dialogs, at most this many a file. They are to
# be opened with open() one by one, and this list only shrinks: a new loop, or one more in a file, fails the
# check.
COUNTED = {}

EXEC_CALL = re.compile(r"(?:(?:\.|->)\s*exec|\b[A-Za-z_]\w*\s*::\s*exec|(?<![\w.>:~])exec)\s*\(")
BLOCKING = re.compile(
    r"\b(?:Q|G)FileDialog\s*::\s*get\w+\s*\("
    r"|\bQMessageBox\s*::\s*(?:critical|warning|information|question|messagebox|about|aboutQt|showError)\s*\("
    r"|\bQInputDialog\s*::\s*get\w+\s*\("
    r"|\bQColorDialog\s*::\s*getColor\s*\("
    r"|\bQFontDialog\s*::\s*getFont\s*\("
)
# What follows the parentheses of a definition or a declaration of a function named exec.
DEFINITION_TAIL = re.compile(r"\s*(?:const\s*)?(?:override\s*)?(?:final\s*)?(?:\{|;|=\s*0)")
DEFINITION_HEAD = re.compile(r"(?:\b(?:int|void|bool|auto)|\bvirtual\b[^;{}]*)\s+(?:[A-Za-z_]\w*\s*::\s*)*$")


def is_definition(code, match):
    start = match.start()
    line_start = code.rfind("\n", 0, start) + 1
    head = code[line_start:start]
    if not DEFINITION_HEAD.search(head):
        return False
    end = closing(code, match.end() - 1)
    return end >= 0 and DEFINITION_TAIL.match(code, end + 1) is not None


def loops(src):
    """The line of each nested loop in `src`, with the text of that line."""
    code = strip(src)
    lines = src.split("\n")
    found = []
    for match in EXEC_CALL.finditer(code):
        if not is_definition(code, match):
            line = code.count("\n", 0, match.start()) + 1
            found.append((line, lines[line - 1].strip()))
    for match in BLOCKING.finditer(code):
        # The kit's own definitions (`int GMessageBox::warning(...) {`) and declarations
        # (`static int warning(...);`) are no calls.
        line_start = code.rfind("\n", 0, match.start()) + 1
        if re.search(r"\bstatic\b", code[line_start:match.start()]):
            continue
        end = closing(code, match.end() - 1)
        if end >= 0 and re.match(r"\s*(?:const\s*)?\{", code[end + 1 :]):
            continue
        line = code.count("\n", 0, match.start()) + 1
        found.append((line, lines[line - 1].strip()))
    return sorted(set(found))


def kept(path, text):
    return any(path == file and snippet in text for file, snippet, _ in KEPT)


def scan(root, folders):
    faults = []
    for path, src in source_files(root, folders):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        found = [(line, text) for line, text in loops(src) if not kept(relative, text)]
        if len(found) > COUNTED.get(relative, 0):
            faults += [f"{relative}:{line}: a nested loop: {text}" for line, text in found]
    return faults


SELF_TEST = [
    # (what, snippet, the lines of the loops it holds)
    ("a dialog's exec", "void f() {\n    Dialog d;\n    d.exec();\n}\n", [3]),
    ("through a pointer and in a condition", "if (box->exec() == QMessageBox::Ok)\n    x();\n", [1]),
    ("a dialog's own exec from a member", "bool D::run()\n{\n    return exec() == Accepted;\n}\n", [3]),
    ("a base class's exec", "int GMessageBox::exec()\n{\n    return QDialog::exec();\n}\n", [3]),
    ("definitions and declarations", "int exec() override;\nvirtual void exec() = 0;\nvoid A::exec()\n{\n}\n"
     "void exec() const;\n", []),
    ("open and show", "box->open();\ndialog.show();\nmenu->popup(p);\nq.execute();\nmExec();\n", []),
    ("blocking statics", "auto f = GFileDialog::getOpenFileName(this, a, b, c);\n"
     "QMessageBox::warning(this, t, i);\nQInputDialog::getText(this, a, b);\n", [1, 2, 3]),
    ("the kit's boxes, which open and return", "GMessageBox::warning(t, i, this, [](int) {});\n", []),
    ("static declarations", "    static int warning(const QString& t, QWidget* p = nullptr);\n", []),
    ("a static's definition", "int QMessageBox::warning(const QString& t,\n    QWidget* p)\n{\n    return 0;\n}\n", []),
    ("a blocking call in a condition", "if (QMessageBox::question(this, t, i) == Yes) {\n}\n", [1]),
    ("in a comment or a string", '// d.exec();\nx = "box.exec()"; /* QFileDialog::getOpenFileName( */\n', []),
]


def self_test():
    failures = []
    for what, snippet, expected in SELF_TEST:
        got = [line for line, _ in loops(snippet)]
        if got != expected:
            failures.append(f"check_nested_loops self-test: {what}: loops on lines {got}, expected {expected}")
    return failures


def main(arguments):
    return run(arguments, __doc__, WINDOW_FOLDERS, scan, self_test,
               "check_nested_loops: open the dialog with open() and go on from its finished signal, or add the "
               "loop to KEPT with the reason no window can be below it")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
