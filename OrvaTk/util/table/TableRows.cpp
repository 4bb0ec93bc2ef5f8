/*
 * Holds table rows as encoded bytes in append-only blocks, with one Where entry per row giving its
 * block and offset. push_back sizes a row with countSize and cellSize, reserves those bytes and
 * encodes them with putCount and putCell. RowRef decodes cells only when read, through getCell and
 * skipCell. set never edits bytes in place: it re-encodes the whole row at the end and repoints
 * the row's entry, so replaced bytes stay as dead space until clear. The sizing and encoding
 * functions must agree byte for byte.
 */
#include "TableRows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orva {
namespace {

// A row: its cell count, then its cells. A cell: a tag byte with the kind in
// bits 0-1; a text's length in bits 2-7 when below 63, else 63 and the length
// after the tag; then the text's bytes, a number's 8 bytes, or a date's 9
// bytes (packDateTime).
// Counts and lengths are unsigned numbers of 7 bits a byte, low bits first.
enum : unsigned char { kText = 0, kNumber = 1, kDate = 2 };
// The largest value that bits 2-7 can hold, so it marks that the length follows as a count: a
// 62-byte text has tag 62<<2 = 248 and no count, while a 63-byte text has tag 252 and then the
// count byte 63.
constexpr std::size_t kLongText = 63;

// Block capacities double from 4096 bytes and stop growing at 1 MiB; a row bigger than that gets a
// block of its own size.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t(1) << 20;

// The byte count putCount will write: 1 for 0..127, 2 for 128..16383, and so on; 300 gives 2.
std::size_t countSize(std::size_t n) {
    std::size_t bytes = 1;
    while (n >= 0x80) n >>= 7, ++bytes;
    return bytes;
}

// All bytes but the last carry the high bit: 300 (0x12C) is written as 0xAC and then 0x02.
unsigned char* putCount(unsigned char* out, std::size_t n) {
    while (n >= 0x80) {
        *out++ = static_cast<unsigned char>(n | 0x80);
        n >>= 7;
    }
    *out++ = static_cast<unsigned char>(n);
    return out;
}

// Reads what putCount wrote, stopping at the first byte without the high bit; `in` ends up past
// the count.
std::size_t getCount(const unsigned char*& in) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *in++;
        n |= std::size_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return n;
    }
}

// Must match the byte count putCell writes, because push_back resizes the block by this sum before
// encoding.
std::size_t cellSize(const Cell& cell) {
    switch (cell.kind()) {
    case Cell::Kind::Number: return 1 + sizeof(double);
    case Cell::Kind::DateTime: return 1 + kPackedDateTimeBytes;
    case Cell::Kind::Text: break;
    }
    const std::size_t n = cell.text().size();
    return 1 + (n < kLongText ? 0 : countSize(n)) + n;
}

unsigned char* putCell(unsigned char* out, const Cell& cell) {
    switch (cell.kind()) {
    case Cell::Kind::Number: {
        *out++ = kNumber;
        const double v = cell.number();
        std::memcpy(out, &v, sizeof v);
        return out + sizeof v;
    }
    case Cell::Kind::DateTime: {
        *out++ = kDate;
        packDateTime(cell.dateTime(), out);
        return out + kPackedDateTimeBytes;
    }
    case Cell::Kind::Text: break;
    }
    const std::string_view text = cell.text();
    if (text.size() < kLongText) {
        *out++ = static_cast<unsigned char>(kText | text.size() << 2);
    } else {
        *out++ = static_cast<unsigned char>(kText | kLongText << 2);
        out = putCount(out, text.size());
    }
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The cell at `in`, and `in` moved past it.
Cell getCell(const unsigned char*& in) {
    // The low two bits select the kind; anything other than a number or a date is read as text.
    const unsigned char tag = *in++;
    switch (tag & 3) {
    case kNumber: {
        double v;
        std::memcpy(&v, in, sizeof v);
        in += sizeof v;
        return Cell(v);
    }
    case kDate: {
        const OrvaDateTime dt = unpackDateTime(in);
        in += kPackedDateTimeBytes;
        return Cell(dt);
    }
    default: break;
    }
    // The length as held in the tag, 0..62, or 63 when the count follows.
    std::size_t n = tag >> 2;
    if (n == kLongText) n = getCount(in);
    const Cell cell(std::string_view(reinterpret_cast<const char*>(in), n));
    in += n;
    return cell;
}

// Moves `in` past the cell there.
void skipCell(const unsigned char*& in) {
    const unsigned char tag = *in++;
    switch (tag & 3) {
    case kNumber: in += sizeof(double); return;
    case kDate: in += kPackedDateTimeBytes; return;
    default: break;
    }
    std::size_t n = tag >> 2;
    if (n == kLongText) n = getCount(in);
    in += n;
}

}  // namespace

