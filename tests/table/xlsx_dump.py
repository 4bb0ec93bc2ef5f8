"""Reads an .xlsx package with the standard library alone: checks that every
XML part is well-formed (a strict XML 1.0 parser) and prints each sheet's
cells as key=value lines, texts with their "_xHHHH_" escapes turned back into
characters and shown JSON-escaped (\\u0000 for a NUL).

Usage: xlsx_dump.py FILE
Keys: parts=NAMES, bad.PART=ERROR, sN.cell.R.C=KIND:VALUE (R, C from 0)
"""
import json
import re
import sys
import xml.etree.ElementTree as ET
import zipfile

NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def column(ref):
    n = 0
    for ch in ref:
        if not ch.isalpha():
            break
        n = n * 26 + ord(ch) - ord("A") + 1
    return n - 1


def main():
    out = []
    with zipfile.ZipFile(sys.argv[1]) as z:
        names = z.namelist()
        out.append("parts=" + "|".join(names))
        sheets = {}
        for name in names:
            try:
                root = ET.fromstring(z.read(name))
            except ET.ParseError as e:
                out.append("bad.%s=%s" % (name, e))
                continue
            m = re.match(r"xl/worksheets/sheet(\d+)\.xml$", name)
            if m:
                sheets[int(m.group(1)) - 1] = root
    for si in sorted(sheets):
        for row in sheets[si].iter(NS + "row"):
            r = int(row.get("r")) - 1
            col = -1
            for c in row.iter(NS + "c"):
                # A cell without a reference follows the one before.
                col = column(c.get("r")) if c.get("r") else col + 1
                t = c.find(NS + "is/" + NS + "t")
                v = c.find(NS + "v")
                if t is not None:
                    text = ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), t.text or "")
                    value = "text:" + json.dumps(text)[1:-1]
                elif v is not None:
                    value = "number:" + repr(float(v.text))
                else:
                    value = "blank:"
                out.append("s%d.cell.%d.%d=%s" % (si, r, col, value))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
