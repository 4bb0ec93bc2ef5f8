/*
 * Encodes BIFF8 records into a LittleEndian buffer. Most encoders call start(), which writes the
 * type and a zero length and returns the record's offset, then append the data, and finish()
 * measures the data and patches the length, throwing when it exceeds kMaxDataSize. Cell records
 * take their whole, known size at once through extend() and fill it with a cursor, so their length
 * is written directly. Text is converted with utf8ToUtf16 and written by writeUnicodeString. toRk
 * decides whether a double can use the 4-byte RK form instead of an 8-byte NUMBER.
 */
#include "XlsRecords.h"

#include "XlsUnicode.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace orva::xls::record {
namespace {

// BOF
constexpr unsigned kBiff8 = 0x0600;
constexpr unsigned kBuild = 0x0DBB;
constexpr unsigned kBuildYear = 0x07CC;
constexpr std::uint32_t kFileHistory = 0;
constexpr std::uint32_t kLowestBiffVersion = 0x06;

constexpr unsigned kCodepageUtf16 = 1200;

// WINDOW1: position and size in twips, scroll bars and sheet tabs shown,
// first sheet active and shown first, one sheet selected, tab bar at 60 %.
constexpr unsigned kWindowWidth = 0x4000, kWindowHeight = 0x2000;
constexpr unsigned kWindow1Flags = 0x0038;
constexpr unsigned kSelectedTabs = 1;
constexpr unsigned kTabRatio = 600;

constexpr unsigned kDateSystem1900 = 0;

// FONT
constexpr unsigned kFontItalic = 0x02, kFontBoldFlag = 0x01;  // readers go by the weight; the flag is kept
constexpr unsigned kAutomaticColour = 0x7FFF;
constexpr unsigned kWeightNormal = 400, kWeightBold = 700;
constexpr std::size_t kMaxFontNameChars = 31;

// XF
constexpr unsigned kStyleXfFlags = 0xFFF5;  // locked, a style XF, no parent
constexpr unsigned kCellXfFlags = 0x0001;   // locked, parent style XF 0
constexpr unsigned kAlignBottom = 0x20;     // vertical alignment "bottom", horizontal "general"
constexpr unsigned kUsedNone = 0x00, kUsedStyleAttributes = 0xF4, kUsedCellAttributes = 0xFC;
constexpr unsigned kAutoColours = colour::kAutoPattern | colour::kAutoBackground << 7;
constexpr unsigned kWrapText = 0x08;
constexpr int kColourBits = 0x7F;

// STYLE
constexpr unsigned kBuiltinStyleXf0 = 0x8000;
constexpr unsigned kNormalStyle = 0;
constexpr unsigned kNoOutlineLevel = 0xFF;

// BOUNDSHEET
constexpr unsigned kVisible = 0, kWorksheet = 0;

// WSBOOL: automatic page breaks, outline summary rows below and columns
// right, outline symbols shown.
constexpr unsigned kWsBoolFlags = 0x04C1;
constexpr unsigned kDefaultColumnChars = 8;

// COLINFO
constexpr unsigned kColumnOptions = 0;

// WINDOW2
constexpr unsigned kShowGrid = 0x0002, kShowHeaders = 0x0004, kShowZeros = 0x0010, kDefaultGridColour = 0x0020,
                   kShowOutline = 0x0080;
constexpr unsigned kFrozen = 0x0008, kFrozenNoSplit = 0x0100;
constexpr unsigned kSelected = 0x0200, kShownOnOpen = 0x0400;
constexpr unsigned kGridColourAuto = 0x40;

// SELECTION: one range, the active cell.
constexpr unsigned kActiveRange = 0, kRangeCount = 1;

// Cell records have a fixed size (a row's run at most 256 cells), well
// within the record limit: each takes its room at once.
LittleEndianCursor cellRecord(LittleEndian& out, Type type, std::size_t size, unsigned row, unsigned col, StyleId xf) {
    // The reserved room includes the 4-byte header, so the length field is size minus kHeaderSize:
    // kRkSize 14 gives 10. Callers must fill the rest exactly, e.g. rk() writes its 4-byte value
    // after row, column and XF.
    LittleEndianCursor c = out.extend(size);
    c.u16(type), c.u16(unsigned(size - kHeaderSize));
    c.u16(row), c.u16(col), c.u16(xf);
    return c;
}

// Writes only row and first column. The caller must fill the rest of the reserved size with n
// per-cell entries and the closing last column, as mulBlankSize and mulRkSize count them.
LittleEndianCursor runRecord(LittleEndian& out, Type type, std::size_t size, unsigned row, unsigned firstCol) {
    LittleEndianCursor c = out.extend(size);
    c.u16(type), c.u16(unsigned(size - kHeaderSize));
    c.u16(row), c.u16(firstCol);
    return c;
}

}  // namespace

