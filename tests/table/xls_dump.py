"""Reads an .xls file with xlrd (formatting_info=True) and prints what it holds
as key=value lines, for the C++ tests to compare.

Usage: xls_dump.py FILE [MAX_ROWS]   (cells of the first MAX_ROWS rows only)
"""
import json
import sys

import xlrd

CTYPES = {0: "empty", 1: "text", 2: "number", 3: "date", 4: "bool", 5: "error", 6: "blank"}


def style_text(book, xf_index):
    xf = book.xf_list[xf_index]
    font = book.font_list[xf.font_index]
    b = xf.border
    bg = xf.background
    a = xf.alignment
    return ("cellxf=%d font=%s bold=%d fmt=%s h=%d v=%d wrap=%d border=%d,%d,%d,%d fill=%d pat=%d bg=%d" % (
        0 if xf.is_style else 1, font.name, font.bold, book.format_map[xf.format_key].format_str,
        a.hor_align, a.vert_align, a.text_wrapped,
        b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style,
        bg.fill_pattern, bg.pattern_colour_index, bg.background_colour_index))


def main():
    path = sys.argv[1]
    max_rows = int(sys.argv[2]) if len(sys.argv) > 2 else None
    book = xlrd.open_workbook(path, formatting_info=True, logfile=sys.stderr)
    out = []
    out.append("sheets=" + "|".join(book.sheet_names()))
    out.append("xf_count=%d" % len(book.xf_list))
    for si, sh in enumerate(book.sheets()):
        p = "s%d." % si
        out.append(p + "nrows=%d" % sh.nrows)
        out.append(p + "ncols=%d" % sh.ncols)
        out.append(p + "frozen=%d" % sh.panes_are_frozen)
        out.append(p + "horz_split=%d" % sh.horz_split_pos)
        out.append(p + "vert_split=%d" % sh.vert_split_pos)
        for c, info in sorted(sh.colinfo_map.items()):
            out.append(p + "colwidth.%d=%d" % (c, info.width))
        rows = range(sh.nrows) if max_rows is None else \
            sorted(set(range(min(sh.nrows, max_rows))) | ({sh.nrows - 1} if sh.nrows else set()))
        for r in rows:
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                kind = CTYPES[cell.ctype]
                if cell.ctype == 1:
                    value = json.dumps(cell.value, ensure_ascii=False)[1:-1]
                elif cell.ctype in (2, 3):
                    value = repr(float(cell.value))
                else:
                    value = ""
                out.append(p + "cell.%d.%d=%s:%s" % (r, c, kind, value))
                out.append(p + "style.%d.%d=%s" % (r, c, style_text(book, cell.xf_index)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
