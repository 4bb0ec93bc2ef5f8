/*
 * Reads typed values from a two-level preferences map, section then key, and returns the caller's
 * fallback when either level is missing. Each reader finds the value through find, then converts
 * whichever alternative it holds: text is parsed, and numbers and flags are cast or printed.
 */
#include "PrefsMap.h"

#include <cstdlib>
#include <type_traits>

namespace orva {
namespace {

// Null when the section or the key is absent.
const PrefValue* find(const PrefsMap& prefs, const std::string& section, const std::string& key) {
    auto s = prefs.find(section);
    if (s == prefs.end()) return nullptr;
    auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

}  // namespace

bool prefBool(const PrefsMap& prefs, const std::string& section, const std::string& key, bool fallback) {
    const PrefValue* v = find(prefs, section, key);
    if (!v) return fallback;
    return std::visit(
        [](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) {
                // Text is true for "True", "true" or a leading nonzero integer: "5x" gives true,
                // while "abc", "0" and "False" give false.
                return x == "True" || x == "true" || (!x.empty() && std::atoll(x.c_str()) != 0);
            } else {
                return x != 0;
            }
        },
        *v);
}

long long prefInt(const PrefsMap& prefs, const std::string& section, const std::string& key,
                  long long fallback) {
    const PrefValue* v = find(prefs, section, key);
    if (!v) return fallback;
    return std::visit(
        [](const auto& x) -> long long {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return std::atoll(x.c_str());
            } else {
                // A double is truncated toward zero, so 2.9 gives 2; unparsable text gives 0
                // through atoll.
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
    // These spellings read back as the same flag through prefBool.
    if (auto b = std::get_if<bool>(v)) return *b ? "True" : "False";
    if (auto i = std::get_if<long long>(v)) return std::to_string(*i);
    // std::to_string prints six decimals, so 0.5 gives "0.500000".
    return std::to_string(std::get<double>(*v));
}

}  // namespace orva