// Returns the offset of the type field and leaves the length 0 until finish() is called with that
// offset. SST and CONTINUE records reuse this pairing.
std::size_t start(LittleEndian& out, Type type) {
    const std::size_t at = out.size();
    out.u16(type), out.u16(0);
    return at;
}

// Data size is everything after the 4-byte header: BOF's 16 data bytes give 16. Longer data must
// be split by the caller into CONTINUE records, as the shared string writer does. The length sits
// 2 bytes into the record.
void finish(LittleEndian& out, std::size_t recordStart) {
    const std::size_t dataSize = out.size() - recordStart - kHeaderSize;
    if (dataSize > kMaxDataSize) throw std::logic_error("workbook record too long");
    out.patchU16(recordStart + 2, unsigned(dataSize));
}

void bof(LittleEndian& out, Substream kind) {
    const std::size_t record = start(out, kBof);
    // Four 16-bit fields and two 32-bit ones make 16 data bytes.
    out.u16(kBiff8), out.u16(unsigned(kind)), out.u16(kBuild), out.u16(kBuildYear);
    out.u32(kFileHistory), out.u32(kLowestBiffVersion);
    finish(out, record);
}

// EOF has no data, so finishing at once leaves its length 0.
void eof(LittleEndian& out) { finish(out, start(out, kEof)); }

void codepageUtf16(LittleEndian& out) {
    const std::size_t record = start(out, kCodepage);
    out.u16(kCodepageUtf16);
    finish(out, record);
}

void window1(LittleEndian& out) {
    const std::size_t record = start(out, kWindow1);
    // Window origin 0,0; the size and flags are the constants above.
    out.u16(0), out.u16(0), out.u16(kWindowWidth), out.u16(kWindowHeight), out.u16(kWindow1Flags);
    out.u16(0), out.u16(0);  // active sheet, first tab shown
    out.u16(kSelectedTabs), out.u16(kTabRatio);
    finish(out, record);
}

void dateMode1900(LittleEndian& out) {
    const std::size_t record = start(out, kDateMode);
    out.u16(kDateSystem1900);
    finish(out, record);
}

void font(LittleEndian& out, const Font& f) {
    // The name is cut to 31 UTF-16 units before the record starts, because its count goes in a
    // single byte.
    const std::u16string name = utf8ToUtf16(f.name).substr(0, kMaxFontNameChars);
    const std::size_t record = start(out, kFont);
    // Bold sets both the flag bit and the 700 weight; not bold gives weight 400 and no flag.
    out.u16(f.height), out.u16((f.bold ? kFontBoldFlag : 0) | (f.italic ? kFontItalic : 0));
    out.u16(kAutomaticColour), out.u16(f.bold ? kWeightBold : kWeightNormal);
    out.u16(0);                                  // no superscript or subscript
    out.u8(0), out.u8(0), out.u8(0), out.u8(0);  // no underline, family and character set unknown, reserved
    writeUnicodeString(out, name, CountField::Byte);
    finish(out, record);
}

// The format code gets a 16-bit character count, unlike font and sheet names.
void format(LittleEndian& out, std::uint16_t index, const std::string& utf8Code) {
    const std::u16string code = utf8ToUtf16(utf8Code);
    const std::size_t record = start(out, kFormat);
    out.u16(index);
    writeUnicodeString(out, code, CountField::Word);
    finish(out, record);
}

void builtinXfs(LittleEndian& out) {
    // i runs 0 to 15: 15 style XFs, then at i == kDefaultCellXf the default cell XF. Each has 20
    // data bytes.
    for (unsigned i = 0; i <= kDefaultCellXf; ++i) {
        const bool cell = i == kDefaultCellXf;
        const std::size_t record = start(out, kXf);
        out.u16(0), out.u16(0);  // font 0, format "General"
        out.u16(cell ? kCellXfFlags : kStyleXfFlags);
        out.u8(kAlignBottom), out.u8(0), out.u8(0);
        // XF 0 and the cell XF mark no attributes as used; style XFs 1 to 14 mark the style set.
        out.u8(i == 0 || cell ? kUsedNone : kUsedStyleAttributes);
        out.u32(0), out.u32(0), out.u16(kAutoColours);  // no borders, no fill
        finish(out, record);
    }
}

