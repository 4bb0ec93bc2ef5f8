// Takes the help book's screenshots from the real windows, with a simulated
// TQ-60 behind the port list. Run under an X server (scripts/help-screenshots.sh
// uses Xvfb):
//
//   help_screenshots OUTPUT_DIR            download.png, info.png, connectionerror.png
//   help_screenshots OUTPUT_DIR --prefs    pref1.png, pref2.png, pref3.png
#include "FileDialog.h"
#include "SerialPort.h"
#include "SimulatedTQ60.h"
#include "TQ60MainGUI.h"
#include "orvaLogging.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/timer.h>

namespace fs = std::filesystem;

namespace {

// The port entry the window shows: what a USB serial adapter is called on Linux.
const char kPortEntry[] = "COM33 FTDI FT232R USB UART";

void settle(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        wxYield();
        wxMilliSleep(10);
    }
}

// A frame as it is on the screen.
bool shootScreen(wxWindow* w, const fs::path& file) {
    const wxRect r = w->GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
        wxScreenDC screen;
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    return shot.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG);
}

// A dialog, from what it has drawn (a grab of the screen under Xvfb misses dialogs).
bool shootWindow(wxWindow* w, const fs::path& file) {
    const wxSize size = w->GetSize();
    wxBitmap shot(size.x, size.y);
    {
        wxWindowDC window(w);
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, size.x, size.y, &window, 0, 0);
    }
    return shot.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG);
}

wxDialog* shownDialog(const wxString& title) {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<wxDialog*>(w);
        if (d && d->GetTitle() == title && d->IsShownOnScreen()) return d;
    }
    return nullptr;
}

// Runs `steps` one after another from a timer, so that they run inside the
// modal loop of the dialog that `start` opens; each returns true when done.
bool runWithSteps(const std::function<void()>& start, std::vector<std::function<bool()>> steps,
                  double limitSeconds = 60) {
    size_t next = 0;
    bool busy = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (next == steps.size() || busy || (loop && loop->IsYielding())) return;
        busy = true;
        if (std::chrono::steady_clock::now() > deadline) {
            next = steps.size() + 1;  // failed
            for (wxWindow* w : wxTopLevelWindows) {
                auto* d = dynamic_cast<wxDialog*>(w);
                if (d && d->IsModal()) d->EndModal(wxID_CANCEL);
            }
        } else if (steps[next]()) {
            ++next;
        }
        busy = false;
    });
    timer.Start(50);
    start();
    timer.Stop();
    return next == steps.size();
}

// Steps that wait for the dialog `title`, let it draw, save it and close it.
std::vector<std::function<bool()>> shootDialogSteps(const wxString& title, const fs::path& file, bool& saved) {
    auto dialog = std::make_shared<wxDialog*>(nullptr);
    return {
        [=] { return (*dialog = shownDialog(title)) != nullptr; },
        [=, &saved] {
            settle(0.5);
            saved = shootWindow(*dialog, file);
            return true;
        },
        [=] {
            (*dialog)->EndModal(wxID_CANCEL);
            return true;
        },
    };
}

struct Shots {
    fs::path dir;
    tq60::TQ60MainGUI* win = nullptr;
    tq60sim::SimulatedTQ60* sim = nullptr;
    int failures = 0;

    void report(bool ok, const char* name) {
        std::printf("%s %s\n", ok ? "took" : "FAILED to take", name);
        if (!ok) ++failures;
    }

    // The main window half-way through a download.
    void download() {
        win->testing = true;  // the closing questions are answered No
        win->recordedBoxes.clear();
        orva::setFileChooserHook([this](const orva::FileChooserRequest&) {
            return orva::FileChooserAnswer{(dir / "field-data.xls").string(), 0};
        });
        bool saved = false, taken = false;
        win->onStatus = [&](int gauge, const std::string& message) {
            if (taken || gauge < 50 || message.find(" remaining - ") == std::string::npos) return;
            taken = true;
            win->Refresh();
            win->Update();
            settle(0.5);  // GTK animates the buttons' change of state
            saved = shootScreen(win, dir / "download.png");
        };
        wxCommandEvent event;
        win->download(event);
        win->onStatus = nullptr;
        orva::setFileChooserHook({});
        fs::remove(dir / "field-data.xls");
        report(saved, "download.png");
    }

