/*
 * Turns a preferences map into the stack-code text and reads such text back. Writer appends codes
 * in order: an empty outer map, then for each section a key, an empty section map, and each key,
 * value and "s" store, then "s" to put the section into the outer map, then ".". Reader runs the
 * codes on a stack of Items; maps live in its `maps_` vector and Items refer to them by index, so
 * a value recalled with "g" shares its map, and text is shared by pointer. At "." it builds a
 * PrefsData tree within the result bounds. prefsFromData then keeps only sections that are maps
 * and values that are single values.
 */
#include "PrefsCodec.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>

namespace orva {
namespace {

// ------------------------------------------------------------------ texts

std::string hex2(unsigned char c) {
    char buf[8];
    // Two lower-case hex digits, so 7 gives "07" and 0xE9 gives "e9".
    std::snprintf(buf, sizeof buf, "%02x", c);
    return buf;
}

// The code point at `pos` of a UTF-8 text, advancing `pos`; nullopt when the
// bytes there are not UTF-8 (overlong forms and surrogates included).
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& pos) {
    // Needs `pos` < s.size(). For "é" (C3 A9) the lead C3 gives n = 1 and cp = 3; the next byte
    // adds 0x29, so cp = 0xE9 and `pos` moves on by 2.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t n;
    char32_t cp, min;
    if ((lead & 0xE0) == 0xC0) {
        n = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    // The lead must be followed by n bytes, so the last one, at pos + n, must lie inside the text.
    if (pos + n >= s.size()) return std::nullopt;
    for (std::size_t i = 1; i <= n; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // An overlong form decodes below its length's minimum, so C0 80 gives 0 < 0x80 and is refused,
    // as are lone surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += n + 1;
    return cp;
}

// Callers pass only code points up to U+10FFFF that are not surrogates: nextCodePoint output, or
// textItem's checked values. 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One -1 for every non-hex character lets each caller test a single value.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ------------------------------------------------------------------ writer

class Writer {
public:
    // The file text so far; encodePrefs appends the "s" and "." codes to it directly.
    std::string out;

    // "(" pushes a mark and "d" makes a map from the items above it; with none there, the pair
    // makes an empty map that later "s" codes fill.
    void beginMap() {
        out += "(d";
        remember();
    }
    void key(const std::string& k) {
        out += 'S';
        out += byteTextLiteral(k);
        out += '\n';
        remember();
    }
    // Booleans are written as the exact arguments 01 and 00, which the reader turns back into
    // booleans. Integers use to_string, which never gives those forms, so 0 is "I0" and 1 is "I1".
    void value(const PrefValue& v) {
        std::visit(
            [this](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, bool>) {
                    out += x ? "I01\n" : "I00\n";
                } else if constexpr (std::is_same_v<T, long long>) {
                    out += "I" + std::to_string(x) + "\n";
                } else if constexpr (std::is_same_v<T, double>) {
                    out += "F" + floatArgument(x) + "\n";
                } else {
                    out += "V" + unicodeTextArgument(x) + "\n";
                    remember();
                }
            },
            v);
    }

private:
    // Memory numbers start at 1 and go up by one for each map, key and text written. The writer
    // never writes "g", so the numbers label values and are never recalled.
    void remember() { out += "p" + std::to_string(++memo_) + "\n"; }
    long long memo_ = 0;
};

// ------------------------------------------------------------------ reader

using SharedText = std::shared_ptr<const std::string>;

// A stack item; only the fields that match `kind` hold meaning.
struct Item {
    enum class Kind { Mark, Null, Bool, Int, Float, Bytes, Text, Map };
    Kind kind = Kind::Null;
    bool boolean = false;
    long long integer = 0;
    double real = 0.0;
    // Shared, so copies made by "p", "g" and "d" do not copy the bytes.
    SharedText text;
    std::size_t map = 0;  // index into the reader's maps: maps are shared, as "g" asks
};

struct MapNode {
    std::vector<std::pair<SharedText, Item>> entries;
    // The views point into the strings held by the shared pointers, not into the vector, so they
    // stay valid when `entries` grows.
    std::map<std::string_view, std::size_t> index;  // views of the keys in `entries`
};

// A printable ASCII code is shown in quotes, any other byte in hex, so 0x81 gives "0x81".
std::string codeName(char code) {
    const auto c = static_cast<unsigned char>(code);
    if (c > 0x20 && c < 0x7F) return std::string("'") + code + "'";
    return "0x" + hex2(c);
}

bool namesProgramCode(char code) {
    // Codes of this serialisation family that look up, build or call program
    // objects, or hand values to outside code.
    switch (static_cast<unsigned char>(code)) {
    case 'c':
    case 'i':
    case 'o':
    case 'R':
    case 'b':
    case 'P':
    case 'Q':
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x92:
    case 0x93: return true;
    default: return false;
    }
}

class Reader {
public:
    Reader(std::string_view in, const PrefsReadLimits& limits) : in_(in), lim_(limits) {}

    // The size is checked before anything is read. Each code records its start in `codePos_`, so
    // every failure names the byte where the failing code began.
    PrefsData run() {
        if (in_.size() > lim_.maxFileBytes)
            throw PrefsFormatError("the file is larger than " + std::to_string(lim_.maxFileBytes) + " bytes");
        if (in_.empty()) throw PrefsFormatError("the file is empty");
        while (pos_ < in_.size()) {
            codePos_ = pos_;
            const char code = in_[pos_++];
            switch (code) {
            case '(': push(mark()); break;
            case 'd': makeMap(); break;
            case '}': push(newMap()); break;
            case 's': storeTop(); break;
            case 'S': push(bytesItem(argument())); break;
            case 'V': push(textItem(argument())); break;
            case 'I': push(intItem(argument(), false)); break;
            case 'L': push(intItem(argument(), true)); break;
            case 'F': push(floatItem(argument())); break;
            case 'N': push(Item{}); break;
            case 'p': remember(argument()); break;
            case 'g': recall(argument()); break;
            case '.': return finish();
            default:
                // Both branches throw; the test only picks the message.
                if (namesProgramCode(code))
                    fail("it holds the code " + codeName(code) +
                         ", which names or calls program code; nothing of the file was run");
                fail("it holds the code " + codeName(code) + ", which a preferences file does not use");
            }
        }
        // The error points at the end of the input, where the missing "." should be.
        codePos_ = pos_;
        fail("the file ends before its end mark (it may have been cut short)");
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw PrefsFormatError(why + " (at byte " + std::to_string(codePos_) + ")");
    }

    static Item mark() {
        Item m;
        m.kind = Item::Kind::Mark;
        return m;
    }

    Item newMap() {
        maps_.emplace_back();
        Item m;
        m.kind = Item::Kind::Map;
        m.map = maps_.size() - 1;
        return m;
    }

    void push(Item item) {
        // Every push passes here, so "(", each value and each "g" count toward the stack bound.
        if (stack_.size() >= lim_.maxStack) fail("it holds more than " + std::to_string(lim_.maxStack) + " open items");
        stack_.push_back(std::move(item));
    }

    Item pop(const char* what) {
        // A mark is never popped as a value, so "s" cannot reach below a "(".
        if (stack_.empty() || stack_.back().kind == Item::Kind::Mark) fail(std::string("it lacks ") + what);
        Item item = std::move(stack_.back());
        stack_.pop_back();
        return item;
    }

    // The argument after the code: the bytes up to the next line feed.
    std::string_view argument() {
        // At most one byte past the argument bound is searched. A line feed found there ends the
        // argument. Without one, a full window means the argument is too long, and a shorter
        // window means the input ended.
        const std::size_t window = std::min(in_.size() - pos_, lim_.maxArgumentBytes + 1);
        const std::size_t end = in_.substr(pos_, window).find('\n');
        if (end == std::string_view::npos) {
            if (window > lim_.maxArgumentBytes)
                fail("it holds a value longer than " + std::to_string(lim_.maxArgumentBytes) + " bytes");
            fail("the file ends inside a value (it may have been cut short)");
        }
        std::string_view arg = in_.substr(pos_, end);
        pos_ += end + 1;
        return arg;
    }

    Item bytesItem(std::string_view arg) {
        // Either quote may be used, but the text must open and close with the same quote.
        if (arg.size() < 2 || (arg.front() != '\'' && arg.front() != '"') || arg.back() != arg.front())
            fail("it holds a byte text without its quotes");
        std::string out;
        std::string_view body = arg.substr(1, arg.size() - 2);
        for (std::size_t i = 0; i < body.size(); ++i) {
            const char c = body[i];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i >= body.size()) fail("a byte text ends with a lone backslash");
            const char e = body[i];
            switch (e) {
            case '\\':
            case '\'':
            case '"': out += e; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                const int hi = i + 1 < body.size() ? hexDigit(body[i + 1]) : -1;
                const int lo = i + 2 < body.size() ? hexDigit(body[i + 2]) : -1;
                if (hi < 0 || lo < 0) fail("a byte text holds a \\x escape without two hex digits");
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                // Up to three octal digits are taken and the value is masked to one byte, so "\12"
                // gives 10. The `--i` undoes the last step, since the for loop steps again.
                if (e >= '0' && e <= '7') {
                    int v = 0, n = 0;
                    while (n < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7') {
                        v = v * 8 + (body[i] - '0');
                        ++i, ++n;
                    }
                    --i;
                    out += static_cast<char>(v & 0xFF);
                    break;
                }
                fail("a byte text holds the unknown escape \\" + std::string(1, e));
            }
        }
        Item item;
        item.kind = Item::Kind::Bytes;
        item.text = std::make_shared<const std::string>(std::move(out));
        return item;
    }

    // Characters U+0000 to U+00FF as bytes, and \uXXXX / \UXXXXXXXX escapes
    // after an odd number of backslashes; the result as UTF-8.
    Item textItem(std::string_view arg) {
        std::string out;
        // High surrogate waiting for its low half. Zero means none, which works because 0 is never
        // a high surrogate.
        char32_t highSurrogate = 0;  // 0: none pending
        auto put = [&](char32_t cp) {
            if (highSurrogate) {
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    appendUtf8(out, 0x10000 + ((highSurrogate - 0xD800) << 10) + (cp - 0xDC00));
                    highSurrogate = 0;
                    return;
                }
                fail("a text holds half of a surrogate pair");
            }
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                highSurrogate = cp;
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                fail("a text holds half of a surrogate pair");
            } else {
                appendUtf8(out, cp);
            }
        };
        for (std::size_t i = 0; i < arg.size();) {
            if (arg[i] != '\\') {
                // Each raw byte counts as the code point of its value, so the byte 0xE9 becomes
                // U+00E9, written as C3 A9.
                put(static_cast<unsigned char>(arg[i++]));
                continue;
            }
            std::size_t run = 0;
            while (i < arg.size() && arg[i] == '\\') ++run, ++i;
            const bool escape = (run % 2 == 1) && i < arg.size() && (arg[i] == 'u' || arg[i] == 'U');
            for (std::size_t k = 0; k < run - (escape ? 1 : 0); ++k) put('\\');
            if (!escape) continue;
            const std::size_t digits = arg[i] == 'u' ? 4 : 8;
            ++i;
            char32_t cp = 0;
            for (std::size_t k = 0; k < digits; ++k, ++i) {
                const int d = i < arg.size() ? hexDigit(arg[i]) : -1;
                if (d < 0) fail("a text holds a \\u or \\U escape without its hex digits");
                cp = cp * 16 + static_cast<char32_t>(d);
            }
            // Eight-digit escapes can go past U+10FFFF, so they are checked before put.
            if (cp > 0x10FFFF) fail("a text holds a character beyond U+10FFFF");
            put(cp);
        }
        if (highSurrogate) fail("a text holds half of a surrogate pair");
        Item item;
        item.kind = Item::Kind::Text;
        item.text = std::make_shared<const std::string>(std::move(out));
        return item;
    }

    std::optional<long long> parseInteger(std::string_view s) {
        // from_chars reads a leading "-" but not "+". One "+" is dropped here, and a second one is
        // refused.
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        if (s.empty() || s.front() == '+') return std::nullopt;
        long long v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // Text after the digits, or a value outside long long, is refused rather than cut short.
        if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
        return v;
    }

    Item intItem(std::string_view arg, bool isLong) {
        Item item;
        // Only "I" with the exact arguments 01 and 00 gives a boolean; "L01L" is an integer.
        if (!isLong && (arg == "01" || arg == "00")) {
            item.kind = Item::Kind::Bool;
            item.boolean = arg == "01";
            return item;
        }
        if (isLong) {
            if (arg.empty() || arg.back() != 'L') fail("it holds a long integer without its L");
            arg.remove_suffix(1);
        }
        auto v = parseInteger(arg);
        if (!v) fail("it holds an integer that is not a decimal number within range");
        item.kind = Item::Kind::Int;
        item.integer = *v;
        return item;
    }

    Item floatItem(std::string_view arg) {
        // As with integers, one leading "+" is dropped because from_chars does not take it.
        if (!arg.empty() && arg.front() == '+') arg.remove_prefix(1);
        double v = 0;
        auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), v);
        if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size())
            fail("it holds a number that cannot be read");
        Item item;
        item.kind = Item::Kind::Float;
        item.real = v;
        return item;
    }

    long long memoIndex(std::string_view arg) {
        long long v = -1;
        auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), v);
        if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size() || v < 0)
            fail("it holds a memory index that is not a decimal number");
        return v;
    }

    void remember(std::string_view arg) {
        const long long index = memoIndex(arg);
        if (stack_.empty() || stack_.back().kind == Item::Kind::Mark) fail("it remembers a value that is not there");
        // A new index counts toward the memory bound. Reusing an index replaces its value and does
        // not count again.
        auto it = memo_.find(index);
        if (it == memo_.end()) {
            if (memo_.size() >= lim_.maxMemo)
                fail("it remembers more than " + std::to_string(lim_.maxMemo) + " values");
            memo_.emplace(index, stack_.back());
        } else {
            it->second = stack_.back();
        }
    }

    void recall(std::string_view arg) {
        auto it = memo_.find(memoIndex(arg));
        if (it == memo_.end()) fail("it recalls a value that was never remembered");
        // The copy keeps the map index, so a recalled map is the same node, and later "s" codes on
        // it change every place it is used.
        push(it->second);
    }

    const std::string& keyOf(const Item& key) {
        if (key.kind != Item::Kind::Bytes && key.kind != Item::Kind::Text) fail("a map key is not a text");
        if (key.text->size() > lim_.maxKeyBytes)
            fail("a map key is longer than " + std::to_string(lim_.maxKeyBytes) + " bytes");
        return *key.text;
    }

    // A key stored again keeps its first place and takes the new value. Only new keys count toward
    // `maxEntries`, a count across all maps.
    void store(std::size_t map, const Item& key, Item value) {
        keyOf(key);
        MapNode& node = maps_[map];
        auto it = node.index.find(*key.text);
        if (it != node.index.end()) {
            node.entries[it->second].second = std::move(value);
            return;
        }
        if (++entries_ > lim_.maxEntries) fail("it holds more than " + std::to_string(lim_.maxEntries) + " entries");
        node.entries.emplace_back(key.text, std::move(value));
        node.index.emplace(*node.entries.back().first, node.entries.size() - 1);
    }

    void makeMap() {
        // The items above the nearest mark must come in key and value pairs, for example "(", key,
        // value, key, value.
        std::size_t markAt = stack_.size();
        while (markAt > 0 && stack_[markAt - 1].kind != Item::Kind::Mark) --markAt;
        if (markAt == 0) fail("it makes a map without a mark");
        if ((stack_.size() - markAt) % 2 != 0) fail("it makes a map from an odd number of items");
        Item map = newMap();
        for (std::size_t i = markAt; i < stack_.size(); i += 2) store(map.map, stack_[i], stack_[i + 1]);
        // Removes the pairs and the mark itself.
        stack_.resize(markAt - 1);
        push(std::move(map));
    }

    void storeTop() {
        // The stack must read map, key, value from below to top, and the map stays on the stack
        // for further "s" codes.
        Item value = pop("a value to store");
        Item key = pop("a key to store");
        if (stack_.empty() || stack_.back().kind != Item::Kind::Map) fail("it stores an entry outside a map");
        store(stack_.back().map, key, std::move(value));
    }

    PrefsData finish() {
        // The text must end exactly at "." and leave one value, which becomes the whole result.
        if (pos_ != in_.size()) fail("it holds bytes after its end mark");
        if (stack_.size() != 1 || stack_.back().kind == Item::Kind::Mark)
            fail("it does not end with exactly one value");
        return build(stack_.back(), 0);
    }

    // The result as a tree. Shared maps are copied at each place they are
    // used, within the result bounds; a map inside itself exceeds the depth.
    PrefsData build(const Item& item, std::size_t depth) {
        // Every value built counts, so a map recalled in three places counts its contents three
        // times. A map stored inside itself recurses until the depth bound fails.
        if (++resultValues_ > lim_.maxResultValues)
            fail("it holds more than " + std::to_string(lim_.maxResultValues) + " values");
        PrefsData d;
        switch (item.kind) {
        case Item::Kind::Mark:
        case Item::Kind::Null: d.kind = PrefsData::Kind::Null; break;
        case Item::Kind::Bool: d.kind = PrefsData::Kind::Bool, d.boolean = item.boolean; break;
        case Item::Kind::Int: d.kind = PrefsData::Kind::Int, d.integer = item.integer; break;
        case Item::Kind::Float: d.kind = PrefsData::Kind::Float, d.real = item.real; break;
        case Item::Kind::Bytes:
        case Item::Kind::Text:
            d.kind = item.kind == Item::Kind::Bytes ? PrefsData::Kind::Bytes : PrefsData::Kind::Text;
            countText(item.text->size());
            d.text = *item.text;
            break;
        case Item::Kind::Map:
            if (depth >= lim_.maxDepth)
                fail("it holds maps nested more than " + std::to_string(lim_.maxDepth) + " deep");
            d.kind = PrefsData::Kind::Map;
            // Keys count toward the text bound as well as values.
            for (const auto& [key, value] : maps_[item.map].entries) {
                countText(key->size());
                d.entries.emplace_back(*key, build(value, depth + 1));
            }
            break;
        }
        return d;
    }

    // A running total over the whole result, so many small texts can pass the bound together.
    void countText(std::size_t n) {
        resultTextBytes_ += n;
        if (resultTextBytes_ > lim_.maxResultTextBytes)
            fail("it holds more than " + std::to_string(lim_.maxResultTextBytes) + " bytes of text");
    }

    std::string_view in_;
    const PrefsReadLimits& lim_;
    std::size_t pos_ = 0;
    std::size_t codePos_ = 0;
    std::vector<Item> stack_;
    std::vector<MapNode> maps_;
    std::map<long long, Item> memo_;
    std::size_t entries_ = 0;
    std::size_t resultValues_ = 0;
    std::size_t resultTextBytes_ = 0;
};

