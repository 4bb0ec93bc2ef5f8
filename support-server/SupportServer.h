// The maker's support server: version finder documents and the feedback script.
#pragma once

#include <cstddef>
#include <string>

namespace tq60::support {

struct ServerConfig {
    std::string documents;  // folder of the version finder documents; empty: none
    std::string listen = "127.0.0.1";
    int port = -1;   // 0: any free port
    std::string db;  // feedback database; empty: feedback is refused
    size_t maxBody = 20 * 1024 * 1024;
    double headTimeout = 10;   // seconds for a request's head to arrive
    double drainTimeout = 10;  // seconds that requests in flight have to finish when the server stops
};

// Binds, prints the base address as the first line of standard output, serves
// until SIGTERM or SIGINT (then answers the requests in flight, for at most
// drainTimeout seconds); logs each request to standard error. Returns the
// process exit code.
int runServer(const ServerConfig& config);

}  // namespace tq60::support
