#include "LocaleDateFormat.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

namespace orva {
namespace {

// A piece of a workbook format: a date or time code, or literal text.
struct Piece {
    bool code;
    std::string text;
};

// Literal characters a workbook format shows without quotes.
bool plainLiteral(char c) { return std::strchr(" .,/-:()", c) != nullptr && c != '\0'; }

class Converter {
public:
    explicit Converter(const LocaleTimeFormats& formats) : formats_(formats) {}

    // Appends the pieces of a strftime pattern; false for a conversion
    // without a workbook code.
    bool add(const std::string& pattern, int depth = 0) {
        if (depth > 2) return false;  // a pattern that refers to itself
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] != '%') {
                literal(std::string(1, pattern[i]));
                continue;
            }
            if (++i >= pattern.size()) return false;
            // glibc flags: '-' and '_' drop the zero padding, '0' keeps it,
            // '^' and '#' change letter case, which workbook codes do not show.
            char flag = 0;
            while (i < pattern.size() && std::strchr("-_0^#", pattern[i])) flag = pattern[i++];
            if (i >= pattern.size()) return false;
            char conv = pattern[i];
            if (conv == 'E') return false;  // era-based years and dates
            if (conv == 'O') {
                // Alternative digits: shown with the usual digits.
                if (++i >= pattern.size() || !std::strchr("deHIlmMSy", pattern[i])) return false;
                conv = pattern[i];
            }
            const bool unpadded = flag == '-' || flag == '_';
            if (!conversion(conv, unpadded, flag == '0', depth)) return false;
        }
        return true;
    }

    std::string render() {
        trimBlanks();
        std::string out, quoted;
        auto closeQuote = [&] {
            if (quoted.empty()) return;
            out += "\"" + quoted + "\"";
            quoted.clear();
        };
        for (const Piece& p : pieces_) {
            if (p.code) {
                closeQuote();
                out += p.text;
                continue;
            }
            for (char c : p.text) {
                if (c == '"') {
                    closeQuote();
                    out += "\\\"";
                } else if (plainLiteral(c) && quoted.empty()) {
                    out += c;
                } else if (plainLiteral(c)) {
                    // A separator right after quoted text: keep it outside.
                    closeQuote();
                    out += c;
                } else {
                    quoted += c;
                }
            }
        }
        closeQuote();
        return out;
    }

    bool hasCode() const {
        for (const Piece& p : pieces_) {
            if (p.code) return true;
        }
        return false;
    }

    void literal(const std::string& text) { pieces_.push_back({false, text}); }

private:
    void code(const char* text) { pieces_.push_back({true, text}); }

    bool conversion(char conv, bool unpadded, bool padded, int depth) {
        switch (conv) {
        case 'd': code(unpadded ? "d" : "dd"); return true;
        case 'e': code(padded ? "dd" : "d"); return true;
        case 'm': code(unpadded ? "m" : "mm"); return true;
        case 'y': code("yy"); return true;
        case 'Y': code("yyyy"); return true;
        case 'b':
        case 'h': code("mmm"); return true;
        case 'B': code("mmmm"); return true;
        case 'a': code("ddd"); return true;
        case 'A': code("dddd"); return true;
        case 'H':
        case 'I': code(unpadded ? "h" : "hh"); return true;
        case 'k':
        case 'l': code(padded ? "hh" : "h"); return true;
        case 'M': code(unpadded ? "m" : "mm"); return true;
        case 'S': code(unpadded ? "s" : "ss"); return true;
        case 'p':
        case 'P': code("AM/PM"); return true;
        case 'T': return add("%H:%M:%S", depth + 1);
        case 'R': return add("%H:%M", depth + 1);
        case 'D': return add("%m/%d/%y", depth + 1);
        case 'F': return add("%Y-%m-%d", depth + 1);
        case 'r': return add(formats_.timeAmPm.empty() ? "%I:%M:%S %p" : formats_.timeAmPm, depth + 1);
        case 'x': return add(formats_.date, depth + 1);
        case 'X': return add(formats_.time, depth + 1);
        case 'n':
        case 't': literal(" "); return true;
        case '%': literal("%"); return true;
        case 'Z':
        case 'z': return true;  // the time zone: a workbook date has none
        default: return false;
        }
    }

    // Blanks at either end and runs of blanks (left by a dropped time zone,
    // say) come out as nothing and one blank.
    void trimBlanks() {
        std::vector<Piece> kept;
        bool lastBlank = true;  // drops leading blanks
        for (const Piece& p : pieces_) {
            if (!p.code && p.text == " ") {
                if (!lastBlank) kept.push_back(p);
                lastBlank = true;
                continue;
            }
            kept.push_back(p);
            lastBlank = false;
        }
        while (!kept.empty() && !kept.back().code && kept.back().text == " ") kept.pop_back();
        pieces_ = std::move(kept);
    }

    const LocaleTimeFormats& formats_;
    std::vector<Piece> pieces_;
};

}  // namespace

std::optional<std::string> workbookDateFormat(const LocaleTimeFormats& formats) {
    Converter c(formats);
    if (formats.date.empty() || formats.time.empty()) return std::nullopt;
    if (!c.add(formats.date)) return std::nullopt;
    c.literal(" ");
    if (!c.add(formats.time)) return std::nullopt;
    if (!c.hasCode()) return std::nullopt;
    return c.render();
}

std::string timeLocaleName(const std::function<std::optional<std::string>(const std::string&)>& getenv) {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (auto v = getenv(name); v && !v->empty()) return *v;
    }
    return "";
}

std::optional<LocaleTimeFormats> readTimeFormats() {
#ifdef _WIN32
    return std::nullopt;
#else
    const std::string name = timeLocaleName([](const std::string& n) -> std::optional<std::string> {
        const char* v = std::getenv(n.c_str());
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
    // The C locale's formats are the program's own, not a regional choice.
    if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return std::nullopt;
    locale_t loc = ::newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (!loc) return std::nullopt;
    LocaleTimeFormats f{::nl_langinfo_l(D_FMT, loc), ::nl_langinfo_l(T_FMT, loc), ::nl_langinfo_l(T_FMT_AMPM, loc)};
    ::freelocale(loc);
    return f;
#endif
}

std::optional<std::string> localeDateFormat() {
    auto formats = readTimeFormats();
    if (!formats) return std::nullopt;
    return workbookDateFormat(*formats);
}

}  // namespace orva
