// Writer of a compound document (the OLE2 container of .xls files) that holds
// a single stream.
//
// The stream's size must be known before its bytes are written: the writer
// puts the stream's sectors first, then one directory sector, then the FAT and,
// for streams past about 7 MB, the DIFAT sectors that list FAT sectors beyond
// the 109 the header can hold. Streams must be at least 4096 bytes so that no
// mini stream is needed.
#pragma once

#include "ByteSink.h"

#include <cstdint>
#include <string>

namespace orva::cfb {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint64_t kMinStreamSize = 4096;

// Sector placement of a container with one stream of the given size.
struct Layout {
    std::uint32_t streamSectors = 0;
    std::uint32_t dirSector = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    std::uint32_t firstFat() const { return dirSector + 1; }
    std::uint32_t firstDifat() const { return firstFat() + fatSectors; }
    std::uint32_t totalSectors() const { return firstDifat() + difatSectors; }
};
Layout computeLayout(std::uint64_t streamSize);

// Streams the container into a byte sink: the header at once, then the
// stream's bytes as they are written to this sink, then (finish) the
// directory and the sector tables. Throws std::logic_error when the byte count
// does not match the announced size; failures of `out` pass through.
class SingleStreamWriter : public ByteSink {
public:
    SingleStreamWriter(ByteSink& out, const std::u16string& streamName, std::uint64_t streamSize);
    void write(const char* data, std::size_t n) override;
    using ByteSink::write;
    void finish();

private:
    ByteSink& out_;
    std::u16string name_;
    std::uint64_t size_;
    std::uint64_t written_ = 0;
    Layout layout_;
};

}  // namespace orva::cfb