// Only single values become PrefValues. Byte texts become texts with their bytes as read; null and
// maps give nullopt.
std::optional<PrefValue> scalarOf(const PrefsData& d) {
    switch (d.kind) {
    case PrefsData::Kind::Bool: return PrefValue(d.boolean);
    case PrefsData::Kind::Int: return PrefValue(d.integer);
    case PrefsData::Kind::Float: return PrefValue(d.real);
    case PrefsData::Kind::Bytes:
    case PrefsData::Kind::Text: return PrefValue(d.text);
    case PrefsData::Kind::Null:
    case PrefsData::Kind::Map: break;
    }
    return std::nullopt;
}

}  // namespace

// The double quote is used only when the bytes hold a single quote and no double quote, so it's is
// written in double quotes. Control bytes and bytes of 0x7F and above are written as \x escapes,
// so UTF-8 keys are written byte by byte.
std::string byteTextLiteral(std::string_view bytes) {
    const bool hasSingle = bytes.find('\'') != std::string_view::npos;
    const bool hasDouble = bytes.find('"') != std::string_view::npos;
    const char quote = hasSingle && !hasDouble ? '"' : '\'';
    std::string out(1, quote);
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == quote || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u >= 0x7F) {
            out += "\\x" + hex2(u);
        } else {
            out += c;
        }
    }
    out += quote;
    return out;
}

