// Replacing a file only when its new content is complete.
//
// The new content is written to a temporary file in the same folder and
// renamed over the target at the end, so a write that fails or is interrupted
// leaves the old file as it was and no temporary file behind.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace orva {

// A file that could not be created or replaced; what() is the text for the user.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Calls `write` with the path of a new, empty temporary file beside `path`,
// then makes the written file `path`. Whatever `write` throws is passed on
// after the temporary file was removed; failures of our own are FileError.
void replaceFile(const std::string& path, const std::function<void(const std::string& tempPath)>& write);

// Throws FileError when no file can be created in the folder of `path`: lets a
// long operation fail before it starts rather than at its end.
void checkCanCreateBeside(const std::string& path);

}  // namespace orva
