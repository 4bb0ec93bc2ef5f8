/*
 * Keeps each distinct text once in a deque and maps views of those strings to their indices, so
 * cells store an index. writeRecords emits the texts in index order in one SST record, opens
 * CONTINUE records whenever the 8224-byte data limit is reached, and then writes an EXTSST record
 * pointing at the first string of each bucket. Texts are cut to kMaxCellChars and written one byte
 * per character when compressible, otherwise two.
 */
#include "XlsSharedStrings.h"

#include "XlsRecords.h"
#include "XlsSheet.h"
#include "XlsUnicode.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orva::xls {
namespace {

// A string's header: 16-bit character count and flags byte.
constexpr std::size_t kStringHeader = 3;
// EXTSST: strings per bucket, one bucket entry for the first string of each.
constexpr std::size_t kSmallTable = 1024;
constexpr std::size_t kSmallBucket = 8;
constexpr std::size_t kBucketsOfLargeTable = 128;

}  // namespace

std::uint32_t SharedStrings::intern(std::string_view utf8) {
    // A repeated text returns its first index and adds nothing.
    auto it = index_.find(utf8);
    if (it != index_.end()) return it->second;
    const auto idx = std::uint32_t(strings_.size());
    strings_.emplace_back(utf8);
    // The key views the deque's element; emplace_back on a deque leaves existing elements in
    // place, so earlier keys stay valid.
    index_.emplace(strings_.back(), idx);
    return idx;
}

void SharedStrings::writeRecords(LittleEndian& out, std::uint32_t references, std::uint64_t streamOffset) const {
    const std::size_t n = strings_.size();
    // Under 1024 strings a bucket holds 8; 5000 strings give 1 + 5000 / 128 = 40 per bucket, so
    // 125 buckets.
    const std::size_t bucket = n < kSmallTable ? kSmallBucket : 1 + n / kBucketsOfLargeTable;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;  // stream position, offset in its record

    std::size_t recordStart = record::start(out, record::kSst);
    // Data bytes still free in the current SST or CONTINUE record.
    auto room = [&]() { return record::kMaxDataSize - (out.size() - recordStart - record::kHeaderSize); };
    auto continueRecord = [&]() {
        record::finish(out, recordStart);
        recordStart = record::start(out, record::kContinue);
    };
    out.u32(references), out.u32(std::uint32_t(n));
    for (std::size_t i = 0; i < n; ++i) {
        std::u16string s = utf8ToUtf16(strings_[i]);
        if (s.size() > kMaxCellChars) s.resize(kMaxCellChars);
        const bool wide = !isCompressible(s);
        const std::size_t unit = wide ? 2 : 1;
        // A string's header never stays apart from its first character.
        if (room() < kStringHeader + (s.empty() ? 0 : unit)) continueRecord();
        // Taken after any CONTINUE switch, so both the stream position and the in-record offset
        // point at this string's header.
        if (i % bucket == 0)
            buckets.emplace_back(std::uint32_t(streamOffset + out.size()), std::uint16_t(out.size() - recordStart));
        out.u16(unsigned(s.size())), out.u8(wide ? 1 : 0);
        for (std::size_t done = 0;;) {
            // A character is never split: with 7 bytes free and wide text, 3 characters go in and
            // 1 byte stays unused.
            const std::size_t take = std::min(s.size() - done, room() / unit);
            writeCharacters(out, s, done, take, wide);
            done += take;
            if (done == s.size()) break;
            continueRecord();
            out.u8(wide ? 1 : 0);  // character data resumes with its flags byte
        }
    }
    record::finish(out, recordStart);

    const std::size_t extStart = record::start(out, record::kExtSst);
    out.u16(unsigned(bucket));
    // Each EXTSST entry takes 8 bytes: position, offset, and a reserved 0.
    for (const auto& [position, offset] : buckets) out.u32(position), out.u16(offset), out.u16(0);
    record::finish(out, extStart);
}

}  // namespace orva::xls
