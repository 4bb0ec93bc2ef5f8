#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder it may not depend on
(README, "Layout"), or includes wxWidgets where no GUI library is allowed.
Prints each offending line as FILE:LINE: what is wrong."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UTIL = ["OrvaTk/util", "OrvaTk/util/xls", "OrvaTk/util/table", "OrvaTk/util/prefs",
        "OrvaTk/util/net", "OrvaTk/util/assets"]
# folder -> the folders of ours its files may include (besides its own), and
# whether it may include wxWidgets. Folders not listed (tests, bench, help,
# scripts) may include anything.
RULES = {
    "OrvaTk/util": ([], False),
    "OrvaTk/util/xls": (["OrvaTk/util"], False),
    "OrvaTk/util/table": (["OrvaTk/util", "OrvaTk/util/xls"], False),
    "OrvaTk/util/prefs": (["OrvaTk/util"], False),
    "OrvaTk/util/net": (["OrvaTk/util"], False),
    "OrvaTk/util/assets": (["OrvaTk/util"], False),
    "OrvaTk/comm": (UTIL, False),
    "OrvaTk/gui": (UTIL, True),
    "app/archive": (UTIL, False),
    "app/canopy": (["OrvaTk/util"], False),
    "app/core": (["app/archive", "app/canopy", "OrvaTk/comm"] + UTIL, False),
    "app": (["app/core", "app/archive", "app/canopy", "OrvaTk/gui", "OrvaTk/comm", "sim"] + UTIL, True),
    "sim": ([], False),
    "tools": (["app/core", "app/archive", "app/canopy", "OrvaTk/comm"] + UTIL, False),
    "support-server": ([], False),
}
SKIP = {"build", "build-asan", ".git", "tests", "bench", "help", "scripts", "assets", "cmake"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def sources():
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel = os.path.relpath(dirpath, ROOT)
        if rel.split(os.sep)[0] in SKIP or os.path.basename(rel).startswith("build"):
            dirnames[:] = []
            continue
        for name in filenames:
            if name.endswith((".h", ".hpp", ".cpp", ".c")):
                yield "" if rel == "." else rel.replace(os.sep, "/"), name


def main():
    where = {}  # header name -> folders holding one of that name
    files = list(sources())
    for folder, name in files:
        where.setdefault(name, set()).add(folder)
    faults = []
    for folder, name in files:
        if folder not in RULES:
            continue
        allowed, wx = RULES[folder]
        path = os.path.join(ROOT, folder, name)
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, header = m.groups()
                if kind == "<":
                    if not wx and header.startswith("wx/"):
                        faults.append(f"{folder}/{name}:{number}: wxWidgets ({header}) in {folder}")
                    continue
                if os.path.exists(os.path.join(ROOT, folder, header)):
                    target = os.path.normpath(os.path.join(folder, os.path.dirname(header)))
                    homes = {target.replace(os.sep, "/")}
                else:
                    homes = where.get(os.path.basename(header), set())
                if not homes or folder in homes or homes & set(allowed):
                    continue  # generated, our own folder, or allowed
                faults.append(f"{folder}/{name}:{number}: {header} ({', '.join(sorted(homes))}) "
                              f"is not allowed in {folder}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
