#include "DeviceCommands.h"

#include "orvaLogging.h"
#include "orvasecond.h"

#include <cctype>

namespace tq60 {
namespace {

// True when `word` stands in `text` as a word of its own ("ERROR", "ERROR: 3"),
// not inside another ("ERRORS", "NOERROR").
bool holdsWord(const std::string& text, const std::string& word) {
    auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end]))) return true;
    }
    return false;
}

}  // namespace

orva::DeviceInfo readStatus(orva::SerialComm& link, const StatusFn& status) {
    report(status, 90, "Requesting Information...");
    orva::DeviceInfo info = link.getInfo();
    report(status, 0, "Displaying Information...");
    return info;
}

Question confirmEraseQuestion(int records) {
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

ClockOutcome setClock(orva::SerialComm& link, const std::function<void(const Notice&)>& announce) {
    link.setTime(orva::getOrvaSec());  // the instrument's reply is not examined
    ClockOutcome out;
    out.notice = {Notice::Kind::Info, "Update Date/Time", "Date and time updated successfully!", true};
    if (announce) announce(out.notice);
    out.clock = link.getInfo().orvatime;
    out.clockText = orva::orvaToAsciiClean(static_cast<double>(out.clock));
    return out;
}

}  // namespace tq60
