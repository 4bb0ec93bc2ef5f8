// Decimal numbers as text ("4.30", "-117", "1e-3"), read without regard to
// the user's locale.
#pragma once

#include <string_view>

namespace orva {

// The whole text must be one finite decimal number, with an optional sign.
bool parseDecimal(std::string_view text, double& value);

}  // namespace orva
