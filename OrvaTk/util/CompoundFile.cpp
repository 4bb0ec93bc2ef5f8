/*
 * Writes a compound file holding one stream, in version 3 with 512-byte sectors. computeLayout
 * places the sectors: the stream first, then one directory sector, then the FAT and DIFAT sectors.
 * SingleStreamWriter writes the header when constructed, takes the stream bytes through write, and
 * in finish writes the padding, directory, FAT and DIFAT in that order, which has to match the
 * sector numbers of the layout. The stream size is given up front because the header and the
 * directory depend on it.
 */
#include "CompoundFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orva::cfb {
namespace {

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kHeaderDifat = 109;
// With 512-byte sectors, a FAT or DIFAT sector holds 128 sector IDs.
constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;

void put16(unsigned char* p, std::uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

std::uint32_t ceilDiv(std::uint64_t a, std::uint64_t b) {
    return static_cast<std::uint32_t>((a + b - 1) / b);
}

}  // namespace

Layout computeLayout(std::uint64_t streamSize) {
    Layout l;
    l.streamSectors = ceilDiv(streamSize, kSectorSize);
    l.dirSector = l.streamSectors;
    for (;;) {
        // The FAT must cover every sector, its own and the DIFAT's too, so the counts are
        // recomputed until they stop changing. Example: a 4096-byte stream takes 8 sectors; the
        // first pass gives 9 sectors and 1 FAT sector, the second 10 sectors and still 1, so the
        // loop ends.
        std::uint64_t total = std::uint64_t(l.streamSectors) + 1 + l.fatSectors + l.difatSectors;
        std::uint32_t fat = ceilDiv(total, kIdsPerSector);
        // The header lists the first 109 FAT sectors; each DIFAT sector lists 127 more and links
        // to the next in its last slot.
        std::uint32_t difat = fat > kHeaderDifat ? ceilDiv(fat - kHeaderDifat, kIdsPerSector - 1) : 0;
        if (fat == l.fatSectors && difat == l.difatSectors) break;
        l.fatSectors = fat;
        l.difatSectors = difat;
    }
    return l;
}

SingleStreamWriter::SingleStreamWriter(std::FILE* file, const std::u16string& streamName,
                                       std::uint64_t streamSize)
    : file_(file), name_(streamName), size_(streamSize) {
    // A stream at or above the mini stream cutoff written at offset 56 lives in ordinary sectors,
    // so no mini FAT is needed.
    if (streamSize < kMinStreamSize) throw std::logic_error("compound stream below 4096 bytes");
    // The directory name field holds 32 UTF-16 units, the last one the terminating null.
    if (name_.size() > 31) throw std::logic_error("compound stream name too long");
    // The directory entry stores the size in 32 bits.
    if (streamSize > 0xFFFFFFFFull) throw std::runtime_error("The file would exceed 4 GB.");
    layout_ = computeLayout(streamSize);

    unsigned char h[kSectorSize];
    std::memset(h, 0, sizeof h);
    static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, sig, 8);
    put16(h + 24, 0x003E);  // minor version
    put16(h + 26, 0x0003);  // major version 3: 512-byte sectors
    put16(h + 28, 0xFFFE);  // little-endian
    put16(h + 30, 9);       // sector shift
    put16(h + 32, 6);       // mini sector shift
    put32(h + 44, layout_.fatSectors);
    put32(h + 48, layout_.dirSector);
    put32(h + 56, static_cast<std::uint32_t>(kMinStreamSize));
    put32(h + 60, kEndOfChain);  // no mini FAT
    put32(h + 64, 0);
    put32(h + 68, layout_.difatSectors ? layout_.firstDifat() : kEndOfChain);
    put32(h + 72, layout_.difatSectors);
    for (std::uint32_t i = 0; i < kHeaderDifat; ++i)
        put32(h + 76 + 4 * i, i < layout_.fatSectors ? layout_.firstFat() + i : kFree);
    // The header fills the first sector-sized block, so the stream bytes written next begin at
    // sector 0.
    put(h, sizeof h);
}

