/*
 * Reads an Excel 97-2003 workbook stream one record at a time. The constructor walks the globals
 * part from the first record, keeping each sheet's offset and name and decoding the shared-text
 * table, which Continued joins across its CONTINUE records. readSheet then starts a new Records
 * walk at one sheet's offset. Records hands out each body as a view into stream_, and every text
 * passes through Utf16ToUtf8 into UTF-8. Cells are gathered per row and handed to the callback
 * when the row number changes, so a sheet's rows must come in non-decreasing order.
 */
#include "XlsBook.h"

#include "XlsRecords.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace tq60 {
namespace {

using namespace orva::xls::record;
// Records the writer never writes.
constexpr std::uint16_t kFilePass = 0x002F, kLabel = 0x0204, kFormula = 0x0006, kString = 0x0207;
// The version and part type that the stream's first BOF record must carry; the constructor refuses
// any other pair.
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kGlobals = 0x0005;
constexpr std::uint16_t kColumns = 256;  // of a sheet of this format
// How many sheet records readSheet reads between calls of its progress callback.
constexpr std::size_t kRecordsPerReport = 512;

// Builds a little-endian value byte by byte, so no alignment is needed; the bytes 0x34 0x12 give
// 0x1234.
std::uint16_t u16(const char* p) {
    return std::uint16_t(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
std::uint32_t u32(const char* p) { return std::uint32_t(u16(p)) | std::uint32_t(u16(p + 2)) << 16; }
double f64(const char* p) {
    double v = 0;
    std::memcpy(&v, p, 8);  // little-endian, as the machines this runs on
    return v;
}

// An RK number: 30 bits of an integer or of a double's top, maybe divided by 100.
double rkNumber(std::uint32_t rk) {
    double v;
    // With bit 1 set, the top 30 bits are a signed integer, shifted down with its sign kept: rk
    // 402 gives 100, and rk 403, which also has bit 0 set, gives 1 after the division.
    if (rk & 2) {
        v = double(std::int32_t(rk) >> 2);
    } else {
        // With bit 1 clear, the top 30 bits become the high bits of a double whose low 34 bits are
        // zero.
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return rk & 1 ? v / 100 : v;
}

// Writes one code point as 1 to 4 bytes; U+00E9 takes the two-byte branch and becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F)), out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 code units to UTF-8, a lone surrogate as U+FFFD.
class Utf16ToUtf8 {
public:
    explicit Utf16ToUtf8(std::string& out) : out_(out) {}
    void add(char16_t u) {
        // A low surrogate after a held high one completes the pair: 0xD83D then 0xDE00 give
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (high_ && u >= 0xDC00 && u <= 0xDFFF) {
            appendUtf8(out_, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (u - 0xDC00));
            high_ = 0;
            return;
        }
        // A held high surrogate not followed by a low one becomes U+FFFD, and the current unit is
        // then handled on its own.
        if (high_) appendUtf8(out_, 0xFFFD), high_ = 0;
        if (u >= 0xD800 && u <= 0xDBFF) high_ = u;
        else appendUtf8(out_, u >= 0xDC00 && u <= 0xDFFF ? 0xFFFD : u);
    }
    // Must be called after the last unit, or a trailing high surrogate would be dropped instead of
    // written as U+FFFD.
    void finish() {
        if (high_) appendUtf8(out_, 0xFFFD), high_ = 0;
    }

private:
    std::string& out_;
    char16_t high_ = 0;
};

// The records of a stream, one after another, each inside the stream.
class Records {
public:
    Records(const std::string& stream, std::size_t at) : s_(stream), next_(at) {}
    // Reads a 4-byte header (type, size) and exposes the body; fewer than 4 bytes left ends the
    // walk quietly, while a body that overruns the stream throws.
    bool next() {
        if (next_ + 4 > s_.size()) return false;
        type = u16(&s_[next_]);
        const std::size_t size = u16(&s_[next_ + 2]);
        if (next_ + 4 + size > s_.size()) throw XlsBookError("a record of it runs past the end of its workbook");
        data = std::string_view(s_).substr(next_ + 4, size);
        offset = next_;
        next_ += 4 + size;
        return true;
    }
    // Looks at the next record's type without consuming it; it returns 0 at the end, so a check
    // against a CONTINUE or STRING type fails there.
    std::uint16_t peekType() const { return next_ + 4 <= s_.size() ? u16(&s_[next_]) : 0; }
    // The share of the stream consumed so far; an empty stream counts as fully read.
    double fraction() const { return s_.empty() ? 1 : double(next_) / double(s_.size()); }
    std::uint16_t type = 0;
    std::string_view data;
    std::size_t offset = 0;

private:
    const std::string& s_;
    std::size_t next_;
};

// Bytes of a record and the CONTINUE records after it, as BIFF8 texts cross them.
class Continued {
public:
    void add(std::string_view piece) { pieces_.push_back(piece); }
    // Empty pieces are skipped first, so a zero-length CONTINUE record does not count as remaining
    // data.
    bool atEnd() {
        skipEmpty();
        return piece_ == pieces_.size();
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(byte()); }
    std::uint16_t u16le() {
        const unsigned lo = u8();
        return std::uint16_t(lo | unsigned(u8()) << 8);
    }
    std::uint32_t u32le() {
        const std::uint32_t lo = u16le();
        return lo | std::uint32_t(u16le()) << 16;
    }
    void skip(std::uint64_t n) {
        while (n--) byte();
    }
    // `count` characters, 8-bit or 16-bit as `wide` says; a text that goes on
    // in the next record starts it with a new flags byte.
    void characters(std::size_t count, bool wide, std::string& out) {
        Utf16ToUtf8 text(out);
        while (count) {
            // When a text crosses into the next piece, that piece opens with a new flags byte, so
            // the width can change mid-text.
            if (at_ == current().size()) {
                ++piece_, at_ = 0;
                if (piece_ == pieces_.size()) throw XlsBookError("the table of its texts is cut short");
                wide = u8() & 1;
            }
            const std::size_t room = (current().size() - at_) / (wide ? 2 : 1);
            // A wide text with a single byte left in its piece cannot hold a character, so the
            // table is taken as damaged.
            if (room == 0) throw XlsBookError("the table of its texts is damaged");
            const std::size_t take = std::min(room, count);
            for (std::size_t i = 0; i < take; ++i) {
                const char* p = current().data() + at_ + (wide ? 2 * i : i);
                text.add(wide ? char16_t(u16(p)) : char16_t(static_cast<unsigned char>(*p)));
            }
            at_ += take * (wide ? 2 : 1);
            count -= take;
        }
        text.finish();
    }

private:
    std::string_view current() const { return pieces_[piece_]; }
    void skipEmpty() {
        while (piece_ < pieces_.size() && at_ == pieces_[piece_].size()) ++piece_, at_ = 0;
    }
    // Every read passes through here, so running past the last piece always throws instead of
    // reading out of bounds.
    char byte() {
        skipEmpty();
        if (piece_ == pieces_.size()) throw XlsBookError("the table of its texts is cut short");
        return pieces_[piece_][at_++];
    }
    std::vector<std::string_view> pieces_;
    std::size_t piece_ = 0, at_ = 0;
};

// An XLUnicodeString inside one record: a count of `countBytes` bytes, flags, characters.
std::string recordText(std::string_view data, std::size_t at, int countBytes) {
    // Both the count plus flags and then the characters are checked against the record before any
    // byte is read.
    if (at + countBytes + 1 > data.size()) throw XlsBookError("a text of it is damaged");
    const std::size_t count = countBytes == 1 ? static_cast<unsigned char>(data[at]) : u16(&data[at]);
    const bool wide = data[at + countBytes] & 1;
    const std::size_t from = at + countBytes + 1;
    if (from + count * (wide ? 2 : 1) > data.size()) throw XlsBookError("a text of it is damaged");
    std::string out;
    Utf16ToUtf8 text(out);
    for (std::size_t i = 0; i < count; ++i)
        text.add(wide ? char16_t(u16(&data[from + 2 * i])) : char16_t(static_cast<unsigned char>(data[from + i])));
    text.finish();
    return out;
}

}  // namespace

// Reads the globals up to their EOF record and never touches the sheets themselves.
XlsBook::XlsBook(std::string stream, const XlsLimits& limits) : stream_(std::move(stream)), limits_(limits) {
    Records r(stream_, 0);
    if (!r.next() || r.type != kBof || r.data.size() < 4 || u16(r.data.data()) != kBiff8 ||
        u16(r.data.data() + 2) != kGlobals)
        throw XlsBookError("it is not an Excel 97-2003 workbook");
    while (r.next() && r.type != kEof) {
        if (r.type == kFilePass) throw XlsBookError("it is protected by a password");
        if (r.type == kBoundSheet) {
            if (r.data.size() < 8) throw XlsBookError("the list of its sheets is damaged");
            offsets_.push_back(u32(r.data.data()));
            // Byte 5 is the sheet type; any sheet that is not a worksheet gets an empty name, so
            // names_ and offsets_ stay aligned by index.
            names_.push_back(r.data[5] == 0 ? recordText(r.data, 6, 1) : std::string());  // worksheets only
        } else if (r.type == kSst) {
            Continued sst;
            sst.add(r.data);
            while (r.peekType() == kContinue && r.next()) sst.add(r.data);
            sst.skip(4);  // references in all
            const std::uint32_t count = sst.u32le();
            if (count > limits_.sharedTexts) throw XlsBookLimit(XlsBookLimit::SharedTexts);
            std::uint64_t bytes = 0;
            // Stops at the declared count or when the bytes run out, whichever comes first; a
            // short table simply yields fewer shared texts.
            for (std::uint32_t i = 0; i < count && !sst.atEnd(); ++i) {
                const std::size_t chars = sst.u16le();
                const std::uint8_t flags = sst.u8();
                if (chars > limits_.cellChars) throw XlsBookLimit(XlsBookLimit::CellChars);
                // Flag 0x08 adds a run count and flag 0x04 adds a phonetic-data size; both parts
                // follow the characters and are skipped.
                const std::uint16_t runs = flags & 0x08 ? sst.u16le() : 0;
                const std::uint32_t extra = flags & 0x04 ? sst.u32le() : 0;
                std::string text;
                sst.characters(chars, flags & 1, text);
                sst.skip(4ull * runs + extra);  // formatting runs and phonetic text
                bytes += text.size();
                // The running UTF-8 total is checked after each text, so the limit trips before
                // the next text is stored.
                if (bytes > limits_.textBytes) throw XlsBookLimit(XlsBookLimit::TextBytes);
                shared_.push_back(std::move(text));
            }
        }
    }
}

void XlsBook::readSheet(std::size_t index, const std::function<void(std::uint32_t, const std::vector<XlsCell>&)>& row,
                        const std::function<void(double)>& at) const {
    // at() throws std::out_of_range for an index outside the sheet list.
    Records r(stream_, offsets_.at(index));
    if (!r.next() || r.type != kBof) throw XlsBookError("a sheet of it does not start where the workbook says");
    std::vector<XlsCell> cells;
    std::optional<std::uint32_t> current;
    // Returns the slot for a cell; when the row number changes, the finished row goes to the
    // callback first, and a lower row number throws.
    auto cell = [&](std::uint16_t rowNumber, std::uint16_t column) -> XlsCell& {
        if (column >= kColumns) throw XlsBookError("a cell of it lies beyond the last column of a sheet");
        if (current && rowNumber < *current) throw XlsBookError("its cells are out of order");
        if (current && rowNumber != *current) row(*current, cells), cells.clear();
        current = rowNumber;
        // Grows the row up to the column, leaving skipped columns Empty; a single cell in column 3
        // gives a row of 4 cells.
        if (cells.size() <= column) cells.resize(column + 1u);
        return cells[column];
    };
    auto shortRecord = [&](std::size_t size) {
        if (r.data.size() < size) throw XlsBookError("a cell of it is damaged");
    };
    // Only records at depth 1 are read, so the cells of an embedded chart's substream are ignored.
    int depth = 1;  // charts inside a sheet have their own BOF and EOF
    std::size_t records = 0;
    while (depth > 0 && r.next()) {
        if (at && ++records % kRecordsPerReport == 0) at(r.fraction());
        const char* d = r.data.data();
        switch (r.type) {
        case kBof: ++depth; break;
        case kEof: --depth; break;
        default:
            if (depth != 1) break;
            switch (r.type) {
            case kLabelSst: {
                // The minimum sizes cover row, column and the 2-byte format field (6 bytes) plus
                // each record's value: 4 bytes of index, 8 of double or 4 of RK.
                shortRecord(10);
                const std::uint32_t i = u32(d + 6);
                if (i >= shared_.size()) throw XlsBookError("a cell of it names a text its workbook does not hold");
                cell(u16(d), u16(d + 2)) = {XlsCell::Kind::Text, shared_[i], 0};
                break;
            }
            case kLabel:
                shortRecord(9), cell(u16(d), u16(d + 2)) = {XlsCell::Kind::Text, recordText(r.data, 6, 2), 0};
                break;
            case kNumber: shortRecord(14), cell(u16(d), u16(d + 2)) = {XlsCell::Kind::Number, "", f64(d + 6)}; break;
            case kRk:
                shortRecord(10), cell(u16(d), u16(d + 2)) = {XlsCell::Kind::Number, "", rkNumber(u32(d + 6))};
                break;
            case kMulRk: {
                shortRecord(6);
                // Entries of 6 bytes (format, RK) follow 6 header bytes; the trailing 2-byte
                // last-column field is dropped by the division, so size 20 gives 2 cells.
                const std::size_t n = (r.data.size() - 6) / 6;
                for (std::size_t i = 0; i < n; ++i)
                    cell(u16(d), std::uint16_t(u16(d + 2) + i)) = {XlsCell::Kind::Number, "",
                                                                   rkNumber(u32(d + 6 + 6 * i))};
                break;
            }
            case kFormula: {
                shortRecord(14);
                XlsCell& c = cell(u16(d), u16(d + 2));
                // 0xFFFF in bytes 12-13 marks a result that is not a number; if byte 6 is then 0,
                // the text comes in the following STRING record, and any other result leaves the
                // cell as it was.
                if (u16(d + 12) != 0xFFFF) c = {XlsCell::Kind::Number, "", f64(d + 6)};
                else if (d[6] == 0 && r.peekType() == kString && r.next())  // a text result follows
                    c = {XlsCell::Kind::Text, recordText(r.data, 0, 2), 0};
                break;
            }
            default: break;
            }
        }
    }
    // The last row is never followed by a row change, so it is handed over here.
    if (current) row(*current, cells);
}

}  // namespace tq60
