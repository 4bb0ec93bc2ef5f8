// The utility's own version. Generated from the project version in the top
// CMakeLists.txt, the one record of it: every program shows this one.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

namespace tq60 {

// "1.4"
inline constexpr const char kVersionText[] = "1.4";

inline const std::vector<int>& utilityVersion() {
    static const std::vector<int> version{1, 4};
    return version;
}

// For a command line with "--version": prints "<program> 1.4" and returns
// true; the program then ends.
inline bool answerVersion(int argc, char** argv, const char* program) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", program, kVersionText);
            return true;
        }
    }
    return false;
}

}  // namespace tq60
