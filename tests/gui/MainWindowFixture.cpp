#include "MainWindowFixture.h"

namespace tq60test {

void MainWindowTest::SetUp() {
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
        // Every port number leads to the simulator (or the one `portSims`
        // names for its device); the path asked for is kept.
        cable.requestedPaths.push_back(path);
        const auto other = portSims.find(path);
        if (other != portSims.end()) return orva::openSerialPort(other->second->devicePath(), baud, timeout);
        // A stopped simulator's pseudo-terminal may already belong to another test program's.
        if (!sim->running())
            throw orva::PortError(orva::PortError::Kind::Missing, "Could not open port " + path + ": unplugged");
        return std::unique_ptr<orva::SerialPort>(
            new CablePort(orva::openSerialPort(sim->devicePath(), baud, timeout), cable));
    };
    seams.commandRetries = 1;  // a failure shows at once
    seams.usbSerialOf = [this](const std::string& entry) {
        const auto it = usbSerials.find(entry);
        return it == usbSerials.end() ? std::string() : it->second;
    };
    // No port remembered from an earlier test of the program: the first entry.
    tq60::rememberPort(tq60::kAppTitle, {});
    win = new tq60::TQ60MainGUI(seams);
    win->testing = true;
    win->onStatus = [this](int gauge, const std::string& message) {
        shown.push_back(
            {gauge, message, win->downloadbtn->IsEnabled(), win->erasebtn->IsEnabled(), win->cancelbtn->IsEnabled()});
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

void MainWindowTest::TearDown() {
    orva::setFileChooserHook({});
    if (!win) return;
    win->onStatus = nullptr;
    destroyNow(win);
}

void MainWindowTest::useSim(const tq60sim::SimOptions& options) {
    if (sim) sim->stop();
    sim = std::make_unique<tq60sim::SimulatedTQ60>(options);
    cable.sim = sim.get();
}

void MainWindowTest::sendClick(wxWindow* w) {
    wxUIActionSimulator ui;
    wxRect r = w->GetScreenRect();
    ui.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    wxYield();
    ui.MouseClick();
}

void MainWindowTest::clickButton(wxButton* b) {
    int before = clicks[b];
    sendClick(b);
    ASSERT_TRUE(yieldUntil([&] { return clicks[b] > before; })) << "the click did not arrive";
}

void MainWindowTest::chooseMenu(const char* menu, const char* item) {
    int id = win->mainmenu->FindMenuItem(menu, item);
    ASSERT_NE(id, wxNOT_FOUND) << menu << " / " << item;
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(win);
    win->ProcessWindowEvent(event);
}

std::vector<std::string> MainWindowTest::messages() const {
    std::vector<std::string> out;
    for (const auto& s : shown) out.push_back(s.message);
    return out;
}

std::vector<std::string> MainWindowTest::titles() const {
    std::vector<std::string> out;
    for (const auto& b : win->recordedBoxes) out.push_back(b.title);
    return out;
}

bool MainWindowTest::idle() const {
    return win->downloadbtn->IsEnabled() && win->erasebtn->IsEnabled() && !win->cancelbtn->IsEnabled() &&
           !win->comm_lock.isTaken() && !win->comm && cable.open == 0;
}

const orva::RecordedBox* MainWindowTest::lastBox() const {
    return win->recordedBoxes.empty() ? nullptr : &win->recordedBoxes.back();
}

}  // namespace tq60test
