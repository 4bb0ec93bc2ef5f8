/*
 * Runs the HTTP server. It opens the documents folder and the feedback database named in the
 * config and registers a document route and the feedback script on a GuardedServer. It then binds,
 * prints the address and serves until a stop signal. A feedback request passes through
 * submissionFrom, which turns a multipart, URL-encoded or GET form into a Submission, and then
 * FeedbackStore::add; the client hears of success only after add returns. One mutex serialises the
 * log lines written by worker threads. A dedicated thread waits for SIGTERM or SIGINT and stops
 * the server, and the main thread joins it and reports the requests that were cut off.
 */
#include "SupportServer.h"

#include "ConnectionGuard.h"
#include "Documents.h"
#include "FeedbackStore.h"
#include "SafeName.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tq60::support {
namespace {

const char* const kScript = "/php-bin/app_feedback.php";

std::mutex logMutex;

void logRequest(const httplib::Request& req, const httplib::Response& res) {
    // The query may carry a submission's personal details: the path alone is logged.
    const std::string line = utcNow() + " " + req.remote_addr + " " + printable(req.method) + " " +
                             printable(req.path) + " " + std::to_string(res.status) + "\n";
    std::lock_guard<std::mutex> lock(logMutex);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void logNote(const std::string& text) {
    std::lock_guard<std::mutex> lock(logMutex);
    std::fprintf(stderr, "%s %s\n", utcNow().c_str(), text.c_str());
    std::fflush(stderr);
}

bool isKnownField(const std::string& name) {
    for (const std::string& known : feedbackFieldNames()) {
        if (known == name) return true;
    }
    return false;
}

// A text value: a known field the first time it comes, any other is kept as a part.
void addText(Submission& s, const std::string& name, const std::string& value) {
    // A repeated known field keeps its first value as the field and turns each later value into a
    // text part. So "name=a&name=b" stores field name as "a" and a part holding "b", and no value
    // that was sent is dropped.
    if (isKnownField(name) && !s.field(name)) {
        s.fields.emplace_back(name, value);
    } else {
        s.parts.push_back({name, "", "text/plain", value});
    }
}

// rfind from position 0 can only match at the start, so "application/x-www-form-urlencoded;
// charset=utf-8" still counts.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The submission a request carries; nothing when it is not a form.
std::optional<Submission> submissionFrom(const httplib::Request& req) {
    Submission s;
    s.received = utcNow();
    s.client = req.remote_addr;
    s.userAgent = req.get_header_value("User-Agent");
    if (req.method == "POST" && req.is_multipart_form_data()) {
        // The library has parsed the parts and refused a broken form already.
        for (const auto& [name, part] : req.files) {
            // A multipart part without a file name is a text value, so known fields sent as
            // multipart land in fields just as URL-encoded ones do.
            if (part.filename.empty()) {
                addText(s, name, part.content);
            } else {
                s.parts.push_back({name, part.filename, part.content_type, part.content});
            }
        }
    } else if ((req.method == "POST" &&
                startsWith(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded")) ||
               req.method == "GET") {
        for (const auto& [name, value] : req.params) addText(s, name, value);
    } else {
        return std::nullopt;
    }
    // A form with no values at all is refused rather than stored as an empty submission.
    if (s.fields.empty() && s.parts.empty()) return std::nullopt;
    return s;
}

void answer(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain");
}

std::string baseAddress(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

int runServer(const ServerConfig& config) {
    std::unique_ptr<Documents> documents;
    std::unique_ptr<FeedbackStore> store;
    try {
        if (!config.documents.empty()) documents = std::make_unique<Documents>(config.documents);
        if (!config.db.empty()) store = std::make_unique<FeedbackStore>(config.db, FeedbackStore::Mode::Create);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tq60-support-server: %s\n", e.what());
        return 1;
    }

    // SIGTERM and SIGINT are taken by one thread that stops the server; every
    // other thread (also the library's workers, started later) has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // This must happen before any other thread starts, because new threads inherit the mask.
    // Otherwise a stop signal could be delivered to a worker and end the process by its default
    // action instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a socket the client has closed fails with an error instead
    // of killing the process.
    signal(SIGPIPE, SIG_IGN);

    GuardLimits limits;
    // Seconds become whole milliseconds: 0.5 gives 500 ms, and anything below a millisecond is
    // dropped.
    limits.headDeadline = std::chrono::milliseconds(static_cast<long long>(config.headTimeout * 1000));
    limits.drainDeadline = std::chrono::milliseconds(static_cast<long long>(config.drainTimeout * 1000));
    GuardedServer server(limits);
    server.set_payload_max_length(config.maxBody);
    // The logger runs for each handled request, so it is also where the guard learns that a
    // request was answered, before the line is written.
    server.set_logger([&server](const httplib::Request& req, const httplib::Response& res) {
        server.guard().answered();
        logRequest(req, res);
    });

    server.Get(R"(/versionfinder/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        if (!documents) return answer(res, 404, "Not Found");
        const Documents::Lookup doc = documents->find(req.matches[1].str());
        switch (doc.status) {
        case Documents::Status::Found: return answer(res, 200, doc.content);
        case Documents::Status::Refused: return answer(res, 403, "Forbidden");
        case Documents::Status::NotFound: return answer(res, 404, "Not Found");
        }
    });

    // One handler serves both POST and GET on the script path.
    auto feedback = [&](const httplib::Request& req, httplib::Response& res) {
        if (!store) return answer(res, 503, "Feedback is not received here");
        std::optional<Submission> s = submissionFrom(req);
        if (!s) return answer(res, 400, "Not a feedback form");
        try {
            const long long number = store->add(*s);
            logNote("stored feedback " + std::to_string(number) + " from " + s->client);
        } catch (const StoreError& e) {
            logNote(std::string("could not store feedback: ") + e.what());
            return answer(res, 500, "Could not store the feedback");
        }
        answer(res, 200, "Script Completed");  // only once the submission is committed
    };
    server.Post(kScript, feedback);
    server.Get(kScript, feedback);

    int port = config.port;
    if (port == 0) {
        // Port 0 asks for any free port, and the port actually taken is the one printed in the
        // address below.
        port = server.bind_to_any_port(config.listen);
        if (port < 0) port = -1;
    } else if (!server.bind_to_port(config.listen, port)) {
        port = -1;
    }
    // The config's port is printed, not the failed result, so a failed bind to any port shows port
    // 0.
    if (port <= 0) {
        std::fprintf(stderr, "tq60-support-server: cannot listen on %s port %d\n", config.listen.c_str(), config.port);
        return 1;
    }
    server.widenListenQueue();
    std::printf("%s\n", baseAddress(config.listen, port).c_str());
    std::fflush(stdout);

    std::atomic<bool> signalled{false};
    std::atomic<bool> serving{true};
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // When serving has already ended, the signal is the SIGTERM the main thread sends below to
        // wake this thread, and there is nothing to stop.
        if (!serving) return;
        signalled = true;
        // A signal that comes as soon as the address is printed may come
        // before the server runs, when stopping it does nothing: the stop
        // waits until it runs (or has ended).
        while (serving && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (serving) server.stop();
    });
    const bool served = server.listen_after_bind();
    serving = false;
    // Without a signal the stopper is still in sigwait. A SIGTERM aimed at that thread, where it
    // is blocked, stays pending until sigwait takes it, so the join below can return.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);  // ends the stopper's wait
    stopper.join();
    if (const std::size_t cut = server.guard().cutInFlight())
        logNote(std::to_string(cut) + " request(s) still in flight were cut off unanswered");
    logNote(signalled ? "stopped" : "stopped serving");
    // A signalled stop always exits with 0; otherwise the exit code is 0 only when serving itself
    // ended with success.
    return signalled || served ? 0 : 1;
}

}  // namespace tq60::support
