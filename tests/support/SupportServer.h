// The real tq60-support-server, started on a free loopback port for a test
// (needs the SERVER option of tq60_add_test).
#pragma once

#include "TestPaths.h"
#include "TestSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SupportServerProcess {
public:
    // Starts the server with `args` (e.g. --documents DIR --db FILE) and
    // "--port 0"; its output is kept in `workDir`/server.
    SupportServerProcess(const fs::path& workDir, std::vector<std::string> args) : dir_(workDir / "server") {
        fs::create_directories(dir_);
        args.push_back("--port");
        args.push_back("0");
        child_ = std::make_unique<ChildProcess>(testpaths::kSupportServer, std::move(args), dir_);
        // The first line printed is the base address.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string out = slurp(dir_ / "stdout.txt");
            if (size_t nl = out.find('\n'); nl != std::string::npos) {
                base_ = out.substr(0, nl);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the support server printed no address; stderr: " << child_->errSoFar();
    }

    const std::string& base() const { return base_; }
    std::string log() const { return child_->errSoFar(); }

    // Sends `sig` and waits for the server to end.
    ProcessRun stop(int sig = SIGTERM) {
        signal(sig);
        return wait();
    }
    void signal(int sig) { child_->signal(sig); }
    ProcessRun wait() { return child_->wait(); }

private:
    fs::path dir_;
    std::unique_ptr<ChildProcess> child_;
    std::string base_;
};

}  // namespace testsupport