void cellXf(LittleEndian& out, std::uint16_t fontIndex, std::uint16_t formatIndex, const CellStyle& s) {
    const Borders& bd = s.borders;
    // Every side shares bd.colour; a side without a line gets colour 0. The colour is masked to 7
    // bits, so 0x88 becomes 0x08.
    auto colourOf = [&](Line l) -> std::uint32_t {
        return l == Line::None ? 0 : std::uint32_t(bd.colour & kColourBits);
    };
    // Line styles 4 bits per side; the colours of left and right, then of top
    // and bottom, 7 bits each; the fill pattern in the top 6 bits.
    const std::uint32_t borders1 = std::uint32_t(bd.left) | std::uint32_t(bd.right) << 4 | std::uint32_t(bd.top) << 8 |
                                   std::uint32_t(bd.bottom) << 12 | colourOf(bd.left) << 16 | colourOf(bd.right) << 23;
    // Bits 14 to 25 stay 0; the fill's value is shifted to bit 26, so it must fit in 6 bits.
    const std::uint32_t borders2 = colourOf(bd.top) | colourOf(bd.bottom) << 7 | std::uint32_t(s.fill) << 26;
    const std::size_t record = start(out, kXf);
    out.u16(fontIndex), out.u16(formatIndex), out.u16(kCellXfFlags);
    // Horizontal alignment in the low bits, wrap at 0x08, vertical alignment from bit 4:
    // underlying values 2 and 2 with wrap give 0x2A.
    out.u8(unsigned(s.hAlign) | (s.wrap ? kWrapText : 0) | unsigned(s.vAlign) << 4);
    out.u8(0), out.u8(0);  // no rotation, indent or shrinking
    out.u8(kUsedCellAttributes);
    out.u32(borders1), out.u32(borders2);
    // Pattern colour in bits 0 to 6, background colour in bits 7 to 13, each masked to 7 bits.
    out.u16(unsigned(s.patternColour & kColourBits) | unsigned(s.backgroundColour & kColourBits) << 7);
    finish(out, record);
}

void normalStyle(LittleEndian& out) {
    const std::size_t record = start(out, kStyle);
    // The 0x8000 bit marks a built-in style; with the index bits 0 it points at style XF 0.
    out.u16(kBuiltinStyleXf0), out.u8(kNormalStyle), out.u8(kNoOutlineLevel);
    finish(out, record);
}

std::size_t boundSheet(LittleEndian& out, const std::string& utf8Name) {
    const std::u16string name = utf8ToUtf16(utf8Name);
    const std::size_t record = start(out, kBoundSheet);
    // The returned offset is that of the 32-bit zero written next, inside this buffer; the caller
    // patches it later.
    const std::size_t position = out.size();
    out.u32(0);
    out.u8(kVisible), out.u8(kWorksheet);
    writeUnicodeString(out, name, CountField::Byte);
    finish(out, record);
    return position;
}

void wsBool(LittleEndian& out) {
    const std::size_t record = start(out, kWsBool);
    out.u16(kWsBoolFlags);
    finish(out, record);
}

void defColWidth(LittleEndian& out) {
    const std::size_t record = start(out, kDefColWidth);
    out.u16(kDefaultColumnChars);
    finish(out, record);
}

void colInfo(LittleEndian& out, int col, int width) {
    const std::size_t record = start(out, kColInfo);
    // The column is both first and last of a one-column range, with the default cell XF and the
    // width as passed.
    out.u16(col), out.u16(col), out.u16(width), out.u16(kDefaultCellXf), out.u16(kColumnOptions);
    out.u16(0);  // reserved
    finish(out, record);
}

void dimensions(LittleEndian& out, std::uint32_t firstRow, std::uint32_t endRow, unsigned firstCol, unsigned endCol) {
    const std::size_t record = start(out, kDimensions);
    // Rows are 32-bit and columns 16-bit; both ends are exclusive.
    out.u32(firstRow), out.u32(endRow), out.u16(firstCol), out.u16(endCol);
    out.u16(0);  // reserved
    finish(out, record);
}

void window2(LittleEndian& out, bool frozen, bool active) {
    // Grid, headers, zeros and outline are always shown; freezing adds both frozen bits, active
    // adds selected and shown.
    const unsigned flags = kShowGrid | kShowHeaders | kShowZeros | kDefaultGridColour | kShowOutline |
                           (frozen ? kFrozen | kFrozenNoSplit : 0) | (active ? kSelected | kShownOnOpen : 0);
    const std::size_t record = start(out, kWindow2);
    out.u16(flags);
    out.u16(0), out.u16(0);  // top row and left column shown
    out.u32(kGridColourAuto);
    out.u16(0), out.u16(0);  // zoom of the page-break preview and of the normal view: default
    out.u32(0);              // reserved
    finish(out, record);
}

