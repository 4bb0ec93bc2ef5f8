#!/usr/bin/python3
"""Builds the help book tq60.htb: a ZIP archive of the project, contents and
index files, the HTML pages and the screenshots.

    build_book.py PAGES_DIR SCREENSHOTS_DIR FIELDS_FILE OUTPUT [linux|windows]

The book is made for one platform (linux, the default, stands for every
platform but Windows): text between <!--windows--> and <!--/windows--> is kept
only in the Windows book, text between <!--linux--> and <!--/linux--> only in
the other, in the pages as in the contents and the index; a marker left open
or closed twice fails the build. Every @NAME@ in a page is replaced by the value of NAME in FIELDS_FILE (written
by help_maker_fields from the program's own settings); an unknown name fails
the build. A screenshot that a page shows but that has not been taken yet is
left out of the page, with a warning. The archive's entries carry a fixed date,
so that unchanged sources give an identical book.
"""
import os
import re
import sys
import zipfile

FIXED_DATE = (2024, 1, 1, 0, 0, 0)
TEXT_MEMBERS = ("options.hhp", "toc.hhc", "index.hhk")
SHOT = re.compile(r'<p><img src="screenshots/([^"]+)"[^>]*></p>\n?')
FIELD = re.compile(r"@([A-Z0-9_]+)@")
PLATFORMS = ("linux", "windows")
PLATFORM_BLOCK = re.compile(r"<!--(linux|windows)-->(.*?)<!--/\1-->", re.DOTALL)
PLATFORM_MARK = re.compile(r"<!--/?(linux|windows)-->")


def read_fields(path):
    fields = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                name, _, value = line.partition("=")
                fields[name] = value
    return fields


def fill(text, fields, where):
    def value(match):
        name = match.group(1)
        if name not in fields:
            sys.exit("build_book: %s: unknown field @%s@" % (where, name))
        return fields[name]
    return FIELD.sub(value, text)


def for_platform(text, platform, where):
    """The text as the book for PLATFORM shows it."""
    kept = PLATFORM_BLOCK.sub(lambda m: m.group(2) if m.group(1) == platform else "", text)
    stray = PLATFORM_MARK.search(kept)
    if stray:
        sys.exit("build_book: %s: %s without its pair" % (where, stray.group(0)))
    return kept


def main():
    if len(sys.argv) not in (5, 6) or (len(sys.argv) == 6 and sys.argv[5] not in PLATFORMS):
        sys.exit(__doc__)
    pages_dir, shots_dir, fields_file, output = sys.argv[1:5]
    platform = sys.argv[5] if len(sys.argv) == 6 else "linux"
    fields = read_fields(fields_file)
    shots = sorted(n for n in os.listdir(shots_dir) if n.lower().endswith(".png")) if os.path.isdir(shots_dir) else []

    members = []
    for name in TEXT_MEMBERS:
        with open(os.path.join(pages_dir, name), encoding="utf-8") as f:
            members.append((name, for_platform(fill(f.read(), fields, name), platform, name).encode("utf-8")))
    for name in sorted(n for n in os.listdir(pages_dir) if n.endswith(".html")):
        with open(os.path.join(pages_dir, name), encoding="utf-8") as f:
            text = for_platform(fill(f.read(), fields, name), platform, name)

        def keep_taken(match, page=name):
            if match.group(1) in shots:
                return match.group(0)
            step = " --prefs" if match.group(1).startswith("pref") else ""
            print("build_book: warning: screenshots/%s has not been taken; left out of %s "
                  "(take it with scripts/help-screenshots.sh%s)" % (match.group(1), page, step))
            return ""
        members.append((name, SHOT.sub(keep_taken, text).encode("utf-8")))
    for name in shots:
        with open(os.path.join(shots_dir, name), "rb") as f:
            members.append(("screenshots/" + name, f.read()))

    partial = output + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as book:
        for name, data in members:
            info = zipfile.ZipInfo(name, FIXED_DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            book.writestr(info, data)
    os.replace(partial, output)


if __name__ == "__main__":
    main()
