/*
 * Keeps the workbook's extra fonts, user number formats and cell XFs in append-only lists that are
 * searched one by one, so registering an equal style again returns the id it got the first time.
 * add() registers a new style's font and format before storing the style. writeRecords later emits
 * each list in the order its indexes were handed out.
 */
#include "XlsStyleTable.h"

#include "XlsError.h"
#include "XlsRecords.h"
#include "XlsUnicode.h"

namespace orva::xls {
namespace {

// Limits that Excel 97-2003 is known to open.
constexpr std::size_t kMaxFonts = 500;
constexpr std::size_t kMaxFormats = 200;
constexpr std::size_t kMaxStyles = 4000;
constexpr std::size_t kMaxFormatChars = 255;

// Built-in number formats that need no FORMAT record.
constexpr std::uint16_t kGeneral = 0, kInteger = 1, kTwoDecimals = 2;

const Font kDefaultFont{};

}  // namespace

std::uint16_t StyleTable::fontIndex(const Font& f) {
    // The default font never takes a slot in fonts_. The first other font gets kFirstExtraFont,
    // the next kFirstExtraFont + 1.
    if (f == kDefaultFont) return 0;
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == f) return std::uint16_t(record::kFirstExtraFont + i);
    // The limit is checked after the search, so a font already present is still found when the
    // list is full.
    if (fonts_.size() >= kMaxFonts) throw XlsError("Too many fonts in the workbook.");
    fonts_.push_back(f);
    return std::uint16_t(record::kFirstExtraFont + fonts_.size() - 1);
}

std::uint16_t StyleTable::formatIndex(const std::string& code) {
    // The four built-in codes never enter formats_ and never count toward kMaxFormats.
    if (code.empty() || code == "General") return kGeneral;
    if (code == "0") return kInteger;
    if (code == "0.00") return kTwoDecimals;
    for (const auto& f : formats_)
        if (f.second == code) return f.first;
    if (formats_.size() >= kMaxFormats) throw XlsError("Too many number formats in the workbook.");
    // The length is counted in UTF-16 units, not UTF-8 bytes.
    if (utf8ToUtf16(code).size() > kMaxFormatChars) throw XlsError("The number format \"" + code + "\" is too long.");
    // The index comes from the list's position: the third user format gets kFirstUserFormat + 2.
    const auto index = std::uint16_t(record::kFirstUserFormat + formats_.size());
    formats_.emplace_back(index, code);
    return index;
}

StyleId StyleTable::add(const CellStyle& style) {
    for (std::size_t i = 0; i < xfs_.size(); ++i)
        if (xfs_[i].style == style) return StyleId(record::kFirstCellXf + i);
    // Only the cell XFs held in xfs_ count toward this limit, not the built-in XFs.
    if (xfs_.size() >= kMaxStyles) throw XlsError("Too many cell styles in the workbook.");
    const std::uint16_t font = fontIndex(style.font);
    const std::uint16_t format = formatIndex(style.numFormat);
    xfs_.push_back({style, font, format});
    return StyleId(record::kFirstCellXf + xfs_.size() - 1);
}

void StyleTable::writeRecords(LittleEndian& out) const {
    // The default font is written kDefaultFonts times ahead of the extra fonts, which is why it
    // can answer as index 0.
    for (int i = 0; i < record::kDefaultFonts; ++i) record::font(out, kDefaultFont);
    for (const Font& f : fonts_) record::font(out, f);
    for (const auto& [index, code] : formats_) record::format(out, index, code);
    record::builtinXfs(out);
    for (const Xf& xf : xfs_) record::cellXf(out, xf.font, xf.format, xf.style);
    record::normalStyle(out);
}

}  // namespace orva::xls
