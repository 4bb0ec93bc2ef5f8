// Support server benchmark: the time a normal request takes while 200 idle
// connections and 16 slow clients (one header line every 3 s) are open, and
// the throughput and latencies of 2,000 requests from 50 threads. Everything
// runs on loopback against a server this program starts.
#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Set once in main from the server's address before any client thread starts, then only read by
// every thread.
int gPort = 0;

// Opens a blocking TCP connection to the server on loopback, or returns -1 after closing the
// socket when connect fails. The 30 s receive timeout bounds each recv, so a stalled server gives
// a failed request rather than a hang.
int connectToServer() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(gPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One GET on a connection of its own; the seconds it took, or -1 when no
// whole answer with status 200 came.
double timedRequest() {
    const auto start = Clock::now();
    const int fd = connectToServer();
    if (fd < 0) return -1;
    // Connection: close makes the server end the connection after its answer, which is what ends
    // the recv loop below.
    const std::string request =
        "GET /versionfinder/TQ60Utility.txt HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    std::string answer;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // Success needs the answer to start with a 200 status line and to contain "1.4 ", the text
    // main writes into the served document.
    return answer.rfind("HTTP/1.1 200", 0) == 0 && answer.find("1.4 ") != std::string::npos ? took : -1;
}

// Takes the vector by value so that sorting leaves the caller's order alone. The index is p times
// the count, truncated and clamped to the last element: 10 values at 0.5 give index 5, and 2,000
// values at 0.99 give index 1980.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    // The process id in the folder name keeps runs started at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("tq60_bench_server_" + std::to_string(::getpid()));
    fs::create_directories(dir / "docs");
    std::ofstream(dir / "docs" / "TQ60Utility.txt") << "1.4 http://127.0.0.1/download\n";
    const bench::Server server =
        bench::startSupportServer({"--documents", (dir / "docs").string()}, (dir / "server.log").string());
    // The server's base address is expected to end in ":port"; without a colon no port can be
    // read, so the server is taken as not started.
    if (server.base.rfind(':') == std::string::npos) {
        std::fprintf(stderr, "the support server did not start\n");
        return 1;
    }
    gPort = std::atoi(server.base.c_str() + server.base.rfind(':') + 1);

    // 200 idle connections, then 16 clients that send one header line every 3 s.
    std::vector<int> idle;
    // Connections that fail are skipped, so fewer than 200 may stay open.
    for (int i = 0; i < 200; ++i) {
        const int fd = connectToServer();
        if (fd >= 0) idle.push_back(fd);
    }
    std::atomic<bool> stopSlow{false};
    std::vector<std::thread> slow;
    for (int i = 0; i < 16; ++i) {
        slow.emplace_back([&stopSlow] {
            const int fd = connectToServer();
            if (fd < 0) return;
            // The first send is the request line; after it each send is one more header line, and
            // the blank line that ends the headers is never sent, so the request never completes.
            std::string line = "GET /versionfinder/TQ60Utility.txt HTTP/1.1\r\n";
            for (int n = 0; !stopSlow; ++n) {
                if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) break;
                line = "X-Slow-" + std::to_string(n) + ": still coming\r\n";
                // Thirty sleeps of 100 ms make the 3 s gap while noticing stopSlow within 100 ms.
                for (int t = 0; t < 30 && !stopSlow; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(fd);
        });
    }
    // One second lets the idle and slow connections get established before the measured requests
    // begin.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<double> underLoad;
    for (int i = 0; i < 10; ++i) {
        underLoad.push_back(timedRequest());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    stopSlow = true;
    for (auto& t : slow) t.join();
    for (int fd : idle) ::close(fd);
    // Failed requests are returned as exactly -1.0, so an exact compare finds them; they are
    // removed so that the median and the slowest only cover answered requests.
    const long failedUnderLoad = std::count(underLoad.begin(), underLoad.end(), -1.0);
    underLoad.erase(std::remove(underLoad.begin(), underLoad.end(), -1.0), underLoad.end());

    // 2,000 requests from 50 threads, each on a connection of its own.
    std::vector<double> all;
    std::mutex allMutex;
    std::atomic<int> failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    // 50 threads of 40 requests each make the 2,000 requests.
    for (int t = 0; t < 50; ++t) {
        clients.emplace_back([&] {
            std::vector<double> mine;
            for (int i = 0; i < 40; ++i) {
                const double took = timedRequest();
                if (took < 0) ++failed;
                else mine.push_back(took);
            }
            // Each thread collects into its own vector and merges under the mutex once, at its
            // end.
            std::lock_guard<std::mutex> lock(allMutex);
            all.insert(all.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : clients) t.join();
    // The elapsed time includes starting and joining the threads.
    const double total = std::chrono::duration<double>(Clock::now() - start).count();

    ::kill(server.pid, SIGTERM);
    int status = 0;
    ::waitpid(server.pid, &status, 0);
    fs::remove_all(dir);

    std::printf("A normal request with 200 idle connections and 16 slow clients open (10 requests)\n");
    std::printf("  answered              %10zu of 10\n", underLoad.size());
    std::printf("  median                %10.1f ms\n", percentile(underLoad, 0.5) * 1000);
    std::printf("  slowest               %10.1f ms   (target: under 1000 ms)\n",
                underLoad.empty() ? 0.0 : *std::max_element(underLoad.begin(), underLoad.end()) * 1000);
    std::printf("2,000 requests from 50 threads, each on a new connection\n");
    std::printf("  answered              %10zu (%d failed)\n", all.size(), failed.load());
    std::printf("  elapsed               %10.2f s\n", total);
    // Only answered requests count towards throughput.
    std::printf("  throughput            %10.0f requests/s\n", static_cast<double>(all.size()) / total);
    std::printf("  median                %10.1f ms\n", percentile(all, 0.5) * 1000);
    std::printf("  99th percentile       %10.1f ms\n", percentile(all, 0.99) * 1000);
    std::printf("  slowest               %10.1f ms\n",
                all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()) * 1000);
    // A failure in either phase makes the exit status 1.
    return failedUnderLoad == 0 && failed == 0 ? 0 : 1;
}
