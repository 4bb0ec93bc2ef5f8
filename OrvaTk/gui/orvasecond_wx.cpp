#include "orvasecond_wx.h"

#include "orvasecond.h"

#include <wx/datetime.h>

namespace orva {

// Converts between device seconds and wxDateTime through the std::tm and OrvaDateTime forms used
// by orvasecond.
std::int64_t wxdtToOrva(const wxDateTime& wxdt) {
    if (!wxdt.IsValid()) return 0;
    std::tm f{};
    f.tm_year = wxdt.GetYear() - 1900;
    // std::tm and wxDateTime both count months from 0, so the month passes unchanged; the time
    // fields stay zero.
    f.tm_mon = static_cast<int>(wxdt.GetMonth());
    f.tm_mday = wxdt.GetDay();
    return getOrvaSec(f);
}

wxDateTime orvaToWxDateTime(double orvaSecond) {
    OrvaDateTime f = orvaToDatetime(orvaSecond);
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(f.day), static_cast<wxDateTime::Month>(f.month - 1), f.year,
                      static_cast<wxDateTime::wxDateTime_t>(f.hour), static_cast<wxDateTime::wxDateTime_t>(f.minute),
                      static_cast<wxDateTime::wxDateTime_t>(f.second));
}

}  // namespace orva
