/*
 * Converts between device seconds (a double counting from 2000-01-01 on a wall clock read as UTC),
 * Unix seconds and calendar fields, parses timestamp text and formats dates with its own
 * POSIX-locale strftime subset. For display, device seconds go through getUnixSec (which clamps
 * and warns), then unixToFields (built on civilFromDays), then formatPosix. The reverse direction,
 * fieldsToUnix, rests on daysFromCivil. Nothing here holds state besides the constant name tables,
 * so the functions can be called in any order.
 */
#include "orvasecond.h"

#include "LocalTime.h"
#include "orvaLogging.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace orva {
namespace {

// formatPosix indexes these as month - 1 and by weekday with Sunday as 0, so it needs a month in
// 1-12.
const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Shifts the year to start in March, so January and February count toward the year before and
    // a leap day falls last in its year. Trace of 1970-01-01: y = 1969, era = 4, yoe = 369, doy =
    // 306, doe = 135080, and era * 146097 + doe = 719468, which gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // The inverse of daysFromCivil. Trace of z = -1: doe = 135079, yoe = 369, doy = 305, mp = 9,
    // giving d = 31, m = 12 and y = 1969.
    z += 719468;
    // For negative z, subtracting before the division makes era round toward negative infinity
    // rather than toward zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// A value past the last date gives notADateText. So does NaN, since showsAsDate is false for it,
// and its text is whatever "%.0f" prints.
std::string orvaFormat(double orvaSec, const char* pattern) {
    if (!showsAsDate(orvaSec)) {
        char value[64];
        std::snprintf(value, sizeof value, "%.0f", orvaSec);
        return notADateText(value);
    }
    return formatPosix(unixToFields(getUnixSec(orvaSec)), pattern);
}

// Allows at most nine digits, so the value always fits in an int. A sign is refused, so no parsed
// field is ever negative.
bool parseIntField(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Splits "a<sep>b<sep>c" into exactly three integer fields.
bool parseTriple(const std::string& s, char sep, int out[3]) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    if (parts.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!parseIntField(parts[i], out[i])) return false;
    }
    return true;
}

// m must be 1-12. parseOrvaTimeStr checks the month before calling this, and the ||
// short-circuits.
int daysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return kDays[m - 1];
}

}  // namespace

std::int64_t fieldsToUnix(const OrvaDateTime& dt) {
    return daysFromCivil(dt.year, dt.month, dt.day) * 86400 + dt.hour * 3600 + dt.minute * 60 + dt.second;
}

// Integer division truncates toward zero, so a negative remainder is moved into the day before.
// For example, -1 gives days -1 and rem 86399, which is 1969-12-31 23:59:59.
OrvaDateTime unixToFields(std::int64_t unixSec) {
    std::int64_t days = unixSec / 86400;
    std::int64_t rem = unixSec % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    OrvaDateTime dt;
    civilFromDays(days, dt.year, dt.month, dt.day);
    dt.hour = static_cast<int>(rem / 3600);
    dt.minute = static_cast<int>(rem % 3600 / 60);
    dt.second = static_cast<int>(rem % 60);
    return dt;
}

// The tm fields are used as they stand, without normalising. tm_mon 0-11 becomes month 1-12.
std::int64_t getOrvaSec(const std::tm& f) {
    OrvaDateTime dt{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec};
    return fieldsToUnix(dt) + kDeltaEpoch;
}

std::int64_t getOrvaSec() { return getOrvaSec(localTime(std::time(nullptr))); }

// Comparisons with NaN are false, so NaN does not show as a date.
bool showsAsDate(double orvaSec) { return orvaSec <= static_cast<double>(kLastDateOrvaSec); }

std::string notADateText(const std::string& value) { return "not a valid date (" + value + " device seconds)"; }

std::int64_t getUnixSec(double orvaSec) {
    // NaN fails showsAsDate, so it also becomes the last date.
    if (!showsAsDate(orvaSec)) orvaSec = static_cast<double>(kLastDateOrvaSec);  // NaN too
    if (orvaSec < 0) {
        std::ostringstream os;
        os << "Warning: corrupted time data: " << orvaSec;
        logLine(os.str());
        orvaSec = 0;
    }
    // The value is not negative here, so the truncating cast drops the fraction like a floor: 12.9
    // becomes 12.
    return static_cast<std::int64_t>(orvaSec) + kOrvaEpochUnix;
}

OrvaDateTime orvaToDatetime(double orvaTime) { return unixToFields(getUnixSec(orvaTime)); }

