// Opening the program's own files (preferences, settings, the log, record
// files) without being held by what stands in their place: a named pipe or a
// device is opened without waiting for a peer and then refused, so the
// program never blocks on a file it merely reads or appends to.
#pragma once

#include "FileReplace.h"

#include <cstdio>
#include <string>

namespace orva {

// A path that exists but is not a regular file (after following links).
class NotRegularFile : public FileError {
public:
    using FileError::FileError;
};

enum class OpenFor { Reading, Appending };

// Opens `path` ("rb" for reading; "a" for appending, created when missing).
// Throws NotRegularFile for a folder, named pipe, socket or device (what():
// "it is not a regular file"), FileError when it cannot be opened (what():
// "it could not be opened (REASON)").
std::FILE* openRegularFile(const std::string& path, OpenFor purpose);

// What stands at a path (after following links). On Windows a device name
// ("NUL", "COM1", "CON") is Other: it opens as the device, not as a file.
enum class PathKind {
    Missing,  // nothing, or what cannot be looked at
    Regular,  // a file on disk
    Folder,
    Other,  // a device, named pipe or socket
};
PathKind pathKind(const std::string& path);

// True when `path` exists and is something other than a regular file.
bool existsButNotRegular(const std::string& path);

}  // namespace orva