// Decodes from a copy of the position, so dereferencing twice gives the same cell and only ++
// moves on.
Cell RowRef::iterator::operator*() const {
    const unsigned char* in = at_;
    return getCell(in);
}

RowRef::iterator& RowRef::iterator::operator++() {
    skipCell(at_);
    ++index_;
    return *this;
}

// Skips the `col` cells before it one by one, so the cost grows with `col`.
Cell RowRef::operator[](std::size_t col) const {
    if (col >= size_) return Cell();
    const unsigned char* in = cells_;
    for (std::size_t c = 0; c < col; ++c) skipCell(in);
    return getCell(in);
}

Row RowRef::cells(std::size_t count) const {
    Row out;
    out.reserve(std::min(count, size_));
    const unsigned char* in = cells_;
    for (std::size_t c = 0; c < size_ && c < count; ++c) out.push_back(getCell(in));
    return out;
}

Rows::Rows(std::initializer_list<Row> rows) {
    where_.reserve(rows.size());
    for (const Row& row : rows) push_back(row);
}

Rows::Rows(std::size_t count, const Row& row) {
    where_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) push_back(row);
}

// The row's place starts with its cell count; the RowRef points just past that count.
RowRef Rows::operator[](std::size_t i) const {
    const Where w = where_[i];
    const unsigned char* in = blocks_[w.block].data() + w.offset;
    const std::size_t size = getCount(in);
    return RowRef(in, size);
}

void Rows::push_back(const Row& row) {
    std::size_t bytes = countSize(row.size());
    for (const Cell& cell : row) bytes += cellSize(cell);
    // Blocks never move their bytes: a row that does not fit the last one
    // starts a new, larger one.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < bytes) {
        // The previous block's capacity drives the doubling: 4096, 8192, ... up to 1048576.
        const std::size_t last = blocks_.empty() ? 0 : blocks_.back().capacity();
        // Where keeps the block index in 32 bits.
        if (blocks_.size() >= UINT32_MAX) throw std::length_error("too many table rows");
        blocks_.emplace_back().reserve(std::max(bytes, std::clamp(2 * last, kFirstBlock, kLargestBlock)));
    }
    std::vector<unsigned char>& block = blocks_.back();
    const std::size_t offset = block.size();
    // The capacity check above guarantees this resize stays within the reserved room, so bytes
    // already in the block never move.
    block.resize(offset + bytes);
    unsigned char* out = putCount(block.data() + offset, row.size());
    for (const Cell& cell : row) out = putCell(out, cell);
    where_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(offset)});
}

// Only the last block's spare room is given back; a later push_back that no longer fits starts a
// new block.
void Rows::shrink_to_fit() {
    where_.shrink_to_fit();
    if (!blocks_.empty()) blocks_.back().shrink_to_fit();
}

// Growing appends empty rows, each just a zero count byte.
void Rows::resize(std::size_t rows) {
    if (rows <= size()) {
        where_.resize(rows);  // their cells stay unused
        return;
    }
    reserve(rows);
    while (size() < rows) push_back({});
}

void Rows::clear() {
    where_.clear();
    blocks_.clear();
}

// For example, setting cell 5 of a 3-cell row decodes 3 cells, pads cells 3 and 4 with empty
// Cells, and encodes 6 cells at the end. The row is decoded into its own vector first, so a new
// block made by push_back cannot disturb it.
void Rows::set(std::size_t row, std::size_t col, const Cell& cell) {
    if (row >= size()) throw std::out_of_range("no table row " + std::to_string(row));
    Row cells = (*this)[row].cells();
    if (col >= cells.size()) cells.resize(col + 1);
    cells[col] = cell;
    // The new cells go to the end; the old ones stay unused.
    push_back(cells);
    // push_back added a new last entry; the edited row takes it, and the duplicate is dropped.
    where_[row] = where_.back();
    where_.pop_back();
}

}  // namespace orva
