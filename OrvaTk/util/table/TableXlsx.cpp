/*
 * Writes an .xlsx workbook straight into a zip stream. Every sheet's limits and name are checked
 * before any byte is written; then come the fixed package parts, then each sheet's XML produced by
 * writeSheetCells into an XlsxTarget, and styles.xml last, because the sheets register their
 * styles in the shared XlsxStyles as they go. XlsxTarget holds back the sheet's head until the
 * first cell or finish, so the widths and frozen panes, which arrive before any cell, can go into
 * it. Buffered XML goes to the zip between rows once it reaches kFlushBytes, and finish must
 * follow the last cell.
 */
#include "TableXlsx.h"

#include "FileReplace.h"
#include "TableSheetCells.h"
#include "WorkbookText.h"
#include "XlsxPackage.h"
#include "ZipWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orva {
namespace {

// The .xlsx sheet limits: 1048576 rows and 16384 columns.
const SheetLimits kXlsxLimits{1048576, 16384, "an Excel workbook", "Save the data as a .csv or .txt file instead."};

// Sheet XML gathered up to this size before it goes to the compressor.
constexpr std::size_t kFlushBytes = 1 << 16;

// "A", "B", ..., "Z", "AA", ...
std::string columnName(int col) {
    std::string name;
    // Bijective base 26: index 25 gives "Z" and index 26 gives n = 27, which yields "AA".
    for (int n = col + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

void appendInt(std::string& out, long long v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// One sheet's XML, written into the zip entry as the cells arrive.
class XlsxTarget : public SheetTarget {
public:
    XlsxTarget(ZipWriter& zip, XlsxStyles& styles, const CellStyle& blankStyle, bool selected)
        : zip_(zip),
          styles_(styles),
          header_(styles.add(header_style)),
          blank_(styles.add(blankStyle)),
          selected_(selected) {
        xml_.reserve(kFlushBytes + 4096);
    }
    // formats_ and names_ are indexed by column number, relying on addColumn being called in
    // column order.
    void addColumn(int col, const SheetColumn& column) override {
        formats_.push_back(styles_.add(*column.style));
        names_.push_back(columnName(col));
    }
    void setColumnWidth(int col, int width) override {
        // In characters of the default font (7 pixels each) with the cell
        // padding (5 pixels), on a whole pixel, as workbook programs keep it.
        const double chars = std::max(width / 256.0 - 5.0 / 7.0, 0.0);
        const int pixels = int(chars * 7 + 0.5) + 5;
        widths_.emplace_back(col, int(pixels / 7.0 * 256) / 256.0);
    }
    // Only stored: head writes them into the sheet view before the first cell.
    void freeze(int rows, int cols) override { frozenRows_ = rows, frozenCols_ = cols; }
    void text(int row, int col, std::string_view value, bool header) override {
        open(row, col, header ? header_ : formats_[col]);
        xml_ += " t=\"inlineStr\"><is><t";
        // Leading or trailing whitespace is marked to be kept, since XML readers may otherwise
        // trim it.
        if (!value.empty() && (isSpace(value.front()) || isSpace(value.back()))) xml_ += " xml:space=\"preserve\"";
        xml_ += '>';
        appendXmlText(xml_, value, kMaxCellChars);
        xml_ += "</t></is></c>";
    }
    void number(int row, int col, double value) override {
        // NaN and infinities go out as their to_chars text in a text cell.
        if (!std::isfinite(value)) {  // no number a workbook holds
            char buf[32];
            text(row, col, std::string_view(buf, std::to_chars(buf, buf + sizeof buf, value).ptr - buf), false);
            return;
        }
        open(row, col, formats_[col]);
        xml_ += "><v>";
        char buf[32];
        xml_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);  // shortest text that reads back the same
        xml_ += "</v></c>";
    }
    void blank(int row, int col) override {
        open(row, col, blank_);
        xml_ += "/>";
    }
    // head runs here too, so a sheet with no cells still gets its view, widths and empty
    // sheetData.
    void finish() {
        head();
        if (row_ >= 0) xml_ += "</row>";
        xml_ +=
            "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
            "footer=\"0.3\"/></worksheet>\n";
        zip_.write(xml_);
        xml_.clear();
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The start of a cell, up to its attributes' end.
    void open(int row, int col, int style) {
        head();
        if (row != row_) {
            // The buffer is handed to the zip only when a new row starts, so each write ends on a
            // whole row.
            if (xml_.size() >= kFlushBytes) {
                zip_.write(xml_);
                xml_.clear();
            }
            if (row_ >= 0) xml_ += "</row>";
            xml_ += "<row r=\"";
            appendInt(xml_, row + 1);
            xml_ += "\">";
            row_ = row;
        }
        // Every cell names its place, as spreadsheet programs write it: the
        // format lets a reader do without, but not every reader does.
        xml_ += "<c r=\"";
        xml_ += names_[col];
        appendInt(xml_, row + 1);
        xml_ += "\" s=\"";
        appendInt(xml_, style);
        xml_ += '"';
    }

    // Everything before the cells: the view with its frozen panes, the widths.
    void head() {
        if (headDone_) return;
        headDone_ = true;
        xml_ +=
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheetViews><sheetView";
        if (selected_) xml_ += " tabSelected=\"1\"";
        xml_ += " workbookViewId=\"0\"";
        // The corner is the first unfrozen cell: one frozen row and two frozen columns give "C2"
        // and the pane "bottomRight".
        if (frozenRows_ > 0 || frozenCols_ > 0) {
            const std::string corner = columnName(frozenCols_) + std::to_string(frozenRows_ + 1);
            const char* pane = frozenRows_ && frozenCols_ ? "bottomRight" : frozenRows_ ? "bottomLeft" : "topRight";
            xml_ += "><pane";
            if (frozenCols_) xml_ += " xSplit=\"" + std::to_string(frozenCols_) + "\"";
            if (frozenRows_) xml_ += " ySplit=\"" + std::to_string(frozenRows_) + "\"";
            xml_ += " topLeftCell=\"" + corner + "\" activePane=\"" + pane + "\" state=\"frozen\"/>";
            xml_ += "<selection pane=\"" + std::string(pane) + "\" activeCell=\"" + corner + "\" sqref=\"" + corner +
                    "\"/></sheetView>";
        } else {
            xml_ += "/>";
        }
        xml_ += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
        // Widths go out in the order setColumnWidth was called.
        if (!widths_.empty()) {
            xml_ += "<cols>";
            for (const auto& [col, width] : widths_) {
                char buf[32];
                xml_ += "<col min=\"" + std::to_string(col + 1) + "\" max=\"" + std::to_string(col + 1) +
                        "\" width=\"" + std::string(buf, std::to_chars(buf, buf + sizeof buf, width).ptr) +
                        "\" customWidth=\"1\"/>";
            }
            xml_ += "</cols>";
        }
        xml_ += "<sheetData>";
    }

    ZipWriter& zip_;
    XlsxStyles& styles_;
    int header_, blank_;
    bool selected_;
    std::vector<int> formats_;
    std::vector<std::string> names_;
    std::vector<std::pair<int, double>> widths_;
    int frozenRows_ = 0, frozenCols_ = 0;
    bool headDone_ = false;
    int row_ = -1;
    std::string xml_;
};

// Deflate level 1: the sheets' XML is repetitive, the fastest level packs
// it to a few per cent at a fraction of the default level's time.
constexpr int kDeflateLevel = 1;

}  // namespace

// All limit and name checks run before the ZipWriter writes anything, so a failing workbook leaves
// no partial output from this function.
void writeXlsxWorkbook(ByteSink& out, const XlsxSheets& sheets, const CancelCheck& cancelled) {
    std::vector<std::string> names;
    for (const auto& [name, table] : sheets) {
        checkSheetFits(*table, kXlsxLimits);
        checkSheetName(name, names);
        names.push_back(name);
    }
    ZipWriter zip(out, kDeflateLevel);
    for (const auto& [part, content] : xlsxPackageParts(names)) {
        zip.begin(part);
        zip.write(content);
    }
    XlsxStyles styles;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        zip.begin(xlsxSheetPart(i));
        // Only the first sheet is marked as the selected tab.
        XlsxTarget target(zip, styles, sheets[i].second->defaultStyle, i == 0);
        writeSheetCells(*sheets[i].second, target, cancelled);
        target.finish();
    }
    // A cancel after the last sheet still stops before styles.xml and the zip's end are written.
    if (cancelled && cancelled()) throw CancelError();
    zip.begin("xl/styles.xml");
    zip.write(styles.xml());
    zip.finish();
}

// The cancel check is also handed to writeFile.
void genXlsx(const std::string& fname, const XlsxSheets& sheets, const CancelCheck& cancelled) {
    writeFile(
        fname, [&](ByteSink& out) { writeXlsxWorkbook(out, sheets, cancelled); }, cancelled);
}

}  // namespace orva
