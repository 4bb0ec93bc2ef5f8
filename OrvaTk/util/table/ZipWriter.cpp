/*
 * Writes a zip archive in one forward pass. begin emits a local header with zero checksum and
 * sizes, and write feeds bytes through one raw deflate stream that is reused across entries.
 * endEntry closes that stream and puts the checksum and sizes into a data descriptor. Every byte
 * passes through emit, whose running count gives each entry's offset for the central directory
 * that finish writes last. Calls go begin, any number of writes, then begin again or finish; write
 * needs begin first, since it adds to entries_.back().
 */
#include "ZipWriter.h"

#include "FileReplace.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace orva {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50, kDescriptor = 0x08074b50, kDirectoryHeader = 0x02014b50,
                        kDirectoryEnd = 0x06054b50;
constexpr std::uint16_t kVersion = 20;    // 2.0: deflate
constexpr std::uint16_t kFlags = 0x0008;  // sizes and checksum follow the data
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kTime = 0, kDate = 0x21;  // 1980-01-01 00:00: the same bytes for the same sheets
// Deflate output is gathered in 64 KiB pieces before it reaches the sink.
constexpr std::size_t kChunk = 1 << 16;

void put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

}  // namespace

struct ZipWriter::Stream {
    z_stream z{};
    bool ready = false;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(kChunk);
};

ZipWriter::ZipWriter(ByteSink& out, int level) : out_(out), z_(std::make_unique<Stream>()) {
    // Raw deflate (no zlib header), as zip entries hold it.
    if (deflateInit2(&z_->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    z_->ready = true;
}

ZipWriter::~ZipWriter() {
    if (z_->ready) deflateEnd(&z_->z);
}

void ZipWriter::emit(const char* data, std::size_t n) {
    out_.write(data, n);
    written_ += n;
}

void ZipWriter::begin(const std::string& name) {
    if (open_) endEntry();
    Entry e;
    e.name = name;
    // The offset must be read before the header is emitted, since the directory points at the
    // header's first byte.
    e.offset = written_;
    std::string h;
    put32(h, kLocalHeader);
    put16(h, kVersion);
    put16(h, kFlags);
    put16(h, kDeflated);
    put16(h, kTime);
    put16(h, kDate);
    put32(h, 0);  // checksum and sizes: in the descriptor
    put32(h, 0);
    put32(h, 0);
    put16(h, std::uint32_t(name.size()));
    put16(h, 0);
    h += name;
    emit(h.data(), h.size());
    entries_.push_back(std::move(e));
    // Each entry starts a fresh deflate stream, so no entry refers back into the one before.
    deflateReset(&z_->z);
    open_ = true;
}

void ZipWriter::deflateSome(const char* data, std::size_t n, bool last) {
    Entry& e = entries_.back();
    z_stream& z = z_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(n);
    int status;
    // Without last, the loop stops once a pass leaves room in the buffer, which means zlib has
    // taken all the input and has nothing more to give. With last, it runs until zlib reports the
    // stream's end, however many full buffers that takes.
    do {
        z.next_out = z_->buffer.data();
        z.avail_out = uInt(z_->buffer.size());
        status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        const std::size_t produced = z_->buffer.size() - z.avail_out;
        emit(reinterpret_cast<const char*>(z_->buffer.data()), produced);
        e.packed += produced;
    } while (last ? status != Z_STREAM_END : z.avail_out == 0);
}

void ZipWriter::write(const char* data, std::size_t n) {
    Entry& e = entries_.back();
    while (n) {
        // avail_in is a uInt, so a larger write is fed in parts; the checksum and size grow with
        // each part before it is deflated.
        const std::size_t part = std::min<std::size_t>(n, std::numeric_limits<uInt>::max() / 2);
        e.crc = std::uint32_t(crc32(e.crc, reinterpret_cast<const Bytef*>(data), uInt(part)));
        e.size += part;
        deflateSome(data, part, false);
        data += part;
        n -= part;
    }
}

void ZipWriter::endEntry() {
    deflateSome(nullptr, 0, true);
    open_ = false;
    const Entry& e = entries_.back();
    // The descriptor and directory hold 32-bit sizes and offsets, so the check runs after the
    // final deflate, when the packed size and the archive's length so far are known.
    if (e.packed > 0xFFFFFFFFu || e.size > 0xFFFFFFFFu || written_ > 0xFFFFFFFFu)
        throw FileError("The workbook would be larger than 4 GB, more than an .xlsx file can hold here.");
    std::string d;
    put32(d, kDescriptor);
    put32(d, e.crc);
    put32(d, std::uint32_t(e.packed));
    put32(d, std::uint32_t(e.size));
    emit(d.data(), d.size());
}

void ZipWriter::finish() {
    if (open_) endEntry();
    const std::uint64_t start = written_;
    std::string dir;
    for (const Entry& e : entries_) {
        put32(dir, kDirectoryHeader);
        put16(dir, kVersion);  // made by (MS-DOS attributes)
        put16(dir, kVersion);
        put16(dir, kFlags);
        put16(dir, kDeflated);
        put16(dir, kTime);
        put16(dir, kDate);
        put32(dir, e.crc);
        put32(dir, std::uint32_t(e.packed));
        put32(dir, std::uint32_t(e.size));
        put16(dir, std::uint32_t(e.name.size()));
        put16(dir, 0);  // extra field
        put16(dir, 0);  // comment
        put16(dir, 0);  // disk
        put16(dir, 0);  // internal attributes
        put32(dir, 0);  // external attributes
        put32(dir, std::uint32_t(e.offset));
        dir += e.name;
    }
    // Measured before the end record is appended, so it covers the directory headers alone; start
    // is where the first of them begins.
    const std::uint32_t dirSize = std::uint32_t(dir.size());
    put32(dir, kDirectoryEnd);
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, std::uint32_t(entries_.size()));
    put16(dir, std::uint32_t(entries_.size()));
    put32(dir, dirSize);
    put32(dir, std::uint32_t(start));
    put16(dir, 0);  // comment
    emit(dir.data(), dir.size());
}

}  // namespace orva
