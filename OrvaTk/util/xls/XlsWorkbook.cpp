/*
 * Checks sheet names and writes the .xls. write() first prepares every sheet, which orders its
 * cells and encodes the records around them. It then encodes the globals in memory, patches each
 * sheet entry with that sheet's offset in the stream, and streams the globals, the sheets and zero
 * padding into a single compound-document stream. The shared string table needs the text-cell
 * count summed over all sheets, so every sheet is prepared before the globals are encoded.
 */
#include "XlsWorkbook.h"

#include "CompoundFile.h"
#include "XlsRecords.h"
#include "XlsUnicode.h"

#include <algorithm>
#include <stdexcept>

namespace orva::xls {
namespace {

constexpr std::size_t kMaxSheetNameChars = 31;
constexpr std::uint64_t kMaxStreamPosition = 0xFFFFFFFF;

}  // namespace

Sheet& Workbook::addSheet(const std::string& name) {
    // The limits are checked on UTF-16 units, so a character outside the BMP counts as two of the
    // 31.
    const std::u16string u = utf8ToUtf16(name);
    if (u.empty() || u.size() > kMaxSheetNameChars)
        throw XlsError("The sheet name \"" + name + "\" must have 1 to 31 characters.");
    if (u.find_first_of(u"[]:\\?/*") != std::u16string::npos)
        throw XlsError("The sheet name \"" + name + "\" may not contain any of [ ] : \\ ? / *.");
    if (u.front() == u'\'' || u.back() == u'\'')
        throw XlsError("The sheet name \"" + name + "\" may not begin or end with an apostrophe.");
    // Names are compared case-folded, so "Data" is rejected once "DATA" exists. Each existing name
    // is converted and folded again on every call.
    const std::u32string folded = foldCase(u);
    for (const auto& s : sheets_)
        if (foldCase(utf8ToUtf16(s->name())) == folded)
            throw XlsError("The workbook already has a sheet named \"" + s->name() + "\".");
    // The sheets are held by unique_ptr, so the reference returned here stays valid when later
    // sheets are added.
    sheets_.emplace_back(new Sheet(strings_, name));
    return *sheets_.back();
}

void Workbook::write(ByteSink& out) {
    if (sheets_.empty()) throw XlsError("A workbook needs at least one sheet.");
    std::vector<Sheet::Image> images;
    std::uint32_t textCells = 0;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        // Only the first sheet is marked as the one shown on opening.
        images.push_back(sheets_[i]->prepare(i == 0));
        textCells += images.back().textCells;
    }

    // The globals come first in the stream; the sheet entries learn where
    // their sheets start once the globals' size is known.
    std::string globals;
    LittleEndian le(globals);
    record::bof(le, record::Substream::Globals);
    record::codepageUtf16(le);
    record::window1(le);
    record::dateMode1900(le);
    styles_.writeRecords(le);
    std::vector<std::size_t> sheetPositions;
    // boundSheet returns where its offset field sits; the field is filled in below.
    for (const auto& s : sheets_) sheetPositions.push_back(record::boundSheet(le, s->name()));
    strings_.writeRecords(le, textCells, 0);
    record::eof(le);

    // Each sheet starts where the previous one ends. With 3000 bytes of globals and sheets of 500
    // and 700 bytes, the offsets are 3000 and 3500.
    std::uint64_t position = globals.size();
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        // The offset field is 32 bits wide, so every sheet's start must fit before it is patched.
        if (position > kMaxStreamPosition) throw XlsError("The workbook would be larger than 4 GB.");
        le.patchU32(sheetPositions[i], std::uint32_t(position));
        position += images[i].size();
    }
    // A short stream is padded to cfb::kMinStreamSize; the zeros are written at the end.
    const std::uint64_t streamSize = std::max<std::uint64_t>(position, cfb::kMinStreamSize);

    cfb::SingleStreamWriter stream(out, u"Workbook", streamSize);
    stream.write(globals);
    // Frees the globals' memory before the sheets' cells are streamed.
    globals = std::string();
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        stream.write(images[i].head);
        // The cells are encoded a second time while streaming. Their size must equal the cellBytes
        // from prepare, or the offsets already written would point to the wrong place.
        if (sheets_[i]->writeCells(stream) != images[i].cellBytes) throw std::logic_error("sheet size mismatch");
        stream.write(images[i].tail);
    }
    stream.write(std::string(std::size_t(streamSize - position), '\0'));
    stream.finish();
}

}  // namespace orva::xls