// The first word is never read, and words after the third are ignored. A seconds field up to 61 is
// accepted, and 60 or 61 simply carries into the next minute through fieldsToUnix.
std::int64_t parseOrvaTimeStr(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.size() < 3) throw std::invalid_argument("time text needs three words: " + text);
    int date[3], time[3];
    if (!parseTriple(words[1], '-', date) || !parseTriple(words[2], ':', time))
        throw std::invalid_argument("unreadable date or time: " + text);
    if (date[1] < 1 || date[1] > 12 || date[2] < 1 || date[2] > daysInMonth(date[0], date[1]) || time[0] > 23 ||
        time[1] > 59 || time[2] > 61)
        throw std::invalid_argument("date or time out of range: " + text);
    OrvaDateTime dt{date[0], date[1], date[2], time[0], time[1], time[2]};
    return fieldsToUnix(dt) - kOrvaEpochUnix;
}

std::string formatPosix(const OrvaDateTime& dt, const std::string& pattern) {
    std::string out;
    out.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A '%' that ends the pattern is copied as a plain character.
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        char k = pattern[++i];
        const int hour12 = dt.hour % 12 == 0 ? 12 : dt.hour % 12;
        // days % 7 can be as low as -6 for dates before 1970, and adding 11 keeps the sum
        // positive. For 1970-01-01, days is 0, giving (0 + 11) % 7 = 4, which is "Thu".
        const int weekday = static_cast<int>(((daysFromCivil(dt.year, dt.month, dt.day) % 7) + 11) % 7);
        switch (k) {
        case 'Y': {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d", dt.year);
            out += buf;
            break;
        }
        // Adding 100 before the second % keeps negative years in 00-99.
        case 'y': out += twoDigits(((dt.year % 100) + 100) % 100); break;
        case 'm': out += twoDigits(dt.month); break;
        case 'd': out += twoDigits(dt.day); break;
        case 'e': {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%2d", dt.day);
            out += buf;
            break;
        }
        case 'H': out += twoDigits(dt.hour); break;
        case 'I': out += twoDigits(hour12); break;
        case 'M': out += twoDigits(dt.minute); break;
        case 'S': out += twoDigits(dt.second); break;
        case 'p': out += dt.hour < 12 ? "AM" : "PM"; break;
        case 'b': out += kMonthShort[dt.month - 1]; break;
        case 'B': out += kMonthLong[dt.month - 1]; break;
        case 'a': out += kDayShort[weekday]; break;
        case 'A': out += kDayLong[weekday]; break;
        case 'j': {
            char buf[16];
            // The day of the year counted from 1: for 1 February, 31 days after 1 January, it
            // gives 032.
            int yday = static_cast<int>(daysFromCivil(dt.year, dt.month, dt.day) - daysFromCivil(dt.year, 1, 1)) + 1;
            std::snprintf(buf, sizeof buf, "%03d", yday);
            out += buf;
            break;
        }
        case '%': out += '%'; break;
        default: out += '%'; out += k;
        }
    }
    return out;
}

// This does not go through orvaFormat, so a value past the last date, or NaN, shows as 9999-12-31
// and 23:59:59 rather than as notADateText.
std::pair<std::string, std::string> orvaToAsciiOrva(double orvaSec) {
    OrvaDateTime dt = unixToFields(getUnixSec(orvaSec));
    return {formatPosix(dt, "%Y-%m-%d"), formatPosix(dt, "%H:%M:%S")};
}
std::string orvaToAscii(double s) { return orvaFormat(s, "%m/%d/%Y %H:%M"); }
std::string orvaToAsciiUgly(double s) { return orvaFormat(s, "%m/%d/%Y %I:%M %p"); }
std::string orvaToAsciiClean(double s) { return orvaFormat(s, "%d %b %Y %I:%M %p"); }
std::string orvaToAsciiClean24(double s) { return orvaFormat(s, "%d %b %Y %H:%M"); }
std::string orvaToAsciiClean24Filename(double s) { return orvaFormat(s, "%d%b%Y-%H%M"); }
// Gives the same text as orvaToAscii.
std::string orvaToAsciiClean24DT(double s) { return orvaToAscii(s); }
// Gives the same text as orvaToAsciiUgly.
std::string orvaToAsciiWinRegional(double s) { return orvaToAsciiUgly(s); }
std::string orvaToDate(double s) { return orvaFormat(s, "%d-%b-%Y"); }

}  // namespace orva
