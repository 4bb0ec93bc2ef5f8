// Conversions between device seconds and wxWidgets date-times, kept for the
// toolkit's API (the utility's windows show device seconds as text).
#pragma once

#include <cstdint>

class wxDateTime;

namespace orva {

// Device seconds of the calendar date of wxdt at 00:00:00; an invalid date-time gives 0.
std::int64_t wxdtToOrva(const wxDateTime& wxdt);
wxDateTime orvaToWxDateTime(double orvaSecond);

}  // namespace orva
