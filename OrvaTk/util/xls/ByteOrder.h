// Little-endian encoding of the integers and doubles of binary file formats
// (the workbook's records and its compound-document container).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace orva {

// Puts little-endian values one after another into memory made ready for
// them (LittleEndian::extend).
class LittleEndianCursor {
public:
    explicit LittleEndianCursor(char* at) : p_(at) {}
    void u8(unsigned v) { *p_++ = char(v & 0xFF); }
    void u16(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(std::uint32_t(bits));
        u32(std::uint32_t(bits >> 32));
    }

private:
    char* p_;
};

// Appends little-endian values to a byte buffer.
class LittleEndian {
public:
    explicit LittleEndian(std::string& out) : out_(out) {}

    // Room for n more bytes at the end, to be filled through the cursor.
    LittleEndianCursor extend(std::size_t n) {
        const std::size_t at = out_.size();
        out_.resize(at + n);
        return LittleEndianCursor(&out_[at]);
    }
    void u8(unsigned v) { out_.push_back(char(v & 0xFF)); }
    void u16(unsigned v) { extend(2).u16(v); }
    void u32(std::uint32_t v) { extend(4).u32(v); }
    void f64(double v) { extend(8).f64(v); }
    void fill(std::size_t n, unsigned byte) { out_.append(n, char(byte & 0xFF)); }

    // Bytes in the buffer (also those put there before this writer).
    std::size_t size() const { return out_.size(); }
    // Overwrites a value appended earlier at byte offset `at`.
    void patchU16(std::size_t at, unsigned v) { LittleEndianCursor(&out_[at]).u16(v); }
    void patchU32(std::size_t at, std::uint32_t v) { LittleEndianCursor(&out_[at]).u32(v); }

private:
    std::string& out_;
};

}  // namespace orva
