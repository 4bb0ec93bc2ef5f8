/*
 * Decides whether a download may resume after the newest archived record. It reads that record
 * back from the instrument through link.query and compares it with the archive's copy.
 */
#include "Continuity.h"

#include "Framing.h"
#include "orvaLogging.h"

#include <limits>

namespace tq60 {

std::optional<Continuation> findContinuation(orva::SerialComm& link, archive::ArchiveStore& store,
                                             const std::string& serial, std::int64_t exclude) {
    try {
        std::vector<archive::DownloadRow> downloads = store.downloads(serial);
        // Walks the downloads from the last row back, skipping the one now beginning and any that
        // received nothing. The first row left decides: an unsound one ends the search instead of
        // falling back to an older download.
        for (auto it = downloads.rbegin(); it != downloads.rend(); ++it) {
            if (it->id == exclude || it->received == 0) continue;
            if (!it->sound) {
                orva::logLine("continuity: the newest download has gaps or records out of order; a full download");
                return std::nullopt;
            }
            Continuation c;
            c.lines = store.downloadLines(it->id);
            const std::string& newest = c.lines.back();
            const std::optional<std::int64_t> id = orva::recordIdOf(newest);
            // The id must stay below the int maximum so that startId, the id plus one, fits in an
            // int; archived record 683 gives startId 684.
            if (!id || *id < 0 || *id >= std::numeric_limits<int>::max()) return std::nullopt;
            const std::string text = link.query(
                orva::strprintf("dump -range %lld %d", static_cast<long long>(*id), orva::SerialComm::kPacketSize));
            const std::vector<std::string> packet = orva::splitPacket(text);
            // The reply must split into at least a record and its checksum, and the checksum must
            // match the text; otherwise the code falls back to a full download.
            if (packet.size() < 2 || !orva::SerialComm::verifyChecksum(text, packet.back())) {
                orva::logLine("continuity: the packet from the newest archived record did not arrive whole");
                return std::nullopt;
            }
            if (orva::trim(packet.front()) != newest) {
                orva::logLine(orva::strprintf("continuity: record %lld differs from the archived one; a full download",
                                              static_cast<long long>(*id)));
                return std::nullopt;
            }
            c.startId = static_cast<int>(*id) + 1;
            orva::logLine(
                orva::strprintf("continuity: the TQ-60 still holds the %zu archived records; from record %d on",
                                c.lines.size(), c.startId));
            return c;
        }
    } catch (const std::exception& e) {
        orva::logLine(std::string("continuity: not checked: ") + e.what());
    }
    return std::nullopt;
}

}  // namespace tq60
