// Version numbers as lists of integers, most significant first.
//
// Lists compare element by element from the left; the first unequal pair
// decides, and a list that is a leading part of a longer one is the smaller
// (1.4 is lower than 1.4.0). {0, 0, 0} stands for a lookup that found nothing.
#pragma once

#include <string>
#include <vector>

namespace orva {

inline bool versionLess(const std::vector<int>& a, const std::vector<int>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return a.size() < b.size();
}

// The numbers joined with "." (1.52.20).
inline std::string versionString(const std::vector<int>& version) {
    std::string out;
    for (size_t i = 0; i < version.size(); ++i) {
        if (i) out += ".";
        out += std::to_string(version[i]);
    }
    return out;
}

// What a failed lookup yields.
inline const std::vector<int>& versionNotFound() {
    static const std::vector<int> none{0, 0, 0};
    return none;
}

}  // namespace orva
