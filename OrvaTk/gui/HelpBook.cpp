#include "HelpBook.h"

#include "orvaLogging.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <wx/accel.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/fs_zip.h>
#include <wx/html/helpwnd.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>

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

// The width the contents need to show every title whole: the widest title at
// its depth, with its icon and a margin.
int contentsWidth(wxTreeCtrl* tree) {
    int widest = 0;
    std::vector<std::pair<wxTreeItemId, int>> items;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId root = tree->GetRootItem(), child = root.IsOk() ? tree->GetFirstChild(root, cookie) : root;
         child.IsOk(); child = tree->GetNextChild(root, cookie))
        items.emplace_back(child, 1);
    while (!items.empty()) {
        const auto [item, depth] = items.back();
        items.pop_back();
        const int text = tree->GetTextExtent(tree->GetItemText(item)).x;
        widest = std::max(widest, text + depth * static_cast<int>(tree->GetIndent()));
        wxTreeItemIdValue inner;
        for (wxTreeItemId child = tree->GetFirstChild(item, inner); child.IsOk();
             child = tree->GetNextChild(item, inner))
            items.emplace_back(child, depth + 1);
    }
    return widest + tree->FromDIP(16 + 48);  // the page icon, the margins and a scroll bar
}

// The contents pane as wide as its titles, up to half the window; the user can
// still drag the border.
void fitContents(wxHtmlHelpWindow* window) {
    wxSplitterWindow* splitter = window ? window->GetSplitterWindow() : nullptr;
    wxTreeCtrl* tree = window ? window->GetTreeCtrl() : nullptr;
    if (!splitter || !tree || !splitter->IsSplit()) return;
    const int wanted = std::min(contentsWidth(tree), splitter->GetClientSize().x / 2);
    if (wanted > splitter->GetSashPosition()) splitter->SetSashPosition(wanted);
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
    if (wxFrame* frame = help->GetFrame()) {
        fitHelpFrame(frame, parent);
        frame->Layout();
        fitContents(help->GetHelpWindow());
    }
    return help;
}

}  // namespace orva
