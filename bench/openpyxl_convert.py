"""Writes the same two-sheet workbook as GenOutputTable's .xlsx with
python3-openpyxl in its write-only mode, for the workbook benchmark.
Usage: openpyxl_convert.py LINES_FILE OUT.xlsx
Prints "openpyxl_seconds=<wall>" and "openpyxl_cpu=<user+system>" for the
conversion and saving."""
import sys
import time

from openpyxl import Workbook
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter

from xlwt_convert import LABELS, SPEC, convert


def styles():
    align = Alignment(horizontal="center", vertical="center", wrap_text=True)
    thin = Side(style="thin")
    txt = {"font": Font(name="Arial", size=10), "alignment": align, "border": Border(left=thin, right=thin)}
    hdr = {"font": Font(name="Arial", size=10, bold=True), "alignment": align,
           "border": Border(left=thin, right=thin, top=thin, bottom=thin),
           "fill": PatternFill("solid", fgColor="C0C0C0", bgColor="FF0000")}
    return txt, hdr


def cell(ws, value, style, fmt=None):
    c = WriteOnlyCell(ws, value=value)
    for k, v in style.items():
        setattr(c, k, v)
    if fmt:
        c.number_format = fmt
    return c


def add_sheet(wb, name, rows, ncols, txt, hdr):
    ws = wb.create_sheet(name)
    ws.freeze_panes = "D2"
    for c in range(ncols):
        ws.column_dimensions[get_column_letter(c + 1)].width = SPEC[c][1] * 37 / 256.0
    ws.append([cell(ws, LABELS[c], hdr) for c in range(ncols)])
    for row in rows:
        out = []
        for c in range(ncols):
            kind, _, fmt = SPEC[c]
            v = row[c]
            if v == "":
                out.append(cell(ws, None, txt))
            elif kind == "float":
                out.append(cell(ws, float(v), txt, fmt))
            else:
                out.append(cell(ws, v, txt, fmt))
        ws.append(out)


def main():
    with open(sys.argv[1], encoding="utf-8") as fh:
        lines = fh.read().split("\n")
    start = time.perf_counter()
    cpu = time.process_time()
    txt, hdr = styles()
    summary, allrows = convert(lines)
    wb = Workbook(write_only=True)
    add_sheet(wb, "Summary Data", summary, 12, txt, hdr)
    add_sheet(wb, "All Data", allrows, 23, txt, hdr)
    wb.save(sys.argv[2])
    print("openpyxl_seconds=%.6f" % (time.perf_counter() - start))
    print("openpyxl_cpu=%.6f" % (time.process_time() - cpu))


if __name__ == "__main__":
    main()
