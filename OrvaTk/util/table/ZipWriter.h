// A zip archive written front to back into a ByteSink, as an .xlsx package
// needs it: each entry deflated as its bytes arrive (sizes and checksum in a
// data descriptor behind it), the directory at the end. Nothing is held but
// the compressor's window, so a sheet of any size streams through.
#pragma once

#include "ByteSink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

class ZipWriter {
public:
    // `level`: the deflate level, 1 (fastest) to 9 (smallest).
    explicit ZipWriter(ByteSink& out, int level = 1);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts the entry `name` (ends the one before).
    void begin(const std::string& name);
    void write(const char* data, std::size_t n);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    // Ends the last entry and writes the directory. Throws FileError when the
    // archive would need the 64-bit extensions (4 GB or more).
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t packed = 0, size = 0, offset = 0;
    };
    void endEntry();
    void deflateSome(const char* data, std::size_t n, bool last);
    void emit(const char* data, std::size_t n);

    ByteSink& out_;
    struct Stream;
    std::unique_ptr<Stream> z_;
    std::vector<Entry> entries_;
    bool open_ = false;
    std::uint64_t written_ = 0;
};

}  // namespace orva
