// The utility's own version.
#pragma once

#include <vector>

namespace tq60 {

inline const std::vector<int>& utilityVersion() {
    static const std::vector<int> version{1, 4};
    return version;
}

}  // namespace tq60
