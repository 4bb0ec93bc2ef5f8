// The application object and the start-up sequence of the utility.
#pragma once

#include "TQ60MainGUI.h"

#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/html/helpctrl.h>

namespace tq60 {

class TQ60UtilityApp : public wxApp {
public:
    // `seams`: where the main window gets its ports (the demo adds its simulator).
    explicit TQ60UtilityApp(CommSeams seams = {}) : seams_(std::move(seams)) {}
    // The main window; with a file named on the command line, that file in
    // the data viewer instead; with --help-book (the help shortcut of the
    // Windows Start menu), the help book alone.
    bool OnInit() override;
    int OnExit() override;

private:
    bool openRecordFile(const std::string& path);
    bool openHelpBook();

    CommSeams seams_;
    std::unique_ptr<wxHtmlHelpController> help_;
};

// The application object and its main loop (the program has started logging
// before, as its very first step). `program` names it for "--version".
int runUtility(int argc, char** argv, const char* program, CommSeams seams = {});

}  // namespace tq60
