/*
 * Hands out file paths for embedded assets. With an asset folder the path is only joined;
 * otherwise the bytes from dataCache() go into a new, exclusively created temporary file, and its
 * path joins a process-wide list. The list and its mutex are function-local statics shared by
 * getResource, cleanup and createdFiles. cleanup takes the list out under the lock and deletes the
 * files outside it, and a static object registers cleanup with atexit when the module loads.
 */
#include "AssetManager.h"

#include "orvaLogging.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <random>
#else
#include <unistd.h>
#endif

namespace orva {
namespace {

std::mutex& filesMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::string>& created() {
    static std::vector<std::string> files;
    return files;
}

// Registered when the module is loaded: the temporary files go at normal exit.
struct CleanupAtExit {
    CleanupAtExit() {
        created();  // constructed before the handler is registered, so it outlives it
        std::atexit([] { cleanup(); });
    }
} cleanupAtExit;

// An empty folder gives a path rooted at the separator: "" and "a.png" give "/a.png" on POSIX. On
// Windows either slash counts as an existing separator.
std::string joinPath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    const char sep = '\\';
    bool hasSep = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
#else
    const char sep = '/';
    bool hasSep = !folder.empty() && folder.back() == '/';
#endif
    return hasSep ? folder + name : folder + sep + name;
}

// Creates a new file "tq60asset-XXXXXX.<ext>" in the temporary folder, failing
// rather than reusing a file that exists. Returns its path and an open descriptor.
std::pair<std::string, int> createTempFile(const std::string& ext) {
    std::string dir = std::filesystem::temp_directory_path().string();
    std::string suffix = "." + ext;
#ifdef _WIN32
    // Seeded once per process. Each attempt draws a number for the name, and _O_EXCL makes an
    // existing name fail with EEXIST, so the loop tries another name, up to 100 times. Any other
    // error ends the loop at once.
    static std::mt19937 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = joinPath(dir, "tq60asset-" + std::to_string(rng()) + suffix);
        int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) return {path, fd};
        if (errno != EEXIST) break;
    }
    throw AssetError("could not create a temporary file in " + dir + ": " + std::strerror(errno));
#else
    std::string pattern = joinPath(dir, "tq60asset-XXXXXX" + suffix);
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkstemps replaces the six X's and leaves the last suffix.size() characters (the dot and the
    // extension) alone. It needs a writable, terminated buffer, hence the copy.
    int fd = mkstemps(buf.data(), static_cast<int>(suffix.size()));  // O_CREAT | O_EXCL
    if (fd < 0) {
        throw AssetError("could not create a temporary file in " + dir + ": " + std::strerror(errno));
    }
    return {std::string(buf.data()), fd};
#endif
}

// Loops because a write may take fewer bytes than asked, and EINTR retries the same chunk. Empty
// content writes nothing and succeeds.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
#ifdef _WIN32
        int n = _write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
#else
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string getResource(const std::string& assetLoc, const std::string& assetName) {
    if (!assetLoc.empty()) {
        return joinPath(assetLoc, assetName);
    }
    const auto& store = dataCache();
    auto it = store.find(assetName);
    if (it == store.end()) {
        throw AssetError("no asset named '" + assetName + "' in the program's asset store");
    }
    // A name without a dot becomes its own extension: rfind yields npos, and npos + 1 wraps to 0.
    std::string ext = assetName.substr(assetName.rfind('.') + 1);
    auto [path, fd] = createTempFile(ext);
    bool ok = writeAll(fd, it->second);
    // Saved at once, since close may overwrite errno. A failed close replaces the error only when
    // the writes succeeded.
    int err = errno;
#ifdef _WIN32
    if (_close(fd) != 0 && ok) ok = false, err = errno;
#else
    if (::close(fd) != 0 && ok) ok = false, err = errno;
#endif
    if (!ok) {
        // Nobody gets this file: it goes now, and the exit handler never sees it.
        std::remove(path.c_str());
        throw AssetError("could not write the temporary file " + path + ": " + std::strerror(err));
    }
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        created().push_back(path);
    }
    return path;
}

void cleanup() {
    std::vector<std::string> files;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        // The swap takes the whole list under the lock and leaves it empty, so a second call
        // deletes nothing and the removals run without holding the mutex.
        files.swap(created());
    }
    logLine("removing our temp files...");
    for (const auto& path : files) {
        if (std::remove(path.c_str()) != 0) {
            logLine("could not delete file: " + path);
        }
    }
}

std::vector<std::string> createdFiles() {
    std::lock_guard<std::mutex> lock(filesMutex());
    // A copy taken under the lock, so later calls do not change the caller's vector.
    return created();
}

}  // namespace orva
