// The preferences map: section name -> key -> value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace orva {

using PrefValue = std::variant<bool, long long, double, std::string>;
using PrefsSection = std::map<std::string, PrefValue>;
using PrefsMap = std::map<std::string, PrefsSection>;

// A value read strictly as a boolean (a boolean, a number, "True", "true",
// "False", "false") or an integer (a number, a double cut toward zero, a
// decimal text); nothing when it does not read so.
std::optional<bool> readBool(const PrefValue& value);
std::optional<long long> readInt(const PrefValue& value);

// The value as a boolean / integer / text; a missing key gives `fallback`.
// Numbers convert as C++ does (a double is cut toward zero), a text is read as
// a decimal number or "True"/"False".
bool prefBool(const PrefsMap& prefs, const std::string& section, const std::string& key, bool fallback = false);
long long prefInt(const PrefsMap& prefs, const std::string& section, const std::string& key, long long fallback = 0);
std::string prefText(const PrefsMap& prefs, const std::string& section, const std::string& key,
                     const std::string& fallback = {});

// The value in `prefs`, else the one in `defaults`. A section loaded from an
// older file replaces the default section whole and may lack newer keys; a
// stored value that does not read as the kind asked for (a text that is not a
// number, say) also gives the default. Neither map holding the key: false, 0
// or "".
bool prefBool(const PrefsMap& prefs, const PrefsMap& defaults, const std::string& section, const std::string& key);
long long prefInt(const PrefsMap& prefs, const PrefsMap& defaults, const std::string& section, const std::string& key);
std::string prefText(const PrefsMap& prefs, const PrefsMap& defaults, const std::string& section,
                     const std::string& key);

}  // namespace orva
