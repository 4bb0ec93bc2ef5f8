// The help book in the window library's help viewer.
#pragma once

#include <memory>
#include <string>

#include <wx/html/helpctrl.h>

namespace orva {

// A help viewer with the book file `book` open at its first page (the first
// contents entry, the introduction), titled "TITLE Help: PAGE" so that a help
// window of its own (`parent` null) tells whose help it is in the task bar.
// Null, with a log line, when the book cannot be read.
std::unique_ptr<wxHtmlHelpController> showHelpBook(const std::string& book, const std::string& title, wxWindow* parent);

}  // namespace orva
