/*
 * Looks up the latest published versions in small text documents under the server's
 * /versionfinder/ folder. fetch does the bounded GET, and lookup pairs it with one of the two
 * parsers. dottedLookup and getLatestFirmwareVersionEcho then turn the VersionReply into a result
 * with a fallback address; the dotted lookups also carry a LookupProblem, which lookupProblemText
 * turns into advice for the user. Parse errors quote the reply through quoted before it is logged.
 */
#include "GenVersion.h"

#include "Http.h"
#include "Version.h"
#include "orvaLogging.h"

#include <cstdlib>

namespace orva {
namespace {

const char* const kUtilityFailure = "Could not find latest utility version: ";
const char* const kFirmwareFailure = "Could not find latest firmware version: ";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string strip(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Always gives at least one part, and adjacent separators give empty parts: "1..2" split at '.'
// gives "1", "" and "2".
std::vector<std::string> splitAt(const std::string& text, char sep) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == sep) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Any run of blanks separates, and leading or trailing blanks add no empty word: " 7\t\nA " gives
// "7" and "A".
std::vector<std::string> splitAtBlankRuns(const std::string& text) {
    std::vector<std::string> parts;
    std::string word;
    for (char c : text) {
        if (isBlank(c)) {
            if (!word.empty()) parts.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) parts.push_back(std::move(word));
    return parts;
}

// A reply's text as it may appear in a log line: short, without control characters.
std::string quoted(const std::string& text) {
    // Stops after 80 bytes. A control byte is shown as \x with two hex digits, so a newline
    // becomes \x0a.
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < 80; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7f) ? strprintf("\\x%02x", c) : std::string(1, text[i]);
    }
    if (text.size() > 80) out += "...";
    return out + "\"";
}

// A decimal number of digits only (optionally signed when `sign`), within int.
bool readInt(const std::string& text, bool sign, int& value) {
    size_t i = 0;
    if (sign && !text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
    // At most nine digits after the sign, so atoi stays within int: 999999999 is below 2147483647.
    // An empty text or a lone sign gives false, and leading zeros pass ("007" reads as 7).
    if (i == text.size() || text.size() - i > 9) return false;
    for (size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
    }
    value = std::atoi(text.c_str());
    return true;
}

std::string documentUrl(const std::string& serverUrl, const std::string& name) {
    return serverUrl + "/versionfinder/" + name;
}

// Why a request brought no answer.
LookupProblem problemOf(const HttpResponse& r) {
    // Any status from 400 up counts as a server error before the error text is looked at.
    // Otherwise the text is searched for these timeout phrases, and anything else counts as no
    // connection.
    if (r.status >= 400) return LookupProblem::ServerError;
    if (r.error.find("timed out") != std::string::npos || r.error.find("no data moved") != std::string::npos ||
        r.error.find("Timeout") != std::string::npos)
        return LookupProblem::NoAnswer;
    return LookupProblem::NoConnection;
}

// Fetches a version finder document; on failure returns false with `why` and
// `problem` set.
bool fetch(const std::string& url, std::string& body, std::string& why, LookupProblem& problem) {
    HttpOptions options;
    options.bounds = lookupBounds();
    // Together with lookupBounds, caps how much a version document may bring in.
    options.maxAnswer = 64 * 1024;
    HttpResponse r = httpGet(url, options);
    if (!r.ok()) {
        why = r.error + " from " + url;
        problem = problemOf(r);
        return false;
    }
    body = std::move(r.body);
    return true;
}

template <class Parse>
VersionReply lookup(const std::string& url, Parse parse, LookupProblem& problem) {
    std::string body, why;
    if (!fetch(url, body, why, problem)) {
        VersionReply failed;
        failed.error = why;
        return failed;
    }
    // Set before every parse. Callers read it only when the reply carries an error, so after a
    // good parse it goes unused.
    problem = LookupProblem::NotUnderstood;  // when the parse fails
    return parse(body);
}

LatestVersion dottedLookup(const std::string& url, const std::string& defaultAddress, const char* failureText) {
    LookupProblem problem = LookupProblem::None;
    VersionReply reply = lookup(url, parseVersionReply, problem);
    if (!reply.error.empty()) {
        logLine(failureText + reply.error);
        // parseVersionReply sets the location before it checks the version, so the reply "3.x A"
        // fails but still yields "A" instead of the default page.
        return {versionNotFound(), reply.location.empty() ? defaultAddress : reply.location, problem, reply.error};
    }
    return {reply.version, reply.location};
}

}  // namespace

VersionReply parseVersionReply(const std::string& body) {
    VersionReply reply;
    const std::string text = strip(body);
    const std::vector<std::string> parts = splitAt(text, ' ');
    // Exactly one space must separate the two parts. "3.10.2 A" gives version 3, 10, 2 and
    // location "A"; two spaces make three parts and fail.
    if (parts.size() != 2) {
        reply.error = "the reply is not a version and an address separated by one space: " + quoted(text);
        return reply;
    }
    reply.location = parts[1];
    for (const std::string& piece : splitAt(parts[0], '.')) {
        int n = 0;
        if (!readInt(piece, false, n)) {
            reply.version.clear();
            reply.error = "the version is not made of decimal numbers: " + quoted(parts[0]);
            return reply;
        }
        reply.version.push_back(n);
    }
    return reply;
}

VersionReply parseVersionNumberReply(const std::string& body) {
    VersionReply reply;
    const std::vector<std::string> parts = splitAtBlankRuns(body);
    if (parts.size() != 2) {
        // A sign is allowed here, unlike in the dotted version: "-7 A" gives version -7.
        reply.error = "the reply is not a version number and an address: " + quoted(strip(body));
        return reply;
    }
    reply.location = parts[1];
    int n = 0;
    if (!readInt(parts[0], true, n)) {
        reply.error = "the version is not a decimal number: " + quoted(parts[0]);
        return reply;
    }
    reply.version = {n};
    return reply;
}

std::string lookupProblemText(const LatestVersion& latest) {
    switch (latest.problem) {
    case LookupProblem::None: return "The latest published version is not known: try again later.";
    case LookupProblem::NoConnection:
        return "The maker's server could not be reached: check that this computer is connected to the internet, "
               "then try again.";
    case LookupProblem::NoAnswer: return "The maker's server did not answer in time: try again later.";
    case LookupProblem::ServerError: {
        // "HTTP status " is 12 characters, so 15 takes three more: a why holding "HTTP status 503"
        // gives " (HTTP status 503)". Without that text the status part is left out.
        const size_t at = latest.why.find("HTTP status ");
        const std::string status = at == std::string::npos ? "" : " (" + latest.why.substr(at, 15) + ")";
        return "The maker's server could not give the version" + status + ": try again later.";
    }
    case LookupProblem::NotUnderstood:
        return "The maker's server gave an answer that could not be understood: try again later.";
    }
    return "";
}

LatestVersion getLatestUtilityVersion(const std::string& shortName, const std::string& serverUrl) {
    return dottedLookup(documentUrl(serverUrl, shortName + "Utility.txt"), supportPage(serverUrl), kUtilityFailure);
}

LatestVersion getLatestFirmwareVersion(const std::string& shortName, const std::string& serverUrl) {
    return dottedLookup(documentUrl(serverUrl, shortName + "Firmware.txt"), downloadPage(serverUrl), kFirmwareFailure);
}

LatestVersionNumber getLatestFirmwareVersionEcho(const std::string& shortName, const std::string& serverUrl) {
    LookupProblem problem = LookupProblem::None;
    VersionReply reply = lookup(documentUrl(serverUrl, shortName + "-Firmware.html"), parseVersionNumberReply, problem);
    if (!reply.error.empty()) {
        logLine(kFirmwareFailure + reply.error);
        // On failure the version comes back as 0, and the address falls back to the download page
        // unless the reply gave one.
        return {0, reply.location.empty() ? downloadPage(serverUrl) : reply.location};
    }
    // front() has an element here: a reply without an error got its single number from
    // parseVersionNumberReply.
    return {reply.version.front(), reply.location};
}

std::string safeBrowserAddress(const std::string& replyAddress, const std::string& fallback) {
    // An address that serverUrlFrom rejects is logged and replaced by the fallback.
    if (serverUrlFrom(replyAddress)) return replyAddress;
    logLine("Not opening the address from the server's reply, which is not an http or https address: " +
            quoted(replyAddress) + "; opening " + fallback + " instead");
    return fallback;
}

}  // namespace orva
