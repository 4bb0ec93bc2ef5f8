// The fonts, number formats and cell XFs of a workbook. Equal styles share
// one XF record, equal fonts and formats one record each.
#pragma once

#include "ByteOrder.h"
#include "XlsStyle.h"

#include <string>
#include <vector>

namespace orva::xls {

class StyleTable {
public:
    // The cell XF for a style; equal styles give the same id. Throws XlsError
    // past the workbook's limits.
    StyleId add(const CellStyle& style);
    // FONT, FORMAT, XF and STYLE records, in that order.
    void writeRecords(LittleEndian& out) const;

private:
    std::uint16_t fontIndex(const Font& f);
    std::uint16_t formatIndex(const std::string& code);

    std::vector<Font> fonts_;                                     // font records after the default ones
    std::vector<std::pair<std::uint16_t, std::string>> formats_;  // user formats
    struct Xf {
        CellStyle style;
        std::uint16_t font, format;
    };
    std::vector<Xf> xfs_;  // cell XFs after the built-in ones
};

}  // namespace orva::xls
