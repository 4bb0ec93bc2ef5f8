/*
 * Typed lookups in a two-level map of section, then key, then variant value, in two styles. The
 * strict readers readBool and readInt turn one value into an optional and give nothing when it
 * does not read as asked. The layered prefBool, prefInt and prefText overloads look in `prefs`,
 * then in `defaults`, through the find and layered helpers. The single-map overloads are lenient:
 * any stored value converts, and only a missing section or key gives the fallback.
 */
#include "PrefsMap.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <type_traits>

namespace orva {
namespace {

// Null when either the section or the key is absent; otherwise the pointer aims into `prefs` and
// is valid as long as that entry is.
const PrefValue* find(const PrefsMap& prefs, const std::string& section, const std::string& key) {
    auto s = prefs.find(section);
    if (s == prefs.end()) return nullptr;
    auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

// A stored value that `read` rejects falls through to the default map just as a missing one does.
// When both fail the result is a value-initialised T, so false or 0.
template <typename T, typename Read>
T layered(const PrefsMap& prefs, const PrefsMap& defaults, const std::string& section, const std::string& key,
          Read read) {
    if (const PrefValue* v = find(prefs, section, key)) {
        if (auto x = read(*v)) return *x;
    }
    if (const PrefValue* v = find(defaults, section, key)) {
        if (auto x = read(*v)) return *x;
    }
    return T{};
}

}  // namespace

std::optional<bool> readBool(const PrefValue& v) {
    if (auto b = std::get_if<bool>(&v)) return *b;
    if (auto i = std::get_if<long long>(&v)) return *i != 0;
    if (auto d = std::get_if<double>(&v)) return *d != 0;
    // Only the text alternative is left here. Matching is exact and case-sensitive: "TRUE", "1"
    // and " true" all give nothing.
    const std::string& s = std::get<std::string>(v);
    if (s == "True" || s == "true") return true;
    if (s == "False" || s == "false") return false;
    return std::nullopt;
}

std::optional<long long> readInt(const PrefValue& v) {
    if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto i = std::get_if<long long>(&v)) return *i;
    if (auto d = std::get_if<double>(&v)) {
        // The bound keeps the value inside the range of long long before the cast. The cast cuts
        // toward zero, so -2.7 gives -2, and NaN or infinity give nothing.
        if (std::isfinite(*d) && std::fabs(*d) < 9e18) return static_cast<long long>(*d);
        return std::nullopt;
    }
    const std::string& s = std::get<std::string>(v);
    long long out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be the number: "42" gives 42, while "42x", " 42" and "+42" give nothing,
    // since from_chars accepts no leading spaces and no sign other than '-'.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return out;
}

bool prefBool(const PrefsMap& prefs, const PrefsMap& defaults, const std::string& section, const std::string& key) {
    return layered<bool>(prefs, defaults, section, key, readBool);
}

long long prefInt(const PrefsMap& prefs, const PrefsMap& defaults, const std::string& section, const std::string& key) {
    return layered<long long>(prefs, defaults, section, key, readInt);
}

std::string prefText(const PrefsMap& prefs, const PrefsMap& defaults, const std::string& section,
                     const std::string& key) {
    // A key present in `prefs` is used whatever its alternative, since every value has a text
    // form; only a missing key falls back to `defaults`.
    if (find(prefs, section, key)) return prefText(prefs, section, key);
    return prefText(defaults, section, key);
}

bool prefBool(const PrefsMap& prefs, const std::string& section, const std::string& key, bool fallback) {
    const PrefValue* v = find(prefs, section, key);
    if (!v) return fallback;
    return std::visit(
        [](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) {
                // Lenient reading: "5" and "-1" count as true. Any other text, such as "yes" or
                // "TRUE", is false because atoll gives 0 for it.
                return x == "True" || x == "true" || (!x.empty() && std::atoll(x.c_str()) != 0);
            } else {
                return x != 0;
            }
        },
        *v);
}

long long prefInt(const PrefsMap& prefs, const std::string& section, const std::string& key, long long fallback) {
    const PrefValue* v = find(prefs, section, key);
    if (!v) return fallback;
    return std::visit(
        [](const auto& x) -> long long {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) {
                // atoll reads a leading number and ignores the rest, so "12abc" gives 12 and "abc"
                // gives 0.
                return std::atoll(x.c_str());
            } else {
                return static_cast<long long>(x);
            }
        },
        *v);
}

std::string prefText(const PrefsMap& prefs, const std::string& section, const std::string& key,
                     const std::string& fallback) {
    const PrefValue* v = find(prefs, section, key);
    if (!v) return fallback;
    if (auto s = std::get_if<std::string>(v)) return *s;
    if (auto b = std::get_if<bool>(v)) return *b ? "True" : "False";
    if (auto i = std::get_if<long long>(v)) return std::to_string(*i);
    // std::to_string writes six decimals, so 1.5 becomes "1.500000".
    return std::to_string(std::get<double>(*v));
}

}  // namespace orva
