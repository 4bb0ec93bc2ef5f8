/*
 * Checks the sector-based compound-document container that holds an older .xls workbook and
 * extracts its workbook stream. Checker::run reads the header, then the sector allocation table,
 * the directory and every stream's chain, in that order, because each step uses what the one
 * before it read. Any inconsistency throws Damaged with a user text, which workbookStream turns
 * into the fault string. owner_ records each sector as soon as a table or chain claims it, so
 * overlapping or looping chains are caught. After a successful run, workbook() puts the workbook
 * stream back together from its chain.
 */
#include "CompoundFileCheck.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tq60 {
namespace {

// kEndOfChain ends a chain in the allocation tables, and kFreeSector pads the small-sector table.
// kNoEntry is the value of an absent directory link.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::size_t kHeaderFatSlots = 109;
constexpr std::size_t kEntrySize = 128;
// A stream shorter than this lives in 64-byte small sectors inside the root entry's stream. The
// header must state the same cutoff, or run() rejects the file.
constexpr std::uint64_t kMiniStreamCutoff = 4096;
constexpr std::uint64_t kMiniSectorSize = 64;
enum EntryType : unsigned char { kUnused = 0, kStorage = 1, kStream = 2, kRoot = 5 };

// These read little-endian values byte by byte, so the results are the same on any host and no
// alignment is needed.
std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Ends the check with what is wrong.
struct Damaged {
    std::string why;
};

// Call run() before workbook(): workbook() uses entries_, workbook_, workbookChain_ and
// miniStream_, which run() fills.
class Checker {
public:
    Checker(const std::string& path, std::uint64_t size)
        : in_(std::filesystem::u8path(path), std::ios::binary), size_(size) {}

    // The workbook stream's bytes, after run().
    std::string workbook() {
        // Copies one sector or small sector at a time until the stream's stated size is reached;
        // the last piece is cut short. A small sector id becomes an offset in the root's stream,
        // which picks one of its sectors and a position inside it. Example with 512-byte sectors:
        // small id 10 is offset 640, so it is miniStream_[1] at byte 128.
        std::string bytes;
        const std::uint64_t size = sizeOf(entries_[*workbook_].data());
        const bool small = size < kMiniStreamCutoff;
        const std::uint64_t unit = small ? kMiniSectorSize : sectorSize_;
        bytes.reserve(std::size_t(size));
        for (std::uint32_t id : workbookChain_) {
            if (bytes.size() >= size) break;
            const std::size_t n = std::size_t(std::min<std::uint64_t>(unit, size - bytes.size()));
            std::vector<unsigned char> piece;
            if (small) {
                // Small sectors lie in the root's stream, itself a chain of sectors.
                const std::uint64_t at = std::uint64_t(id) * kMiniSectorSize;
                const std::uint32_t sectorOfStream = miniStream_[std::size_t(at / sectorSize_)];
                piece = bytesAt(std::uint64_t(sectorOfStream + 1) * sectorSize_ + at % sectorSize_, n);
            } else {
                piece = bytesAt(std::uint64_t(id + 1) * sectorSize_, n);
            }
            bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        }
        return bytes;
    }

    // The header must describe either a version 3 container with a sector shift of 9 (512-byte
    // sectors) or a version 4 container with a shift of 12 (4096-byte sectors). The other fields
    // and the small-stream cutoff checked here must also match.
    void run() {
        if (!in_ || size_ < 512) throw Damaged{"it is shorter than the header of its container"};
        header_ = bytesAt(0, 512);
        const unsigned char* h = header_.data();
        const std::uint16_t major = u16(h + 0x1A), shift = u16(h + 0x1E);
        if (u16(h + 0x1C) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
            u16(h + 0x20) != 6 || u32(h + 0x38) != kMiniStreamCutoff)
            throw Damaged{"the header of its container is not one of an Excel 97-2003 workbook"};
        sectorSize_ = 1u << shift;
        if (size_ < sectorSize_) throw Damaged{"it is shorter than the header of its container"};
        // The header fills the first sector-sized block, and only whole sectors after it count.
        // Example: 4096-byte sectors and a 10000-byte file give (10000 - 4096) / 4096 = 1 sector.
        sectors_ = (size_ - sectorSize_) / sectorSize_;  // a partial last sector is not read
        owner_.assign(std::size_t(sectors_), false);
        readFat();
        readDirectory();
        checkStreams();
    }

private:
    // Reads exactly n bytes at `offset`; a short read ends the check as Damaged.
    std::vector<unsigned char> bytesAt(std::uint64_t offset, std::size_t n) {
        std::vector<unsigned char> bytes(n);
        in_.seekg(std::streamoff(offset));
        if (!in_.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(n)))
            throw Damaged{"its container cannot be read"};
        return bytes;
    }
    // Sector id starts at (id + 1) × sector size, because the first block is the header's.
    std::vector<unsigned char> sector(std::uint32_t id) {
        return bytesAt(std::uint64_t(id + 1) * sectorSize_, sectorSize_);
    }
    // Sector ids are four bytes each, so a 512-byte sector holds 128 of them.
    std::size_t idsPerSector() const { return sectorSize_ / 4; }

