/*
 * Builds the XML of the .xlsx parts that are not worksheets. XlsxStyles collects distinct cell
 * styles through add, whose returned number is the xf index a cell refers to. xml() turns those
 * styles into xl/styles.xml, and styles that share a font, fill, border or number format share one
 * entry for it. xlsxPackageParts writes the content types, the two relationship parts and the
 * workbook for a list of sheet names, numbering the sheets as xlsxSheetPart does. checkSheetName
 * rejects names a workbook cannot hold, comparing each against the names before it.
 */
#include "XlsxPackage.h"

#include "TableModel.h"
#include "WorkbookText.h"
#include "XlsUnicode.h"

#include <algorithm>

namespace orva {
namespace {

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kPackageRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// Escapes with no length limit; used for attribute values such as font names, number format codes
// and sheet names.
std::string xmlText(std::string_view text) {
    std::string out;
    appendXmlText(out, text);
    return out;
}

// Palette indexes of the .xls styles as RGB; empty for "automatic".
std::string rgbOf(int index) {
    switch (index) {
    case xls::colour::kBlack: return "FF000000";
    case xls::colour::kWhite: return "FFFFFFFF";
    case xls::colour::kRed: return "FFFF0000";
    case xls::colour::kGrey25: return "FFC0C0C0";
    default: return {};
    }
}

const char* lineOf(xls::Line line) {
    switch (line) {
    case xls::Line::None: return nullptr;
    case xls::Line::Thin: return "thin";
    case xls::Line::Medium: return "medium";
    case xls::Line::Dashed: return "dashed";
    case xls::Line::Dotted: return "dotted";
    case xls::Line::Thick: return "thick";
    }
    return nullptr;
}

// Identifies a fill so it can be shared: two solid styles with the same two colours get one fill
// entry.
struct FillKey {
    bool solid;
    int pattern, background;
    bool operator==(const FillKey& o) const {
        return solid == o.solid && pattern == o.pattern && background == o.background;
    }
};

template <typename T>
int indexIn(std::vector<T>& list, const T& item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) return int(it - list.begin());
    list.push_back(item);
    return int(list.size()) - 1;
}

std::string fontXml(const xls::Font& f) {
    std::string s = "<font>";
    if (f.bold) s += "<b/>";
    if (f.italic) s += "<i/>";
    char size[32];
    // The height is in twentieths of a point: 220 gives "11" and 230 gives "11.5".
    std::snprintf(size, sizeof size, "%g", f.height / 20.0);
    s += std::string("<sz val=\"") + size + "\"/><name val=\"" + xmlText(f.name) + "\"/><family val=\"2\"/></font>";
    return s;
}

std::string fillXml(const FillKey& f) {
    if (!f.solid) return "<fill><patternFill patternType=\"none\"/></fill>";
    std::string s = "<fill><patternFill patternType=\"solid\">";
    const std::string fg = rgbOf(f.pattern), bg = rgbOf(f.background);
    s += fg.empty() ? "<fgColor auto=\"1\"/>" : "<fgColor rgb=\"" + fg + "\"/>";
    s += bg.empty() ? "<bgColor indexed=\"64\"/>" : "<bgColor rgb=\"" + bg + "\"/>";
    return s + "</patternFill></fill>";
}

std::string borderXml(const xls::Borders& b) {
    const std::string rgb = rgbOf(b.colour);
    const std::string colour = rgb.empty() ? "<color indexed=\"64\"/>" : "<color rgb=\"" + rgb + "\"/>";
    // Every drawn side gets the same colour; a side with no line is an empty element with no
    // style.
    auto side = [&](const char* name, xls::Line line) {
        const char* style = lineOf(line);
        if (!style) return "<" + std::string(name) + "/>";
        return "<" + std::string(name) + " style=\"" + style + "\">" + colour + "</" + name + ">";
    };
    return "<border>" + side("left", b.left) + side("right", b.right) + side("top", b.top) + side("bottom", b.bottom) +
           "<diagonal/></border>";
}

std::string alignmentXml(const xls::CellStyle& s) {
    std::string a;
    switch (s.hAlign) {
    case xls::HAlign::General: break;
    case xls::HAlign::Left: a += " horizontal=\"left\""; break;
    case xls::HAlign::Centre: a += " horizontal=\"center\""; break;
    case xls::HAlign::Right: a += " horizontal=\"right\""; break;
    }
    switch (s.vAlign) {
    case xls::VAlign::Top: a += " vertical=\"top\""; break;
    case xls::VAlign::Centre: a += " vertical=\"center\""; break;
    case xls::VAlign::Bottom: break;  // the default
    }
    if (s.wrap) a += " wrapText=\"1\"";
    // Nothing is written when all three settings are at their defaults; for example, centred and
    // wrapped gives <alignment horizontal="center" wrapText="1"/>.
    return a.empty() ? a : "<alignment" + a + "/>";
}

std::string relationship(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "/" + type + "\" Target=\"" + target + "\"/>";
}

}  // namespace

XlsxStyles::XlsxStyles() = default;

int XlsxStyles::add(const xls::CellStyle& style) {
    // Index 0 of cellXfs is the default xf that xml() writes first, so the first style added gets
    // 1. Adding an equal style again returns its earlier number.
    return indexIn(styles_, style) + 1;  // after the default
}

