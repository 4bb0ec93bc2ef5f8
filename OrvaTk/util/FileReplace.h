// Replacing a file only when its new content is complete.
//
// The new content is written to a partial file beside the target, named
// ".<name>.partial" (a name too long for that gets a short one, the same for
// every write of that name), and renamed over the target at the end, so a write that
// fails, is cancelled or interrupted leaves the old file as it was and no
// partial file behind. A partial file that a killed program left is replaced
// by the next write; one that another program is writing right now (it holds
// the file's lock) is not touched.
//
// A target that is a symbolic link is written where the link points (the link
// stays); a target that is not a regular file (a folder, a device, a named
// pipe, a socket) is refused. A replaced file keeps its permission bits, and
// its owner and group where the process may set them.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace orva {

// A file that could not be created or replaced; what() is the text for the
// user (file names in it with their control characters escaped).
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file that writing `path` changes: `path`, or the file its symbolic
// links lead to. Throws FileError for a loop of links.
std::string resolveWriteTarget(const std::string& path);

// The partial file of a write to `target` (a resolved target).
std::string partialFileFor(const std::string& target);

// Calls `write` with the path of a new, empty partial file beside the file
// that `path` names, then makes the written file that file. Whatever `write`
// throws is passed on after the partial file was removed; failures of our
// own are FileError.
void replaceFile(const std::string& path, const std::function<void(const std::string& tempPath)>& write);

// Throws FileError when `path` cannot be replaced: it is (or leads to)
// something other than a regular file, or no file can be created in its
// folder. Lets a long operation fail before it starts rather than at its end.
void checkCanReplace(const std::string& path);

}  // namespace orva
