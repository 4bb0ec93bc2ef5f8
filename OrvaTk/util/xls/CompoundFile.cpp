#include "CompoundFile.h"

#include "ByteOrder.h"

#include <stdexcept>

namespace orva::cfb {
namespace {

// Special sector numbers.
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;  // directory entry id: none

constexpr std::uint32_t kHeaderDifat = 109;  // FAT sector numbers held by the header
constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;

// Header fields.
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kClsidSize = 16;
constexpr unsigned kMinorVersion = 0x003E;
constexpr unsigned kMajorVersion = 0x0003;  // version 3: 512-byte sectors
constexpr unsigned kByteOrderMark = 0xFFFE;
constexpr unsigned kSectorShift = 9;
constexpr unsigned kMiniSectorShift = 6;
constexpr std::size_t kHeaderReserved = 6;
static_assert(1u << kSectorShift == kSectorSize);

// Directory entries.
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kEntryNameBytes = 64;
constexpr std::size_t kMaxNameChars = kEntryNameBytes / 2 - 1;  // with the terminating NUL
constexpr unsigned kStreamType = 2, kRootType = 5;
constexpr unsigned kBlack = 1;
constexpr std::uint32_t kStreamEntry = 1;  // the root is entry 0
static_assert(kSectorSize / kEntrySize == 4);
constexpr std::size_t kEntryTimesAndState = 4 + 8 + 8;  // state bits, creation and change times

std::uint32_t ceilDiv(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

void directoryEntry(LittleEndian& le, const std::u16string& name, unsigned type, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size) {
    for (char16_t c : name) le.u16(c);
    le.fill(kEntryNameBytes - 2 * name.size(), 0);
    le.u16(unsigned(2 * (name.size() + 1)));
    le.u8(type);
    le.u8(kBlack);
    le.u32(kNoStream), le.u32(kNoStream), le.u32(child);  // left and right sibling, child
    le.fill(kClsidSize + kEntryTimesAndState, 0);
    le.u32(start);
    le.u32(size), le.u32(0);  // 64-bit size; version 3 uses the low half
}

// An unused entry: all zero but for the sibling and child ids.
void unusedEntry(LittleEndian& le) {
    le.fill(kEntryNameBytes + 4, 0);
    le.u32(kNoStream), le.u32(kNoStream), le.u32(kNoStream);
    le.fill(kEntrySize - kEntryNameBytes - 4 - 12, 0);
}

}  // namespace

Layout computeLayout(std::uint64_t streamSize) {
    Layout l;
    l.streamSectors = ceilDiv(streamSize, kSectorSize);
    l.dirSector = l.streamSectors;
    for (;;) {
        std::uint64_t total = std::uint64_t(l.streamSectors) + 1 + l.fatSectors + l.difatSectors;
        std::uint32_t fat = ceilDiv(total, kIdsPerSector);
        std::uint32_t difat = fat > kHeaderDifat ? ceilDiv(fat - kHeaderDifat, kIdsPerSector - 1) : 0;
        if (fat == l.fatSectors && difat == l.difatSectors) break;
        l.fatSectors = fat;
        l.difatSectors = difat;
    }
    return l;
}

SingleStreamWriter::SingleStreamWriter(ByteSink& out, const std::u16string& streamName, std::uint64_t streamSize)
    : out_(out), name_(streamName), size_(streamSize) {
    if (streamSize < kMinStreamSize) throw std::logic_error("compound stream below 4096 bytes");
    if (name_.size() > kMaxNameChars) throw std::logic_error("compound stream name too long");
    if (streamSize > 0xFFFFFFFFull) throw std::runtime_error("The file would exceed 4 GB.");
    layout_ = computeLayout(streamSize);

    std::string header;
    LittleEndian le(header);
    for (unsigned char b : kSignature) le.u8(b);
    le.fill(kClsidSize, 0);
    le.u16(kMinorVersion), le.u16(kMajorVersion), le.u16(kByteOrderMark);
    le.u16(kSectorShift), le.u16(kMiniSectorShift);
    le.fill(kHeaderReserved, 0);
    le.u32(0);  // directory sectors: always 0 in version 3
    le.u32(layout_.fatSectors);
    le.u32(layout_.dirSector);
    le.u32(0);                                           // transaction signature
    le.u32(static_cast<std::uint32_t>(kMinStreamSize));  // smaller streams would go to the mini stream
    le.u32(kEndOfChain), le.u32(0);                      // no mini FAT
    le.u32(layout_.difatSectors ? layout_.firstDifat() : kEndOfChain);
    le.u32(layout_.difatSectors);
    for (std::uint32_t i = 0; i < kHeaderDifat; ++i) le.u32(i < layout_.fatSectors ? layout_.firstFat() + i : kFree);
    if (header.size() != kSectorSize) throw std::logic_error("compound header size");
    out_.write(header);
}

void SingleStreamWriter::write(const char* data, std::size_t n) {
    if (written_ + n > size_) throw std::logic_error("compound stream longer than announced");
    out_.write(data, n);
    written_ += n;
}

void SingleStreamWriter::finish() {
    if (written_ != size_) throw std::logic_error("compound stream shorter than announced");
    const Layout& l = layout_;
    std::string tail;
    LittleEndian le(tail);
    le.fill((kSectorSize - size_ % kSectorSize) % kSectorSize, 0);

    // Directory: the root storage with the stream as its only child.
    directoryEntry(le, u"Root Entry", kRootType, kStreamEntry, kEndOfChain, 0);
    directoryEntry(le, name_, kStreamType, kNoStream, 0, static_cast<std::uint32_t>(size_));
    unusedEntry(le);
    unusedEntry(le);

    // FAT: the stream's chain, the directory, then the sectors of the tables themselves.
    std::uint32_t entries = 0;
    auto fat = [&](std::uint32_t v) { le.u32(v), ++entries; };
    for (std::uint32_t i = 0; i < l.streamSectors; ++i) fat(i + 1 == l.streamSectors ? kEndOfChain : i + 1);
    fat(kEndOfChain);
    for (std::uint32_t i = 0; i < l.fatSectors; ++i) fat(kFatSect);
    for (std::uint32_t i = 0; i < l.difatSectors; ++i) fat(kDifSect);
    le.fill(std::size_t(l.fatSectors) * kIdsPerSector * 4 - std::size_t(entries) * 4, 0xFF);

    // DIFAT sectors: the FAT sectors past the header's 109, then a link to the next one.
    std::uint32_t nextFat = kHeaderDifat;
    for (std::uint32_t d = 0; d < l.difatSectors; ++d) {
        std::uint32_t i = 0;
        for (; i < kIdsPerSector - 1 && nextFat < l.fatSectors; ++i, ++nextFat) le.u32(l.firstFat() + nextFat);
        for (; i < kIdsPerSector - 1; ++i) le.u32(kFree);
        le.u32(d + 1 == l.difatSectors ? kEndOfChain : l.firstDifat() + d + 1);
    }
    out_.write(tail);
}

}  // namespace orva::cfb
