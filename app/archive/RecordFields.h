// The fields of a record line the archive sorts and selects by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tq60::archive {

struct RecordFields {
    std::optional<std::int64_t> recordId;       // field 1
    std::string type;                           // field 2: "ABV", "BLW", "SUM"
    std::optional<std::int64_t> deviceSeconds;  // field 3
    // SUM only: the set's first record id (field 11) and annotation (field 14).
    std::optional<std::int64_t> rawRecordId;
    std::string annotation;
};

// The line without the white space around it (blanks, CR, LF, tabs).
std::string trimmedLine(std::string_view line);

// The fields of a trimmed line; those that are missing or not numbers stay empty.
RecordFields recordFields(std::string_view line);

}  // namespace tq60::archive
