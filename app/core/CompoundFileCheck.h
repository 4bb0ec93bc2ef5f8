// A look at the container of an .xls file (an OLE compound file) before the
// workbook reader is let at it: the header, the sector tables, the directory
// and the chain of every stream must lie inside the file and hold together.
// The reader trusts all of them, and a damaged file made it read outside its
// buffers.
#pragma once

#include <optional>
#include <string>

namespace tq60 {

// What is wrong with the compound file at `path` ("its directory lies beyond
// the end of the file"), in words for the user; nothing when it holds
// together.
std::optional<std::string> compoundFileFault(const std::string& path);

}  // namespace tq60
