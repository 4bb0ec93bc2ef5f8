/*
 * Resolves schema rows against a stored preferences map. Each row reads its stored value as its
 * default's alternative, or else falls back to the default. The schema builds whole maps of
 * defaults, or of values in force, from its rows.
 */
#include "PrefsSchema.h"

#include <algorithm>
#include <optional>

namespace orva {

PrefValue PrefRow::inForce(const PrefsMap& prefs) const {
    const auto section_ = prefs.find(section);
    if (section_ == prefs.end()) return byDefault;
    const auto stored = section_->second.find(key);
    if (stored == section_->second.end()) return byDefault;
    std::optional<PrefValue> read;
    if (std::holds_alternative<bool>(byDefault)) {
        if (auto b = readBool(stored->second)) read = *b;
    } else if (std::holds_alternative<long long>(byDefault)) {
        if (auto i = readInt(stored->second)) read = *i;
    } else if (const auto* s = std::get_if<std::string>(&stored->second)) {
        read = *s;
    }
    if (!read) return byDefault;
    // Choices compare as variants, so the alternative must match as well as the value. An integer
    // row with choices {1, 2, 3} and a stored 5 gives its default.
    if (!choices.empty() && std::find(choices.begin(), choices.end(), *read) == choices.end()) return byDefault;
    return *read;
}

PrefsMap PrefsSchema::defaults() const {
    PrefsMap out;
    for (const PrefRow& row : rows_) out[row.section][row.key] = row.byDefault;
    return out;
}

PrefsMap PrefsSchema::inForce(const PrefsMap& prefs) const {
    PrefsMap out = prefs;
    // Each row resolves against the original `prefs`, not against `out`. A later row with the same
    // section and key overwrites an earlier one, here and in defaults().
    for (const PrefRow& row : rows_) out[row.section][row.key] = row.inForce(prefs);
    return out;
}

}  // namespace orva
