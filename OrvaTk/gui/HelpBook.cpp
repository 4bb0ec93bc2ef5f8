#include "HelpBook.h"

#include "orvaLogging.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>

namespace orva {

std::unique_ptr<wxHtmlHelpController> showHelpBook(const std::string& book, const std::string& title,
                                                   wxWindow* parent) {
    static const bool zipReady = [] {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        return true;
    }();
    (void)zipReady;
    // The contents list the topics themselves, not one folder of the book.
    auto help = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE | wxHF_MERGE_BOOKS, parent);
    help->SetTitleFormat(wxString::FromUTF8(title) + " Help: %s");
    if (!help->AddBook(wxFileName(wxString::FromUTF8(book)))) {
        logLine("could not open the help book " + book);
        return nullptr;
    }
    help->DisplayContents();
    help->Display(1);
    return help;
}

}  // namespace orva
