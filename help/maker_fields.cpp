// Writes the values that the help book's pages show from the program's own
// settings (the maker's contact details, the web pages, the version), one
// NAME=value line each, HTML-escaped, so that the pages never hold a second
// copy of them. With --rc, the maker's name and rights notice as definitions
// for the version information of the Windows programs (UTF-8, compiled with
// code page 65001). Run at build time: help_maker_fields [--rc] OUTPUT
#include "MakerInfo.h"
#include "version.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// HTML text: markup characters as entities, every non-ASCII character as a
// numeric character reference (the input is UTF-8).
std::string html(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        unsigned long code = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out += "&#" + std::to_string(code) + ";";
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// A string literal of a resource script: a quote is written twice.
std::string rcString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

int writeText(const char* path, const std::string& text) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) {
        std::perror(path);
        return 1;
    }
    const bool written = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool rc = argc == 3 && std::string(argv[1]) == "--rc";
    if (argc != 2 && !rc) {
        std::fprintf(stderr, "usage: %s [--rc] OUTPUT\n", argv[0]);
        return 2;
    }
    // The book shows the built-in server, whatever the build machine's environment says.
#ifdef _WIN32
    _putenv_s("TQ60_SERVER_URL", "");
#else
    unsetenv("TQ60_SERVER_URL");
#endif
    const orva::MakerInfo& m = orva::maker();
    if (rc) {
        return writeText(argv[2], "#define TQ60_MAKER_NAME " + rcString(m.name) + "\n#define TQ60_RIGHTS " +
                                      rcString(m.rightsNotice + " " + m.rightsLine2) + "\n");
    }
    std::string version;
    for (int part : tq60::utilityVersion()) version += (version.empty() ? "" : ".") + std::to_string(part);
    const std::vector<std::pair<std::string, std::string>> fields{
        {"MAKER_NAME", m.name},
        {"MAKER_ADDRESS1", m.addressLine1},
        {"MAKER_ADDRESS2", m.addressLine2},
        {"MAKER_TELEPHONE", m.telephone},
        {"MAKER_EMAIL", m.supportEmail},
        {"MAKER_WEB", m.webAddress},
        {"MAKER_RIGHTS", m.rightsNotice},
        {"MAKER_RIGHTS2", m.rightsLine2},
        {"MAKER_FIRMWARE_PAGE", orva::firmwareUpdatePageShort(m.serverUrl)},
        {"UTILITY_VERSION", version},
    };
    std::string text;
    for (const auto& [name, value] : fields) text += name + "=" + html(value) + "\n";
    return writeText(argv[1], text);
}
