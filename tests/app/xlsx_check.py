"""Reads an .xlsx workbook with openpyxl and compares it with the .xls workbook
of the same records (read with xlrd): sheet names, every cell's type, value
and number format, column widths (within a pixel), the label row's font, fill
and borders, the cells' alignment, and the frozen panes. Prints one line
"mismatch: ..." per difference and facts as key=value lines; exits 1 on a
mismatch.

Usage: xlsx_check.py BOOK.xlsx BOOK.xls
       xlsx_check.py BOOK.xlsx --rows   (sheet names, row counts, last rows)
"""
import datetime
import sys

import openpyxl
import xlrd

PIXEL = 1.0 / 7  # a column width step at 7 pixels a character


def xlsx_cells(ws):
    rows = []
    for row in ws.iter_rows():
        out = []
        for c in row:
            if c.value is None:
                out.append(("blank", None, c.number_format))
            elif isinstance(c.value, datetime.datetime):
                out.append(("date", c.value, c.number_format))
            elif isinstance(c.value, (int, float)):
                out.append(("number", float(c.value), c.number_format))
            else:
                out.append(("text", c.value, c.number_format))
        rows.append(out)
    return rows


def xls_cells(book, sh):
    rows = []
    for r in range(sh.nrows):
        out = []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            if cell.ctype in (xlrd.XL_CELL_BLANK, xlrd.XL_CELL_EMPTY):
                out.append(("blank", None, fmt))
            elif cell.ctype == xlrd.XL_CELL_DATE:
                out.append(("date", xlrd.xldate.xldate_as_datetime(cell.value, book.datemode), fmt))
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                out.append(("number", float(cell.value), fmt))
            else:
                out.append(("text", cell.value, fmt))
        rows.append(out)
    return rows


def frozen_xlsx(ws):
    if ws.freeze_panes is None:
        return (0, 0)
    col, row = openpyxl.utils.cell.coordinate_from_string(ws.freeze_panes)
    return (row - 1, openpyxl.utils.cell.column_index_from_string(col) - 1)


def compare(xlsx_path, xls_path):
    bad = []
    wb = openpyxl.load_workbook(xlsx_path)
    book = xlrd.open_workbook(xls_path, formatting_info=True)
    names = [ws.title for ws in wb]
    print("sheets=" + ",".join(names))
    if names != book.sheet_names():
        bad.append("sheet names %r vs %r" % (names, book.sheet_names()))
    for ws, sh in zip(wb, book.sheets()):
        a, b = xlsx_cells(ws), xls_cells(book, sh)
        print("%s.rows=%d" % (ws.title, len(a)))
        print("%s.cols=%d" % (ws.title, max((len(r) for r in a), default=0)))
        if len(a) != len(b):
            bad.append("%s: %d rows vs %d" % (ws.title, len(a), len(b)))
        for r, (ra, rb) in enumerate(zip(a, b)):
            if len(ra) != len(rb):
                bad.append("%s row %d: %d cells vs %d" % (ws.title, r, len(ra), len(rb)))
            for c, (ca, cb) in enumerate(zip(ra, rb)):
                if ca != cb:
                    bad.append("%s %s: %r vs %r" % (ws.title, ws.cell(r + 1, c + 1).coordinate, ca, cb))
        for c, info in sh.colinfo_map.items():
            letter = openpyxl.utils.get_column_letter(c + 1)
            dim = ws.column_dimensions.get(letter)
            width = dim.width if dim is not None else None
            if width is None or abs(width - info.width / 256.0) > PIXEL:
                bad.append("%s column %s: width %r vs %r" % (ws.title, letter, width, info.width / 256.0))
        for letter, dim in ws.column_dimensions.items():
            if dim.width and openpyxl.utils.column_index_from_string(letter) - 1 not in sh.colinfo_map:
                bad.append("%s column %s: width %r, none in .xls" % (ws.title, letter, dim.width))
        print("%s.dateformat=%s" % (ws.title, ws.cell(ws.max_row, 2).number_format))
        frozen = frozen_xlsx(ws)
        print("%s.frozen=%d,%d" % (ws.title, frozen[0], frozen[1]))
        xls_frozen = (sh.horz_split_pos, sh.vert_split_pos) if sh.panes_are_frozen else (0, 0)
        if frozen != xls_frozen:
            bad.append("%s frozen %r vs %r" % (ws.title, frozen, xls_frozen))
        # Styles, cell by cell, of the first rows (every row has the same).
        for r in range(min(ws.max_row, 3)):
            for c in range(ws.max_column):
                x = ws.cell(r + 1, c + 1)
                xf = book.xf_list[sh.cell_xf_index(r, c)]
                font = book.font_list[xf.font_index]
                got = (x.font.b, x.font.name, x.alignment.horizontal, x.alignment.vertical,
                       bool(x.alignment.wrap_text), x.border.left.style, x.border.right.style,
                       x.border.top.style, x.border.bottom.style, x.fill.fill_type,
                       x.fill.fgColor.rgb if x.fill.fill_type else None)
                side = {0: None, 1: "thin"}
                hor = {0: None, 1: "left", 2: "center", 3: "right"}
                ver = {0: "top", 1: "center", 2: None}
                palette = {0x16: "FFC0C0C0", 0x0A: "FFFF0000"}
                want = (bool(font.bold), font.name, hor[xf.alignment.hor_align], ver[xf.alignment.vert_align],
                        bool(xf.alignment.text_wrapped), side[xf.border.left_line_style],
                        side[xf.border.right_line_style], side[xf.border.top_line_style],
                        side[xf.border.bottom_line_style],
                        "solid" if xf.background.fill_pattern == 1 else None,
                        palette.get(xf.background.pattern_colour_index) if xf.background.fill_pattern else None)
                if got != want:
                    bad.append("%s %s style %r vs %r" % (ws.title, x.coordinate, got, want))
                if c == 0:
                    print("%s.style.%s=%s" % (ws.title, x.coordinate, ",".join(str(v) for v in got)))
    for line in bad[:40]:
        print("mismatch: " + line)
    return 1 if bad else 0


def rows(xlsx_path):
    wb = openpyxl.load_workbook(xlsx_path, read_only=True)
    print("sheets=" + ",".join(wb.sheetnames))
    for ws in wb:
        n, last = 0, None
        for row in ws.iter_rows(values_only=True):
            n += 1
            last = row
        print("%s.rows=%d" % (ws.title, n))
        print("%s.last=%s" % (ws.title, "|".join("" if v is None else str(v) for v in last or ())))
    return 0


if __name__ == "__main__":
    if sys.argv[2] == "--rows":
        sys.exit(rows(sys.argv[1]))
    sys.exit(compare(sys.argv[1], sys.argv[2]))