void SingleStreamWriter::put(const void* data, std::size_t n) {
    if (n && std::fwrite(data, 1, n, file_) != n)
        throw std::runtime_error(std::strerror(errno));
}

void SingleStreamWriter::write(const void* data, std::size_t n) {
    if (written_ + n > size_) throw std::logic_error("compound stream longer than announced");
    put(data, n);
    written_ += n;
}

void SingleStreamWriter::finish() {
    if (written_ != size_) throw std::logic_error("compound stream shorter than announced");
    unsigned char sector[kSectorSize];
    std::memset(sector, 0, sizeof sector);
    // Pads the stream to a whole sector: a 5000-byte stream ends 392 bytes into its last sector,
    // so 120 zero bytes follow; a multiple of 512 gets none.
    put(sector, (kSectorSize - size_ % kSectorSize) % kSectorSize);

    // Directory: the root storage and the stream, then two empty entries.
    std::memset(sector, 0, sizeof sector);
    auto entry = [&](int index, const std::u16string& name, int type, std::uint32_t child,
                     std::uint32_t start, std::uint32_t size) {
        unsigned char* e = sector + 128 * index;
        for (std::size_t i = 0; i < name.size(); ++i) put16(e + 2 * i, name[i]);
        // The name length is in bytes with the null: "Root Entry" gives 22.
        put16(e + 64, static_cast<std::uint16_t>(2 * (name.size() + 1)));
        e[66] = static_cast<unsigned char>(type);
        e[67] = 1;  // black
        put32(e + 68, kNoStream);
        put32(e + 72, kNoStream);
        put32(e + 76, child);
        put32(e + 116, start);
        put32(e + 120, size);
    };
    // The root has no mini stream, hence end of chain and size 0; its child is entry 1, the
    // stream, which starts at sector 0.
    entry(0, u"Root Entry", 5, 1, kEndOfChain, 0);
    entry(1, name_, 2, kNoStream, 0, static_cast<std::uint32_t>(size_));
    // The two unused entries get no-stream links, since a zero ID would point at entry 0.
    for (int i = 2; i < 4; ++i) {
        unsigned char* e = sector + 128 * i;
        put32(e + 68, kNoStream);
        put32(e + 72, kNoStream);
        put32(e + 76, kNoStream);
    }
    put(sector, sizeof sector);

    // FAT.
    const Layout& l = layout_;
    // Filling with 0xFF marks every entry free unless it is set below.
    std::vector<unsigned char> fat(std::size_t(l.fatSectors) * kSectorSize, 0xFF);
    auto setFat = [&](std::uint32_t i, std::uint32_t v) { put32(fat.data() + 4 * std::size_t(i), v); };
    for (std::uint32_t i = 0; i < l.streamSectors; ++i)
        setFat(i, i + 1 == l.streamSectors ? kEndOfChain : i + 1);
    setFat(l.dirSector, kEndOfChain);
    for (std::uint32_t i = 0; i < l.fatSectors; ++i) setFat(l.firstFat() + i, kFatSect);
    for (std::uint32_t i = 0; i < l.difatSectors; ++i) setFat(l.firstDifat() + i, kDifSect);
    put(fat.data(), fat.size());

    // DIFAT sectors: the FAT sectors past the header's 109, then a link to the next one.
    std::uint32_t nextFat = kHeaderDifat;
    for (std::uint32_t d = 0; d < l.difatSectors; ++d) {
        std::memset(sector, 0xFF, sizeof sector);
        for (std::uint32_t i = 0; i < kIdsPerSector - 1 && nextFat < l.fatSectors; ++i, ++nextFat)
            put32(sector + 4 * i, l.firstFat() + nextFat);
        put32(sector + 4 * (kIdsPerSector - 1),
              d + 1 == l.difatSectors ? kEndOfChain : l.firstDifat() + d + 1);
        put(sector, sizeof sector);
    }
}

}  // namespace orva::cfb
