/*
 * Runs a loopback TCP listener on a kernel-chosen port. An accept thread polls every 20 ms and
 * starts one thread per connection that runs the test's handler with the descriptor and the
 * server. Teardown sets stopping_, joins the acceptor, shuts down every connection so blocked recv
 * calls return, joins the handler threads, and only then closes the descriptors. The static
 * helpers read a request head, pull out Content-Length, write whole buffers and build a
 * close-delimited answer. readBody and hold watch stopping_ so that handlers end when the server
 * is torn down.
 */
#include "RawSocketServer.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

RawSocketServer::RawSocketServer(Handler handler, int receiveBuffer) : handler_(std::move(handler)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The buffer is set on the listening socket before listen, so connections accepted from it
    // start with that size.
    if (receiveBuffer > 0) ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port stays zero from the value-initialization, so bind takes a free port, and
    // getsockname reads it back into port_.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

RawSocketServer::~RawSocketServer() {
    stopping_ = true;
    // The acceptor is joined before the lists are walked, so no connection or handler thread can
    // be added during the shutdown.
    acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);  // ends blocked reads
    }
    for (auto& t : handlers_) t.join();
    // Descriptors are closed only after every handler has ended, so no handler can act on a
    // descriptor number that has already been closed and reused.
    for (int fd : connections_) ::close(fd);
    ::close(listen_);
}

void RawSocketServer::hold(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Checks every 10 ms, so a holding handler returns within about 10 ms of teardown.
    while (!stopping_ && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string RawSocketServer::readHead(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
    return head;
}

size_t RawSocketServer::contentLength(const std::string& head) {
    for (const char* key : {"Content-Length:", "content-length:"}) {
        // 15 is the length of both spellings, so `at + 15` points just past the colon. stoul skips
        // the space: for "Content-Length: 42\r\n" the result is 42. Any other capitalization gives
        // 0.
        if (size_t at = head.find(key); at != std::string::npos) return std::stoul(head.substr(at + 15));
    }
    return 0;
}

size_t RawSocketServer::readBody(int fd, size_t n, size_t chunk, std::chrono::milliseconds pause) {
    std::vector<char> buf(chunk);
    size_t done = 0;
    while (done < n && !stopping_) {
        // Never asks for more than what is left. For example, with n = 100000 and chunk 65536, the
        // reads request 65536 and then 34464.
        const ssize_t got = ::recv(fd, buf.data(), std::min(chunk, n - done), 0);
        // A close by the peer (0) or an error ends the loop early, and the short count tells the
        // test how far the sender got.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
        if (pause.count()) std::this_thread::sleep_for(pause);
    }
    return done;
}

bool RawSocketServer::sendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into a false return instead of SIGPIPE.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string RawSocketServer::answer(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

void RawSocketServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listen_, POLLIN, 0};
        // The 20 ms timeout lets the loop see stopping_ even when nobody connects.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted_;
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.push_back(fd);
        // The thread is stored under the lock so that the destructor can shut down and join it.
        handlers_.emplace_back([this, fd] { handler_(fd, *this); });
    }
}

}  // namespace testsupport
