// Failures of the workbook writer.
#pragma once

#include <stdexcept>

namespace orva::xls {

// A workbook that cannot be written as asked; what() is meant for the user.
class XlsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace orva::xls
