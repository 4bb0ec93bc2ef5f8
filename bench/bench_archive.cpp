// The record archive's cost during a download and for an export: the time to
// commit one packet of 30 records (synchronous, as a download does) against
// the time a packet takes on the wire at 115200 baud, and the time and peak
// memory to export 1,000,000 archived records into a .csv file.
//   bench_archive WORK_FOLDER [RECORDS]
#include "ArchiveCommands.h"
#include "BenchSupport.h"
#include "RecordGenerator.h"
#include "SqliteArchive.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_archive WORK_FOLDER [RECORDS]\n");
        return 2;
    }
    const fs::path work = argv[1];
    const long total = argc > 2 ? std::atol(argv[2]) : 1000000;
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string file = (work / "archive.sqlite").string();

    // Records as a long-used instrument holds them: ids and times go on, erase after erase.
    tq60sim::GeneratorOptions g;
    const std::vector<std::string> lines = tq60sim::generateRecords(static_cast<int>(total), g);
    std::size_t bytes = 0;
    for (const auto& l : lines) bytes += l.size() + 2;

    tq60::archive::SqliteArchive store(file);
    const std::int64_t d = store.beginDownload(
        {"TQ60-01042", tq60::archive::utcNow(), "1.4", "TQ60 1.53.4", static_cast<int>(total), std::nullopt});
    // The first packets while the archive is small, then the rest in bulk.
    std::vector<double> firstPackets;
    auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < lines.size(); at += 30) {
        const std::vector<std::string> packet(lines.begin() + static_cast<long>(at),
                                              lines.begin() + static_cast<long>(std::min(at + 30, lines.size())));
        const auto t = std::chrono::steady_clock::now();
        store.addPacket(d, packet);
        if (firstPackets.size() < 200 || at + 30 * 200 >= lines.size()) firstPackets.push_back(since(t));
    }
    const double fill = since(start);
    store.endDownload(d, tq60::archive::DownloadState::Complete, tq60::archive::utcNow());
    double small = 0, large = 0;
    for (std::size_t i = 0; i < 200 && i < firstPackets.size(); ++i) small += firstPackets[i];
    for (std::size_t i = firstPackets.size() - std::min<std::size_t>(200, firstPackets.size()); i < firstPackets.size();
         ++i)
        large += firstPackets[i];
    const double packetWire = 30.0 * static_cast<double>(bytes) / static_cast<double>(lines.size()) * 10 / 115200;
    std::printf("packet of 30 records on the wire at 115200 baud: %.1f ms\n", packetWire * 1000);
    std::printf("commit of a packet, archive empty: %.2f ms (%.1f us a record)\n", small / 200 * 1000,
                small / 200 / 30 * 1e6);
    std::printf("commit of a packet, archive of %ld records: %.2f ms (%.1f us a record)\n", total, large / 200 * 1000,
                large / 200 / 30 * 1e6);
    std::printf("filling the archive with %ld records: %.1f s; file %.1f MB\n", total, fill,
                static_cast<double>(fs::file_size(file)) / 1e6);

    // Reopening (the check a download's start makes) and the export.
    start = std::chrono::steady_clock::now();
    tq60::ArchiveOpened opened = tq60::openArchiveFile(file);
    std::printf("opening the archive (with its quick check): %.2f s\n", since(start));
    const long before = bench::statusKb("VmHWM");
    start = std::chrono::steady_clock::now();
    const tq60::ArchiveExport out =
        tq60::exportArchive(*opened.store, {}, (work / "export.csv").string(), tq60::kTimeFormat24h, true);
    std::printf("export of %d records into .csv: %.1f s, peak memory %ld MB (before: %ld MB)\n", out.selected,
                since(start), bench::statusKb("VmHWM") / 1024, before / 1024);
    return 0;
}
