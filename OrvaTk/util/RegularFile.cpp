#include "RegularFile.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "WideText.h"

#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orva {
namespace {

[[noreturn]] void notRegular() { throw NotRegularFile("it is not a regular file"); }

[[noreturn]] void cannotOpen(int err) {
    throw FileError(std::string("it could not be opened (") + std::strerror(err) + ")");
}

}  // namespace

#ifdef _WIN32

// A folder, or a device name ("NUL", "COM1", "CON"), which opens as the
// device: only a disk file is a regular file.
bool existsButNotRegular(const std::string& path) {
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type != FILE_TYPE_DISK;
}

std::FILE* openRegularFile(const std::string& path, OpenFor purpose) {
    if (existsButNotRegular(path)) notRegular();
    std::FILE* f = std::fopen(path.c_str(), purpose == OpenFor::Reading ? "rb" : "a");
    if (!f) cannotOpen(errno);
    // What was opened, should the name have changed hands meanwhile.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) != FILE_TYPE_DISK) {
        std::fclose(f);
        notRegular();
    }
    return f;
}

#else

bool existsButNotRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::FILE* openRegularFile(const std::string& path, OpenFor purpose) {
    // Without O_NONBLOCK, opening a named pipe waits for its other end.
    const int flags =
        O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (purpose == OpenFor::Reading ? O_RDONLY : O_WRONLY | O_APPEND | O_CREAT);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        const int err = errno;
        if (existsButNotRegular(path)) notRegular();  // e.g. a pipe nobody reads (ENXIO)
        cannotOpen(err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        notRegular();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, purpose == OpenFor::Reading ? "rb" : "a");
    if (!f) {
        const int err = errno;
        ::close(fd);
        cannotOpen(err);
    }
    return f;
}

#endif

}  // namespace orva
