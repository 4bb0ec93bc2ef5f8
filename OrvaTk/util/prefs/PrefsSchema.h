// A preferences schema: one row per stored preference (section, key, type,
// default, the values the preferences dialog offers) and typed handles that
// read a preference's value in force from a preferences map.
//
// The value in force is the stored value when it reads as the row's type (a
// boolean: a boolean, a number, or "True"/"true"/"False"/"false"; an integer:
// a number or a decimal text; a text: a text) and is one the dialog offers;
// any other stored value, and a missing one, gives the default. The window,
// its dialog and the command line read preferences only this way, so they
// all act on the same values.
#pragma once

#include "PrefsMap.h"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orva {

struct PrefRow {
    std::string section;
    std::string key;
    PrefValue byDefault;             // its alternative is the row's type
    std::vector<PrefValue> choices;  // what the dialog offers; empty: any value of the type

    PrefValue inForce(const PrefsMap& prefs) const;
};

// A typed handle on one row: Pref<bool>, Pref<long long> or Pref<std::string>.
template <typename T>
class Pref {
public:
    explicit Pref(PrefRow row) : row_(std::move(row)) {}

    T of(const PrefsMap& prefs) const { return std::get<T>(row_.inForce(prefs)); }

    const PrefRow& row() const { return row_; }
    const std::string& section() const { return row_.section; }
    const std::string& key() const { return row_.key; }
    T byDefault() const { return std::get<T>(row_.byDefault); }
    std::vector<T> choices() const {
        std::vector<T> out;
        for (const PrefValue& v : row_.choices) out.push_back(std::get<T>(v));
        return out;
    }
    // The same preference with another default (an application's own
    // default for a preference its toolkit reads).
    Pref withDefault(T value) const {
        PrefRow row = row_;
        row.byDefault = std::move(value);
        return Pref(std::move(row));
    }

private:
    PrefRow row_;
};

class PrefsSchema {
public:
    // Adds a row and returns its handle.
    template <typename T>
    Pref<T> add(std::string section, std::string key, T byDefault, std::vector<T> choices = {}) {
        static_assert(std::is_same_v<T, bool> || std::is_same_v<T, long long> || std::is_same_v<T, std::string>,
                      "a preference is a bool, a long long or a std::string");
        std::vector<PrefValue> offered(choices.begin(), choices.end());
        return add(Pref<T>(PrefRow{std::move(section), std::move(key), std::move(byDefault), std::move(offered)}));
    }
    template <typename T>
    Pref<T> add(Pref<T> pref) {
        rows_.push_back(pref.row());
        return pref;
    }

    // In the order they were added.
    const std::vector<PrefRow>& rows() const { return rows_; }
    // Every row's default.
    PrefsMap defaults() const;
    // `prefs` with every row set to its value in force; other sections and
    // keys are kept as they are.
    PrefsMap inForce(const PrefsMap& prefs) const;

private:
    std::vector<PrefRow> rows_;
};

}  // namespace orva
