// Device time base: conversions must not depend on the computer's time zone.
#include "orvaLogging.h"
#include "orvasecond.h"
#include "orvasecond_wx.h"

#include <gtest/gtest.h>
#include <wx/datetime.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace orva;

namespace {

// One row per instant: the device-second count and the text each formatter must give for it. The
// ascii column also checks orvaToAsciiClean24DT and the ugly column also checks
// orvaToAsciiWinRegional, so two formatters are held to each of those strings.
struct TextCase {
    double seconds;
    const char* clean;
    const char* ascii;
    const char* ugly;
    const char* clean24;
    const char* filename;
    const char* date;
};

// The rows sit at the edges of a day. 0 is midnight at the device epoch. 86399 is one second
// before the next day and must show 23:59 and 11:59 PM. 86400 rolls over to 2 January. 43200 is
// noon, which the 12-hour forms must show as 12:00 PM, not 12:00 AM.
const TextCase kTextCases[] = {
    {0, "01 Jan 2000 12:00 AM", "01/01/2000 00:00", "01/01/2000 12:00 AM", "01 Jan 2000 00:00", "01Jan2000-0000",
     "01-Jan-2000"},
    {322304984, "19 Mar 2010 09:09 AM", "03/19/2010 09:09", "03/19/2010 09:09 AM", "19 Mar 2010 09:09",
     "19Mar2010-0909", "19-Mar-2010"},
    {86399, "01 Jan 2000 11:59 PM", "01/01/2000 23:59", "01/01/2000 11:59 PM", "01 Jan 2000 23:59", "01Jan2000-2359",
     "01-Jan-2000"},
    {86400, "02 Jan 2000 12:00 AM", "01/02/2000 00:00", "01/02/2000 12:00 AM", "02 Jan 2000 00:00", "02Jan2000-0000",
     "02-Jan-2000"},
    {43200, "01 Jan 2000 12:00 PM", "01/01/2000 12:00", "01/01/2000 12:00 PM", "01 Jan 2000 12:00", "01Jan2000-1200",
     "01-Jan-2000"},
};

// Sets TZ for the life of one scope, then puts back the earlier value, or removes TZ if there was
// none. Each change is followed by tzset so the C library rereads the zone.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // The earlier value is copied before setenv runs, because the pointer getenv returned may
        // not stay valid once the environment changes.
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST(OrvaSecond, TextConversions) {
    for (const auto& c : kTextCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(orvaToAsciiClean(c.seconds), c.clean);
        EXPECT_EQ(orvaToAscii(c.seconds), c.ascii);
        EXPECT_EQ(orvaToAsciiClean24DT(c.seconds), c.ascii);
        EXPECT_EQ(orvaToAsciiUgly(c.seconds), c.ugly);
        EXPECT_EQ(orvaToAsciiWinRegional(c.seconds), c.ugly);
        EXPECT_EQ(orvaToAsciiClean24(c.seconds), c.clean24);
        EXPECT_EQ(orvaToAsciiClean24Filename(c.seconds), c.filename);
        EXPECT_EQ(orvaToDate(c.seconds), c.date);
    }
    // orvaToAsciiOrva splits an instant into date and time texts and, unlike the table formats,
    // keeps the seconds: 322304984 gives 09:09:44 where the others show 09:09.
    auto pair = orvaToAsciiOrva(322304984);
    EXPECT_EQ(pair.first, "2010-03-19");
    EXPECT_EQ(pair.second, "09:09:44");
}

TEST(OrvaSecond, TextIgnoresUserLocale) {
    // A German or French LC_TIME must not change month names or AM/PM.
    const char* old = setlocale(LC_TIME, nullptr);
    // The text setlocale returns can be overwritten by the next setlocale call, so it is copied
    // before LC_TIME changes and restored from the copy.
    std::string saved = old ? old : "C";
    setlocale(LC_TIME, "de_DE.UTF-8");
    EXPECT_EQ(orvaToAsciiClean(322304984), "19 Mar 2010 09:09 AM");
    setlocale(LC_TIME, saved.c_str());
}

TEST(OrvaSecond, NegativeValuesWarnAndShowTheEpoch) {
    LogCapture log;
    // A negative count is shown as the epoch and logged as corrupt, not refused.
    EXPECT_EQ(orvaToAsciiClean(-5), "01 Jan 2000 12:00 AM");
    EXPECT_TRUE(log.contains("Warning: corrupted time data:"));
    // getUnixSec clamps negatives to the epoch and drops fractions: -5 gives kOrvaEpochUnix and
    // 1.9 gives kOrvaEpochUnix + 1.
    EXPECT_EQ(getUnixSec(-5), kOrvaEpochUnix);
    EXPECT_EQ(getUnixSec(1.9), kOrvaEpochUnix + 1);
}

TEST(OrvaSecond, ValuesPastTheCalendarAreNoDate) {
    // The last second of year 9999 is still a date; a corrupt clock beyond it
    // (2^63 - 1, say) is said to be none instead of a garbled date.
    EXPECT_EQ(orvaToAsciiClean(static_cast<double>(kLastDateOrvaSec)), "31 Dec 9999 11:59 PM");
    EXPECT_EQ(orvaToAsciiClean(static_cast<double>(kLastDateOrvaSec + 1)),
              "not a valid date (252455616000 device seconds)");
    // 2^63 - 1 cannot be held exactly as a double and rounds to 2^63, so the text ends in 808, not
    // 807.
    EXPECT_EQ(orvaToAscii(9223372036854775807.0), "not a valid date (9223372036854775808 device seconds)");
    EXPECT_EQ(orvaToDate(1e300).rfind("not a valid date (1", 0), 0u);
    EXPECT_FALSE(showsAsDate(std::nan("")));
    // A value past the calendar is clamped to the last date second before the epoch offset is
    // added, so the int64 sum stays in range.
    EXPECT_EQ(getUnixSec(9223372036854775807.0), kLastDateOrvaSec + kOrvaEpochUnix);  // never an overflow
    // orvaToDatetime likewise clamps 1e19 to the last second of year 9999.
    EXPECT_EQ(orvaToDatetime(1e19), (OrvaDateTime{9999, 12, 31, 23, 59, 59}));
}

TEST(OrvaSecond, DatetimeFields) {
    EXPECT_EQ(orvaToDatetime(323952597.0), (OrvaDateTime{2010, 4, 7, 10, 49, 57}));
    // A fraction of a second is dropped, not rounded: .75 still shows second 57.
    EXPECT_EQ(orvaToDatetime(323952597.75), (OrvaDateTime{2010, 4, 7, 10, 49, 57}));
    // 0 is midnight on 1 January 2000. The next check, 5097600 = 59 × 86400, lands 31 + 28 days
    // later on 29 February, which exists because 2000 is divisible by 400.
    EXPECT_EQ(orvaToDatetime(0), (OrvaDateTime{2000, 1, 1, 0, 0, 0}));
    // Leap day and the turn of a century year.
    EXPECT_EQ(orvaToDatetime(5097600), (OrvaDateTime{2000, 2, 29, 0, 0, 0}));
}

TEST(OrvaSecond, GetOrvaSecIsTheWallClockWhateverTheZone) {
    // The zones lie west and east of UTC and in both hemispheres, so January and July fall in
    // summer time in some and winter time in others.
    for (const char* zone : {"UTC", "America/Denver", "Europe/Berlin", "Australia/Adelaide"}) {
        SCOPED_TRACE(zone);
        ZoneGuard guard(zone);
        // tm_year counts from 1900 and tm_mon from 0, so year 100, month 0, day 1 at midnight is
        // the device epoch. It must give 0 in every zone, because getOrvaSec reads the fields as a
        // wall clock without any zone offset.
        std::tm epoch{};
        epoch.tm_year = 100;
        epoch.tm_mday = 1;
        EXPECT_EQ(getOrvaSec(epoch), 0);

        // A summer and a winter local time come back with the same wall-clock fields.
        for (int month : {1, 7}) {
            std::tm local{};
            local.tm_year = 110;
            local.tm_mon = month - 1;
            local.tm_mday = 15;
            local.tm_hour = 14;
            local.tm_min = 30;
            local.tm_sec = 5;
            // tm_isdst of -1 lets mktime decide whether summer time is in force. localtime_r then
            // gives back the fields the local clock shows, and these must pass through getOrvaSec
            // and orvaToDatetime unchanged.
            local.tm_isdst = -1;
            std::time_t t = std::mktime(&local);  // normalise as the local clock would show it
            std::tm shown{};
            localtime_r(&t, &shown);
            std::int64_t s = getOrvaSec(shown);
            EXPECT_EQ(orvaToDatetime(s), (OrvaDateTime{2010, month, 15, 14, 30, 5}));
            EXPECT_EQ(orvaToAsciiClean(s), month == 1 ? "15 Jan 2010 02:30 PM" : "15 Jul 2010 02:30 PM");
        }
    }
}

TEST(OrvaSecond, GetOrvaSecNowMatchesLocalClock) {
    ZoneGuard guard("America/New_York");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::int64_t s = getOrvaSec();
    // The two values come from calls a moment apart, so two seconds of slack covers the clock
    // ticking between them.
    EXPECT_NEAR(static_cast<double>(s), static_cast<double>(getOrvaSec(local)), 2.0);
    // Device seconds count the local wall clock. Adding the epoch offset and subtracting Unix time
    // therefore leaves the zone's offset from UTC, which is tm_gmtoff with summer time included.
    EXPECT_NEAR(static_cast<double>(s + kOrvaEpochUnix - now), static_cast<double>(local.tm_gmtoff), 2.0);
}

TEST(OrvaSecond, ParseOrvaTimeStr) {
    // Fields need not be zero-padded: 7, 9 and 5 are read as July, 09 and 05. The date and time
    // are taken from the second and third words, whatever the first word is.
    EXPECT_EQ(parseOrvaTimeStr("Date\\Time: 2010-7-23 9:53:5"), 333193985);
    // Words after the time are ignored.
    EXPECT_EQ(parseOrvaTimeStr("x 2000-01-01 00:00:00 trailing words"), 0);
    // Each of these must throw invalid_argument: too few words, month 13, 30 February, slashes
    // instead of hyphens, a time without seconds, and non-digit fields.
    for (const char* bad : {"", "only two", "x 2010-13-01 00:00:00", "x 2010-02-30 00:00:00", "x 2010/7/23 9:53:5",
                            "x 2010-7-23 9:53", "x 2010-7-23 a:b:c"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseOrvaTimeStr(bad), std::invalid_argument);
    }
}

TEST(OrvaSecond, WxDateTimeConversions) {
    wxDateTime dt(19, wxDateTime::Mar, 2010, 15, 30, 0);
    // wxdtToOrva keeps only the calendar day: 15:30 on 19 March converts to the count for midnight
    // of that day.
    EXPECT_EQ(wxdtToOrva(dt), parseOrvaTimeStr("d 2010-03-19 00:00:00"));
    // A default-constructed wxDateTime holds no date and converts to 0.
    EXPECT_EQ(wxdtToOrva(wxDateTime()), 0);
    wxDateTime back = orvaToWxDateTime(322304984);
    EXPECT_EQ(back.GetYear(), 2010);
    EXPECT_EQ(back.GetMonth(), wxDateTime::Mar);
    EXPECT_EQ(back.GetDay(), 19);
    EXPECT_EQ(back.GetHour(), 9);
    EXPECT_EQ(back.GetMinute(), 9);
    EXPECT_EQ(back.GetSecond(), 44);
}

TEST(OrvaSecond, FormatPosixConversions) {
    OrvaDateTime dt{2012, 3, 5, 15, 4, 5};
    // %e pads the day with a space. %j counts the day of the year: 31 + 29 + 5 = 065 in leap year
    // 2012. An unknown directive such as %Q is copied through unchanged.
    EXPECT_EQ(formatPosix(dt, "%a %A %B %e %j %y %% %Q"), "Mon Monday March  5 065 12 % %Q");
}
