// Finding the TQ-60's port: the search over the listed ports with the
// answers each gives, what the user is told, and a cancel; then asking real
// ports: the simulated TQ-60, another device and a silent line.
#include "FindInstrument.h"
#include "SimLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace {

using tq60::FindOutcome;
using tq60::PortAnswer;

TEST(FindInstrument, AsksThePortsInOrderUntilATQ60Answers) {
    using K = PortAnswer::Kind;
    // Each entry is a port name followed by a description. The fake asker below looks up answers
    // by the text before the first space.
    const std::vector<std::string> entries{"COM1 Communications Port", "COM2 Radio Modem (busy)",
                                           "COM33 FT232R USB UART", "COM34 Other"};
    struct Case {
        const char* what;
        std::map<std::string, PortAnswer> answers;  // by port name; unlisted: silent
        FindOutcome::Status status;
        std::optional<size_t> index;
        int asked;
        std::string text;
    };
    // In the first case COM1 is silent, COM2 is busy and COM33 answers, so the search stops after
    // three asks and COM34 is never asked. In the second case all four ports are asked, and each
    // port's reason appears in the notice.
    const Case cases[] = {
        {"the third answers",
         {{"COM2", {K::Busy, ""}}, {"COM33", {K::TQ60, "TQ60 1.53.4"}}},
         FindOutcome::Status::Found,
         2,
         3,
         "A TQ-60 (TQ60 1.53.4) answered on COM33 FT232R USB UART.\nThis port is now selected."},
        {"none answers",
         {{"COM2", {K::Busy, ""}}, {"COM33", {K::Other, "XR90 2.01"}}, {"COM34", {K::Failed, ""}}},
         FindOutcome::Status::NotFound,
         std::nullopt,
         4,
         "No TQ-60 answered on any port:\n\n    COM1: no answer\n    COM2: in use by another program\n    COM33: "
         "another device (XR90 2.01)\n    COM34: could not be opened\n\nPlug the TQ-60 in, switch it on, and try "
         "again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        std::vector<std::pair<double, std::string>> progress;
        const FindOutcome out = tq60::findInstrument(
            entries,
            [&](const std::string& entry) {
                ++asked;
                // If an entry had no space, find would return npos and substr would take the whole
                // entry as the name.
                const auto it = c.answers.find(entry.substr(0, entry.find(' ')));
                return it == c.answers.end() ? PortAnswer{K::Silent, ""} : it->second;
            },
            [&](double gauge, const std::string& text) { progress.emplace_back(gauge, text); });
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.index, c.index);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(out.notice.title, "Find the TQ-60");
        EXPECT_EQ(out.notice.text, c.text);
        // One progress report per port asked. The gauge is the share of ports asked before this
        // one: COM1 gives 0 of 4, or 0, and COM33 gives 2 of 4, or 50.
        ASSERT_EQ(progress.size(), static_cast<size_t>(c.asked));
        EXPECT_EQ(progress[0], std::make_pair(0.0, std::string("Looking for the TQ-60 on COM1 (1 of 4)...")));
        EXPECT_EQ(progress[2], std::make_pair(50.0, std::string("Looking for the TQ-60 on COM33 (3 of 4)...")));
    }

    // A cancel while a port is asked ends the search, telling nothing.
    int asked = 0;
    // Called without a progress callback. Throwing CancelError from the second ask ends the search
    // there.
    const FindOutcome cancelled = tq60::findInstrument(entries, [&](const std::string&) -> PortAnswer {
        if (++asked == 2) throw orva::CancelError();
        return {K::Silent, ""};
    });
    EXPECT_EQ(cancelled.status, FindOutcome::Status::Cancelled);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(cancelled.index);

    // With an empty port list the asker is never used, and the outcome is NoPorts with an error
    // notice.
    const FindOutcome none = tq60::findInstrument({}, [](const std::string&) { return PortAnswer{}; });
    EXPECT_EQ(none.status, FindOutcome::Status::NoPorts);
    EXPECT_EQ(none.notice.kind, tq60::Notice::Kind::Error);
}

TEST(FindInstrument, AskingARealPort) {
    using K = PortAnswer::Kind;
    tq60sim::SimulatedTQ60 tq60, other, silent;
    // other answers like a device of a different model, while silent has its output cut from the
    // first byte on.
    other.setFirmware("XR90 2.01");
    tq60sim::Faults mute;
    mute.silenceAfterBytes = 0;
    silent.setFaults(mute);
    auto ask = [](tq60sim::SimulatedTQ60& sim) { return tq60::askPort(testing_support::simOptions(sim, {})); };
    const PortAnswer found = ask(tq60);
    EXPECT_EQ(found.kind, K::TQ60);
    EXPECT_EQ(found.firmware, "TQ60 1.53.4");
    const PortAnswer another = ask(other);
    EXPECT_EQ(another.kind, K::Other);
    EXPECT_EQ(another.firmware, "XR90 2.01");
    const auto start = std::chrono::steady_clock::now();
    // A silent port must give up well within three seconds.
    EXPECT_EQ(ask(silent).kind, K::Silent);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 3.0);                        // about a second a port
    EXPECT_EQ(silent.commandCount("get -ver"), 0);  // nothing answered its probes

    orva::LinkOptions missing;
    missing.port = std::string("/dev/tq60-no-such-port");
    // A port that cannot be opened is reported as Failed, not thrown.
    EXPECT_EQ(tq60::askPort(missing).kind, K::Failed);

    orva::LinkOptions cancelled = testing_support::simOptions(silent, {});
    cancelled.hooks.checkCancel = [] { return true; };
    // A cancel request seen while asking is thrown as CancelError, not turned into an answer.
    EXPECT_THROW(tq60::askPort(cancelled), orva::CancelError);
}

}  // namespace