std::string unicodeTextArgument(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        auto cp = nextCodePoint(text, pos);
        if (!cp) throw PrefsFormatError("the text \"" + std::string(text) + "\" is not valid UTF-8");
        char buf[16];
        if (*cp > 0xFFFF) {
            std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(*cp));
            out += buf;
        } else if (*cp > 0xFF) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(*cp));
            out += buf;
        } else if (*cp == '\\') {
            out += "\\u005c";
        } else if (*cp == '\n') {
            out += "\\u000a";
        } else {
            out += static_cast<char>(*cp);
        }
    }
    return out;
}

std::string floatArgument(double value) {
    char buf[64];
    // 17 significant digits are enough for from_chars to read back the same double; 0.1 is written
    // as 0.10000000000000001.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    (void)ec;  // 64 characters always suffice
    return std::string(buf, end);
}

// For {"view": {"zoom": 2}} this gives "(dp1\nS'view'\np2\n(dp3\nS'zoom'\np4\nI2\nss.". The first
// "s" stores zoom in the section map, and the second stores the section in the outer map.
std::string encodePrefs(const PrefsMap& prefs) {
    Writer w;
    w.beginMap();
    for (const auto& [section, entries] : prefs) {
        w.key(section);
        w.beginMap();
        for (const auto& [key, value] : entries) {
            w.key(key);
            w.value(value);
            w.out += 's';
        }
        w.out += 's';
    }
    w.out += '.';
    return w.out;
}

