/*
 * Serves files from one folder by name. The constructor resolves the folder to its canonical path
 * once, and find checks the name's form, resolves any link, and returns the content only for a
 * regular file of at most 64 KiB whose real path lies directly in that folder.
 */
#include "Documents.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tq60::support {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxDocument = 64 * 1024;  // version finder documents are one line

// Refuses an empty name, a leading dot (which also covers "." and ".."), either slash, and bytes
// below 0x20 or equal to 0x7f; bytes from 0x80 up pass.
bool acceptableName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

}  // namespace

Documents::Documents(const std::string& folder) {
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec)) throw std::runtime_error("not a folder: " + folder);
    root_ = root.string();
}

Documents::Lookup Documents::find(const std::string& name) const {
    if (!acceptableName(name)) return {Status::Refused, {}};
    std::error_code ec;
    const fs::path candidate = fs::path(root_) / name;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return {Status::NotFound, {}};
    // A link may point anywhere: only what really lies in the folder is served.
    const fs::path real = fs::canonical(candidate, ec);
    if (ec) return {Status::NotFound, {}};
    // The name itself has no separator, but a link can still resolve elsewhere, including into a
    // subfolder; comparing the real parent with the canonical root refuses both.
    if (real.parent_path() != fs::path(root_)) return {Status::Refused, {}};
    if (!fs::is_regular_file(real, ec) || fs::file_size(real, ec) > kMaxDocument || ec) return {Status::NotFound, {}};
    std::ifstream in(real, std::ios::binary);
    if (!in) return {Status::NotFound, {}};
    return {Status::Found, std::string(std::istreambuf_iterator<char>(in), {})};
}

}  // namespace tq60::support
