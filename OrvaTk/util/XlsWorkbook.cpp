/*
 * Writes an Excel 97-2003 workbook: a globals part (fonts, number formats, cell styles, sheet
 * list, shared strings) followed by each sheet's records, all in one compound-file stream named
 * "Workbook". Sheets turn cells into record bytes as rows are written. The current row is buffered
 * in column order, and out-of-order writes are set aside until finish() rebuilds the records. Text
 * cells hold indexes into the workbook's shared-string list and styles hold XF indexes, so both
 * are fixed at write time. save() finishes every sheet and builds the globals once to learn their
 * size. It then places each sheet by byteSize(), rebuilds the globals with those offsets and
 * streams everything out, deleting the file on failure.
 */
#include "XlsWorkbook.h"

#include "CompoundFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utf8proc.h>

namespace orva::xls {
namespace {

// Largest data part of one record; the shared-string table spills past it into CONTINUE records.
constexpr std::size_t kMaxRecordData = 8224;
// Custom number formats get ids from here upward: the first is 164, the second 165.
constexpr std::uint16_t kFirstUserFormat = 164;
// buildGlobals writes 16 XF records (indexes 0 to 15) before the cell styles, so the first style
// from addStyle is XF 16.
constexpr std::uint16_t kFirstCellXf = 16;

enum : std::uint16_t {
    rBOF = 0x0809, rEOF = 0x000A, rCODEPAGE = 0x0042, rWINDOW1 = 0x003D, rDATEMODE = 0x0022,
    rFONT = 0x0031, rFORMAT = 0x041E, rXF = 0x00E0, rSTYLE = 0x0293, rBOUNDSHEET = 0x0085,
    rSST = 0x00FC, rEXTSST = 0x00FF, rCONTINUE = 0x003C, rWSBOOL = 0x0081,
    rDEFCOLWIDTH = 0x0055, rCOLINFO = 0x007D, rDIMENSIONS = 0x0200, rWINDOW2 = 0x023E,
    rPANE = 0x0041, rSELECTION = 0x001D, rBLANK = 0x0201, rRK = 0x027E, rNUMBER = 0x0203,
    rLABELSST = 0x00FD, rMULBLANK = 0x00BE, rMULRK = 0x00BD,
};

// Little-endian byte sink over any container with append(const char*, size_t).
template <class Buf>
struct Le {
    Buf& b;
    // Every value is written low byte first whatever the host's byte order, so the output is the
    // same on any machine.
    void u8(unsigned v) { char c = char(v & 0xFF); b.append(&c, 1); }
    void u16(unsigned v) { char c[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)}; b.append(c, 2); }
    void u32(std::uint32_t v) {
        char c[4];
        for (int i = 0; i < 4; ++i) c[i] = char((v >> (8 * i)) & 0xFF);
        b.append(c, 4);
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        char c[8];
        for (int i = 0; i < 8; ++i) c[i] = char((bits >> (8 * i)) & 0xFF);
        b.append(c, 8);
    }
    // Record header: type, then data length, which excludes these 4 bytes.
    void head(unsigned type, unsigned len) { u16(type); u16(len); }
};

struct StrBuf {
    std::string s;
    void append(const char* p, std::size_t n) { s.append(p, n); }
};

// A string may be stored one byte per character only when every UTF-16 unit is at most 0xFF.
bool isCompressible(const std::u16string& s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0xFF; });
}

// Character bytes of a string in its compressed (8-bit) or 16-bit form.
template <class B>
void appendChars(Le<B>& le, const std::u16string& s, std::size_t from, std::size_t n, bool high) {
    // In the 8-bit form each unit is cut to its low byte, which isCompressible has made lossless.
    for (std::size_t i = from; i < from + n; ++i) {
        if (high)
            le.u16(s[i]);
        else
            le.u8(s[i]);
    }
}

// Bytes of a stored string: a count of lenBytes, one flags byte, then the characters; "Sheet1"
// with a 1-byte count takes 1 + 1 + 6 = 8.
std::size_t unicodeStringBytes(const std::u16string& s, int lenBytes) {
    return lenBytes + 1 + s.size() * (isCompressible(s) ? 1 : 2);
}

template <class B>
void appendUnicodeString(Le<B>& le, const std::u16string& s, int lenBytes) {
    bool high = !isCompressible(s);
    if (lenBytes == 1)
        le.u8(unsigned(s.size()));
    else
        le.u16(unsigned(s.size()));
    le.u8(high ? 1 : 0);
    appendChars(le, s, 0, s.size(), high);
}