void pane(LittleEndian& out, int frozenRows, int frozenCols, Pane active) {
    const std::size_t record = start(out, kPane);
    // With frozen panes the split position counts columns and rows; the
    // first row and column shown below and right of it follow at once.
    out.u16(frozenCols), out.u16(frozenRows), out.u16(frozenRows), out.u16(frozenCols);
    out.u8(unsigned(active)), out.u8(0);
    finish(out, record);
}

void selection(LittleEndian& out, Pane p, int row, int col) {
    const std::size_t record = start(out, kSelection);
    // One range whose only cell is the active one; the range's columns are single bytes, which
    // fits since columns stay below 256. Data totals 15 bytes.
    out.u8(unsigned(p)), out.u16(row), out.u16(col), out.u16(kActiveRange), out.u16(kRangeCount);
    out.u16(row), out.u16(row), out.u8(col), out.u8(col);
    finish(out, record);
}

void blank(LittleEndian& out, unsigned row, unsigned col, StyleId xf) {
    cellRecord(out, kBlank, kBlankSize, row, col, xf);
}

void rk(LittleEndian& out, unsigned row, unsigned col, StyleId xf, std::uint32_t rkValue) {
    // The RK value must come from toRk.
    cellRecord(out, kRk, kRkSize, row, col, xf).u32(rkValue);
}

void number(LittleEndian& out, unsigned row, unsigned col, StyleId xf, double value) {
    cellRecord(out, kNumber, kNumberSize, row, col, xf).f64(value);
}

void labelSst(LittleEndian& out, unsigned row, unsigned col, StyleId xf, std::uint32_t stringIndex) {
    cellRecord(out, kLabelSst, kLabelSstSize, row, col, xf).u32(stringIndex);
}

void mulBlank(LittleEndian& out, unsigned row, unsigned firstCol, const StyleId* xfs, std::size_t n) {
    // Size n = 4 gives 4 + 4 + 8 + 2 = 18 bytes.
    LittleEndianCursor c = runRecord(out, kMulBlank, mulBlankSize(n), row, firstCol);
    for (std::size_t i = 0; i < n; ++i) c.u16(xfs[i]);
    // The last column closes the run: firstCol 3 and n 4 give 6.
    c.u16(unsigned(firstCol + n - 1));
}

void mulRk(LittleEndian& out, unsigned row, unsigned firstCol, const StyleId* xfs, const std::uint32_t* rkValues,
           std::size_t n) {
    // Each cell takes 6 bytes, XF and RK value: n = 3 gives 28 bytes.
    LittleEndianCursor c = runRecord(out, kMulRk, mulRkSize(n), row, firstCol);
    for (std::size_t i = 0; i < n; ++i) c.u16(xfs[i]), c.u32(rkValues[i]);
    c.u16(unsigned(firstCol + n - 1));
}

// Tries three forms in order and returns false when none holds v exactly. Non-finite values and
// negative zero never qualify.
bool toRk(double v, std::uint32_t& rk) {
    constexpr std::uint32_t kTimes100 = 1, kInteger = 2;
    constexpr double lo = -536870912.0, hi = 536870911.0;  // 30-bit signed integers
    if (!std::isfinite(v) || (v == 0 && std::signbit(v))) return false;
    // Whole numbers within the 30-bit signed range are shifted left 2 with the integer bit: 5
    // gives (5 << 2) | 2 = 22.
    if (v == std::floor(v) && v >= lo && v <= hi) {
        rk = (std::uint32_t(std::int32_t(v)) << 2) | kInteger;
        return true;
    }
    // Values exact to two decimals: 1.25 gives r = 125, and 125 / 100.0 equals 1.25, so rk = (125
    // << 2) | 3 = 503. The division check rejects anything the rounding changed.
    const double r = std::nearbyint(v * 100.0);
    if (r >= lo && r <= hi && r / 100.0 == v) {
        rk = (std::uint32_t(std::int32_t(r)) << 2) | kInteger | kTimes100;
        return true;
    }
    // Otherwise the double's upper 32 bits are kept, which works only when the low 34 bits are
    // zero, so the two flag bits are also 0. 0.125 fails the first two tests (r = 12), and its
    // bits 0x3FC0000000000000 give rk 0x3FC00000.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    constexpr std::uint64_t kDroppedBits = 0x3FFFFFFFFull;  // the low 34 bits an RK value cannot hold
    if ((bits & kDroppedBits) == 0) {
        rk = std::uint32_t(bits >> 32);
        return true;
    }
    return false;
}

}  // namespace orva::xls::record
