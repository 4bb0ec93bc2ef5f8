/*
 * Gathers a sheet's cells in a flat list, grouped by row entries that hold the index of each row's
 * first cell. Text goes into the shared strings, numbers go into the cell as RK bits or into
 * numbers_. Cells may come in any order: add notes disorder and prepare sorts once. prepare builds
 * the head and tail records and counts the cell bytes exactly, so sizes are known before
 * writeCells streams the cells in chunks; writeCells relies on that sorting. excelSerial turns a
 * date into a spreadsheet day number.
 */
#include "XlsSheet.h"

#include "XlsError.h"
#include "XlsRecords.h"
#include "XlsUnicode.h"

#include <algorithm>

namespace orva::xls {
namespace {
constexpr std::size_t kChunk = 1 << 16;  // bytes handed to the sink at a time
}

void Sheet::add(int row, int col, Kind kind, StyleId xf, std::uint32_t value) {
    if (row < 0 || row >= kMaxRows)
        throw XlsError("Row " + std::to_string(row + 1) +
                       " is beyond the 65,536 rows an Excel 97-2003 sheet can hold. "
                       "Save the data as .xlsx, .csv or .txt instead.");
    if (col < 0 || col >= kMaxCols)
        throw XlsError("Column " + std::to_string(col + 1) +
                       " is beyond the 256 columns an Excel 97-2003 sheet can hold.");
    // A changed row opens a new row entry; returning to an earlier row opens a second entry for
    // it, which sortCells later merges.
    if (rows_.empty() || rows_.back().row != row) {
        if (!rows_.empty() && row < rows_.back().row) ordered_ = false;
        rows_.push_back({std::uint32_t(cells_.size()), std::uint16_t(row)});
    } else if (col <= cells_.back().col) {
        ordered_ = false;
    }
    // value holds a string index, RK bits, an index into numbers_, or 0 for a blank, depending on
    // kind.
    cells_.push_back({value, xf, std::uint8_t(col), kind});
}

bool fitsCell(std::string_view utf8) {
    // Quick for the usual short text: UTF-8 never takes fewer bytes than UTF-16 code units.
    return utf8.size() <= kMaxCellChars || utf8ToUtf16(utf8).size() <= kMaxCellChars;
}

void Sheet::writeText(int row, int col, std::string_view utf8, StyleId style) {
    add(row, col, kText, style, strings_->intern(utf8));
}

void Sheet::writeNumber(int row, int col, double value, StyleId style) {
    std::uint32_t rk;
    if (record::toRk(value, rk)) {
        add(row, col, kRk, style, rk);
    } else {
        // The index is the size before the push; push after add so a rejected cell leaves numbers_
        // unchanged.
        add(row, col, kNumber, style, std::uint32_t(numbers_.size()));
        numbers_.push_back(value);
    }
}

void Sheet::writeBlank(int row, int col, StyleId style) { add(row, col, kBlank, style, 0); }

void Sheet::setColumnWidth(int col, int width) {
    if (col < 0 || col >= kMaxCols) throw XlsError("Column index out of range.");
    // Only widths of 0 or more are written as COLINFO by prepare.
    widths_[col] = std::clamp(width, 0, 0xFFFF);
}

void Sheet::reserve(std::size_t cells) { cells_.reserve(cells_.size() + cells); }

void Sheet::freezePanes(int rows, int cols) {
    frozenRows_ = std::clamp(rows, 0, kMaxRows - 1);
    frozenCols_ = std::clamp(cols, 0, kMaxCols - 1);
}

// Calls visit(row, first, n) for each record's cells: a run of adjacent
// blank or RK cells of one row (MULBLANK, MULRK), or a single cell.
template <class Visit>
void Sheet::forEachRun(Visit visit) const {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // A row's cells end where the next row's begin, or at the list end.
        const std::size_t end = r + 1 < rows_.size() ? rows_[r + 1].first : cells_.size();
        for (std::size_t i = rows_[r].first; i < end;) {
            const Cell& c = cells_[i];
            std::size_t j = i + 1;
            if (c.kind == kBlank || c.kind == kRk)
                while (j < end && cells_[j].kind == c.kind && cells_[j].col == cells_[j - 1].col + 1) ++j;
            visit(rows_[r].row, &c, j - i);
            i = j;
        }
    }
}

void Sheet::sortCells() {
    struct Placed {
        std::uint16_t row;
        Cell cell;
    };
    std::vector<Placed> all;
    all.reserve(cells_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const std::size_t end = r + 1 < rows_.size() ? rows_[r + 1].first : cells_.size();
        for (std::size_t i = rows_[r].first; i < end; ++i) all.push_back({rows_[r].row, cells_[i]});
    }
    // A stable sort keeps repeated writes of one cell in write order, so the dedup below keeps the
    // latest.
    std::stable_sort(all.begin(), all.end(), [](const Placed& a, const Placed& b) {
        return a.row != b.row ? a.row < b.row : a.cell.col < b.cell.col;
    });
    cells_.clear();
    rows_.clear();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Placed& p = all[i];
        if (i + 1 < all.size() && all[i + 1].row == p.row && all[i + 1].cell.col == p.cell.col)
            continue;  // of a cell written more than once the last write stays
        if (rows_.empty() || rows_.back().row != p.row) rows_.push_back({std::uint32_t(cells_.size()), p.row});
        cells_.push_back(p.cell);
    }
    ordered_ = true;
}