// Packs a number into the 32-bit RK form only when it comes back exactly, else returns false and
// the caller writes a full NUMBER. Integers within 30 signed bits are shifted left by two with low
// bits 2, so 7 gives 30. Exact hundredths get 3, so 4.3 gives 430 and then 1723. Otherwise a
// double whose low 34 bits are zero keeps its top 32 bits.
bool toRk(double v, std::uint32_t& rk) {
    // Negative zero would come back as plain 0 from the integer form, so it and non-finite values
    // take the NUMBER path.
    if (!std::isfinite(v) || (v == 0 && std::signbit(v))) return false;
    constexpr double lo = -536870912.0, hi = 536870911.0;
    if (v == std::floor(v) && v >= lo && v <= hi) {
        rk = (std::uint32_t(std::int32_t(v)) << 2) | 2u;
        return true;
    }
    // The check r / 100.0 == v confirms the round trip, so 0.123 (r = 12) is refused rather than
    // rounded.
    double r = std::nearbyint(v * 100.0);
    if (r >= lo && r <= hi && r / 100.0 == v) {
        rk = (std::uint32_t(std::int32_t(r)) << 2) | 3u;
        return true;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // Bits 32 and 33 must be zero as well, since the RK form uses its two low bits as flags.
    if ((bits & 0x3FFFFFFFFull) == 0) {
        rk = std::uint32_t(bits >> 32);
        return true;
    }
    return false;
}

// A high surrogate followed by a low one becomes one code point; an unpaired surrogate passes
// through as its own value.
std::u32string toCodePoints(const std::u16string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

// Used for case-blind sheet names: each code point is lowered by utf8proc, so "Data" and "DATA"
// fold alike.
std::u32string foldCase(const std::u16string& s) {
    std::u32string cps = toCodePoints(s);
    for (auto& c : cps) c = char32_t(utf8proc_tolower(utf8proc_int32_t(c)));
    return cps;
}

// Styles using this font map to font 0, and it also fills the first four FONT records.
const Font kDefaultFont{};

}  // namespace

// Decodes UTF-8 but falls back to Latin-1 one byte at a time, so any input yields text. For
// example, C3 A9 becomes U+00E9, and a lone E9 byte also becomes U+00E9. Code points above U+FFFF
// are split into a surrogate pair, so U+1F600 becomes D83D DE00.
std::u16string utf8ToUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        char32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        // A multi-byte sequence needs all its bytes present; a single byte counts only below 0x80,
        // so stray continuation bytes and C0, C1 and F5 to FF fall to Latin-1.
        bool ok = len == 1 ? c < 0x80 : i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (ok && len > 1) {
            static const char32_t minCp[5] = {0, 0, 0x80, 0x800, 0x10000};
            // Overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
            // surrogate code points are refused.
            if (cp < minCp[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) ok = false;
        }
        if (!ok) {  // not UTF-8: take the byte as Latin-1
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

// Gives the serial day number Excel uses, where 1899-12-30 is 0, with the time of day as a
// fraction; there are no range checks. For example, 1970-01-01 00:00 traces to days 0 and so to
// 25569, and noon adds 0.5.
double excelSerial(int year, int month, int day, int hour, int minute, int second) {
    // Days from civil (proleptic Gregorian), counted from 1970-01-01.
    int y = year - (month <= 2);
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the count from this algorithm's epoch, 0000-03-01, to 1970-01-01.
    long days = long(era) * 146097 + doe - 719468;
    constexpr long k18991230 = -25569;  // 1899-12-30 counted from 1970-01-01
    return double(days - k18991230) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// ---------------------------------------------------------------- Sheet

void Sheet::add(int row, int col, Kind kind, StyleId xf, double number, std::uint32_t payload) {
    // Bounds are checked before any state changes. Cells of the current row wait in pending_,
    // sorted by column. A later row encodes them and starts anew, and an earlier row goes to late_
    // for finish() to merge.
    if (row < 0 || row >= kMaxRows)
        throw XlsError("Row " + std::to_string(row + 1) +
                       " is beyond the 65,536 rows an Excel 97-2003 sheet can hold. "
                       "Save the data as .csv or .txt instead.");
    if (col < 0 || col >= kMaxCols)
        throw XlsError("Column " + std::to_string(col + 1) +
                       " is beyond the 256 columns an Excel 97-2003 sheet can hold.");
    Cell c;
    if (kind == kNumber)
        c.number = number;
    else
        c.payload = payload;
    c.row = std::uint16_t(row);
    c.col = std::uint8_t(col);
    c.kind = kind;
    c.xf = xf;
    // The bounds grow for every write, even one that later lands on the same cell, and feed the
    // DIMENSIONS record.
    minRow_ = std::min(minRow_, row), maxRow_ = std::max(maxRow_, row);
    minCol_ = std::min(minCol_, col), maxCol_ = std::max(maxCol_, col);
    if (row < pendingRow_) {
        late_.push_back(c);
        return;
    }
    if (row > pendingRow_) {
        encodePending();
        pendingRow_ = row;
    }
    // Columns written left to right simply append.
    if (pending_.empty() || pending_.back().col < col) {
        pending_.push_back(c);
        return;
    }
    auto it = std::lower_bound(pending_.begin(), pending_.end(), col,
                               [](const Cell& a, int column) { return a.col < column; });
    if (it != pending_.end() && it->col == col)
        *it = c;  // a cell written again keeps the last write
    else
        pending_.insert(it, c);
}

void Sheet::reserve(std::size_t cells) {
    // Upper bound of 18 bytes a cell; pages that stay unused cost no memory.
    records_.reserve(records_.size() + cells * 18);
}

// Encodes the held row into records_; called when a later row starts and by finish.
void Sheet::encodePending() {
    if (!pending_.empty()) encodeRow(pending_.data(), pending_.size());
    pending_.clear();
}

namespace {

// Writes little-endian values through a pointer into space made beforehand.
struct RawOut {
    // No bounds checks: the caller must have made room, as encodeRow does with 18 bytes a cell.
    char* p;
    void u16(unsigned v) { p[0] = char(v & 0xFF), p[1] = char((v >> 8) & 0xFF), p += 2; }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
        p += 4;
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) p[i] = char((bits >> (8 * i)) & 0xFF);
        p += 8;
    }
    void head(unsigned type, unsigned len) { u16(type), u16(len); }
};

}  // namespace

// One row's cells, sorted by column, each column once.
void Sheet::encodeRow(const Cell* cells, std::size_t n) {
    // Runs of column-adjacent blanks become one MULBLANK and runs of RK cells one MULRK; numbers
    // and text always get a record each. RK cells at columns 2, 3 and 4 thus take one MULRK of 4 +
    // 24 bytes instead of three 14-byte RK records.
    const std::size_t start = records_.size();
    records_.resize(start + 18 * n);  // no record takes more than 18 bytes a cell
    RawOut le{records_.data() + start};
    for (std::size_t i = 0; i < n;) {
        const Cell& c = cells[i];
        std::size_t j = i + 1;  // run of adjacent cells of the same kind
        // Only blanks and RK values can share a record; a gap in columns or a change of kind ends
        // the run.
        if (c.kind == kBlank || c.kind == kRk)
            while (j < n && cells[j].kind == c.kind && cells[j].col == cells[j - 1].col + 1) ++j;
        const std::size_t run = j - i;
        if (run > 1 && c.kind == kBlank) {
            // Data: row, first column, one xf per cell, then last column, hence 6 + 2 per cell.
            le.head(rMULBLANK, unsigned(6 + 2 * run));
            le.u16(c.row), le.u16(c.col);
            for (std::size_t k = i; k < j; ++k) le.u16(cells[k].xf);
            le.u16(cells[j - 1].col);
        } else if (run > 1) {
            le.head(rMULRK, unsigned(6 + 6 * run));
            le.u16(c.row), le.u16(c.col);
            for (std::size_t k = i; k < j; ++k) le.u16(cells[k].xf), le.u32(cells[k].payload);
            le.u16(cells[j - 1].col);
        } else {
            switch (c.kind) {
            case kBlank: le.head(rBLANK, 6), le.u16(c.row), le.u16(c.col), le.u16(c.xf); break;
            case kRk: le.head(rRK, 10), le.u16(c.row), le.u16(c.col), le.u16(c.xf), le.u32(c.payload); break;
            case kNumber: le.head(rNUMBER, 14), le.u16(c.row), le.u16(c.col), le.u16(c.xf), le.f64(c.number); break;
            case kText:
                le.head(rLABELSST, 10), le.u16(c.row), le.u16(c.col), le.u16(c.xf), le.u32(c.payload);
                // buildGlobals sums this over all sheets for the shared-string table's reference
                // count.
                ++textRefs_;
                break;
            }
        }
        i = j;
    }
    // Shrinks back to the bytes actually written.
    records_.resize(std::size_t(le.p - records_.data()));
}

// Rebuilds cells from records_, which must hold only the cell records encodeRow writes, each
// starting with row and column. Xf and payload come back as stored, so no string is interned
// again.
std::vector<Sheet::Cell> Sheet::decodeAll() const {
    auto u16 = [&](std::size_t p) { return unsigned((unsigned char)records_[p]) | unsigned((unsigned char)records_[p + 1]) << 8; };
    auto u32 = [&](std::size_t p) { return std::uint32_t(u16(p)) | std::uint32_t(u16(p + 2)) << 16; };
    std::vector<Cell> out;
    auto cell = [&](unsigned row, unsigned col, Kind kind, unsigned xf) -> Cell& {
        Cell c;
        c.payload = 0;
        c.row = std::uint16_t(row), c.col = std::uint8_t(col), c.kind = kind, c.xf = StyleId(xf);
        out.push_back(c);
        return out.back();
    };
    for (std::size_t p = 0; p < records_.size();) {
        unsigned type = u16(p), len = u16(p + 2);
        std::size_t d = p + 4;
        unsigned row = u16(d), col = u16(d + 2);
        switch (type) {
        case rBLANK: cell(row, col, kBlank, u16(d + 4)); break;
        case rRK: cell(row, col, kRk, u16(d + 4)).payload = u32(d + 6); break;
        case rLABELSST: cell(row, col, kText, u16(d + 4)).payload = u32(d + 6); break;
        case rNUMBER: std::memcpy(&cell(row, col, kNumber, u16(d + 4)).number, records_.data() + d + 6, 8); break;
        case rMULBLANK:
            // The cell count follows from the length: (len - 6) / 2 for MULBLANK, (len - 6) / 6
            // for MULRK.
            for (unsigned k = 0; k < (len - 6) / 2; ++k) cell(row, col + k, kBlank, u16(d + 4 + 2 * k));
            break;
        case rMULRK:
            for (unsigned k = 0; k < (len - 6) / 6; ++k)
                cell(row, col + k, kRk, u16(d + 4 + 6 * k)).payload = u32(d + 6 + 6 * k);
            break;
        }
        // Each record is stepped over by its stored length, so a type not listed is passed over.
        p = d + len;
    }
    return out;
}

// byteSize and emit count only encoded records, so held cells must be flushed first; save calls
// this for every sheet.
void Sheet::finish() {
    encodePending();
    if (late_.empty()) return;
    // Rare: earlier rows were written again. Rebuild the records in order.
    std::vector<Cell> cells = decodeAll();
    cells.insert(cells.end(), late_.begin(), late_.end());
    late_.clear();
    // The stable sort keeps write order within one cell. Decoded cells were written before any in
    // late_, and late_ is in write order, so the last of each equal run is the newest write.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    std::vector<Cell> kept;
    kept.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (i + 1 == cells.size() || cells[i + 1].row != cells[i].row || cells[i + 1].col != cells[i].col)
            kept.push_back(cells[i]);  // a later write of the same cell wins
    records_.clear();
    // encodeRow counts text cells again as it rebuilds, so the old total is cleared.
    textRefs_ = 0;
    for (std::size_t i = 0; i < kept.size();) {
        std::size_t j = i;
        while (j < kept.size() && kept[j].row == kept[i].row) ++j;
        encodeRow(kept.data() + i, j - i);
        i = j;
    }
}

void Sheet::writeText(int row, int col, std::string_view utf8, StyleId style) {
    // Equal strings share one index, so the table holds each text once.
    std::uint32_t idx = book_->internString(utf8);
    add(row, col, kText, style, 0, idx);
}

void Sheet::writeNumber(int row, int col, double value, StyleId style) {
    // An RK record takes 14 bytes against 18 for NUMBER, so it is tried first.
    std::uint32_t rk;
    if (toRk(value, rk))
        add(row, col, kRk, style, 0, rk);
    else
        add(row, col, kNumber, style, value, 0);
}

void Sheet::writeBlank(int row, int col, StyleId style) { add(row, col, kBlank, style, 0, 0); }

void Sheet::setColumnWidth(int col, int width) {
    if (col < 0 || col >= kMaxCols) throw XlsError("Column index out of range.");
    // A negative width marks a column unset, and byteSize and emit skip it; clamping to 0 keeps a
    // set column set.
    widths_[col] = std::clamp(width, 0, 0xFFFF);
}

void Sheet::freezePanes(int rows, int cols) {
    // Clamped so at least one row and column stay outside the frozen area.
    frozenRows_ = std::clamp(rows, 0, kMaxRows - 1);
    frozenCols_ = std::clamp(cols, 0, kMaxCols - 1);
}

// Must match emit byte for byte: save places the sheets by it and checks each emitted size against
// it. Each figure is a 4-byte header plus data, such as BOF at 4 + 16.
std::uint64_t Sheet::byteSize() const {
    std::uint64_t n = 20 + 6 + 6 + 18 + 22 + 4;  // BOF WSBOOL DEFCOLWIDTH DIMENSIONS WINDOW2 EOF
    for (int w : widths_)
        if (w >= 0) n += 16;
    n += records_.size();
    if (frozenRows_ || frozenCols_) n += 14;  // PANE
    n += 19;                                  // SELECTION
    return n;
}

// Writes the sheet's record stream: header records, column widths, dimensions, the encoded cells,
// then window, pane and selection records; active marks the sheet shown on opening.
template <class Out>
void Sheet::emit(Out& out, bool active) const {
    Le<Out> le{out};
    le.head(rBOF, 16);
    le.u16(0x0600), le.u16(0x0010), le.u16(0x0DBB), le.u16(0x07CC), le.u32(0), le.u32(0x06);
    le.head(rWSBOOL, 2), le.u16(0x04C1);
    le.head(rDEFCOLWIDTH, 2), le.u16(8);
    for (int c = 0; c < kMaxCols; ++c) {
        if (widths_[c] < 0) continue;
        le.head(rCOLINFO, 12);
        le.u16(c), le.u16(c), le.u16(widths_[c]), le.u16(15), le.u16(0), le.u16(0);
    }
    le.head(rDIMENSIONS, 14);
    // maxRow_ below zero is taken as no cell written. Otherwise the last row and column are stored
    // one past the end, so cells in rows 2 to 9 give 2 and 10.
    if (maxRow_ < 0)
        le.u32(0), le.u32(0), le.u16(0), le.u16(0);
    else
        le.u32(minRow_), le.u32(maxRow_ + 1u), le.u16(minCol_), le.u16(maxCol_ + 1);
    le.u16(0);
    // The cell records go out in one append, which ChunkOut passes straight through when it is
    // large.
    out.append(records_.data(), records_.size());
    bool frozen = frozenRows_ || frozenCols_;
    // Extra bits are set only for a frozen sheet or the active one; save makes only the first
    // sheet active.
    unsigned flags = 0x00B6 | (frozen ? 0x0108 : 0) | (active ? 0x0600 : 0);
    le.head(rWINDOW2, 18);
    le.u16(flags), le.u16(0), le.u16(0), le.u16(0x40), le.u16(0), le.u16(0), le.u16(0), le.u16(0), le.u16(0);
    // Pane numbers: 0 bottom right, 1 top right, 2 bottom left, 3 top left.
    unsigned pane = !frozen ? 3 : frozenRows_ && frozenCols_ ? 0 : frozenCols_ ? 1 : 2;
    // The pane number picks the area holding the cursor; freezePanes(1, 0) freezes rows only and
    // picks 2, bottom left.
    if (frozen) {
        le.head(rPANE, 10);
        le.u16(frozenCols_), le.u16(frozenRows_), le.u16(frozenRows_), le.u16(frozenCols_);
        le.u8(pane), le.u8(0);
    }
    // The active cell is the first cell outside the frozen area, selected as a one-cell range;
    // after freezePanes(1, 0) it is A2.
    le.head(rSELECTION, 15);
    le.u8(pane), le.u16(frozenRows_), le.u16(frozenCols_), le.u16(0), le.u16(1);
    le.u16(frozenRows_), le.u16(frozenRows_), le.u8(frozenCols_), le.u8(frozenCols_);
    le.head(rEOF, 0);
}

// ------------------------------------------------------------- Workbook

Workbook::Workbook() = default;

// Names are checked in UTF-16 units and compared case-folded against every existing sheet. The
// Sheet is made with new and held by pointer, so the reference returned stays put as more sheets
// are added.
Sheet& Workbook::addSheet(const std::string& name) {
    std::u16string u = utf8ToUtf16(name);
    if (u.empty() || u.size() > 31)
        throw XlsError("The sheet name \"" + name + "\" must have 1 to 31 characters.");
    if (u.find_first_of(u"[]:\\?/*") != std::u16string::npos)
        throw XlsError("The sheet name \"" + name + "\" may not contain any of [ ] : \\ ? / *.");
    if (u.front() == u'\'' || u.back() == u'\'')
        throw XlsError("The sheet name \"" + name + "\" may not begin or end with an apostrophe.");
    std::u32string folded = foldCase(u);
    for (const auto& s : sheets_)
        if (foldCase(utf8ToUtf16(s->name())) == folded)
            throw XlsError("The workbook already has a sheet named \"" + s->name() + "\".");
    sheets_.emplace_back(new Sheet(*this, name));
    return *sheets_.back();
}

std::uint16_t Workbook::fontIndex(const Font& f) {
    // The default font maps to the first FONT record. Custom fonts start at 5, since buildGlobals
    // writes four defaults as 0 to 3 and index 4 is skipped; the first custom font is 5.
    if (f == kDefaultFont) return 0;
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == f) return std::uint16_t(5 + i);  // index 4 does not exist
    if (fonts_.size() >= 500) throw XlsError("Too many fonts in the workbook.");
    fonts_.push_back(f);
    return std::uint16_t(5 + fonts_.size() - 1);
}

std::uint16_t Workbook::formatIndex(const std::string& fmt) {
    // Empty, "General", "0" and "0.00" map to built-in ids and need no FORMAT record.
    if (fmt.empty() || fmt == "General") return 0;
    if (fmt == "0") return 1;
    if (fmt == "0.00") return 2;
    for (const auto& f : formats_)
        if (f.second == fmt) return f.first;
    if (formats_.size() >= 200) throw XlsError("Too many number formats in the workbook.");
    // Length is counted in UTF-16 units after conversion.
    if (utf8ToUtf16(fmt).size() > 255) throw XlsError("The number format \"" + fmt + "\" is too long.");
    std::uint16_t idx = std::uint16_t(kFirstUserFormat + formats_.size());
    formats_.emplace_back(idx, fmt);
    return idx;
}

StyleId Workbook::addStyle(const CellStyle& style) {
    // Equal styles share one XF; the search is linear over every style added so far.
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == style) return StyleId(kFirstCellXf + i);
    if (styles_.size() >= 4000) throw XlsError("Too many cell styles in the workbook.");
    // Font and format are resolved before anything is stored, so if either throws, the three
    // parallel style vectors keep the same length.
    std::uint16_t font = fontIndex(style.font);
    std::uint16_t fmt = formatIndex(style.numFormat);
    styles_.push_back(style);
    styleFont_.push_back(font);
    styleFormat_.push_back(fmt);
    return StyleId(kFirstCellXf + styles_.size() - 1);
}

