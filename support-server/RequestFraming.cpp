/*
 * Decides whether a request's Content-Length and Transfer-Encoding values allow only one reading
 * of where its body ends, and returns the refusal text when they do not. Every Content-Length must
 * be digits only and equal to the first one. Any Transfer-Encoding rules out Content-Length
 * altogether and must be a single "chunked", in any letter case.
 */
#include "RequestFraming.h"

#include <strings.h>

namespace tq60::support {
namespace {

bool allDigits(const std::string& text) {
    // An empty value fails here, so an empty Content-Length header is reported as malformed.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ambiguousFraming(const std::vector<std::string>& contentLengths,
                                            const std::vector<std::string>& transferEncodings) {
    for (const std::string& length : contentLengths) {
        // "+13", " 13", "13, 13", "0x0d": read by some as 13, refused by others.
        if (!allDigits(length)) return "Malformed Content-Length header";
        // The comparison is on the text itself, so "13" and "013" conflict even though both are
        // digits only.
        if (length != contentLengths.front()) return "Conflicting Content-Length headers";
    }
    if (transferEncodings.empty()) return std::nullopt;
    if (!contentLengths.empty()) return "Transfer-Encoding together with Content-Length";
    if (transferEncodings.size() > 1) return "More than one Transfer-Encoding header";
    if (::strcasecmp(transferEncodings.front().c_str(), "chunked") != 0) return "Unsupported Transfer-Encoding";
    return std::nullopt;
}

}  // namespace tq60::support
