// tq60-support-server: the maker's support server for the TQ-60 Utility.
#include "FeedbackCommands.h"
#include "SupportServer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kHelp =
    "usage: tq60-support-server --documents DIR --port N [--listen ADDRESS] [--db FILE] [--max-body BYTES]\n"
    "                           [--head-timeout SECONDS] [--drain-timeout SECONDS]\n"
    "       tq60-support-server feedback list --db FILE\n"
    "       tq60-support-server feedback show N --db FILE\n"
    "       tq60-support-server feedback export N DIR --db FILE\n"
    "       tq60-support-server --version | --help\n"
    "\n"
    "Serves the version finder documents of DIR under /versionfinder/ and receives\n"
    "feedback at /php-bin/app_feedback.php into the SQLite database FILE.\n"
    "\n"
    "  --documents DIR   folder of the version finder documents\n"
    "  --port N          port to listen on; 0 takes a free one\n"
    "  --listen ADDRESS  address to listen on (default 127.0.0.1)\n"
    "  --db FILE         feedback database, created when missing; without it\n"
    "                    feedback is refused\n"
    "  --max-body BYTES  largest request body accepted (default 20971520)\n"
    "  --head-timeout SECONDS\n"
    "                    time a client has to send a request's head (default 10);\n"
    "                    a body then has 120 seconds, and one address holds at\n"
    "                    most 64 connections (at the bound its oldest idle one\n"
    "                    is closed)\n"
    "  --drain-timeout SECONDS\n"
    "                    when stopping, time the requests in flight have to be\n"
    "                    answered (default 10)\n"
    "\n"
    "The first line printed is the base address served, e.g. http://127.0.0.1:40123.\n"
    "Each request is logged to standard error. SIGTERM or SIGINT stops the server:\n"
    "it takes no new request, and answers those in flight before it ends.\n";

int usageError(const std::string& what) {
    std::fprintf(stderr, "tq60-support-server: %s\n(see tq60-support-server --help)\n", what.c_str());
    return 2;
}

// Accepts only a plain unsigned decimal. At most 18 digits stay below 2^64, so stoull cannot
// overflow, and signs, spaces and empty text are refused before the conversion. For example "007"
// gives 7, and "65536" fails against a max of 65535.
bool readCount(const std::string& text, unsigned long long max, unsigned long long& out) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoull(text);
    return out <= max;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // "feedback" switches to the database commands only as the first argument, and those commands
    // get the remaining arguments. Anywhere else it is an unknown argument.
    if (!args.empty() && args[0] == "feedback") {
        return tq60::support::runFeedbackCommand({args.begin() + 1, args.end()});
    }
    tq60::support::ServerConfig config;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help and version end the run as soon as they are reached. Arguments before them must
        // already be valid, and arguments after them are never looked at.
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("tq60-support-server %s\n", TQ60_VERSION);
            return 0;
        }
        // Only options that take a value are known, so options and values must alternate. A value
        // is consumed by ++i and never checked as an option: "--listen --port" takes "--port" as
        // the address.
        if (a != "--documents" && a != "--port" && a != "--listen" && a != "--db" && a != "--max-body" &&
            a != "--head-timeout" && a != "--drain-timeout") {
            return usageError("unknown argument " + a);
        }
        if (i + 1 >= args.size()) return usageError(a + " needs a value");
        const std::string& value = args[++i];
        unsigned long long n = 0;
        // When an option is repeated, its last value wins.
        if (a == "--documents") {
            config.documents = value;
        } else if (a == "--listen") {
            config.listen = value;
        } else if (a == "--db") {
            config.db = value;
        } else if (a == "--port") {
            if (!readCount(value, 65535, n)) return usageError("--port needs a number from 0 to 65535");
            config.port = static_cast<int>(n);
        } else if (a == "--head-timeout") {
            // Unlike --drain-timeout, a head timeout of 0 is refused.
            if (!readCount(value, 3600, n) || n == 0) return usageError("--head-timeout needs seconds from 1 to 3600");
            config.headTimeout = static_cast<double>(n);
        } else if (a == "--drain-timeout") {
            if (!readCount(value, 3600, n)) return usageError("--drain-timeout needs seconds from 0 to 3600");
            config.drainTimeout = static_cast<double>(n);
        } else {
            // The body limit may be from 1 byte up to 2^32 bytes (4294967296) inclusive.
            if (!readCount(value, 1ull << 32, n) || n == 0) return usageError("--max-body needs a number of bytes");
            config.maxBody = static_cast<size_t>(n);
        }
    }
    // ServerConfig starts the port at -1, so a negative port here means --port was never given; 0
    // is valid.
    if (config.port < 0) return usageError("--port is required");
    // Each of the two options enables one service, so at least one must be given.
    if (config.documents.empty() && config.db.empty()) return usageError("give --documents DIR, --db FILE or both");
    return tq60::support::runServer(config);
}
