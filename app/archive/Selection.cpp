/*
 * Turns a Selection into a RecordQuery and streams the matching rows to the caller's callback.
 * Dates become device-second bounds through dayStart. Without an annotation, the store's rows go
 * straight through; with one, AnnotationFilter holds each set's readings until the summary that
 * closes the set decides whether they pass.
 */
#include "Selection.h"

#include "RecordFields.h"
#include "orvasecond.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace tq60::archive {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Precondition: date holds a value; selectRecords tests it before calling.
std::int64_t dateBound(const std::optional<std::string>& date, const char* which) {
    const auto seconds = dayStart(*date);
    if (!seconds)
        throw ArchiveError(std::string("The ") + which + " date \"" + *date + "\" is not a date (YYYY-MM-DD).");
    return *seconds;
}

// The readings of a set wait for their summary, whose annotation decides.
class AnnotationFilter {
public:
    AnnotationFilter(const std::string& text, const std::function<void(const RecordRow&)>& row)
        : text_(lower(text)), row_(row) {}

    void take(const RecordRow& r) {
        // A set never spans instruments, so readings buffered for the previous serial are dropped.
        if (r.serial != serial_) {
            waiting_.clear();
            serial_ = r.serial;
        }
        const RecordFields f = recordFields(r.line);
        if (f.type != "SUM") {
            waiting_.push_back(r);
            return;
        }
        if (lower(f.annotation).find(text_) != std::string::npos) {
            for (const RecordRow& w : waiting_) {
                // Only readings whose id lies in [rawRecordId, recordId) belong to the set: a
                // summary with id 120 and first id 100 releases readings 100 to 119, then itself.
                if (w.recordId && f.rawRecordId && f.recordId && *w.recordId >= *f.rawRecordId &&
                    *w.recordId < *f.recordId)
                    row_(w);
            }
            row_(r);
        }
        // Cleared whether or not the text matched, so no reading carries over into the next set.
        waiting_.clear();
    }

private:
    std::string text_;
    // A reference to the caller's function, which selectRecords keeps alive for the filter's whole
    // life.
    const std::function<void(const RecordRow&)>& row_;
    std::string serial_;
    std::vector<RecordRow> waiting_;
};

}  // namespace

std::optional<std::int64_t> dayStart(const std::string& date) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The length of 10 and a count of exactly 3 reject anything after the day; a fourth conversion
    // (%c) would mean trailing text.
    if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    if (y < 2000 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    orva::OrvaDateTime t;
    t.year = y;
    t.month = m;
    t.day = d;
    const std::int64_t unix = orva::fieldsToUnix(t);
    // A day that does not exist (31 April) comes back as another.
    if (orva::unixToFields(unix) != t) return std::nullopt;
    return unix - orva::kOrvaEpochUnix;
}

void selectRecords(ArchiveStore& store, const Selection& selection, const std::function<void(const RecordRow&)>& row) {
    RecordQuery query;
    query.serial = selection.serial;
    if (selection.fromDate) query.fromSeconds = dateBound(selection.fromDate, "from");
    // Makes the last day inclusive: its start plus 86399 is its final second, which the store
    // matches with <=.
    if (selection.toDate) query.toSeconds = dateBound(selection.toDate, "to") + 24 * 3600 - 1;
    if (!selection.annotation || selection.annotation->empty()) {
        store.forEachRecord(query, row);
        return;
    }
    AnnotationFilter filter(*selection.annotation, row);
    store.forEachRecord(query, [&filter](const RecordRow& r) { filter.take(r); });
}

}  // namespace tq60::archive
