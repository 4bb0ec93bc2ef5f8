#include "DecimalText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace orva {

bool parseDecimal(std::string_view text, double& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    bool negative = false;
    if (b != e && (*b == '+' || *b == '-')) negative = *b++ == '-';
    // Short plain decimals: the digits are exact as an integer below 10^15 and
    // one division by an exact power of ten rounds correctly.
    static const double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t digits = 0;
    int count = 0, fraction = -1;
    const char* p = b;
    for (; p != e && count <= 15; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + unsigned(*p - '0');
            ++count;
            if (fraction >= 0) ++fraction;
        } else if (*p == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (p == e && count > 0 && count <= 15) {
        double v = double(digits);
        if (fraction > 0) v /= pow10[fraction];
        value = negative ? -v : v;
        return true;
    }
    // Everything else (exponents, long digit strings) goes the general way.
    if (b == e || *b == '+' || *b == '-') return false;
    double v;
    auto [q, ec] = std::from_chars(b, e, v, std::chars_format::general);
    if (ec != std::errc() || q != e || !std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

}  // namespace orva
