// Text handling of the instrument's replies and packets: pure functions, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orva {

// Leading and trailing white space removed (space, tab, CR, LF, VT, FF).
std::string trim(const std::string& text);

// Words separated by white space.
std::vector<std::string> splitWords(const std::string& text);

// The reply text of raw bytes: everything before the first '>', trimmed.
std::string replyText(const std::string& raw);

// A packet split at CR; every piece is kept as it stands (a piece may start with LF).
std::vector<std::string> splitPacket(const std::string& packet);

// Sum of the bytes up to and including the last space, each taken as a signed
// 8-bit value, kept to its low 16 bits (0 when there is no space).
unsigned packetChecksum(const std::string& packet);

// A decimal integer: optional sign and digits only, nothing else, no overflow.
std::optional<std::int64_t> parseDecimal(const std::string& text);

// A hexadecimal integer (digits 0-9, a-f, A-F, optional "0x"), no overflow.
std::optional<std::int64_t> parseHex(const std::string& text);

// Version numbers of a firmware name: the second word split at '.', each a
// decimal integer ("TQ60 1.52.20" -> 1, 52, 20). Nothing when it does not parse;
// `why` then says what was wrong.
std::optional<std::vector<int>> parseFirmwareVersion(const std::string& name, std::string* why = nullptr);

}  // namespace orva