Sheet::Image Sheet::prepare(bool active) {
    // Later steps need rows ascending with one entry each and columns ascending within them.
    if (!ordered_) sortCells();

    Image image;
    LittleEndian head(image.head);
    record::bof(head, record::Substream::Worksheet);
    record::wsBool(head);
    record::defColWidth(head);
    for (int c = 0; c < kMaxCols; ++c)
        if (widths_[c] >= 0) record::colInfo(head, c, widths_[c]);
    if (cells_.empty()) {
        record::dimensions(head, 0, 0, 0, 0);
    } else {
        unsigned minCol = kMaxCols, maxCol = 0;
        for (const Cell& c : cells_) {
            minCol = std::min<unsigned>(minCol, c.col);
            maxCol = std::max<unsigned>(maxCol, c.col);
        }
        // Ends are exclusive: cells in rows 2 to 5 and columns 1 to 3 give 2, 6, 1, 4.
        record::dimensions(head, rows_.front().row, rows_.back().row + 1u, minCol, maxCol + 1);
    }

    // Uses the same run grouping as writeCells, so cellBytes equals what it writes; textCells
    // counts the SST references.
    forEachRun([&](unsigned, const Cell* c, std::size_t n) {
        switch (c->kind) {
        case kBlank: image.cellBytes += n > 1 ? record::mulBlankSize(n) : record::kBlankSize; break;
        case kRk: image.cellBytes += n > 1 ? record::mulRkSize(n) : record::kRkSize; break;
        case kNumber: image.cellBytes += record::kNumberSize; break;
        case kText: image.cellBytes += record::kLabelSstSize, ++image.textCells; break;
        }
    });

    LittleEndian tail(image.tail);
    const bool frozen = frozenRows_ || frozenCols_;
    record::window2(tail, frozen, active);
    using record::Pane;
    // Both frozen gives the bottom-right pane, only columns top-right, only rows bottom-left.
    const Pane pane = !frozen                      ? Pane::TopLeft
                      : frozenRows_ && frozenCols_ ? Pane::BottomRight
                      : frozenCols_                ? Pane::TopRight
                                                   : Pane::BottomLeft;
    if (frozen) record::pane(tail, frozenRows_, frozenCols_, pane);
    // The active cell is the first unfrozen one, or A1 without freezing.
    record::selection(tail, pane, frozenRows_, frozenCols_);
    record::eof(tail);
    return image;
}

std::uint64_t Sheet::writeCells(ByteSink& out) const {
    std::string chunk;
    // The chunk is flushed only after reaching kChunk, so one more record, at most mulRkSize(256),
    // stays within the reserved room.
    chunk.reserve(kChunk + 2 * record::mulRkSize(kMaxCols));
    LittleEndian le(chunk);
    std::uint64_t total = 0;
    // A run holds at most 256 cells, since columns are below 256 and distinct after sorting.
    StyleId xfs[kMaxCols];
    std::uint32_t rks[kMaxCols];
    forEachRun([&](unsigned row, const Cell* c, std::size_t n) {
        switch (c->kind) {
        case kBlank:
            if (n == 1) {
                record::blank(le, row, c->col, c->xf);
            } else {
                for (std::size_t k = 0; k < n; ++k) xfs[k] = c[k].xf;
                record::mulBlank(le, row, c->col, xfs, n);
            }
            break;
        case kRk:
            if (n == 1) {
                record::rk(le, row, c->col, c->xf, c->value);
            } else {
                for (std::size_t k = 0; k < n; ++k) xfs[k] = c[k].xf, rks[k] = c[k].value;
                record::mulRk(le, row, c->col, xfs, rks, n);
            }
            break;
        case kNumber: record::number(le, row, c->col, c->xf, numbers_[c->value]); break;
        case kText: record::labelSst(le, row, c->col, c->xf, c->value); break;
        }
        if (chunk.size() >= kChunk) {
            out.write(chunk);
            total += chunk.size();
            chunk.clear();
        }
    });
    out.write(chunk);
    // Counts every byte handed to out, including the final, possibly empty, chunk.
    return total + chunk.size();
}

double excelSerial(int year, int month, int day, int hour, int minute, int second) {
    // Days from civil (proleptic Gregorian), counted from 1970-01-01.
    int y = year - (month <= 2);
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    // The day of year counts from March 1, so a leap day falls at the year's end.
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long days = long(era) * 146097 + doe - 719468;
    constexpr long k18991230 = -25569;  // 1899-12-30 counted from 1970-01-01
    // 1970-01-01 gives days 0 and serial 25569; noon adds 0.5.
    return double(days - k18991230) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

}  // namespace orva::xls
