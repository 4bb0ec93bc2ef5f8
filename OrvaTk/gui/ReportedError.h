// A failure that has already been shown to the user: whoever catches it logs
// it and shows nothing more.
#pragma once

#include <stdexcept>
#include <string>

namespace orva {

class ReportedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace orva