std::uint32_t Workbook::internString(std::string_view utf8) {
    // The index is the position in strings_, which is also the order the shared-string table is
    // written in.
    auto it = stringIndex_.find(utf8);
    if (it != stringIndex_.end()) return it->second;
    std::uint32_t idx = std::uint32_t(strings_.size());
    strings_.emplace_back(utf8);
    stringIndex_.emplace(strings_.back(), idx);
    return idx;
}

// save builds this twice. The first pass uses zero offsets to learn the size, which the offsets
// cannot change since each is a fixed 4-byte field; the second uses the real offsets.
std::string Workbook::buildGlobals(const std::vector<std::uint32_t>& sheetOffsets) const {
    StrBuf b;
    Le<StrBuf> le{b};
    le.head(rBOF, 16);
    le.u16(0x0600), le.u16(0x0005), le.u16(0x0DBB), le.u16(0x07CC), le.u32(0), le.u32(0x06);
    le.head(rCODEPAGE, 2), le.u16(1200);
    le.head(rWINDOW1, 18);
    le.u16(0), le.u16(0), le.u16(0x4000), le.u16(0x2000), le.u16(0x0038), le.u16(0), le.u16(0), le.u16(1), le.u16(0x0258);
    le.head(rDATEMODE, 2), le.u16(0);

    auto font = [&](const Font& f) {
        // The name is cut to 31 bytes of UTF-8 before conversion.
        std::u16string name = utf8ToUtf16(f.name.substr(0, 31));
        le.head(rFONT, unsigned(14 + unicodeStringBytes(name, 1)));
        le.u16(f.height), le.u16((f.bold ? 0x01 : 0) | (f.italic ? 0x02 : 0)), le.u16(0x7FFF), le.u16(f.bold ? 700 : 400);
        le.u16(0), le.u8(0), le.u8(0), le.u8(0), le.u8(0);
        appendUnicodeString(le, name, 1);
    };
    // Four copies fill the font indexes 0 to 3 that fontIndex relies on.
    for (int i = 0; i < 4; ++i) font(kDefaultFont);
    for (const Font& f : fonts_) font(f);

    for (const auto& [idx, fmt] : formats_) {
        std::u16string s = utf8ToUtf16(fmt);
        le.head(rFORMAT, unsigned(2 + unicodeStringBytes(s, 2)));
        le.u16(idx);
        appendUnicodeString(le, s, 2);
    }

    for (int i = 0; i < 16; ++i) {  // 15 style XFs, then the default cell XF
        le.head(rXF, 20);
        le.u16(0), le.u16(0), le.u16(i == 15 ? 0x0001 : 0xFFF5), le.u8(0x20), le.u8(0), le.u8(0);
        le.u8(i == 0 || i == 15 ? 0x00 : 0xF4);
        le.u32(0), le.u32(0), le.u16(0x20C0);
    }
    for (std::size_t i = 0; i < styles_.size(); ++i) {
        const CellStyle& s = styles_[i];
        const Borders& bd = s.borders;
        auto colourOf = [&](Line l) -> std::uint32_t { return l == Line::None ? 0 : (bd.colour & 0x7F); };
        // Line styles sit in 4-bit fields (left, right, top, bottom), then 7-bit colours for left
        // and right at bits 16 and 23; a side without a line gets colour 0.
        std::uint32_t b1 = std::uint32_t(bd.left) | std::uint32_t(bd.right) << 4 |
                           std::uint32_t(bd.top) << 8 | std::uint32_t(bd.bottom) << 12 |
                           colourOf(bd.left) << 16 | colourOf(bd.right) << 23;
        // Top and bottom colours sit at bits 0 and 7, the fill pattern from bit 26.
        std::uint32_t b2 = colourOf(bd.top) | colourOf(bd.bottom) << 7 | std::uint32_t(s.fill) << 26;
        le.head(rXF, 20);
        le.u16(styleFont_[i]), le.u16(styleFormat_[i]), le.u16(0x0001);
        le.u8(unsigned(s.hAlign) | (s.wrap ? 0x08 : 0) | unsigned(s.vAlign) << 4);
        le.u8(0), le.u8(0), le.u8(0xFC);
        le.u32(b1), le.u32(b2), le.u16((s.patternColour & 0x7F) | (s.backgroundColour & 0x7F) << 7);
    }
    le.head(rSTYLE, 4), le.u16(0x8000), le.u8(0), le.u8(0xFF);

    // Each entry carries the absolute stream offset of that sheet's BOF, which save works out from
    // the globals size and the sizes of the sheets before it.
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        std::u16string name = utf8ToUtf16(sheets_[i]->name());
        le.head(rBOUNDSHEET, unsigned(6 + unicodeStringBytes(name, 1)));
        le.u32(sheetOffsets[i]), le.u8(0), le.u8(0);
        appendUnicodeString(le, name, 1);
    }

    // Shared string table, split into CONTINUE records at the 8,224-byte limit.
    std::uint32_t refs = 0;
    // refs counts every text cell, and n the distinct strings.
    for (const auto& s : sheets_) refs += s->textRefs_;
    const std::size_t n = strings_.size();
    // Strings per EXTSST bucket: 8 below 1024 strings, else enough for about 128 buckets, so 5000
    // strings give 40 per bucket and 125 entries.
    const std::size_t bucket = n < 1024 ? 8 : 1 + n / 128;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> ext;
    std::size_t recStart = 0;
    // A record starts with length 0, and endRecord patches the length once its data is known.
    auto startRecord = [&](unsigned type) {
        recStart = b.s.size();
        le.head(type, 0);
    };
    auto endRecord = [&]() {
        std::size_t len = b.s.size() - recStart - 4;
        b.s[recStart + 2] = char(len & 0xFF);
        b.s[recStart + 3] = char(len >> 8);
    };
    // Data bytes still free in the current record.
    auto room = [&]() { return kMaxRecordData - (b.s.size() - recStart - 4); };
    startRecord(rSST);
    le.u32(refs), le.u32(std::uint32_t(n));
    for (std::size_t i = 0; i < n; ++i) {
        std::u16string s = utf8ToUtf16(strings_[i]);
        // Longer strings are cut at 32767 UTF-16 units.
        if (s.size() > 32767) s.resize(32767);
        bool high = !isCompressible(s);
        std::size_t unit = high ? 2 : 1;
        // A string's count, flags and first character must sit in one record, so a CONTINUE starts
        // when fewer bytes remain; an empty string needs only its 3 header bytes.
        if (room() < 3 + (s.empty() ? 0 : unit)) {
            endRecord();
            startRecord(rCONTINUE);
        }
        // For the first string of each bucket, records its absolute position (the globals begin
        // the stream) and its offset within the current record.
        if (i % bucket == 0) ext.emplace_back(std::uint32_t(b.s.size()), std::uint16_t(b.s.size() - recStart));
        le.u16(unsigned(s.size())), le.u8(high ? 1 : 0);
        std::size_t done = 0;
        for (;;) {
            // Dividing by unit keeps 16-bit characters whole: 9 free bytes take 4 of them.
            std::size_t take = std::min(s.size() - done, room() / unit);
            appendChars(le, s, done, take, high);
            done += take;
            if (done == s.size()) break;
            endRecord();
            startRecord(rCONTINUE);
            le.u8(high ? 1 : 0);  // character data resumes with its flags byte
        }
    }
    endRecord();
    // Written after the table closes: bucket size, then for each bucket its position, offset and a
    // zero field.
    le.head(rEXTSST, unsigned(2 + 8 * ext.size()));
    le.u16(unsigned(bucket));
    for (const auto& [pos, off] : ext) le.u32(pos), le.u16(off), le.u16(0);
    le.head(rEOF, 0);
    return std::move(b.s);
}

