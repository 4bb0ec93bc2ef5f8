// Text handling of the instrument's replies and packets: pure functions, no I/O.
#pragma once

#include "TextUtil.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orva {

// The reply text of raw bytes: everything before the first '>', trimmed.
std::string replyText(const std::string& raw);

// A packet split at CR; every piece is kept as it stands (a piece may start with LF).
std::vector<std::string> splitPacket(const std::string& packet);

// The record id of a record line: the decimal integer before its first comma
// (white space around the line ignored). Nothing for a line without a comma
// or whose first field is not an integer.
std::optional<std::int64_t> recordIdOf(const std::string& line);

// Sum of the bytes up to and including the last space, each taken as a signed
// 8-bit value, kept to its low 16 bits (0 when there is no space).
unsigned packetChecksum(const std::string& packet);

// Version numbers of a firmware name: the second word split at '.', each a
// decimal integer ("TQ60 1.52.20" -> 1, 52, 20). Nothing when it does not parse;
// `why` then says what was wrong.
std::optional<std::vector<int>> parseFirmwareVersion(const std::string& name, std::string* why = nullptr);

}  // namespace orva
