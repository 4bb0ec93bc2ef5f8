// The records of an Excel 97-2003 workbook stream (BIFF8), read for the
// viewer: the names of its sheets, its shared texts (continued over as many
// records as they need), and the cells of a sheet row by row. Every length
// and index is checked against the record that holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tq60 {

// The stream is not a workbook this reader takes; what(): why, for the user
// ("the table of its texts is damaged").
class XlsBookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct XlsCell {
    enum class Kind { Empty, Text, Number } kind = Kind::Empty;
    std::string text;  // UTF-8
    double number = 0;
};

// Bounds of what a workbook may claim; beyond them XlsBookLimit is thrown.
struct XlsLimits {
    std::size_t sharedTexts = 0;  // shared texts
    std::uint64_t textBytes = 0;  // of all shared texts, in UTF-8
    std::size_t cellChars = 0;    // characters of one text
};
// A workbook beyond one of its XlsLimits.
class XlsBookLimit : public std::runtime_error {
public:
    enum Which { SharedTexts, TextBytes, CellChars };
    explicit XlsBookLimit(Which w) : std::runtime_error("a workbook beyond a limit"), which(w) {}
    Which which;
};

class XlsBook {
public:
    // Reads the workbook globals of `stream`. Throws XlsBookError, XlsBookLimit.
    XlsBook(std::string stream, const XlsLimits& limits);

    const std::vector<std::string>& sheetNames() const { return names_; }

    // Calls `row` with each row of sheet `index` that has cells, in order
    // (its number from 0 and its cells by column), and `at` with the part of
    // the stream read (0 to 1) every few hundred records. Throws
    // XlsBookError, and whatever the callbacks throw.
    void readSheet(std::size_t index, const std::function<void(std::uint32_t, const std::vector<XlsCell>&)>& row,
                   const std::function<void(double)>& at) const;

private:
    std::string stream_;
    XlsLimits limits_;
    std::vector<std::string> names_;
    std::vector<std::uint32_t> offsets_;  // of each sheet's first record
    std::vector<std::string> shared_;
};

}  // namespace tq60
