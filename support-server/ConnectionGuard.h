// Keeps clients that hold connections open from starving the others: every
// connection is served by a worker of its own (up to a bound), a request's
// head and body must arrive within deadlines, and one client address holds a
// bounded number of connections (at the bound, its connection that has waited
// longest for a request is closed to make room).
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tq60::support {

struct GuardLimits {
    std::chrono::milliseconds headDeadline{10000};   // from the connection (or the last answer) to a whole head
    std::chrono::milliseconds bodyDeadline{120000};  // from the head to the answer
    std::size_t perClient = 64;                      // connections of one address
    std::size_t workers = 512;                       // connections served at once
    // When the server stops: how long requests in flight may take to be
    // answered before their connections are cut.
    std::chrono::milliseconds drainDeadline{10000};
};

class ConnectionGuard {
public:
    explicit ConnectionGuard(GuardLimits limits);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    struct Connection;

    // The worker pool for httplib::Server::new_task_queue.
    httplib::TaskQueue* newTaskQueue();

    // The socket just accepted (found among the process's descriptors): kept
    // as a connection of its client, which may close the client's oldest idle
    // one. Returns the guard's descriptor of it, -1 when none was found.
    int registerAccepted();
    // Runs the library's serving of that connection on the current worker.
    void serve(int fd, const std::function<void()>& fn);
    // The current worker's request: its head has arrived / its answer is
    // written. headArrived is false when the connection was closed meanwhile
    // (the server is stopping): the request is not to be handled, since its
    // answer could not be sent. Once the server is stopping, an answered
    // connection is closed.
    bool headArrived();
    void answered();
    // Sends `answer` (a whole HTTP response) on the current worker's
    // connection and ends it: nothing more is read from it, so bytes after the
    // request's head are never taken for another request.
    void answerAndClose(const std::string& answer);
    // The server is stopping: closes the connections that wait for a
    // request at once, lets those with a request in flight have its answer
    // (for drainDeadline at most), then ends every connection.
    void drainAndCloseAll();
    // Requests still in flight when the drain's deadline had passed.
    std::size_t cutInFlight() const { return cutInFlight_; }

private:
    void watch();
    void cut(Connection& c);
    bool requestsInFlight() const;  // under mutex_

    GuardLimits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::list<std::shared_ptr<Connection>> open_;
    std::map<std::string, std::size_t> perAddress_;
    bool stopping_ = false;
    bool draining_ = false;
    std::size_t cutInFlight_ = 0;
    std::condition_variable drained_;
    std::thread watchdog_;
};

// An httplib server whose sockets pass through a ConnectionGuard, with a
// listen queue long enough for bursts of clients.
class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(GuardLimits limits);
    ConnectionGuard& guard() { return guard_; }
    // After binding: a longer queue of connections waiting to be accepted.
    void widenListenQueue();

private:
    ConnectionGuard guard_;
    int listenSocket_ = -1;
};

}  // namespace tq60::support
