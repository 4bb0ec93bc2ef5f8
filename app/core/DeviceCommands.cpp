/*
 * Runs the instrument's short commands over an orva::SerialComm and turns each reply into an
 * outcome with its notice. eraseRecords and setClock both judge the instrument's answer with
 * holdsWord. setClock also reads the clock back through readClock and compares it with the time
 * sent; readStatus only wraps getInfo with status reports.
 */
#include "DeviceCommands.h"

#include "TextUtil.h"
#include "orvaLogging.h"
#include "orvasecond.h"

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace tq60 {
namespace {

// True when `word` stands in `text` as a word of its own ("ERROR", "ERROR: 3"),
// not inside another ("ERRORS", "NOERROR").
bool holdsWord(const std::string& text, const std::string& word) {
    // The unsigned char cast keeps std::isalnum defined for bytes above 127.
    auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // Each search resumes one past the last hit, so a match inside another word does not hide a
    // later standalone one. In "NOERROR ERROR" the hit at 2 follows a letter, but the hit at 8
    // follows a blank and counts.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end]))) return true;
    }
    return false;
}

// The instrument's clock, read alone ("get -sec").
std::int64_t readClock(orva::SerialComm& link) {
    const std::string reply = link.query("get -sec");
    std::int64_t seconds = 0;
    // The trimmed reply must parse as a whole integer; anything else throws ReplyError with the
    // reply escaped.
    if (!orva::parseInteger(orva::trim(reply), seconds))
        throw orva::ReplyError("The TQ-60's clock reply is not a number: '" + orva::escapeControls(reply) + "'");
    return seconds;
}

}  // namespace

orva::DeviceInfo readStatus(orva::SerialComm& link, const StatusFn& status) {
    report(status, 90, "Requesting Information...");
    orva::DeviceInfo info = link.getInfo();
    report(status, 0, "Displaying Information...");
    return info;
}

Question confirmEraseQuestion(int records) {
    // Zero, one and many records each get their own wording; 1 gives "The TQ-60 holds 1 record; it
    // will be lost."
    const std::string lost = records == 0 ? "The TQ-60 holds no records."
                                          : "The TQ-60 holds " + recordCountText(records) +
                                                (records == 1 ? "; it will be lost." : "; all of them will be lost.");
    return Question{"Confirm Erase", "Are you sure you want to erase the data on the device?\n\n" + lost,
                    orva::YesDoes::Destroys};
}

EraseOutcome eraseRecords(orva::SerialComm& link, const StatusFn& status) {
    report(status, 10, "Erasing...");
    EraseOutcome out;
    out.reply = link.erase();
    report(status, 0, "Ready");
    using Status = EraseOutcome::Status;
    // An empty reply is tested first: no answer came, so there is nothing to search for an error
    // word.
    if (out.reply.empty()) {
        out.status = Status::LostConnection;
        out.notice = {Notice::Kind::Error, "Communications Error",
                      "The utility lost the connection with the TQ-60, so the erase may not have finished. Check the "
                      "cable and try again.",
                      false};
    } else if (holdsWord(out.reply, "ERROR")) {
        orva::logLine("the TQ-60 answered the erase with: " + out.reply);
        out.status = Status::Refused;
        out.notice = {Notice::Kind::Error, "Erase Failed",
                      "The TQ-60 reported an error and did not confirm the erase, so the data may still be stored in "
                      "it. Try the erase again.",
                      false};
    } else {
        out.status = Status::Erased;
        out.notice = {Notice::Kind::Info, "Erase Complete", "Done erasing the data stored in the TQ-60.", false};
    }
    return out;
}

ClockOutcome setClock(orva::SerialComm& link, std::optional<std::int64_t> computerClock) {
    using Status = ClockOutcome::Status;
    ClockOutcome out;
    out.sent = computerClock ? *computerClock : orva::getOrvaSec();
    const auto started = std::chrono::steady_clock::now();
    // A time outside 0 to orva::kMaxDeviceClock is never sent. The clock is still read below, so
    // the notice can say what the instrument reads.
    const bool holds = out.sent >= 0 && out.sent <= orva::kMaxDeviceClock;
    if (holds) out.reply = link.setTime(out.sent);
    // Elapsed covers only the setting and is truncated to whole seconds, so 1.9 s counts as 1.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    out.clock = readClock(link);
    out.clockText = clockText(out.clock);
    const std::string title = "Update Date/Time";
    // The branches are tested in order: out of range first, where the reply is empty; then an
    // error word; then the read-back.
    if (!holds) {
        orva::logLine(orva::strprintf("this computer's clock (%lld device seconds) is outside the TQ-60's clock",
                                      static_cast<long long>(out.sent)));
        out.status = Status::OutOfRange;
        // Device seconds plus kOrvaEpochUnix give Unix time, which unixToFields turns into
        // calendar fields for the message.
        const orva::OrvaDateTime computer = orva::unixToFields(out.sent + orva::kOrvaEpochUnix);
        out.notice = {Notice::Kind::Error, title,
                      "This computer's clock reads " + orva::formatPosix(computer, "%d %b %Y %I:%M %p") +
                          ", a time the TQ-60's clock cannot hold (it runs from 1 Jan 2000 to 7 Feb 2136), so "
                          "its date and time were not changed: it reads " +
                          out.clockText + ". Correct this computer's date and time, then set the clock again.",
                      true};
    } else if (holdsWord(out.reply, "ERROR")) {
        orva::logLine("the TQ-60 answered the clock setting with: " + out.reply);
        out.status = Status::Refused;
        out.notice = {Notice::Kind::Error, title,
                      "The TQ-60 refused the new date and time, so its clock was not changed: it reads " +
                          out.clockText +
                          ". Set the date and time again; if it is refused again, turn the TQ-60 "
                          "off and on and try once more.",
                      true};
    } else if (std::llabs(out.clock - (out.sent + elapsed.count())) > kClockTolerance) {
        orva::logLine(orva::strprintf("clock set to %lld, read back %lld", static_cast<long long>(out.sent),
                                      static_cast<long long>(out.clock)));
        out.status = Status::NotConfirmed;
        out.notice = {Notice::Kind::Error, title,
                      "The TQ-60 did not take the new date and time: it was sent " + clockText(out.sent) +
                          ", but its clock reads " + out.clockText + ". Set the date and time again.",
                      true};
    } else {
        out.status = Status::Set;
        out.notice = {Notice::Kind::Info, title, "Date and time updated successfully!", true};
    }
    return out;
}

}  // namespace tq60
