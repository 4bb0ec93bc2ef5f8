#include "TQ60UtilityApp.h"

#include "Http.h"
#include "version.h"

#include <wx/image.h>

namespace tq60 {

bool TQ60UtilityApp::OnInit() {
    simpleLog("on init...");
    wxInitAllImageHandlers();
    auto* frame = new TQ60MainGUI(seams_);
    frame->Show();
    SetTopWindow(frame);
    return true;
}

int runUtility(int argc, char** argv, const char* program, CommSeams seams) {
    if (answerVersion(argc, argv, program)) return 0;
    const std::string name = "TQ-60 Utility";
    orva::setDefaultUserAgent(name + "/" + kVersionText);
    auto* app = new TQ60UtilityApp(std::move(seams));
    app->SetAppName(wxString::FromUTF8(name));
    wxApp::SetInstance(app);
    return wxEntry(argc, argv);
}

}  // namespace tq60
