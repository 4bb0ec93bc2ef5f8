// Record lines read from a file, a pipe or a device as they come: each line
// is handed on and forgotten (the input is never held whole), a line longer
// than kLongestRecordLine is reported by its length and never stored, and a
// cancel check ends the read within a tenth of a second, also while no input
// arrives.
#pragma once

#include "Cancel.h"
#include "GenOutputTable.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace tq60 {

struct LineHandlers {
    // A line (without its line feed) and its index from 0.
    std::function<void(std::string_view line, std::size_t index)> line;
    // A line longer than kLongestRecordLine: its index and length.
    std::function<void(std::size_t index, std::uint64_t bytes)> tooLong;
    // The bytes read so far, after each read (readLines only).
    std::function<void(std::uint64_t bytes)> advanced;
};

// Reading from a descriptor failed; what(): the system's reason.
class LineReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the open descriptor `fd` to its end. Throws orva::CancelError when
// `cancelled` answers true, LineReadError when reading fails. `first` is handed on before anything read from `fd`
// (bytes already read from it).
void readLines(int fd, const LineHandlers& handlers, const orva::CancelCheck& cancelled = {},
               std::string_view first = {});

// The lines of `text`, handed on as readLines does.
void splitLines(std::string_view text, const LineHandlers& handlers);

// Feeds record lines into `converter`.
LineHandlers converterInput(RecordConverter& converter);

}  // namespace tq60
