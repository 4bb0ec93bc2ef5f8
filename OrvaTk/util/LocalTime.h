// The calendar fields of a moment in the local time zone, on every platform.
#pragma once

#include <ctime>

namespace orva {

inline std::tm localTime(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    return local;
}

}  // namespace orva
