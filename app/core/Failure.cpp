/*
 * Turns an exception captured from a failed command into a Failure. describeFailure rethrows it so
 * that the catch clauses, tried in order, pick the kind, the box the user is shown and the detail
 * text. lostConnection and lowBatteryFailure build the two connection boxes, so every caller gets
 * the same wording.
 */
#include "Failure.h"

#include "FileReplace.h"
#include "GenOutputTable.h"
#include "SerialComm.h"

namespace tq60 {

Notice lostConnection() {
    return Notice{Notice::Kind::Error, "Communications Error",
                  "The utility lost the connection with the TQ-60. Check the cable and that the TQ-60 is switched on, "
                  "then try again.",
                  false};
}

Notice lowBatteryFailure() {
    return Notice{Notice::Kind::Error, "Low Battery",
                  "The TQ-60 reported that its battery is low and then stopped answering. Charge or replace the "
                  "battery and try again; nothing was erased.",
                  false};
}

Failure describeFailure(std::exception_ptr failure) {
    Failure f;
    auto error = [](const std::string& text) { return Notice{Notice::Kind::Error, "Error", text, true}; };
    // Catch order matters: std::exception and the catch-all come last, because a clause placed
    // below them would never be reached for anything they already match.
    try {
        std::rethrow_exception(failure);
    } catch (const orva::CancelError& e) {
        // A cancel gets no box: notice stays empty, so the user is shown nothing, and only the
        // kind and the exception's text are kept.
        f.kind = Failure::Kind::Cancelled;
        f.detail = e.what();
    } catch (const orva::LowBatteryError&) {
        // Here the detail repeats the box's own text rather than the exception's message.
        f = {Failure::Kind::LostConnection, lowBatteryFailure(), lowBatteryFailure().text};
    } catch (const orva::TransportError& e) {
        f = {Failure::Kind::LostConnection, lostConnection(), e.what()};
    } catch (const orva::PortError& e) {
        f = {Failure::Kind::LostConnection, lostConnection(), e.what()};
    } catch (const OutputError& e) {
        f = {Failure::Kind::File, error(e.what()), e.what()};
    } catch (const orva::FileError& e) {
        f = {Failure::Kind::File, error(e.what()), e.what()};
    } catch (const std::exception& e) {
        f = {Failure::Kind::Other, error(e.what()), e.what()};
    } catch (...) {
        f = {Failure::Kind::Other, error("The command failed."), "unknown failure"};
    }
    return f;
}

}  // namespace tq60
