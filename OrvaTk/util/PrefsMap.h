// The preferences map: section name -> key -> value.
#pragma once

#include <map>
#include <string>
#include <variant>

namespace orva {

using PrefValue = std::variant<bool, long long, double, std::string>;
using PrefsSection = std::map<std::string, PrefValue>;
using PrefsMap = std::map<std::string, PrefsSection>;

// The value as a boolean / integer / text; a missing key gives `fallback`.
// Numbers convert as C++ does (a double is cut toward zero), a text is read as
// a decimal number or "True"/"False".
bool prefBool(const PrefsMap& prefs, const std::string& section, const std::string& key, bool fallback = false);
long long prefInt(const PrefsMap& prefs, const std::string& section, const std::string& key,
                  long long fallback = 0);
std::string prefText(const PrefsMap& prefs, const std::string& section, const std::string& key,
                     const std::string& fallback = {});

}  // namespace orva
