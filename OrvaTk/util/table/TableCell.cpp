/*
 * Packs a text, a double or a date-time into a 16-byte buffer whose last byte is a tag. A number
 * fills bytes 0-7, a date-time bytes 0-8, and a short text bytes 0-14, with its length kept in the
 * tag. A longer text keeps an owned heap pointer in bytes 0-7 and a 32-bit length in bytes 8-11.
 * Copying, moving and release keep exactly one owner for that buffer.
 */
#include "TableCell.h"

#include <cstring>
#include <stdexcept>

namespace orva {

Cell::Cell(double number) noexcept {
    std::memcpy(raw_, &number, sizeof number);
    raw_[kTag] = kNumber;
}

void packDateTime(const OrvaDateTime& dt, unsigned char* out) {
    const std::int32_t year = dt.year;
    std::memcpy(out, &year, 4);
    out[4] = static_cast<unsigned char>(dt.month);
    out[5] = static_cast<unsigned char>(dt.day);
    out[6] = static_cast<unsigned char>(dt.hour);
    out[7] = static_cast<unsigned char>(dt.minute);
    out[8] = static_cast<unsigned char>(dt.second);
}

OrvaDateTime unpackDateTime(const unsigned char* in) {
    OrvaDateTime dt;
    std::int32_t year;
    std::memcpy(&year, in, 4);
    dt.year = year;
    dt.month = in[4];
    dt.day = in[5];
    dt.hour = in[6];
    dt.minute = in[7];
    dt.second = in[8];
    return dt;
}

Cell::Cell(const OrvaDateTime& dt) noexcept {
    packDateTime(dt, raw_);
    raw_[kTag] = kDate;
}

void Cell::setText(std::string_view text) {
    if (text.size() > 0xFFFFFFFFu) throw std::length_error("cell text too long");
    // Up to 15 bytes fit before the tag byte. The largest length, 15 << 2, is 60, which leaves the
    // kind bits 0-1 clear.
    if (text.size() <= kTag) {
        std::memcpy(raw_, text.data(), text.size());
        raw_[kTag] = static_cast<unsigned char>(kInline | text.size() << 2);
        return;
    }
    char* p = new char[text.size()];
    std::memcpy(p, text.data(), text.size());
    std::uint32_t size = static_cast<std::uint32_t>(text.size());
    std::memcpy(raw_, &p, sizeof p);
    std::memcpy(raw_ + 8, &size, sizeof size);
    raw_[kTag] = kHeap;
}

void Cell::copyFrom(const Cell& o) {
    // A heap text gets its own copy, so two cells never share a buffer; every other kind is copied
    // as plain bytes. From the copy constructor, raw_ holds nothing yet, and both paths overwrite
    // the tag.
    if (o.tag() == kHeap) setText(o.text());
    else std::memcpy(raw_, o.raw_, sizeof raw_);
}

void Cell::release() noexcept {
    if (tag() == kHeap) {
        char* p;
        std::memcpy(&p, raw_, sizeof p);
        delete[] p;
    }
    // Tag 0 means an inline text of length 0, so a released cell reads as empty.
    raw_[kTag] = 0;
}

Cell& Cell::operator=(const Cell& o) {
    if (this != &o) {
        // Copying first means a failed allocation leaves this cell unchanged.
        Cell copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Cell& Cell::operator=(Cell&& o) noexcept {
    if (this != &o) {
        release();
        std::memcpy(raw_, o.raw_, sizeof raw_);
        // The source now reads as an empty text, so its destructor frees nothing.
        o.raw_[kTag] = 0;
    }
    return *this;
}

std::string_view Cell::heapText() const {
    const char* p;
    std::uint32_t size;
    std::memcpy(&p, raw_, sizeof p);
    std::memcpy(&size, raw_ + 8, sizeof size);
    return std::string_view(p, size);
}

double Cell::number() const {
    double v = 0;
    if (tag() == kNumber) std::memcpy(&v, raw_, sizeof v);
    return v;
}

OrvaDateTime Cell::dateTime() const { return tag() == kDate ? unpackDateTime(raw_) : OrvaDateTime(); }

bool Cell::operator==(const Cell& o) const {
    if (kind() != o.kind()) return false;
    switch (kind()) {
    // Text compares by content, so an inline text and a heap text can be equal.
    case Kind::Text: return text() == o.text();
    // IEEE comparison applies: NaN is unequal to itself, and 0 equals -0.
    case Kind::Number: return number() == o.number();
    case Kind::DateTime: return dateTime() == o.dateTime();
    }
    return false;
}

}  // namespace orva
