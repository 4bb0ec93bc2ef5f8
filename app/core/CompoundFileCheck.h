// The container of an .xls file (an OLE compound file), looked at before its
// workbook stream is read: the header, the sector tables, the directory and
// the chain of every stream must lie inside the file and hold together.
#pragma once

#include <optional>
#include <string>

namespace tq60 {

// What is wrong with the compound file at `path` ("its directory lies beyond
// the end of the file"), in words for the user; nothing when it holds
// together.
std::optional<std::string> compoundFileFault(const std::string& path);

// The workbook stream ("Workbook", or "Book" of older files) of the compound
// file at `path`, once it holds together; otherwise nothing, and `fault` says
// what is wrong.
std::optional<std::string> workbookStream(const std::string& path, std::string& fault);

}  // namespace tq60
