// The shared string table of a workbook: every distinct text once, cells
// refer to it by index.
#pragma once

#include "ByteOrder.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orva::xls {

class SharedStrings {
public:
    // The index of the text, added when new.
    std::uint32_t intern(std::string_view utf8);
    std::size_t size() const { return strings_.size(); }

    // The SST record (with CONTINUE records past the record size limit) and
    // its EXTSST index. `references` counts the cells that refer to a text;
    // `streamOffset` is where the buffer under `out` starts in the stream.
    void writeRecords(LittleEndian& out, std::uint32_t references, std::uint64_t streamOffset) const;

private:
    std::deque<std::string> strings_;  // stable addresses: the index keys view them
    std::unordered_map<std::string_view, std::uint32_t> index_;
};

}  // namespace orva::xls
