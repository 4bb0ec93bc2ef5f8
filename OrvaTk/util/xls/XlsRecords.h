// Encoders of the workbook's binary records (BIFF8). Each appends one whole
// record: its type, the length of its data, then the data.
#pragma once

#include "ByteOrder.h"
#include "XlsStyle.h"

#include <cstdint>
#include <string>

namespace orva::xls::record {

enum Type : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodepage = 0x0042,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kExtSst = 0x00FF,
    kContinue = 0x003C,
    kWsBool = 0x0081,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kPane = 0x0041,
    kSelection = 0x001D,
    kBlank = 0x0201,
    kRk = 0x027E,
    kNumber = 0x0203,
    kLabelSst = 0x00FD,
    kMulBlank = 0x00BE,
    kMulRk = 0x00BD,
};

constexpr std::size_t kHeaderSize = 4;           // type and data length, 16 bits each
constexpr std::size_t kMaxDataSize = 8224;       // longer data goes on in CONTINUE records
constexpr std::uint16_t kFirstUserFormat = 164;  // lower number formats are built in
constexpr std::uint16_t kDefaultCellXf = 15;     // after the 15 style XFs every workbook starts with
constexpr std::uint16_t kFirstCellXf = 16;       // our own cell XFs
constexpr std::uint16_t kFirstExtraFont = 5;     // fonts 0 to 3 are the default font; 4 does not exist
constexpr std::uint16_t kDefaultFonts = 4;

// Starts a record whose length finish() sets from the data written after it.
std::size_t start(LittleEndian& out, Type type);
void finish(LittleEndian& out, std::size_t recordStart);

// ---- Workbook globals and sheets

// Start of the globals or of a sheet; a record of its own in each.
enum class Substream : std::uint16_t { Globals = 0x0005, Worksheet = 0x0010 };
void bof(LittleEndian& out, Substream kind);
void eof(LittleEndian& out);
void codepageUtf16(LittleEndian& out);
void window1(LittleEndian& out);
void dateMode1900(LittleEndian& out);
void font(LittleEndian& out, const Font& f);
void format(LittleEndian& out, std::uint16_t index, const std::string& utf8Code);
// The 15 style XFs and the default cell XF, which every workbook has.
void builtinXfs(LittleEndian& out);
void cellXf(LittleEndian& out, std::uint16_t fontIndex, std::uint16_t formatIndex, const CellStyle& s);
// The built-in "Normal" style on style XF 0.
void normalStyle(LittleEndian& out);
// A sheet's entry; returns where its 32-bit stream position goes, to be
// patched once the sheets' places are known.
std::size_t boundSheet(LittleEndian& out, const std::string& utf8Name);

// ---- Sheet settings

void wsBool(LittleEndian& out);
void defColWidth(LittleEndian& out);
void colInfo(LittleEndian& out, int col, int width);
// The used area: rows [firstRow, endRow) and columns [firstCol, endCol); all 0 for an empty sheet.
void dimensions(LittleEndian& out, std::uint32_t firstRow, std::uint32_t endRow, unsigned firstCol, unsigned endCol);
// Window settings; `frozen` fixes the panes, `active` marks the sheet shown on opening.
void window2(LittleEndian& out, bool frozen, bool active);
// Pane numbers.
enum class Pane : std::uint8_t { BottomRight = 0, TopRight = 1, BottomLeft = 2, TopLeft = 3 };
void pane(LittleEndian& out, int frozenRows, int frozenCols, Pane active);
void selection(LittleEndian& out, Pane pane, int row, int col);

// ---- Cells

void blank(LittleEndian& out, unsigned row, unsigned col, StyleId xf);
void rk(LittleEndian& out, unsigned row, unsigned col, StyleId xf, std::uint32_t rkValue);
void number(LittleEndian& out, unsigned row, unsigned col, StyleId xf, double value);
void labelSst(LittleEndian& out, unsigned row, unsigned col, StyleId xf, std::uint32_t stringIndex);
// Runs of adjacent cells in one row: n XFs (and RK values) from firstCol on.
void mulBlank(LittleEndian& out, unsigned row, unsigned firstCol, const StyleId* xfs, std::size_t n);
void mulRk(LittleEndian& out, unsigned row, unsigned firstCol, const StyleId* xfs, const std::uint32_t* rkValues,
           std::size_t n);

// Whole sizes, header included, of the cell records above.
constexpr std::size_t kCellRefSize = 6;  // row, column, XF
constexpr std::size_t kBlankSize = kHeaderSize + kCellRefSize;
constexpr std::size_t kRkSize = kHeaderSize + kCellRefSize + 4;
constexpr std::size_t kNumberSize = kHeaderSize + kCellRefSize + 8;
constexpr std::size_t kLabelSstSize = kHeaderSize + kCellRefSize + 4;
// Row, first column, (XF[, RK value]) per cell, last column.
constexpr std::size_t mulBlankSize(std::size_t n) { return kHeaderSize + 4 + 2 * n + 2; }
constexpr std::size_t mulRkSize(std::size_t n) { return kHeaderSize + 4 + 6 * n + 2; }

// The RK form of a number (a 30-bit integer, or the upper 30 bits of the
// double, each optionally times 100), when that holds the value exactly.
bool toRk(double v, std::uint32_t& rk);

}  // namespace orva::xls::record
