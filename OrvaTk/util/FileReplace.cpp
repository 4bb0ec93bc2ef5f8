#include "FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace orva {
namespace {

namespace fs = std::filesystem;

// A new, empty file beside `path` ("."-hidden, never one that existed).
std::string createTempBeside(const std::string& path) {
    const fs::path target(path);
    const std::string base = target.filename().string();
    for (int i = 0; i < 1000; ++i) {
        const fs::path p = target.parent_path() / ("." + base + ".tmp" + std::to_string(i));
        std::FILE* f = std::fopen(p.string().c_str(), "wbx");
        if (f) {
            std::fclose(f);
            return p.string();
        }
        if (errno != EEXIST)
            throw FileError("Could not create a file in the folder of " + path + ": " + std::strerror(errno));
    }
    throw FileError("Could not create a temporary file beside " + path + ".");
}

// Puts the written bytes on the disk before the rename makes them the file.
void syncFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // a special file written in place, say: nothing to sync
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(fd);
    if (!synced) throw FileError("Could not write " + path + ": " + std::strerror(err));
}

}  // namespace

void replaceFile(const std::string& path, const std::function<void(const std::string& tempPath)>& write) {
    const std::string temp = createTempBeside(path);
    try {
        write(temp);
        syncFile(temp);
        std::error_code ec;
        fs::rename(temp, path, ec);
        if (ec) throw FileError("Could not replace the file " + path + ": " + ec.message());
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
}

void checkCanCreateBeside(const std::string& path) { std::remove(createTempBeside(path).c_str()); }

}  // namespace orva
