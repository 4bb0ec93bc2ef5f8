// The real main window under Xvfb against the simulated TQ-60 on a
// pseudo-terminal, through a "cable" that can be pulled; real clicks and key
// presses; every status shown and every message box recorded.
#pragma once

#include "WxTestEnv.h"

#include "FileDialog.h"
#include "PortMemory.h"
#include "Screenshot.h"
#include "SerialPort.h"
#include "SimulatedTQ60.h"
#include "TQ60MainGUI.h"
#include "UtilityPrefs.h"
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
    // The window against a simulator holding 5 measurement sets, shown, with
    // the simulator's entry selected; TearDown destroys it.
    void SetUp() override;
    void TearDown() override;

    // Replaces the simulated instrument (the window reaches the new one).
    void useSim(const tq60sim::SimOptions& options);

    // A real click in the middle of a window, sent through the X server.
    static void sendClick(wxWindow* w);

    // Clicks a button and serves the event loop until the click has arrived
    // and its handler (the whole gated command) has returned.
    void clickButton(wxButton* b);

    // Runs a menu item as the menu bar does when it is chosen.
    void chooseMenu(const char* menu, const char* item);

    std::vector<std::string> messages() const;
    std::vector<std::string> titles() const;
    // No command runs: the buttons as at rest, no connection, no open port.
    bool idle() const;
    const orva::RecordedBox* lastBox() const;

    // The maker's server of the window's lookups; empty: the test program's
    // default (WxTestEnv.h). A fixture sets it before SetUp builds the window.
    std::string serverUrl;
    std::unique_ptr<tq60sim::SimulatedTQ60> sim;
    Cable cable;
    std::vector<std::string> ports;
    // Device path -> another simulated instrument behind that port.
    std::map<std::string, tq60sim::SimulatedTQ60*> portSims;
    std::map<std::string, std::string> usbSerials;  // port entry -> its adapter's USB serial number
    tq60::TQ60MainGUI* win = nullptr;
    std::vector<Shown> shown;
    std::function<void(const std::string&)> onStatus;
    std::map<wxButton*, int> clicks;
    std::string chosen;                 // the file chooser's answer
    std::optional<int> chosenType = 0;  // ... and the file type chosen in it
    std::vector<orva::FileChooserRequest> chooserRequests;
    std::map<std::string, int> answers;  // question title -> button
    orva::LogCapture log;
};

}  // namespace tq60test
