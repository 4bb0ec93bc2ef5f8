// The user's regional date and time format as a workbook number format, on
// systems with POSIX locales: the date and time formats of the locale named
// by LC_ALL, LC_TIME or LANG (the first one set), turned from strftime
// conversions into workbook codes.
//
// "%d.%m.%Y" with "%H:%M:%S" gives dd.mm.yyyy hh:mm:ss, "%m/%d/%Y" with "%r"
// (the locale's 12-hour time, "%I:%M:%S %p") gives mm/dd/yyyy hh:mm:ss AM/PM.
// In a workbook format "mm" after an hour or before seconds is the minute and
// elsewhere the month, so both come out as "mm". Literal text other than
// blanks and the separators . , / - : ( ) is quoted.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orva {

// The strftime patterns of a locale's date and time, as nl_langinfo gives them.
struct LocaleTimeFormats {
    std::string date;      // D_FMT
    std::string time;      // T_FMT
    std::string timeAmPm;  // T_FMT_AMPM: what "%r" stands for
};

// The workbook format for the locale's date, a blank and its time; nullopt
// when a pattern holds a conversion without a workbook code (an era year, a
// week number) or is empty.
std::optional<std::string> workbookDateFormat(const LocaleTimeFormats& formats);

// The name of the locale for dates and times in an environment: LC_ALL, else
// LC_TIME, else LANG, the first that is set and not empty; "" for none.
std::string timeLocaleName(const std::function<std::optional<std::string>(const std::string&)>& getenv);

// The formats of the environment's time locale; nullopt for the C and POSIX
// locales (and C.UTF-8), and for a locale that is not installed.
std::optional<LocaleTimeFormats> readTimeFormats();

// The workbook format of the user's regional date and time; nullopt when
// there is none to follow, and the caller uses its built-in format. (Not on
// Windows, whose regional format comes from the registry.)
std::optional<std::string> localeDateFormat();

}  // namespace orva
