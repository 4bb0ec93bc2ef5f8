#include "HelpBook.h"

#include "orvaLogging.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/fs_zip.h>

namespace orva {
namespace {

// Wide enough for the titles of the contents beside a page, within the screen;
// Escape and Ctrl+W close it, as its close box does.
void fitHelpFrame(wxFrame* frame, wxWindow* parent) {
    const wxSize wanted = frame->FromDIP(wxSize(900, 640));
    const wxWindow* on = parent ? parent : frame;
    const wxRect screen = wxDisplay(on).GetClientArea();
    const wxSize size(std::min(wanted.x, screen.width), std::min(wanted.y, screen.height));
    if (frame->GetSize().x < size.x || frame->GetSize().y < size.y) {
        frame->SetSize(size);
        frame->CentreOnScreen();
    }
    const int closeId = wxWindow::NewControlId();
    wxAcceleratorEntry keys[] = {{wxACCEL_NORMAL, WXK_ESCAPE, closeId}, {wxACCEL_CTRL, 'W', closeId}};
    frame->SetAcceleratorTable(wxAcceleratorTable(2, keys));
    frame->Bind(
        wxEVT_MENU, [frame](wxCommandEvent&) { frame->Close(); }, closeId);
}

}  // namespace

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
    if (wxFrame* frame = help->GetFrame()) fitHelpFrame(frame, parent);
    return help;
}

}  // namespace orva
