#include "RegularFile.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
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
#ifdef _WIN32
    struct _stat64 st {};
    return ::_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG;
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
#endif
}

#ifdef _WIN32

// Windows has no named pipes among files: what is not a regular file is a
// folder or a device name, refused before it is opened.
std::FILE* openRegularFile(const std::string& path, OpenFor purpose) {
    if (existsButNotRegular(path)) notRegular();
    std::FILE* f = std::fopen(path.c_str(), purpose == OpenFor::Reading ? "rb" : "a");
    if (!f) cannotOpen(errno);
    return f;
}

#else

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