std::string XlsxStyles::xml() const {
    std::vector<xls::Font> fonts{xls::Font{"Calibri", 220, false, false}};
    // Neither placeholder is solid, so a solid FillKey never matches them and the first solid fill
    // gets index 2. Index 1 is written as gray125 whatever it holds.
    std::vector<FillKey> fills{{false, 0, 0}, {false, -1, -1}};  // none; the second is always "gray125"
    std::vector<xls::Borders> borders{xls::Borders{}};
    std::vector<std::string> numFormats;
    std::string xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    for (const xls::CellStyle& s : styles_) {
        // Custom formats are numbered from 164 in order of first use: "0.00", then "0%", then
        // "0.00" again give 164, 165, 164. The numFmts list below keeps the same order, so ids and
        // codes agree.
        const int numFmt = s.numFormat == "General" ? 0 : 164 + indexIn(numFormats, s.numFormat);
        const int font = indexIn(fonts, s.font);
        const int fill =
            s.fill == xls::Fill::Solid ? indexIn(fills, FillKey{true, s.patternColour, s.backgroundColour}) : 0;
        const int border = indexIn(borders, s.borders);
        const std::string align = alignmentXml(s);
        xfs += "<xf numFmtId=\"" + std::to_string(numFmt) + "\" fontId=\"" + std::to_string(font) + "\" fillId=\"" +
               std::to_string(fill) + "\" borderId=\"" + std::to_string(border) + "\" xfId=\"0\"" +
               (numFmt ? " applyNumberFormat=\"1\"" : "") + " applyFont=\"1\"" + (fill ? " applyFill=\"1\"" : "") +
               (border ? " applyBorder=\"1\"" : "");
        xfs += align.empty() ? "/>" : " applyAlignment=\"1\">" + align + "</xf>";
    }
    std::string x = std::string(kXmlHead) + "<styleSheet xmlns=\"" + kMainNs + "\">";
    if (!numFormats.empty()) {
        x += "<numFmts count=\"" + std::to_string(numFormats.size()) + "\">";
        for (std::size_t i = 0; i < numFormats.size(); ++i)
            x += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" + xmlText(numFormats[i]) + "\"/>";
        x += "</numFmts>";
    }
    x += "<fonts count=\"" + std::to_string(fonts.size()) + "\">";
    for (const auto& f : fonts) x += fontXml(f);
    x += "</fonts><fills count=\"" + std::to_string(fills.size()) + "\">";
    for (std::size_t i = 0; i < fills.size(); ++i)
        x += i == 1 ? "<fill><patternFill patternType=\"gray125\"/></fill>" : fillXml(fills[i]);
    x += "</fills><borders count=\"" + std::to_string(borders.size()) + "\">";
    for (const auto& b : borders) x += borderXml(b);
    x += "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
         "</cellStyleXfs>";
    // The count is one more than styles_, for the default xf at index 0.
    x += "<cellXfs count=\"" + std::to_string(styles_.size() + 1) + "\">" + xfs + "</cellXfs>";
    x += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/></styleSheet>\n";
    return x;
}

void checkSheetName(const std::string& name, const std::vector<std::string>& before) {
    const std::u16string wide = xls::utf8ToUtf16(name);
    bool ok = !wide.empty() && wide.size() <= 31 && wide.front() != u'\'' && wide.back() != u'\'' &&
              wide.find_first_of(u"[]:*?/\\") == std::u16string::npos;
    for (char16_t c : wide) ok = ok && !xmlForbidden(c) && c >= 0x20;
    // Case folding makes "Data" after "data" a clash; each earlier name is converted again on
    // every call.
    for (const auto& other : before) ok = ok && xls::foldCase(xls::utf8ToUtf16(other)) != xls::foldCase(wide);
    if (!ok) throw TableError("The sheet name \"" + name + "\" cannot be used in a workbook.");
}

std::string xlsxSheetPart(std::size_t index) { return "xl/worksheets/sheet" + std::to_string(index + 1) + ".xml"; }

std::vector<std::pair<std::string, std::string>> xlsxPackageParts(const std::vector<std::string>& sheetNames) {
    std::string types = std::string(kXmlHead) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" "
                        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                        "<Override PartName=\"/xl/styles.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    // Sheet i (from 0) gets sheetId and relationship id i+1, matching xlsxSheetPart. The styles
    // relationship takes the next id, e.g. rId3 for two sheets.
    std::string sheets, rels = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRelNs + "\">";
    for (std::size_t i = 0; i < sheetNames.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/" + xlsxSheetPart(i) +
                 "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        sheets += "<sheet name=\"" + xmlText(sheetNames[i]) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
    }
    types += "</Types>\n";
    rels += relationship("rId" + std::to_string(sheetNames.size() + 1), "styles", "styles.xml") + "</Relationships>\n";
    const std::string workbook = std::string(kXmlHead) + "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
                                 "\"><workbookPr/><bookViews><workbookView/></bookViews><sheets>" + sheets +
                                 "</sheets></workbook>\n";
    const std::string root = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRelNs + "\">" +
                             relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>\n";
    // The styles part and the worksheets are not among these entries. The content types and
    // relationships already point at xl/styles.xml and at each sheet part, so the package needs
    // entries under those names as well.
    return {{"[Content_Types].xml", types},
            {"_rels/.rels", root},
            {"xl/workbook.xml", workbook},
            {"xl/_rels/workbook.xml.rels", rels}};
}

}  // namespace orva
