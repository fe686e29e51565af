#!/usr/bin/env python3
"""Checks that every #include follows the allowed arrows between our libraries (ARCHITECTURE.md).

Usage: scripts/check_includes.py [source root]   (exit status 1 and one line per fault when any is found)

A file of library A may include a header of library B only when B is A itself or reachable from A along
the arrows of LIBRARIES; a library without Widgets includes no Qt Widgets header; the FBX codec includes
no Qt at all; every library of ours that a CMakeLists.txt links must be an allowed arrow too; benches and
fuzzers include nothing from tests/. A source folder missing from FOLDERS is a fault, so a new library
gets its arrows decided when it is added.
"""
import os
import re
import sys

# Library: (the libraries it may use directly, Qt Widgets allowed, Qt allowed).
LIBRARIES = {
    # Framework: never includes program code.
    "qel_core": ([], False, True),
    "qel_core_gui": (["qel_core"], False, True),
    "qel_property": (["qel_core"], False, True),
    "qel_image": (["qel_core"], False, True),
    "qel_app": (["qel_core"], False, True),
    "qel_metrics": (["qel_app"], False, True),
    "qel_widgets": (["qel_app", "qel_property", "vx_platform_desktop"], True, True),
    "qel_itemmodels": (["qel_property"], False, True),
    "qel_application": (["qel_widgets", "qel_metrics", "qel_property", "qel_image", "qel_core_gui"], True, True),
    "qel_updates": (["qel_application"], True, True),
    "qel_feedback": (["qel_application"], True, True),
    # Our platform layers.
    "vx_fbx": ([], False, False),
    "vx_fbx_scene": (["vx_fbx", "qel_core"], False, True),
    "vx_platform_desktop": (["qel_core"], True, True),
    # The program, bottom to top.
    "vx_geometry": (["qel_core", "qel_core_gui"], False, True),
    "vx_model": (["vx_geometry", "vx_fbx_scene", "qel_property", "qel_image"], False, True),
    "vx_shapes": (["vx_model", "qel_image"], False, True),
    "vx_packer": (["vx_geometry"], False, True),
    "vx_packing_model": (["vx_shapes", "vx_packer"], False, True),
    "vx_export": (["vx_packing_model"], False, True),
    "vx_packing_report": (["vx_export"], False, True),
    "packing_job": (["vx_packing_report"], False, True),
    "vx_app": (["vx_packing_report", "qel_application", "qel_itemmodels", "qel_updates", "qel_feedback"], True, True),
}

