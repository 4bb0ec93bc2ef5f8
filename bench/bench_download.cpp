// Download benchmark: 1,000 and 10,000 records from the simulated TQ-60 at
// 115200 baud through the real serial layer. Prints the effective throughput as
// a share of the wire limit (packet bytes / 11,520 bytes/s / elapsed) and the
// CPU time of the downloading thread. Not a test: it only reports.
#include "Framing.h"
#include "SerialComm.h"
#include "SimulatedTQ60.h"
#include "orvaLogging.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Bytes of every packet as the instrument sends it, terminator and prompts included.
size_t packetBytes(const std::vector<std::string>& records, size_t packetSize) {
    size_t total = 0;
    for (size_t begin = 0;; begin += packetSize) {
        size_t count = begin < records.size() ? std::min(packetSize, records.size() - begin) : 0;
        std::string text;
        for (size_t i = begin; i < begin + count; ++i) text += records[i] + "\r\n";
        text += std::to_string(count) + " ";
        text += std::to_string(orva::packetChecksum(text));
        total += text.size() + 3;  // "\r\n>"
        if (count == 0) return total;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 10000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    }
    orva::setLogSink([](const std::string&) {});
    const double wireBytesPerSecond = 115200 / 10.0;
    std::printf("%9s %10s %10s %10s %12s %10s %8s\n", "records", "bytes", "elapsed s", "wire s", "throughput", "cpu s",
                "cpu");
    for (int n : sizes) {
        tq60sim::SimulatedTQ60 sim;
        sim.generateRecords(n);
        const size_t bytes = packetBytes(sim.records(), orva::SerialComm::kPacketSize);

        int yields = 0;
        orva::LinkOptions options;
        options.port = sim.devicePath();
        options.timeout = 14;
        options.hooks.yield = [&] { return ++yields, true; };
        orva::SerialComm link(options);
        link.setMinBaud();

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        orva::DumpResult r = link.getSmartDump();
        const double cpu = cpuSeconds() - cpuStart;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        link.close();
        if (r.status != orva::DumpResult::Status::Ok || r.lines.size() != static_cast<size_t>(n)) {
            std::fprintf(stderr, "download of %d records failed (%zu lines)\n", n, r.lines.size());
            return 1;
        }
        const double wire = bytes / wireBytesPerSecond;
        std::printf("%9d %10zu %10.2f %10.2f %11.1f%% %10.3f %7.2f%%   (%d yields)\n", n, bytes, elapsed, wire,
                    100.0 * wire / elapsed, cpu, 100.0 * cpu / elapsed, yields);
    }
    return 0;
}