// The Reader reads only from `bytes` and `limits`, so both must outlive the call.
PrefsData decodePrefsData(std::string_view bytes, const PrefsReadLimits& limits) { return Reader(bytes, limits).run(); }

PrefsMap prefsFromData(const PrefsData& data, std::vector<std::string>* skipped) {
    // Only a top value that is not a map stops the whole read; bad entries below it are skipped.
    if (data.kind != PrefsData::Kind::Map) throw PrefsFormatError("it does not hold a map of preferences");
    PrefsMap prefs;
    for (const auto& [section, value] : data.entries) {
        if (value.kind != PrefsData::Kind::Map) {
            if (skipped) skipped->push_back("the section \"" + section + "\" is not a map");
            continue;
        }
        // The section is created before its values are checked, so a section whose values are all
        // skipped stays as an empty section.
        PrefsSection& out = prefs[section];
        for (const auto& [key, v] : value.entries) {
            if (auto scalar = scalarOf(v)) {
                out[key] = std::move(*scalar);
            } else if (skipped) {
                skipped->push_back("the value of \"" + key + "\" in \"" + section + "\" is not a single value");
            }
        }
    }
    return prefs;
}

PrefsMap decodePrefs(std::string_view bytes, std::vector<std::string>* skipped) {
    // Uses the default read limits.
    return prefsFromData(decodePrefsData(bytes), skipped);
}

}  // namespace orva
