#include "ConnectionGuard.h"

#include "RequestFraming.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq60::support {

using Clock = std::chrono::steady_clock;

struct ConnectionGuard::Connection {
    int fd = -1;  // our own descriptor of the socket: it stays valid (and unique) until leave()
    ino_t inode = 0;
    std::string address;
    enum class State { WaitingForHead, Request } state = State::WaitingForHead;
    Clock::time_point since = Clock::now();
    bool cut = false;
};

namespace {

thread_local std::shared_ptr<ConnectionGuard::Connection> tCurrent;  // the connection the current worker serves

std::string peerAddress(int fd) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
    return text;
}

ino_t socketInode(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
    return st.st_ino;
}

// The accepted socket that no connection holds yet: the library hands a
// socket to its worker queue right after accepting it, and only its accept
// loop makes connected sockets in this process.
int newlyAccepted(const std::set<ino_t>& known) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == own) continue;
        const ino_t inode = socketInode(fd);
        if (inode == 0 || known.count(inode) || peerAddress(fd).empty()) continue;
        found = fd;
        break;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

// Serves each connection on a worker of its own, starting workers as they are
// needed (up to the bound) instead of queueing connections behind busy ones.
class GuardQueue : public httplib::TaskQueue {
public:
    GuardQueue(ConnectionGuard& guard, std::size_t maxWorkers) : guard_(guard), max_(maxWorkers) {}
    ~GuardQueue() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        const int sock = guard_.registerAccepted();
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.emplace_back(std::move(fn), sock);
        if (idle_ == 0 && workers_.size() < max_) workers_.emplace_back([this] { work(); });
        wake_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopped_) return;
            stopped_ = true;
        }
        guard_.drainAndCloseAll();
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;  // stopped, nothing left
            auto [fn, sock] = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            guard_.serve(sock, fn);
            lock.lock();
        }
    }

    ConnectionGuard& guard_;
    const std::size_t max_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::function<void()>, int>> jobs_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopped_ = false;
};

ConnectionGuard::ConnectionGuard(GuardLimits limits) : limits_(limits), watchdog_([this] { watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
}

httplib::TaskQueue* ConnectionGuard::newTaskQueue() { return new GuardQueue(*this, limits_.workers); }

int ConnectionGuard::registerAccepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<ino_t> known;
    for (const auto& c : open_) known.insert(c->inode);
    const int sock = newlyAccepted(known);
    if (sock < 0) return -1;
    auto c = std::make_shared<Connection>();
    c->fd = ::fcntl(sock, F_DUPFD_CLOEXEC, 0);
    c->inode = socketInode(sock);
    c->address = peerAddress(sock);
    if (c->fd < 0) return -1;
    // At the bound, the client's connection that has waited longest for a
    // request makes room; a client whose connections all carry requests waits
    // for one of them.
    std::size_t& count = perAddress_[c->address];
    if (count >= limits_.perClient) {
        std::shared_ptr<Connection> oldest;
        for (const auto& other : open_) {
            if (other->address != c->address || other->cut || other->state != Connection::State::WaitingForHead)
                continue;
            if (!oldest || other->since < oldest->since) oldest = other;
        }
        if (oldest) {
            cut(*oldest);
        } else {
            ::shutdown(c->fd, SHUT_RDWR);
            c->cut = true;
        }
    }
    ++count;
    open_.push_back(c);
    return c->fd;
}

void ConnectionGuard::serve(int fd, const std::function<void()>& fn) {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& open : open_) {
            if (open->fd == fd) c = open;
        }
    }
    tCurrent = c;
    fn();
    tCurrent.reset();
    if (!c) return;
    std::lock_guard<std::mutex> lock(mutex_);
    open_.remove(c);
    if (--perAddress_[c->address] == 0) perAddress_.erase(c->address);
    ::close(c->fd);
    drained_.notify_all();
}

namespace {
template <typename F>
void withCurrent(std::mutex& mutex, F f) {
    const auto c = tCurrent;
    if (!c) return;
    std::lock_guard<std::mutex> lock(mutex);
    f(*c);
}
}  // namespace

bool ConnectionGuard::headArrived() {
    bool open = true;
    withCurrent(mutex_, [&](Connection& c) {
        open = !c.cut;
        c.state = Connection::State::Request;
        c.since = Clock::now();
    });
    return open;
}

void ConnectionGuard::answered() {
    withCurrent(mutex_, [this](Connection& c) {
        c.state = Connection::State::WaitingForHead;
        c.since = Clock::now();
        if (draining_) {
            cut(c);  // the answer is out: no further request on this connection
            drained_.notify_all();
        }
    });
}

void ConnectionGuard::answerAndClose(const std::string& answer) {
    withCurrent(mutex_, [&](Connection& c) {
        for (std::size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::send(c.fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        cut(c);  // the library's own answer then fails, and it drops the connection
    });
}

bool ConnectionGuard::requestsInFlight() const {
    for (const auto& c : open_) {
        if (!c->cut && c->state == Connection::State::Request) return true;
    }
    return false;
}

void ConnectionGuard::drainAndCloseAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    draining_ = true;
    // A connection that waits for a request gets none any more; one whose
    // head is being read when it is cut is not handled (headArrived).
    for (const auto& c : open_) {
        if (c->state == Connection::State::WaitingForHead) cut(*c);
    }
    // A request in flight may have been stored already: its sender must hear
    // so, or it sends the same again.
    drained_.wait_for(lock, limits_.drainDeadline, [this] { return !requestsInFlight(); });
    for (const auto& c : open_) {
        if (!c->cut && c->state == Connection::State::Request) ++cutInFlight_;
        cut(*c);
    }
}

void ConnectionGuard::cut(Connection& c) {
    if (c.cut) return;
    c.cut = true;
    ::shutdown(c.fd, SHUT_RDWR);  // the worker's read or write ends at once
}

void ConnectionGuard::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
        const auto now = Clock::now();
        for (const auto& c : open_) {
            const auto limit =
                c->state == Connection::State::WaitingForHead ? limits_.headDeadline : limits_.bodyDeadline;
            if (now - c->since > limit) cut(*c);
        }
    }
}

GuardedServer::GuardedServer(GuardLimits limits) : guard_(limits) {
    new_task_queue = [this] { return guard_.newTaskQueue(); };
    set_socket_options([this](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = sock;
    });
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!guard_.headArrived()) {
            res.status = 503;  // the server is stopping; the answer cannot be sent any more
            return HandlerResponse::Handled;
        }
        // A head that leaves the end of the body in doubt (where a second,
        // hidden request could start): refused, and nothing more is read from
        // the connection.
        auto values = [&req](const char* name) {
            std::vector<std::string> out;
            for (std::size_t i = 0; i < req.get_header_value_count(name); ++i)
                out.push_back(req.get_header_value(name, i));
            return out;
        };
        if (auto why = ambiguousFraming(values("Content-Length"), values("Transfer-Encoding"))) {
            guard_.answerAndClose("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(why->size()) + "\r\nConnection: close\r\n\r\n" + *why);
            res.status = 400;
            return HandlerResponse::Handled;
        }
        return HandlerResponse::Unhandled;
    });
}

void GuardedServer::widenListenQueue() {
    if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
}

}  // namespace tq60::support
