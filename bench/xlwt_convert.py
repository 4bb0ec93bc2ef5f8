"""Writes the same two-sheet workbook as GenOutputTable with python3-xlwt, for
the conversion benchmark. Usage: xlwt_convert.py LINES_FILE OUT.xls
Prints the seconds spent converting and saving as "xlwt_seconds=<wall>" and
"xlwt_cpu=<user+system>"."""
import datetime
import sys
import time

import xlwt

LABELS = ["Record Type", "Date and Time", "Annotation", "Average Above PAR", "Average Below PAR",
          "Tau [\u03a4]", "Leaf Area Index [LAI]", "Leaf Distribuition [\u03a7]", "Beam Fraction [Fb]",
          "Zenith Angle", "Latitude", "Longitude"] + ["Segment %d PAR" % i for i in range(1, 9)] + [
          "External Sensor PAR", "Record ID", "Raw Record ID"]
DEG = '0"\u00b0"'
SPEC = [("text", 71, None), ("date", 190, "d mmm yyyy h:mm:ss AM/PM"), ("text", 84, None),
        ("float", 71, "0.0"), ("float", 71, "0.0"), ("float", 71, "0.000"), ("float", 71, "0.00"),
        ("float", 71, "0.00"), ("float", 71, "0.00"), ("float", 71, DEG), ("float", 71, DEG),
        ("float", 71, DEG)] + [("float", 76, "0.0")] * 8 + [("float", 64, "0.0"), ("float", 71, "0"),
                                                             ("float", 71, "0")]
EPOCH = datetime.datetime(2000, 1, 1)


def styles():
    font = xlwt.Font()
    font.name = "Arial"
    align = xlwt.Alignment()
    align.horz = xlwt.Alignment.HORZ_CENTER
    align.vert = xlwt.Alignment.VERT_CENTER
    align.wrap = xlwt.Alignment.WRAP_AT_RIGHT
    txt = xlwt.XFStyle()
    txt.font = font
    txt.alignment = align
    b = xlwt.Borders()
    b.left = b.right = xlwt.Borders.THIN
    txt.borders = b
    hdr = xlwt.XFStyle()
    hfont = xlwt.Font()
    hfont.name = "Arial"
    hfont.bold = True
    hdr.font = hfont
    hdr.alignment = align
    hb = xlwt.Borders()
    hb.left = hb.right = hb.top = hb.bottom = xlwt.Borders.THIN
    hdr.borders = hb
    pat = xlwt.Pattern()
    pat.pattern = xlwt.Pattern.SOLID_PATTERN
    pat.pattern_fore_colour = 0x16
    pat.pattern_back_colour = 0x0A
    hdr.pattern = pat
    cols = []
    for kind, width, fmt in SPEC:
        s = xlwt.XFStyle()
        s.font = font
        s.alignment = align
        s.borders = b
        if fmt:
            s.num_format_str = fmt
        cols.append((kind, width * 37, s))
    return txt, hdr, cols


def convert(lines):
    summary, allrows = [], []
    for line in lines:
        if "," not in line:
            continue
        f = line.strip().split(",")
        row = [""] * 23
        row[0] = f[1]
        row[1] = EPOCH + datetime.timedelta(seconds=int(f[2]))
        row[21] = f[0]
        if f[1] == "SUM":
            row[2] = f[13]
            row[3:10] = f[3:10]
            row[10], row[11], row[22] = f[11], f[12], f[10]
            summary.append(row)
        elif f[1] in ("ABV", "BLW"):
            row[12:21] = f[3:12]
        else:
            continue
        allrows.append(row)
    return summary, allrows


def add_sheet(wb, name, rows, ncols, txt, hdr, cols):
    ws = wb.add_sheet(name)
    ws.set_panes_frozen(True)
    ws.set_horz_split_pos(1)
    for c in range(ncols):
        ws.write(0, c, LABELS[c], hdr)
    for r, row in enumerate(rows, 1):
        for c in range(ncols):
            kind, width, style = cols[c]
            ws.col(c).width = width
            v = row[c]
            if v == "":
                ws.write(r, c, "", txt)
            elif kind == "float":
                ws.write(r, c, float(v), style)
            else:
                ws.write(r, c, v, style)
    ws.set_vert_split_pos(3)


def main():
    with open(sys.argv[1], encoding="ascii") as fh:
        lines = fh.read().split("\n")
    start = time.perf_counter()
    cpu = time.process_time()
    txt, hdr, cols = styles()
    summary, allrows = convert(lines)
    wb = xlwt.Workbook(encoding="utf-8")
    add_sheet(wb, "Summary Data", summary, 12, txt, hdr, cols)
    add_sheet(wb, "All Data", allrows, 23, txt, hdr, cols)
    wb.save(sys.argv[2])
    print("xlwt_seconds=%.6f" % (time.perf_counter() - start))
    print("xlwt_cpu=%.6f" % (time.process_time() - cpu))


if __name__ == "__main__":
    main()
