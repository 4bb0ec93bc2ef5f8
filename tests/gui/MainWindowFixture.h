// The real main window under Xvfb against the simulated TQ-60 on a
// pseudo-terminal, through a "cable" that can be pulled; real clicks and key
// presses; every status shown and every message box recorded.
#pragma once

#include "WxTestEnv.h"

#include "FileDialog.h"
#include "Screenshot.h"
#include "SerialPort.h"
#include "SimulatedTQ60.h"
#include "TQ60MainGUI.h"
#include "orvaLogging.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

namespace tq60test {

// The cable between the window and the simulator: forwards to the real port
// and can be pulled when a given command goes out (the simulator stops, the
// port sees a hang-up).
struct Cable {
    std::string pullOn;  // pull when a written command contains this
    tq60sim::SimulatedTQ60* sim = nullptr;
    std::vector<std::string> requestedPaths;
    int open = 0;  // ports opened and not yet closed
};

class CablePort : public orva::SerialPort {
public:
    CablePort(std::unique_ptr<orva::SerialPort> inner, Cable& cable) : inner_(std::move(inner)), cable_(cable) {
        ++cable_.open;
    }
    ~CablePort() override { close(); }
    std::string name() const override { return inner_->name(); }
    void setBaudRate(int baud) override { inner_->setBaudRate(baud); }
    int baudRate() const override { return inner_->baudRate(); }
    void setTimeout(double s) override { inner_->setTimeout(s); }
    double timeout() const override { return inner_->timeout(); }
    void write(const std::string& bytes) override {
        if (!cable_.pullOn.empty() && bytes.find(cable_.pullOn) != std::string::npos) {
            cable_.pullOn.clear();
            cable_.sim->stop();
        }
        inner_->write(bytes);
    }
    std::string read(size_t n) override { return inner_->read(n); }
    size_t inWaiting() override { return inner_->inWaiting(); }
    bool waitReadable(double s) override { return inner_->waitReadable(s); }
    void resetInputBuffer() override { inner_->resetInputBuffer(); }
    void resetOutputBuffer() override { inner_->resetOutputBuffer(); }
    void drain() override { inner_->drain(); }
    bool isOpen() const override { return !closed_ && inner_->isOpen(); }
    void close() override {
        if (closed_) return;
        closed_ = true;
        --cable_.open;
        inner_->close();
    }

private:
    std::unique_ptr<orva::SerialPort> inner_;
    Cable& cable_;
    bool closed_ = false;
};

struct Shown {
    int gauge;
    std::string message;
    bool download, erase, cancel;  // button states at that moment
};

inline tq60sim::SimOptions unpacedSim() {
    tq60sim::SimOptions options;
    options.pace = false;
    return options;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        useSim(unpacedSim());
        sim->generateSets(5);
        ports = {"COM1 Communications Port", "COM12 TQ-60 Simulator"};

        // A file chooser that records what it was asked and answers `chosen`
        // ("" = the user cancelled).
        orva::setFileChooserHook([this](const orva::FileChooserRequest& request) {
            chooserRequests.push_back(request);
            return orva::FileChooserAnswer{chosen, chosen.empty() ? std::nullopt : chosenType};
        });

        tq60::CommSeams seams;
        seams.portList = [this] { return ports; };
        seams.serverUrl = serverUrl;
        seams.link.openPort = [this](const std::string& path, int baud, double timeout) {
            // Every port number leads to the simulator; the path asked for is kept.
            cable.requestedPaths.push_back(path);
            // A stopped simulator's pseudo-terminal may already belong to another test program's.
            if (!sim->running())
                throw orva::PortError(orva::PortError::Kind::Missing, "Could not open port " + path + ": unplugged");
            return std::unique_ptr<orva::SerialPort>(
                new CablePort(orva::openSerialPort(sim->devicePath(), baud, timeout), cable));
        };
        seams.commandRetries = 1;  // a failure shows at once
        win = new tq60::TQ60MainGUI(seams);
        win->testing = true;
        win->onStatus = [this](int gauge, const std::string& message) {
            shown.push_back({gauge, message, win->downloadbtn->IsEnabled(), win->erasebtn->IsEnabled(),
                             win->cancelbtn->IsEnabled()});
            if (onStatus) onStatus(message);
        };
        // Questions are answered from `answers` by their title; unlisted ones
        // are closed without an answer (No).
        win->answerBox = [this](const orva::RecordedBox& box) -> std::optional<int> {
            auto it = answers.find(box.title);
            if (it == answers.end()) return std::nullopt;
            return it->second;
        };
        for (wxButton* b : {win->downloadbtn, win->erasebtn, win->cancelbtn}) {
            b->Bind(wxEVT_BUTTON, [this, b](wxCommandEvent& e) {
                ++clicks[b];
                e.Skip();
            });
        }
        win->Show();
        ASSERT_TRUE(yieldUntil([this] { return win->IsShownOnScreen(); }));
        settle(0.3);
        // The simulated instrument is the second entry.
        win->portCH->SetSelection(1);
    }

    void TearDown() override {
        orva::setFileChooserHook({});
        if (!win) return;
        win->onStatus = nullptr;
        destroyNow(win);
    }

    // Replaces the simulated instrument (the window reaches the new one).
    void useSim(const tq60sim::SimOptions& options) {
        if (sim) sim->stop();
        sim = std::make_unique<tq60sim::SimulatedTQ60>(options);
        cable.sim = sim.get();
    }

    // A real click in the middle of a window, sent through the X server.
    static void sendClick(wxWindow* w) {
        wxUIActionSimulator ui;
        wxRect r = w->GetScreenRect();
        ui.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        wxYield();
        ui.MouseClick();
    }

    // Clicks a button and serves the event loop until the click has arrived
    // and its handler (the whole gated command) has returned.
    void clickButton(wxButton* b) {
        int before = clicks[b];
        sendClick(b);
        ASSERT_TRUE(yieldUntil([&] { return clicks[b] > before; })) << "the click did not arrive";
    }

    // Runs a menu item as the menu bar does when it is chosen.
    void chooseMenu(const char* menu, const char* item) {
        int id = win->mainmenu->FindMenuItem(menu, item);
        ASSERT_NE(id, wxNOT_FOUND) << menu << " / " << item;
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(win);
        win->ProcessWindowEvent(event);
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& s : shown) out.push_back(s.message);
        return out;
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& b : win->recordedBoxes) out.push_back(b.title);
        return out;
    }

    bool idle() const {
        return win->downloadbtn->IsEnabled() && win->erasebtn->IsEnabled() && !win->cancelbtn->IsEnabled() &&
               !win->comm_lock.isTaken() && !win->comm && cable.open == 0;
    }

    const orva::RecordedBox* lastBox() const {
        return win->recordedBoxes.empty() ? nullptr : &win->recordedBoxes.back();
    }

    // The maker's server of the window's lookups; empty: the test program's
    // default (WxTestEnv.h). A fixture sets it before SetUp builds the window.
    std::string serverUrl;
    std::unique_ptr<tq60sim::SimulatedTQ60> sim;
    Cable cable;
    std::vector<std::string> ports;
    tq60::TQ60MainGUI* win = nullptr;
    std::vector<Shown> shown;
    std::function<void(const std::string&)> onStatus;
    std::map<wxButton*, int> clicks;
    std::string chosen;  // the file chooser's answer
    std::optional<int> chosenType = 0;  // ... and the file type chosen in it
    std::vector<orva::FileChooserRequest> chooserRequests;
    std::map<std::string, int> answers;  // question title -> button
    orva::LogCapture log;
};

}  // namespace tq60test