# Folder below source/ (first match wins): library.
FOLDERS = [
    ("qel_tools/core_gui/", "qel_core_gui"),
    ("qel_tools/core/", "qel_core"),
    ("qel_tools/property/", "qel_property"),
    ("qel_tools/image/", "qel_image"),
    ("qel_tools/app/", "qel_app"),
    ("qel_tools/metrics/", "qel_metrics"),
    ("qel_tools/widgets/", "qel_widgets"),
    ("qel_tools/itemmodels/", "qel_itemmodels"),
    ("qel_tools/application/", "qel_application"),
    ("qel_tools/updates/", "qel_updates"),
    ("qel_tools/feedback/", "qel_feedback"),
    ("platform/fbx/", "vx_fbx"),
    ("platform/fbxscene/", "vx_fbx_scene"),
    ("platform/desktop/", "vx_platform_desktop"),
    ("geometry/", "vx_geometry"),
    ("model/", "vx_model"),
    ("shapes/", "vx_shapes"),
    ("packer/", "vx_packer"),
    ("packing_model/", "vx_packing_model"),
    ("export/", "vx_export"),
    ("packing_report/", "vx_packing_report"),
    ("packing_program/", "packing_job"),
    ("app/", "vx_app"),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
LINK = re.compile(r"target_link_libraries\s*\(\s*([\w:]+)([^)]*)\)", re.DOTALL)


def reachable():
    closure = {}
    for library in LIBRARIES:
        seen, todo = set(), [library]
        while todo:
            for used in LIBRARIES[todo.pop()][0]:
                if used not in seen:
                    seen.add(used)
                    todo.append(used)
        closure[library] = seen
    return closure


def cycles():
    faults = []
    closure = reachable()
    for library, seen in closure.items():
        if library in seen:
            faults.append(f"the arrows of {library} lead back to it")
    return faults


def library_of(relative):
    for prefix, library in FOLDERS:
        if relative.startswith(prefix):
            return library
    return None


def qt_headers(module):
    """Names of Qt's class headers of a module (QWidget, QApplication, ...), from the installed headers."""
    names = set()
    for base in ("/usr/include/x86_64-linux-gnu/qt6", "/usr/include/aarch64-linux-gnu/qt6", "/usr/include/qt6"):
        folder = os.path.join(base, module)
        if os.path.isdir(folder):
            names.update(n for n in os.listdir(folder) if n.startswith("Q") and "." not in n)
    return names


def source_files(folder):
    for root, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(root, name)


def check_sources(root, faults):
    source = os.path.join(root, "source")
    closure = reachable()
    widgets = qt_headers("QtWidgets") | {"QtWidgets"}
    for path in source_files(source):
        relative = os.path.relpath(path, source).replace(os.sep, "/")
        library = library_of(relative)
        if library is None:
            faults.append(f"source/{relative}: folder not in the library table of scripts/check_includes.py")
            continue
        uses, widgets_ok, qt_ok = LIBRARIES[library]
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            kind, name = match.group(1), match.group(2)
            line = text.count("\n", 0, match.start()) + 1
            where = f"source/{relative}:{line}"
            top = name.split("/")[0]
            if kind == "<":
                if not widgets_ok and (top in widgets or name.startswith("QtWidgets/")):
                    faults.append(f"{where}: {library} has no Widgets but includes <{name}>")
                elif not qt_ok and (top.startswith("Q") or name.startswith("Qt")):
                    faults.append(f"{where}: {library} stays free of Qt but includes <{name}>")
                continue
            if os.path.exists(os.path.join(os.path.dirname(path), name)) and "/" not in name:
                continue  # a header beside the file
            target = library_of(name)
            if target is None:
                continue  # generated (moc, ui) or third-party
            if target != library and target not in closure[library]:
                side = "framework" if library.startswith("qel_") and not target.startswith("qel_") else "library"
                faults.append(f"{where}: {side} {library} may not include {name} ({target})")


def check_links(root, faults):
    closure = reachable()
    for folder in ("source",):
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            if "CMakeLists.txt" not in files:
                continue
            path = os.path.join(dirpath, "CMakeLists.txt")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for match in LINK.finditer(text):
                target = match.group(1)
                if target not in LIBRARIES:
                    continue
                for word in match.group(2).split():
                    used = word
                    if used in LIBRARIES and used != target and used not in closure[target]:
                        faults.append(f"{os.path.relpath(path, root)}: {target} may not link {word}")
                    elif word == "Qt6::Widgets" and not LIBRARIES[target][1]:
                        faults.append(f"{os.path.relpath(path, root)}: {target} has no Widgets but links them")


def check_tests_stay_apart(root, faults):
    tests = os.path.join(root, "tests") + os.sep
    for folder in ("bench", "fuzz"):
        for path in source_files(os.path.join(root, folder)):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                if match.group(1) != '"':
                    continue
                name = match.group(2)
                resolved = os.path.normpath(os.path.join(os.path.dirname(path), name))
                if name.startswith("tests/") or (resolved + os.sep).startswith(tests) or resolved.startswith(tests):
                    line = text.count("\n", 0, match.start()) + 1
                    faults.append(f"{os.path.relpath(path, root)}:{line}: includes {name} from tests/; "
                                  "shared test code belongs in testsupport/")
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            if "CMakeLists.txt" in files:
                with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
                    if "/tests/" in f.read():
                        faults.append(f"{os.path.relpath(dirpath, root)}/CMakeLists.txt: uses a folder of tests/")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = cycles()
    check_sources(root, faults)
    check_links(root, faults)
    check_tests_stay_apart(root, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include or link arrow(s) break ARCHITECTURE.md")
        return 1
    print("every include and link follows the allowed arrows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
