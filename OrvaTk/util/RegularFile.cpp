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

bool existsButNotRegular(const std::string& path) {
    const PathKind kind = pathKind(path);
    return kind == PathKind::Folder || kind == PathKind::Other;
}

#ifdef _WIN32

PathKind pathKind(const std::string& path) {
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    // Devices answer as files too: only what opens as a disk file is one. A
    // file that cannot be opened to be asked (another program holds it) is
    // taken for a disk file.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return PathKind::Regular;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_DISK ? PathKind::Regular : PathKind::Other;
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

PathKind pathKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::Regular;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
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
