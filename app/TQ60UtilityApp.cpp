#include "TQ60UtilityApp.h"

#include "AssertLog.h"
#include "DataViewer.h"
#include "Http.h"
#include "Preferences.h"
#include "UtilityPrefs.h"
#include "version.h"

#include <wx/image.h>

namespace tq60 {

bool TQ60UtilityApp::OnInit() {
    simpleLog("on init...");
    wxInitAllImageHandlers();
    // A file named on the command line, as desktops open files: the data viewer alone.
    if (argc > 1 && !argv[1].StartsWith("-")) return openRecordFile(std::string(argv[1].utf8_str()));
    auto* frame = new TQ60MainGUI(seams_);
    frame->Show();
    SetTopWindow(frame);
    return true;
}

bool TQ60UtilityApp::openRecordFile(const std::string& path) {
    const orva::PrefsMap stored = orva::loadPrefs(TQ60MainGUI::appIdentity().title, defaultPreferences());
    DataViewer* viewer = DataViewer::openFile(nullptr, path, prefs::timeFormat.of(stored));
    if (!viewer) return false;
    SetTopWindow(viewer);
    return true;
}

int runUtility(int argc, char** argv, const char* program, CommSeams seams) {
    if (answerVersion(argc, argv, program)) return 0;
    const std::string name = "TQ-60 Utility";
    orva::setDefaultUserAgent(name + "/" + kVersionText);
    // A toolkit assertion is a fault of ours, not a question for the user.
    orva::logToolkitAssertions();
    auto* app = new TQ60UtilityApp(std::move(seams));
    app->SetAppName(wxString::FromUTF8(name));
    wxApp::SetInstance(app);
    return wxEntry(argc, argv);
}

}  // namespace tq60
