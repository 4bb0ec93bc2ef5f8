#include "TableXlsx.h"

#include "FileReplace.h"
#include "TableSheetCells.h"
#include "TextUtil.h"
#include "XlsUnicode.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

namespace orva {
namespace {

const SheetLimits kXlsxLimits{1048576, 16384, "an Excel workbook", "Save the data as a .csv or .txt file instead."};

// Palette indexes of the .xls styles as RGB colours; nothing for "automatic".
lxw_color_t rgbOf(int index) {
    switch (index) {
    case xls::colour::kBlack: return LXW_COLOR_BLACK;
    case xls::colour::kWhite: return LXW_COLOR_WHITE;
    case xls::colour::kRed: return LXW_COLOR_RED;
    case xls::colour::kGrey25: return LXW_COLOR_SILVER;  // C0C0C0
    default: return LXW_COLOR_UNSET;
    }
}

std::uint8_t lineOf(xls::Line line) {
    switch (line) {
    case xls::Line::None: return LXW_BORDER_NONE;
    case xls::Line::Thin: return LXW_BORDER_THIN;
    case xls::Line::Medium: return LXW_BORDER_MEDIUM;
    case xls::Line::Dashed: return LXW_BORDER_DASHED;
    case xls::Line::Dotted: return LXW_BORDER_DOTTED;
    case xls::Line::Thick: return LXW_BORDER_THICK;
    }
    return LXW_BORDER_NONE;
}

// The text as valid UTF-8: bytes that are not UTF-8 are read as Latin-1, as
// the .xls writer reads them.
std::string validUtf8(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)(c) < 0x80; }))
        return std::string(text);
    std::u16string wide = xls::utf8ToUtf16(text);
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = wide[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// A cell holds at most 32,767 characters: a longer text is shortened there,
// as in an .xls sheet (the caller names the records concerned).
std::string cellText(std::string text) {
    constexpr std::size_t kMaxChars = 32767;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (++chars > kMaxChars) {
            text.resize(i);
            break;
        }
    }
    return text;
}

struct WorkbookFree {
    void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

class XlsxTarget : public SheetTarget {
public:
    XlsxTarget(lxw_workbook* wb, lxw_worksheet* sheet, const CellStyle& blankStyle, const std::string& shownPath)
        : wb_(wb), sheet_(sheet), shownPath_(shownPath) {
        header_ = formatOf(header_style);
        blank_ = formatOf(blankStyle);
    }
    void addColumn(int, const SheetColumn& column) override { formats_.push_back(formatOf(*column.style)); }
    void setColumnWidth(int col, int width) override {
        // The .xls width counts the cell padding (5 pixels at 7 pixels a
        // character); the library adds it.
        const double chars = width / 256.0 - 5.0 / 7.0;
        check(worksheet_set_column(sheet_, lxw_col_t(col), lxw_col_t(col), std::max(chars, 0.0), nullptr));
    }
    void text(int row, int col, std::string_view value, bool header) override {
        check(worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), cellText(validUtf8(value)).c_str(),
                                     header ? header_ : formats_[col]));
    }
    void number(int row, int col, double value) override {
        check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), value, formats_[col]));
    }
    void blank(int row, int col) override {
        check(worksheet_write_blank(sheet_, lxw_row_t(row), lxw_col_t(col), blank_));
    }
    void freeze(int rows, int cols) override {
        if (rows > 0 || cols > 0) worksheet_freeze_panes(sheet_, lxw_row_t(rows), lxw_col_t(cols));
    }

private:
    lxw_format* formatOf(const CellStyle& s) {
        lxw_format* f = workbook_add_format(wb_);
        format_set_font_name(f, s.font.name.c_str());
        format_set_font_size(f, s.font.height / 20.0);
        if (s.font.bold) format_set_bold(f);
        if (s.font.italic) format_set_italic(f);
        if (s.numFormat != "General") format_set_num_format(f, validUtf8(s.numFormat).c_str());
        switch (s.hAlign) {
        case xls::HAlign::General: break;
        case xls::HAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
        case xls::HAlign::Centre: format_set_align(f, LXW_ALIGN_CENTER); break;
        case xls::HAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
        }
        switch (s.vAlign) {
        case xls::VAlign::Top: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
        case xls::VAlign::Centre: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
        case xls::VAlign::Bottom: break;  // the default
        }
        if (s.wrap) format_set_text_wrap(f);
        format_set_left(f, lineOf(s.borders.left));
        format_set_right(f, lineOf(s.borders.right));
        format_set_top(f, lineOf(s.borders.top));
        format_set_bottom(f, lineOf(s.borders.bottom));
        if (lxw_color_t c = rgbOf(s.borders.colour); c != LXW_COLOR_UNSET) format_set_border_color(f, c);
        if (s.fill == xls::Fill::Solid) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            // For a solid fill the library swaps its two colours into the
            // file's: its background colour becomes the pattern colour shown.
            if (lxw_color_t c = rgbOf(s.patternColour); c != LXW_COLOR_UNSET) format_set_bg_color(f, c);
            if (lxw_color_t c = rgbOf(s.backgroundColour); c != LXW_COLOR_UNSET) format_set_fg_color(f, c);
        }
        return f;
    }
    void check(lxw_error err) {
        if (err != LXW_NO_ERROR)
            throw FileError("Could not write the file " + escapeControls(shownPath_) + ": " + lxw_strerror(err) + ".");
    }

    lxw_workbook* wb_;
    lxw_worksheet* sheet_;
    std::string shownPath_;
    lxw_format* header_ = nullptr;
    lxw_format* blank_ = nullptr;
    std::vector<lxw_format*> formats_;
};

}  // namespace

void writeXlsxWorkbook(const std::string& path, const XlsxSheets& sheets, const std::string& shownPath,
                       const CancelCheck& cancelled) {
    for (const auto& sheet : sheets) checkSheetFits(*sheet.second, kXlsxLimits);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookFree> wb(workbook_new_opt(path.c_str(), &options));
    if (!wb) throw FileError("Could not write the file " + escapeControls(shownPath) + ".");
    for (const auto& [name, table] : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(wb.get(), name.c_str());
        if (!sheet) throw TableError("The sheet name \"" + name + "\" cannot be used in a workbook.");
        XlsxTarget target(wb.get(), sheet, table->defaultStyle, shownPath);
        writeSheetCells(*table, target, cancelled);
    }
    if (cancelled && cancelled()) throw CancelError();
    // Closing writes the file and frees the workbook, whatever it returns.
    const lxw_error err = workbook_close(wb.release());
    if (err != LXW_NO_ERROR)
        throw FileError("Could not write the file " + escapeControls(shownPath) + ": " + lxw_strerror(err) + ".");
}

void genXlsx(const std::string& fname, const XlsxSheets& sheets, const CancelCheck& cancelled) {
    replaceFile(fname, [&](const std::string& temp) { writeXlsxWorkbook(temp, sheets, fname, cancelled); });
}

}  // namespace orva
