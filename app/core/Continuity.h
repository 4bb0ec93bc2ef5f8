// Whether the instrument still holds what the archive has of it, so that a
// download need only fetch the records after the newest archived one (and a
// broken download goes on where it stopped).
#pragma once

#include "ArchiveStore.h"
#include "SerialComm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tq60 {

struct Continuation {
    // The newest download of the instrument that holds records: its lines, in
    // their order, which the instrument still holds from its first record on.
    std::vector<std::string> lines;
    // The id of the first record not yet archived: the transfer begins there.
    int startId = 0;
};

// Asks the instrument for the packet from the id of the newest archived
// record of `serial` ("dump -range N 30") and compares its first line with
// the archived one. Equal: the lines to carry over and where to go on.
// Nothing when the archive holds no record of the instrument, when the line
// differs (erased since, another memory) or when the answer cannot be used:
// a full download. `exclude` is the download now beginning. Never throws.
std::optional<Continuation> findContinuation(orva::SerialComm& link, archive::ArchiveStore& store,
                                             const std::string& serial, std::int64_t exclude);

}  // namespace tq60
