/*
 * Splits a record line into its fields. trimmedLine strips spaces, tabs, CR and LF from both ends.
 * recordFields splits on commas into at most 14 fields, reads the first three as record id, type
 * and device seconds, and for a SUM line with 14 fields reads field 11 as the raw record id and
 * the rest of the line as the annotation. A numeric field that does not parse stays empty.
 */
#include "RecordFields.h"

#include <charconv>
#include <vector>

namespace tq60::archive {
namespace {

// The whole text must be the number, with an optional leading minus: "12" gives 12, while "12a", "
// 12" and "" give nothing.
std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return v;
}

}  // namespace

std::string trimmedLine(std::string_view line) {
    const char* space = " \t\r\n";
    const auto first = line.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    // Whenever first is found, last is found too, so "  ab \r\n" keeps "ab".
    const auto last = line.find_last_not_of(space);
    return std::string(line.substr(first, last - first + 1));
}

RecordFields recordFields(std::string_view line) {
    std::vector<std::string_view> fields;
    // The annotation (the 14th field of a SUM line) is the rest of the line.
    for (std::size_t start = 0;;) {
        // After 13 fields no more commas are looked for, so "…,note, more" keeps "note, more"
        // whole as the 14th field.
        const auto comma = fields.size() < 13 ? line.find(',', start) : std::string_view::npos;
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    RecordFields out;
    // A line with fewer than three fields, such as "12,SUM", returns the default result.
    if (fields.size() < 3) return out;
    out.recordId = number(fields[0]);
    out.type = std::string(fields[1]);
    out.deviceSeconds = number(fields[2]);
    // A SUM line with fewer than 14 fields gets only id, type and seconds.
    if (out.type == "SUM" && fields.size() == 14) {
        out.rawRecordId = number(fields[10]);
        out.annotation = std::string(fields[13]);
    }
    return out;
}

}  // namespace tq60::archive
