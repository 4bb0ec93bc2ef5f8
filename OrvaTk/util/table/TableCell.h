// One cell of a TableModel: text (UTF-8 bytes; the empty text is an empty
// cell), a number, or a local date and time of day.
//
// A cell takes 16 bytes: texts of up to 15 bytes (every field the instrument
// sends) are kept inside the cell, longer ones on the heap. A download of
// 65,000 records is 1.5 million cells, so the size matters.
#pragma once

#include "orvasecond.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orva {

class Cell {
public:
    enum class Kind : std::uint8_t { Text, Number, DateTime };

    Cell() noexcept { raw_[kTag] = 0; }
    Cell(std::string_view text) { setText(text); }
    Cell(const std::string& text) { setText(text); }
    Cell(const char* text) { setText(text); }
    Cell(double number) noexcept;
    Cell(const OrvaDateTime& dt) noexcept;
    Cell(const Cell& o) { copyFrom(o); }
    Cell(Cell&& o) noexcept {
        std::memcpy(raw_, o.raw_, sizeof raw_);
        o.raw_[kTag] = 0;
    }
    Cell& operator=(const Cell& o);
    Cell& operator=(Cell&& o) noexcept;
    ~Cell() {
        if (tag() == kHeap) release();
    }

    // Inline: the writers ask every cell of a download for these.
    Kind kind() const {
        switch (tag()) {
        case kNumber: return Kind::Number;
        case kDate: return Kind::DateTime;
        default: return Kind::Text;
        }
    }
    bool isText() const { return kind() == Kind::Text; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isDateTime() const { return kind() == Kind::DateTime; }
    bool isEmpty() const { return isText() && text().empty(); }
    // The text; empty unless the cell is text.
    std::string_view text() const {
        switch (tag()) {
        case kInline: return std::string_view(reinterpret_cast<const char*>(raw_), raw_[kTag] >> 2);
        case kHeap: return heapText();
        default: return {};
        }
    }
    // The number; 0 unless the cell is a number.
    double number() const;
    // The date and time; 2000-01-01 00:00:00 unless the cell is a date-time.
    OrvaDateTime dateTime() const;

    bool operator==(const Cell& o) const;
    bool operator!=(const Cell& o) const { return !(*this == o); }

private:
    static constexpr int kTag = 15;  // kind in bits 0-1, inline text length in bits 2-6
    enum : std::uint8_t { kInline = 0, kHeap = 1, kNumber = 2, kDate = 3 };
    std::uint8_t tag() const { return raw_[kTag] & 3; }
    void setText(std::string_view text);
    void copyFrom(const Cell& o);
    void release() noexcept;
    std::string_view heapText() const;
    alignas(8) unsigned char raw_[16];
};

// A date and time in 9 bytes, as a cell keeps it and a table's packed rows
// store it: the year (4 bytes, in the machine's order), then the month, day,
// hour, minute and second (a byte each).
constexpr std::size_t kPackedDateTimeBytes = 9;
void packDateTime(const OrvaDateTime& dt, unsigned char* out);
OrvaDateTime unpackDateTime(const unsigned char* in);

}  // namespace orva