    // The TQ-60 Information dialog.
    void info() {
        win->testing = true;
        bool saved = false;
        wxCommandEvent event;
        runWithSteps([&] { win->OnViewInformation(event); },
                     shootDialogSteps("TQ-60 Information", dir / "info.png", saved));
        report(saved, "info.png");
    }

    // The Connection Error box of a port on which no TQ-60 answers.
    void connectionError() {
        win->testing = false;  // the real box
        tq60sim::Faults silent;
        silent.silenceAfterBytes = 0;
        sim->setFaults(silent);
        bool saved = false;
        wxCommandEvent event;
        runWithSteps([&] { win->download(event); },
                     shootDialogSteps("Connection Error", dir / "connectionerror.png", saved));
        sim->setFaults({});
        report(saved, "connectionerror.png");
    }

    // The three pages of the Preferences dialog (Edit, Preferences).
    void preferences() {
        const int id = win->mainmenu->FindMenuItem("Edit", "Preferences...");
        if (id == wxNOT_FOUND) {
            std::printf("FAILED: this build has no Edit, Preferences menu item\n");
            ++failures;
            return;
        }
        win->testing = true;
        wxDialog* dialog = nullptr;
        int saved = 0;
        std::vector<std::function<bool()>> steps{
            [&] { return (dialog = shownDialog("TQ-60 Utility Preferences")) != nullptr; },
            [&] {
                wxBookCtrlBase* book = nullptr;
                std::function<void(wxWindow*)> find = [&](wxWindow* w) {
                    for (wxWindow* c : w->GetChildren()) {
                        if (!book) book = dynamic_cast<wxBookCtrlBase*>(c);
                        if (!book) find(c);
                    }
                };
                find(dialog);
                for (size_t page = 0; book && page < book->GetPageCount() && page < 3; ++page) {
                    book->SetSelection(page);
                    settle(0.5);
                    const std::string name = "pref" + std::to_string(page + 1) + ".png";
                    const bool ok = shootWindow(dialog, dir / name);
                    report(ok, name.c_str());
                    saved += ok ? 1 : 0;
                }
                return true;
            },
            [&] {
                dialog->Close();  // as the close box does: the shown values are kept
                return true;
            },
        };
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(win);
        if (!runWithSteps([&] { win->ProcessWindowEvent(event); }, steps) || saved != 3) {
            std::printf("FAILED to take the preferences pages\n");
            ++failures;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--prefs")) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [--prefs]\n", argv[0]);
        return 2;
    }
    const bool prefs = argc == 3;
    // The preferences dialog's Close applies the log detail: in developer
    // mode this program's own output stays where it is.
    orva::setReleaseMode(false);
    Shots shots;
    shots.dir = argv[1];
    fs::create_directories(shots.dir);

    wxApp::SetInstance(new wxApp());
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    {
        // A memory of measurement sets that takes some seconds to download.
        tq60sim::SimulatedTQ60 sim;
        sim.generateSets(150);
        tq60::CommSeams seams;
        seams.portList = [] { return std::vector<std::string>{kPortEntry}; };
        shots.sim = &sim;
        seams.link.openPort = [&](const std::string&, int baud, double timeout) {
            return orva::openSerialPort(sim.devicePath(), baud, timeout);
        };
        shots.win = new tq60::TQ60MainGUI(seams);
        shots.win->Show();
        wxTheApp->SetTopWindow(shots.win);
        settle(1.0);
        if (prefs) {
            shots.preferences();
        } else {
            shots.download();
            settle(0.5);
            shots.info();
            settle(0.5);
            shots.connectionError();
        }
        shots.win->Destroy();
        settle(0.3);
        sim.stop();
    }
    wxEntryCleanup();
    return shots.failures == 0 ? 0 : 1;
}
