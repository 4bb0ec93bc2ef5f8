// The program's embedded assets: images, icons and the help book, built into
// the program from the assets folder.
//
// getResource hands out a file path: from an asset folder when one is given,
// otherwise a fresh temporary file holding the stored bytes. The temporary
// files this process created are deleted by cleanup(), which runs at normal
// process exit.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace orva {

// An asset that is not in the store, or a temporary file that could not be
// created or written.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Asset file name (base name with extension) -> the file's bytes.
const std::map<std::string, std::string>& dataCache();

// Path of a file holding asset `assetName`. With a non-empty `assetLoc` that is
// assetLoc joined with assetName (the file is not looked at); otherwise a new,
// exclusively created temporary file "....<ext>" with the stored bytes, added
// to the created-files list. Every call without a folder makes a new file.
std::string getResource(const std::string& assetLoc, const std::string& assetName);

// Deletes every file getResource created; failures are logged and skipped.
void cleanup();

// The temporary files created so far, in creation order.
std::vector<std::string> createdFiles();

}  // namespace orva