namespace {

// Collects sheet bytes and hands them to the container in large pieces.
struct ChunkOut {
    cfb::SingleStreamWriter& w;
    std::string buf;
    std::uint64_t total = 0;
    // Appends of 64 KiB or more flush the buffer first and then go straight to the writer, keeping
    // order. Smaller ones gather until the buffer reaches 64 KiB. total counts bytes handed on, so
    // total plus buf.size() is everything appended.
    void append(const char* p, std::size_t n) {
        if (n >= (1u << 16)) {
            flush();
            w.write(p, n);
            total += n;
            return;
        }
        buf.append(p, n);
        if (buf.size() >= (1u << 16)) flush();
    }
    void flush() {
        w.write(buf.data(), buf.size());
        total += buf.size();
        buf.clear();
    }
};

}  // namespace

namespace {
// A half-written workbook is removed; a device or other special file is left alone.
void removeIfRegular(const std::string& path) {
    // The error_code overloads do not throw, so a failed removal leaves the original error to be
    // reported.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}
}  // namespace

void Workbook::save(const std::string& path) {
    // Every sheet is finished first so that byteSize is final.
    if (sheets_.empty()) throw XlsError("A workbook needs at least one sheet.");
    for (auto& s : sheets_) s->finish();

    std::vector<std::uint32_t> offsets(sheets_.size(), 0);
    std::uint64_t globalsSize = buildGlobals(offsets).size();
    std::uint64_t pos = globalsSize;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        // Offsets are 32-bit fields in BOUNDSHEET, so a sheet starting beyond 4 GB is refused.
        if (pos > 0xFFFFFFFFull) throw XlsError("The workbook would be larger than 4 GB.");
        offsets[i] = std::uint32_t(pos);
        pos += sheets_[i]->byteSize();
    }
    std::string globals = buildGlobals(offsets);
    // The stream is at least cfb::kMinStreamSize; the gap after the last sheet is filled with
    // zeros below.
    std::uint64_t streamSize = std::max<std::uint64_t>(pos, cfb::kMinStreamSize);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw XlsError("Could not create the file " + path + ": " + std::strerror(errno));
    try {
        cfb::SingleStreamWriter w(f, u"Workbook", streamSize);
        w.write(globals.data(), globals.size());
        // Frees the globals copy before the sheet bytes are streamed.
        globals = std::string();
        ChunkOut out{w, {}, 0};
        out.buf.reserve(1u << 17);
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            std::uint64_t before = out.total + out.buf.size();
            sheets_[i]->emit(out, i == 0);
            // A mismatch between emit and byteSize would leave the BOUNDSHEET offsets wrong, so it
            // stops the save.
            if (out.total + out.buf.size() - before != sheets_[i]->byteSize())
                throw std::logic_error("sheet size mismatch");
        }
        out.buf.append(std::size_t(streamSize - pos), '\0');
        out.flush();
        w.finish();
        // Buffered write errors may surface only here; they are checked so the file is removed
        // like any other failure.
        if (std::fflush(f) != 0 || std::ferror(f)) throw XlsError(std::strerror(errno));
    } catch (const std::exception& e) {
        // Every failure closes and removes the partial file, then is rethrown as XlsError naming
        // the path.
        std::fclose(f);
        removeIfRegular(path);
        throw XlsError("Could not write the file " + path + ": " + e.what());
    }
    // A failing close can still lose data, so it is handled as a write failure too.
    if (std::fclose(f) != 0) {
        std::string reason = std::strerror(errno);
        removeIfRegular(path);
        throw XlsError("Could not write the file " + path + ": " + reason);
    }
}

}  // namespace orva::xls
