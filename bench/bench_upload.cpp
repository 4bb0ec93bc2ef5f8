// Upload benchmark: peak memory of sending a 7.9 MB attachment to the support
// server on loopback, first with the toolkit's multipart post alone, then
// through the feedback form as a user sends it (Send pressed, the upload on
// its worker thread, the gauge following it). The file is streamed from disk,
// so the peak should stay within a few MB of the idle process. Not a test: it
// only reports. The form needs a display (run_bench_upload starts Xvfb).
#include "BenchSupport.h"
#include "Feedback.h"
#include "FeedbackScript.h"
#include "orvaLogging.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using bench::statusKb;

// Makes the peak figure start again from the present size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bench::Server startServer(const fs::path& dir) {
    return bench::startSupportServer({"--db", (dir / "feedback.db").string()}, (dir / "server.log").string());
}

struct Figures {
    long idleKb = 0;
    long peakKb = 0;
    double seconds = 0;
    std::string answer;
    bool sent = false;
};

// Opens the feedback form over a main window, presses Send once the form is
// shown and measures from then until the form has ended.
Figures sendThroughTheForm(wxFrame* frame, const std::string& server, const std::string& attachment,
                           const std::string& log) {
    orva::FeedbackDialog form(frame, "TQ-60 Utility v1.4", {log});
    form.serverUrl = server;
    form.ContactName->SetValue("Bench");
    form.Attach->SetValue(wxString::FromUTF8(attachment));
    form.Feedback->SetValue("Benchmark upload.");
    Figures f;
    std::chrono::steady_clock::time_point start;
    form.CallAfter([&] {
        resetPeak();
        f.idleKb = statusKb("VmRSS");
        start = std::chrono::steady_clock::now();
        wxCommandEvent send(wxEVT_BUTTON, wxID_OK);
        send.SetEventObject(form.sendButton);
        form.sendButton->ProcessWindowEvent(send);
    });
    const int result = form.ShowModal();
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peakKb = statusKb("VmHWM");
    f.sent = result == orva::kFeedbackSent;
    f.answer = f.sent ? orva::kScriptCompleted : "not sent (result " + std::to_string(result) + ")";
    return f;
}

void print(const char* what, const Figures& f) {
    std::printf("%s\n", what);
    std::printf("  answer                %s\n", f.answer.c_str());
    std::printf("  elapsed               %10.2f s\n", f.seconds);
    std::printf("  resident before       %10.1f MB\n", f.idleKb / 1024.0);
    std::printf("  peak during upload    %10.1f MB\n", f.peakKb / 1024.0);
    std::printf("  peak above idle       %10.1f MB\n", (f.peakKb - f.idleKb) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    orva::setLogSink([](const std::string& line) { std::fprintf(stderr, "log: %s\n", line.c_str()); });
    const fs::path dir = fs::temp_directory_path() / ("tq60_bench_upload_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const size_t size = 7900000;
    {
        std::ofstream f(dir / "attachment.bin", std::ios::binary);
        std::string block(65536, '\0');
        unsigned x = 12345;
        for (size_t done = 0; done < size; done += block.size()) {
            for (char& ch : block) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
            f.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
        }
    }
    std::ofstream(dir / "default.log") << "2026-01-01::INFO::bench\n";
    bench::Server server = startServer(dir);
    if (server.base.empty()) {
        std::fprintf(stderr, "the support server did not start\n");
        return 1;
    }

    orva::FeedbackValues values;
    values.name = "Bench";
    values.feedback = "7.9 MB attachment";
    orva::HttpOptions options = orva::scriptOptions();
    options.userAgent = "OrvaFeedbackObject bench";

    // Warm up: libraries loaded, TLS and resolver set up, as in a running utility.
    orva::callScriptMultipart(server.base, orva::kFeedbackScript,
                              orva::buildFeedbackForm(values, "bench", "bench", {(dir / "default.log").string()}),
                              options);

    values.file = (dir / "attachment.bin").string();
    const orva::FeedbackForm form = orva::buildFeedbackForm(values, "bench", "bench", {(dir / "default.log").string()});
    Figures toolkit;
    resetPeak();
    toolkit.idleKb = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const orva::ScriptAnswer answer = orva::callScriptMultipart(server.base, orva::kFeedbackScript, form, options);
    toolkit.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    toolkit.peakKb = statusKb("VmHWM");
    toolkit.answer = answer.text + " (status " + std::to_string(answer.status) + ")";
    toolkit.sent = orva::isScriptCompleted(answer.text);

    // The same measure around reading the file whole, to show what it would have cost.
    resetPeak();
    const long beforeReadKb = statusKb("VmRSS");
    long wholeKb = 0;
    {
        std::ifstream in(dir / "attachment.bin", std::ios::binary);
        std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        wholeKb = statusKb("VmHWM") - beforeReadKb;
    }

    // Through the feedback form, in a process that has started the window
    // library and shows a main window, as the utility does.
    Figures dialog;
    bool haveDisplay = false;
    wxApp::SetInstance(new wxApp());
    if (wxEntryStart(argc, argv)) {
        haveDisplay = true;
        wxTheApp->CallOnInit();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "TQ-60 Utility");
        frame->Show();
        // Warm up: the form's first use sets up what every later use shares.
        sendThroughTheForm(frame, server.base, "", (dir / "default.log").string());
        dialog =
            sendThroughTheForm(frame, server.base, (dir / "attachment.bin").string(), (dir / "default.log").string());
        frame->Destroy();
        wxEntryCleanup();
    }

    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    fs::remove_all(dir);

    std::printf("attachment              %10.1f MB\n", size / 1e6);
    print("toolkit (callScriptMultipart)", toolkit);
    if (haveDisplay) {
        print("feedback form (Send pressed, upload on its worker thread)", dialog);
    } else {
        std::printf("feedback form: no display, not measured (run under xvfb-run)\n");
    }
    std::printf("(reading it whole       %10.1f MB above idle)\n", wholeKb / 1024.0);
    return toolkit.sent && (!haveDisplay || dialog.sent) ? 0 : 1;
}
