// A user's request to stop: the check that long operations poll, and the
// failure by which they end.
#pragma once

#include <functional>
#include <stdexcept>

namespace orva {

// True once the user asked to cancel.
using CancelCheck = std::function<bool()>;

// An operation (a wait of the device link, a file being written) ended
// because the user cancelled.
class CancelError : public std::runtime_error {
public:
    CancelError() : std::runtime_error("cancelled by the user") {}
};

}  // namespace orva
