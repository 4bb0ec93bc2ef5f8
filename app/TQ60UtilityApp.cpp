/*
 * Starts the wx application and picks its first window. runUtility answers --version, sets the
 * default HTTP user agent, sends toolkit assertions to the log, installs a TQ60UtilityApp as the
 * wx instance and enters the main loop. OnInit then shows one of three windows: the help book for
 * --help-book, the data viewer when the first argument does not start with "-", or else the main
 * window built with the seams. The help controller is owned by help_ until OnExit.
 */
#include "TQ60UtilityApp.h"

#include "AssertLog.h"
#include "AssetManager.h"
#include "DataViewer.h"
#include "HelpBook.h"
#include "Http.h"
#include "Preferences.h"
#include "UtilityPrefs.h"
#include "version.h"

#include <wx/image.h>

namespace tq60 {

bool TQ60UtilityApp::OnInit() {
    simpleLog("on init...");
    // Registered before any window is created, so that images in formats other than BMP can be
    // loaded.
    wxInitAllImageHandlers();
    // A file named on the command line, as desktops open files: the data viewer alone.
    if (argc > 1 && argv[1] == "--help-book") return openHelpBook();
    // For example "tq60-utility data.txt" opens data.txt, while "-x" falls through to the main
    // window.
    if (argc > 1 && !argv[1].StartsWith("-")) return openRecordFile(std::string(argv[1].utf8_str()));
    auto* frame = new TQ60MainGUI(seams_);
    frame->Show();
    SetTopWindow(frame);
    return true;
}

bool TQ60UtilityApp::openRecordFile(const std::string& path) {
    // The viewer needs only the time format, read from the stored preferences with the utility's
    // defaults.
    const orva::PrefsMap stored = orva::loadPrefs(TQ60MainGUI::appIdentity().title, defaultPreferences());
    DataViewer* viewer = DataViewer::openFile(nullptr, path, prefs::timeFormat.of(stored));
    // A false result from OnInit ends the program without entering the main loop.
    if (!viewer) return false;
    SetTopWindow(viewer);
    return true;
}

bool TQ60UtilityApp::openHelpBook() {
    try {
        const orva::AppIdentity& app = TQ60MainGUI::appIdentity();
        help_ = orva::showHelpBook(orva::getResource("", app.helpfile), app.title, nullptr);
    } catch (const std::exception& e) {
        simpleLog(std::string("could not open the help book: ") + e.what());
    }
    // This is also reached after an exception, so a help book that fails to open ends the start.
    if (!help_) return false;
    SetTopWindow(help_->GetFrame());
    return true;
}

int TQ60UtilityApp::OnExit() {
    // Releases the controller here, while the toolkit is still running.
    help_.reset();
    return wxApp::OnExit();
}

int runUtility(int argc, char** argv, const char* program, CommSeams seams) {
    if (answerVersion(argc, argv, program)) return 0;
    const std::string name = "TQ-60 Utility";
    // The agent is the name, a slash and kVersionText.
    orva::setDefaultUserAgent(name + "/" + kVersionText);
    // A toolkit assertion is a fault of ours, not a question for the user.
    orva::logToolkitAssertions();
    auto* app = new TQ60UtilityApp(std::move(seams));
    app->SetAppName(wxString::FromUTF8(name));
    // wxEntry uses this instance instead of creating one, and returns the main loop's exit code.
    wxApp::SetInstance(app);
    return wxEntry(argc, argv);
}

}  // namespace tq60
