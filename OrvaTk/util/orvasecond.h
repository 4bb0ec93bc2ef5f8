// Device time base.
//
// The instrument counts whole "device seconds" since 2000-01-01 00:00:00 of its
// own clock, which holds the computer's local wall-clock time with no time
// zone. Every conversion here treats the wall-clock fields as if they were UTC,
// so nothing depends on the computer's time zone or daylight-saving rules.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

namespace orva {

// 2000-01-01 00:00:00 counted as UTC seconds since 1970.
constexpr std::int64_t kOrvaEpochUnix = 946684800;
// Seconds from the device epoch back to 1970-01-01 (DeltaEpoch).
constexpr std::int64_t kDeltaEpoch = -kOrvaEpochUnix;
// The last device seconds a calendar date shows: 9999-12-31 23:59:59. The
// text forms show a later value (an instrument's corrupt clock, say) as
// notADateText.
constexpr std::int64_t kLastDateOrvaSec = 253402300799 - kOrvaEpochUnix;
// The clock of the instrument counts in 32 bits without sign: it holds
// 2000-01-01 00:00:00 to 2136-02-07 06:28:15.
constexpr std::int64_t kMaxDeviceClock = 4294967295;

// Whether device seconds fall on a date the text forms can show (negative
// values do: they show the epoch, see getUnixSec).
bool showsAsDate(double orvaSec);
// "not a valid date (<value> device seconds)", for a value past kLastDateOrvaSec.
std::string notADateText(const std::string& value);

// A calendar date and time of day without time zone (month 1-12, day 1-31).
struct OrvaDateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const OrvaDateTime& o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
               second == o.second;
    }
    bool operator!=(const OrvaDateTime& o) const { return !(*this == o); }
};

// Device seconds of the given wall-clock fields (tm_year since 1900, tm_mon 0-11).
std::int64_t getOrvaSec(const std::tm& fields);
// Device seconds of the computer's local wall-clock time now.
std::int64_t getOrvaSec();

// Wall-clock seconds since 1970 (device seconds + 946684800, fraction dropped).
// A negative value logs "Warning: corrupted time data:" and counts as 0; one
// past kLastDateOrvaSec (or not a number) counts as kLastDateOrvaSec.
std::int64_t getUnixSec(double orvaSec);

// Wall-clock fields of device seconds (integer or fractional).
OrvaDateTime orvaToDatetime(double orvaTime);

// Fields of UTC seconds since 1970, and the reverse.
OrvaDateTime unixToFields(std::int64_t unixSec);
std::int64_t fieldsToUnix(const OrvaDateTime& dt);

// "<word> 2010-7-23 9:53:5 ..." -> device seconds. Throws std::invalid_argument.
std::int64_t parseOrvaTimeStr(const std::string& text);

// strftime in the POSIX locale, whatever the user's locale: %Y %y %m %d %e %H %I
// %M %S %p %b %B %a %A %j %%. Unknown conversions are copied as they stand.
std::string formatPosix(const OrvaDateTime& dt, const std::string& pattern);

// Text forms of device seconds (each goes through getUnixSec; a value that
// shows as no date gives notADateText). The utility shows orvaToAsciiClean;
// the others are kept for the toolkit's API.
std::pair<std::string, std::string> orvaToAsciiOrva(double orvaSec);  // "%Y-%m-%d", "%H:%M:%S"
std::string orvaToAscii(double orvaSec);                              // "%m/%d/%Y %H:%M"
std::string orvaToAsciiUgly(double orvaSec);                          // "%m/%d/%Y %I:%M %p"
std::string orvaToAsciiClean(double orvaSec);                         // "%d %b %Y %I:%M %p"
std::string orvaToAsciiClean24(double orvaSec);                       // "%d %b %Y %H:%M"
std::string orvaToAsciiClean24Filename(double orvaSec);               // "%d%b%Y-%H%M"
std::string orvaToAsciiClean24DT(double orvaSec);                     // "%m/%d/%Y %H:%M"
std::string orvaToAsciiWinRegional(double orvaSec);                   // "%m/%d/%Y %I:%M %p"
std::string orvaToDate(double orvaSec);                               // "%d-%b-%Y"

}  // namespace orva
