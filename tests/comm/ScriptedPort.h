// An in-memory SerialPort: each write is answered by a script, reads take the
// answer, and a read with nothing there waits out its time-out as a port would.
#pragma once

#include "SerialComm.h"
#include "SerialPort.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace testing_support {

struct PortScript {
    // Answer to one write (the bytes as written, "get -ver\r"); empty: silence.
    std::function<std::string(const std::string& written, int baud)> respond;
    // What happened, for the test to look at.
    std::vector<std::string> writes;
    std::vector<int> writeBauds;
    std::vector<int> baudChanges;
    bool closed = false;
    bool hungUp = false;  // every call throws PortError(Lost) from now on
};

class ScriptedPort : public orva::SerialPort {
public:
    ScriptedPort(std::shared_ptr<PortScript> script, int baud, double timeout)
        : script_(std::move(script)), baud_(baud), timeout_(timeout) {}

    std::string name() const override { return "scripted"; }
    void setBaudRate(int baud) override {
        check();
        baud_ = baud;
        script_->baudChanges.push_back(baud);
    }
    int baudRate() const override { return baud_; }
    void setTimeout(double s) override { timeout_ = s; }
    double timeout() const override { return timeout_; }
    void write(const std::string& bytes) override {
        check();
        script_->writes.push_back(bytes);
        script_->writeBauds.push_back(baud_);
        if (script_->respond) input_ += script_->respond(bytes, baud_);
    }
    std::string read(size_t n) override {
        check();
        if (input_.empty()) nap(timeout_);
        std::string out = input_.substr(0, n);
        input_.erase(0, out.size());
        return out;
    }
    size_t inWaiting() override {
        check();
        return input_.size();
    }
    bool waitReadable(double seconds) override {
        check();
        if (!input_.empty()) return true;
        nap(seconds);
        return false;
    }
    void resetInputBuffer() override {
        check();
        input_.clear();
    }
    void resetOutputBuffer() override { check(); }
    void drain() override { check(); }
    bool isOpen() const override { return !script_->closed; }
    void close() override { script_->closed = true; }

private:
    void check() const {
        if (script_->hungUp) throw orva::PortError(orva::PortError::Kind::Lost, "The connection was lost (hang-up).");
    }
    static void nap(double s) {
        if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
    }

    std::shared_ptr<PortScript> script_;
    std::string input_;
    int baud_;
    double timeout_;
};

// Options of a link on port number 2 that opens a ScriptedPort over `script`.
inline orva::LinkOptions scriptedOptions(std::shared_ptr<PortScript> script, double timeout) {
    orva::LinkOptions options;
    options.port = 2;
    options.timeout = timeout;
    options.probeTimeout = 0.002;
    options.hooks.openPort = [script](const std::string&, int baud, double t) {
        return std::make_unique<ScriptedPort>(script, baud, t);
    };
    return options;
}

// An instrument that answers every command at `baud` from a table, with the
// empty reply to the probe; commands not in the table get "?".
inline std::function<std::string(const std::string&, int)> answersAt(
    int baud, std::function<std::string(const std::string& command)> table) {
    return [baud, table](const std::string& written, int at) -> std::string {
        if (at != baud) return {};
        std::string cmd = written;
        while (!cmd.empty() && (cmd.back() == '\r' || cmd.back() == '\n')) cmd.pop_back();
        return table(cmd);
    };
}

}  // namespace testing_support
