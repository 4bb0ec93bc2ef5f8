// A selection of archived records: an instrument, a range of dates and an
// annotation, as the user gives them.
#pragma once

#include "ArchiveStore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tq60::archive {

struct Selection {
    std::optional<std::string> serial;
    // Dates of the instrument's clock, "YYYY-MM-DD", both included.
    std::optional<std::string> fromDate, toDate;
    // Sets whose summary's annotation holds this text (any case): the
    // summary record and the readings of its set.
    std::optional<std::string> annotation;
};

// Device seconds at the start of the day "YYYY-MM-DD"; nothing when the text
// is not such a date.
std::optional<std::int64_t> dayStart(const std::string& date);

// Hands on the selected records, per instrument in the order of its clock
// (ArchiveStore::forEachRecord). Throws ArchiveError, also for a date that is not "YYYY-MM-DD".
void selectRecords(ArchiveStore& store, const Selection& selection, const std::function<void(const RecordRow&)>& row);

}  // namespace tq60::archive