    // The sectors of a chain in `table`, each inside `limit`, none used by an
    // earlier chain (`owner`).
    std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                     std::vector<bool>& owner, const std::string& what) {
        // Both limits are checked before table[id] is read. A chain that loops comes back to a
        // sector it already claimed and throws, so this loop always ends. A start of kEndOfChain
        // gives an empty chain.
        std::vector<std::uint32_t> ids;
        for (std::uint32_t id = start; id != kEndOfChain; id = table[id]) {
            if (id >= table.size() || id >= owner.size()) throw Damaged{what + " runs beyond the end of the file"};
            if (owner[id]) throw Damaged{what + " runs into sectors used elsewhere"};
            owner[id] = true;
            ids.push_back(id);
        }
        return ids;
    }

    // The header's count of table sectors must hold enough ids for every sector in the file: 300
    // sectors of 512 bytes need at least 3. The first 109 ids come from the header and the rest
    // from extension sectors. Each extension sector gives all its slots but the last, which links
    // to the next one. Every extension sector and every table sector is claimed in owner_.
    void readFat() {
        const unsigned char* h = header_.data();
        const std::uint32_t fatSectors = u32(h + 0x2C), difatSectors = u32(h + 0x48);
        if (fatSectors == 0 || fatSectors > sectors_ || std::uint64_t(fatSectors) * idsPerSector() < sectors_)
            throw Damaged{"the sector table of its container does not cover the file"};
        std::vector<std::uint32_t> fatIds;
        for (std::size_t i = 0; i < kHeaderFatSlots && fatIds.size() < fatSectors; ++i)
            fatIds.push_back(u32(h + 0x4C + 4 * i));
        std::uint32_t next = u32(h + 0x44);
        for (std::uint32_t d = 0; d < difatSectors && fatIds.size() < fatSectors; ++d) {
            if (next >= sectors_ || owner_[next]) throw Damaged{"the sector table of its container is damaged"};
            owner_[next] = true;
            const std::vector<unsigned char> s = sector(next);
            for (std::size_t i = 0; i + 1 < idsPerSector() && fatIds.size() < fatSectors; ++i)
                fatIds.push_back(u32(s.data() + 4 * i));
            next = u32(s.data() + sectorSize_ - 4);
        }
        if (fatIds.size() < fatSectors) throw Damaged{"the sector table of its container is incomplete"};
        fat_.reserve(std::size_t(fatSectors) * idsPerSector());
        for (std::uint32_t id : fatIds) {
            if (id >= sectors_ || owner_[id]) throw Damaged{"the sector table of its container lies beyond the file"};
            owner_[id] = true;
            const std::vector<unsigned char> s = sector(id);
            for (std::size_t i = 0; i < idsPerSector(); ++i) fat_.push_back(u32(s.data() + 4 * i));
        }
        // The table is cut down to the file's sector count, so chain()'s size check also keeps
        // every chain inside the file.
        fat_.resize(std::size_t(sectors_));  // entries past the file's sectors are never followed
    }

    // Splits the directory's sectors into 128-byte entries, and entry 0 must be the root. Each
    // used entry must be a storage or a stream, with the root type allowed only at index 0. Its
    // name must be 2 to 64 bytes, of even length and ending in a zero unit, and each of its three
    // links must be absent or inside the directory. A "Workbook" stream replaces any earlier
    // choice, while "Book" is taken only when nothing is chosen yet. So the last "Workbook" wins,
    // and otherwise the first "Book".
    void readDirectory() {
        const std::uint32_t first = u32(header_.data() + 0x30);
        if (first >= sectors_) throw Damaged{"its directory lies beyond the end of the file"};
        for (std::uint32_t id : chain(first, fat_, owner_, "its directory")) {
            const std::vector<unsigned char> s = sector(id);
            for (std::size_t at = 0; at + kEntrySize <= s.size(); at += kEntrySize)
                entries_.emplace_back(s.begin() + std::ptrdiff_t(at), s.begin() + std::ptrdiff_t(at + kEntrySize));
        }
        if (entries_.empty() || entries_[0][0x42] != kRoot) throw Damaged{"its directory has no root entry"};
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const unsigned char* e = entries_[i].data();
            const unsigned char type = e[0x42];
            if (type == kUnused) continue;
            const std::uint16_t nameBytes = u16(e + 0x40);
            if ((type != kStorage && type != kStream && !(type == kRoot && i == 0)) || nameBytes < 2 ||
                nameBytes > 64 || nameBytes % 2 || u16(e + nameBytes - 2) != 0)
                throw Damaged{"an entry of its directory is damaged"};
            for (int link : {0x44, 0x48, 0x4C})
                if (u32(e + link) != kNoEntry && u32(e + link) >= entries_.size())
                    throw Damaged{"an entry of its directory points outside it"};
            if (type == kStream && (isName(e, nameBytes, u"Workbook") || isName(e, nameBytes, u"Book")) &&
                (!workbook_ || isName(e, nameBytes, u"Workbook")))
                workbook_ = i;
        }
        if (!workbook_) throw Damaged{"its container holds no workbook"};
    }

    // The stored length counts the closing zero unit, so "Book" matches only a length of 10 bytes.
    static bool isName(const unsigned char* e, std::uint16_t nameBytes, std::u16string_view name) {
        if (nameBytes != 2 * (name.size() + 1)) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (u16(e + 2 * i) != name[i]) return false;
        return true;
    }

    // The size's low 32 bits are at 0x78; 4096-byte containers add the high bits from 0x7C.
    std::uint64_t sizeOf(const unsigned char* e) const {
        // A version 3 container uses the lower 32 bits only.
        const std::uint64_t high = sectorSize_ == 512 ? 0 : u32(e + 0x7C);
        return high << 32 | u32(e + 0x78);
    }

    // The chain must hold at least `size` bytes; a longer chain is accepted. Example: 5000 bytes
    // in 512-byte sectors needs 10 sectors.
    void needs(const std::vector<std::uint32_t>& ids, std::uint64_t unit, std::uint64_t size, const char* what) {
        if (std::uint64_t(ids.size()) * unit < size) throw Damaged{std::string(what) + " is shorter than it claims"};
    }

    // The root's stream chain is claimed first, then the small-sector table's own chain. Every
    // non-empty stream entry after the root then has its chain followed: small streams in miniFat
    // with their own ownership vector, large ones in fat_. Only the workbook's chain is kept.
    void checkStreams() {
        // The root's stream holds the small streams in 64-byte sectors.
        const unsigned char* root = entries_[0].data();
        const std::uint64_t miniBytes = sizeOf(root);
        if (miniBytes > size_) throw Damaged{"a stream of its container is larger than the file"};
        if (miniBytes) miniStream_ = chain(u32(root + 0x74), fat_, owner_, "a stream of its container");
        needs(miniStream_, sectorSize_, miniBytes, "a stream of its container");
        std::vector<std::uint32_t> miniFat;
        const std::uint32_t miniFatSectors = u32(header_.data() + 0x40);
        if (miniFatSectors) {
            const std::vector<std::uint32_t> ids =
                chain(u32(header_.data() + 0x3C), fat_, owner_, "the small-sector table of its container");
            if (ids.size() < miniFatSectors) throw Damaged{"the small-sector table of its container is incomplete"};
            for (std::uint32_t id : ids) {
                const std::vector<unsigned char> s = sector(id);
                for (std::size_t i = 0; i < idsPerSector(); ++i) miniFat.push_back(u32(s.data() + 4 * i));
            }
        }
        // The small-sector table is sized to the small sectors that actually fit in the root's
        // stream. A root stream of 6400 bytes gives 100 of them, so a small chain that points past
        // them fails the bounds check; missing entries are padded with kFreeSector.
        miniFat.resize(std::size_t(miniBytes / kMiniSectorSize), kFreeSector);
        std::vector<bool> miniOwner(miniFat.size(), false);

        for (std::size_t i = 1; i < entries_.size(); ++i) {
            const unsigned char* e = entries_[i].data();
            if (e[0x42] != kStream) continue;
            const std::uint64_t size = sizeOf(e);
            if (size == 0) continue;
            if (size > size_) throw Damaged{"a stream of its container is larger than the file"};
            const bool small = size < kMiniStreamCutoff;
            std::vector<std::uint32_t> ids = small
                                                 ? chain(u32(e + 0x74), miniFat, miniOwner, "a stream of its container")
                                                 : chain(u32(e + 0x74), fat_, owner_, "a stream of its container");
            needs(ids, small ? kMiniSectorSize : sectorSize_, size, "a stream of its container");
            if (i == *workbook_) workbookChain_ = std::move(ids);
        }
    }

    std::ifstream in_;
    std::uint64_t size_;
    std::vector<unsigned char> header_;
    std::uint32_t sectorSize_ = 512;
    std::uint64_t sectors_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<bool> owner_;  // sectors already in a chain or a table
    std::vector<std::vector<unsigned char>> entries_;
    std::optional<std::size_t> workbook_;       // its directory entry
    std::vector<std::uint32_t> workbookChain_;  // its sectors (small ones when it is small)
    std::vector<std::uint32_t> miniStream_;     // the root's stream of small sectors
};

}  // namespace

// The file size is read first; if it cannot be read, the same fault text is set as for an
// unreadable container. Only Damaged is caught. On success the workbook bytes are returned and
// `fault` is left untouched.
std::optional<std::string> workbookStream(const std::string& path, std::string& fault) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    if (error) {
        fault = "its container cannot be read";
        return std::nullopt;
    }
    try {
        Checker checker(path, size);
        checker.run();
        return checker.workbook();
    } catch (const Damaged& d) {
        fault = d.why;
    }
    return std::nullopt;
}

// Returns nothing when the container passes every check, otherwise its fault; the extracted stream
// is discarded.
std::optional<std::string> compoundFileFault(const std::string& path) {
    std::string fault;
    if (workbookStream(path, fault)) return std::nullopt;
    return fault;
}

}  // namespace tq60
