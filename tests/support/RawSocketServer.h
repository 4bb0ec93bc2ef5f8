// A loopback TCP server whose connections the test handles byte by byte: one
// that never answers, stalls half-way through an answer, reads slowly, or
// answers with a text of its choice.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The handlers work on the connection's descriptor.
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

class RawSocketServer {
public:
    using Handler = std::function<void(int fd, RawSocketServer& server)>;

    // `receiveBuffer` > 0 makes the connections' receive buffers that small
    // (a slow reader then really holds the sender back).
    explicit RawSocketServer(Handler handler, int receiveBuffer = 0);
    ~RawSocketServer();
    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool stopping() const { return stopping_; }
    int accepted() const { return accepted_; }

    // Waits without answering until the server is torn down (or `limit` passes).
    void hold(std::chrono::milliseconds limit = std::chrono::milliseconds(30000));

    // --- helpers for handlers ---

    // Reads up to the blank line that ends a request's head.
    static std::string readHead(int fd);
    static size_t contentLength(const std::string& head);
    // Reads `n` bytes, `chunk` at a time with `pause` after each; returns the count read.
    size_t readBody(int fd, size_t n, size_t chunk = 65536,
                    std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    static bool sendAll(int fd, const std::string& data);
    static std::string answer(int status, const std::string& body);

private:
    void acceptLoop();

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> connections_;
    std::vector<std::thread> handlers_;
};

}  // namespace testsupport
