// Every download's record lines, kept as they came in the data folder (the
// "downloads" folder in it), so that a file that cannot be written never
// costs the transfer: "tq60-cli convert" turns a kept copy into any file type.
// The newest copies are kept, the oldest removed first.
#pragma once

#include <string>
#include <vector>

namespace tq60 {

// Copies kept at most.
constexpr int kRawCopiesKept = 10;

// "<data folder>/downloads", created. Throws orva::FileError.
std::string rawCopyFolder();

// Writes the lines (trimmed, one a line) into a new file of `folder` named
// after the local time ("download-20240517-143015.raw"; the records of a
// download stopped before its end "download-20240517-143015-partial.raw"),
// then removes the oldest copies beyond `keep`. Returns the new file's path.
// Throws orva::FileError (or OutputError) when the copy cannot be written.
std::string keepRawCopy(const std::vector<std::string>& lines, const std::string& folder, int keep = kRawCopiesKept,
                        bool partial = false);

// The copies in `folder`, oldest first.
std::vector<std::string> rawCopies(const std::string& folder);

}  // namespace tq60
