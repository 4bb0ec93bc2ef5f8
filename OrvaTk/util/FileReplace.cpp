#include "FileReplace.h"

#include "RegularFile.h"
#include "TextUtil.h"
#include "orvaLogging.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include "WideText.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orva {
namespace {

namespace fs = std::filesystem;

std::string shown(const std::string& path) { return escapeControls(path); }

// The longest file name that the usual file systems take: 255 bytes, or 255
// UTF-16 units on Windows (never more units than the name has UTF-8 bytes).
constexpr size_t kMaxNameLength = 255;

// The partial file's name for the file name `name`: ".<name>.partial", or,
// when that would be too long, a short name made of a hash of `name` (with
// its ASCII letters folded to lower case where file names are compared
// without case), so that every write of the same file still meets the same
// partial file.
std::string partialName(const std::string& name, bool foldCase) {
    std::string plain = "." + name + ".partial";
    if (plain.size() <= kMaxNameLength) return plain;
    std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (char c : name) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (foldCase && byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
        hash = (hash ^ byte) * 1099511628211ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, ".%016llx.partial", static_cast<unsigned long long>(hash));
    return text;
}

#ifdef _WIN32

// A partial file found where ours goes: removed when it was left by a write
// that ended without finishing. A program writing it now holds it open, and
// the system refuses to remove it.
void removeLeftover(const std::string& partial, const std::string& path) {
    logLine("removing " + shown(partial) + ", left by a write that did not finish");
    if (DeleteFileW(widen(partial).c_str())) return;
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return;  // gone meanwhile
    if (err == ERROR_SHARING_VIOLATION)
        throw FileError("Could not write the file " + shown(path) + ": another program is writing it now (" +
                        shown(partial) + ").");
    throw FileError("Could not write the file " + shown(path) + ": " + shown(partial) +
                    ", left by an earlier write, cannot be removed: " + windowsErrorText(err));
}

// The partial file of one write, held open by this process while it lives
// (shared for reading and writing, so the writer can open it, but not for
// removal); removed unless it became the target.
class PartialFile {
public:
    PartialFile(const std::string& target, const std::string& path) : path_(partialFileFor(target)), shownPath_(path) {
        for (int attempt = 0; attempt < 5 && h_ == INVALID_HANDLE_VALUE; ++attempt) {
            h_ = CreateFileW(widen(path_).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h_ != INVALID_HANDLE_VALUE) break;
            const DWORD err = GetLastError();
            if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
                throw FileError("Could not create a file in the folder of " + shown(path) + ": " +
                                windowsErrorText(err));
            removeLeftover(path_, path);
        }
        if (h_ == INVALID_HANDLE_VALUE) throw FileError("Could not create a partial file beside " + shown(path) + ".");
    }
    ~PartialFile() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        if (!committed_) DeleteFileW(widen(path_).c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& path() const { return path_; }

    // Puts the bytes on the disk, then makes the partial file `target`.
    void commit(const std::string& target) {
        if (!FlushFileBuffers(h_))
            throw FileError("Could not write the file " + shown(shownPath_) + ": " + windowsErrorText(GetLastError()));
        CloseHandle(h_);  // a file open without shared removal cannot be renamed
        h_ = INVALID_HANDLE_VALUE;
        if (!MoveFileExW(widen(path_).c_str(), widen(target).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw FileError("Could not replace the file " + shown(shownPath_) + ": " +
                            windowsErrorText(GetLastError()));
        committed_ = true;
    }

private:
    std::string path_;
    std::string shownPath_;
    HANDLE h_ = INVALID_HANDLE_VALUE;
    bool committed_ = false;
};

// The target of a write to `path`, refused when it is not a regular file.
std::string checkedTarget(const std::string& path) {
    if (path.empty()) throw FileError("Could not write a file: no file name was given.");
    const std::string target = resolveWriteTarget(path);
    switch (pathKind(target)) {
    case PathKind::Folder:
        throw FileError("Could not write the file " + shown(path) + ": it is a folder, not a regular file.");
    case PathKind::Other:
        throw FileError("Could not write the file " + shown(path) + ": it is a device, not a regular file.");
    case PathKind::Missing:
    case PathKind::Regular: break;
    }
    return target;
}

}  // namespace

std::string resolveWriteTarget(const std::string& path) {
    // A symbolic link (or junction) leads to its final file; any other path is its own target.
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw FileError("Could not follow the link " + shown(path) + ": " + windowsErrorText(GetLastError()));
    std::wstring final(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (n == 0 || n >= final.size())
        throw FileError("Could not follow the link " + shown(path) + ": " + windowsErrorText(err));
    final.resize(n);
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) return narrow(L"\\\\" + final.substr(8));
    if (final.rfind(L"\\\\?\\", 0) == 0) return narrow(final.substr(4));
    return narrow(final);
}

std::string partialFileFor(const std::string& target) {
    const fs::path p = fs::u8path(target);
    return (p.parent_path() / fs::u8path(partialName(p.filename().u8string(), true))).u8string();
}

void replaceFile(const std::string& path, const std::function<void(const std::string& tempPath)>& write) {
    const std::string target = checkedTarget(path);
    PartialFile partial(target, path);
    write(partial.path());
    partial.commit(target);
}

void checkCanReplace(const std::string& path) { PartialFile probe(checkedTarget(path), path); }

}  // namespace orva

#else

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

std::string osText(int err) { return std::strerror(err); }

FileError notRegular(const std::string& path, mode_t mode) {
    const char* kind = S_ISDIR(mode)                    ? "a folder"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISFIFO(mode)                 ? "a named pipe"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "something else";
    return FileError("Could not write the file " + shown(path) + ": it is " + kind + ", not a regular file.");
}

// True while `fd` is still the file at `path` (nobody replaced it meanwhile).
bool isFileAt(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// A partial file found where ours goes: removed when it was left by a write
// that ended without finishing (no process holds its lock any more).
void removeLeftover(const std::string& partial, const std::string& path) {
    int fd = ::open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;  // gone meanwhile
        // A link or a file we may not open, under the name of our partial
        // file: it is nobody's content, and never followed.
    } else {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            throw FileError("Could not write the file " + shown(path) + ": another program is writing it now (" +
                            shown(partial) + ").");
        }
    }
    logLine("removing " + shown(partial) + ", left by a write that did not finish");
    const bool removed = ::unlink(partial.c_str()) == 0 || errno == ENOENT;
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!removed)
        throw FileError("Could not write the file " + shown(path) + ": " + shown(partial) +
                        ", left by an earlier write, cannot be removed: " + osText(err));
}

// The partial file of one write, open and locked by this process while it
// lives; removed unless it became the target.
class PartialFile {
public:
    PartialFile(const std::string& target, const std::string& path, mode_t mode)
        : path_(partialFileFor(target)), shownPath_(path) {
        for (int attempt = 0; attempt < 5 && fd_ < 0; ++attempt) {
            int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0) {
                // Locked and still ours: a concurrent writer may have taken
                // the name between the creation and the lock.
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isFileAt(fd, path_)) {
                    fd_ = fd;
                } else {
                    ::close(fd);
                }
                continue;
            }
            if (errno != EEXIST)
                throw FileError("Could not create a file in the folder of " + shown(path) + ": " + osText(errno));
            removeLeftover(path_, path);
        }
        if (fd_ < 0) throw FileError("Could not create a partial file beside " + shown(path) + ".");
    }
    ~PartialFile() {
        if (fd_ < 0) return;
        if (!committed_) ::unlink(path_.c_str());  // before the lock goes with the close
        ::close(fd_);
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& path() const { return path_; }

    // The owner, group and permission bits of the file being replaced. The
    // owner only where the process may give it away (root); the mode last,
    // since a change of owner clears the set-id bits.
    void takeModeOf(const struct stat& old) {
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
        if (::fchmod(fd_, old.st_mode & 07777) != 0)
            logLine("could not keep the permissions of " + shown(shownPath_) + ": " + osText(errno));
    }

    // Puts the bytes on the disk, then makes the partial file `target`.
    void commit(const std::string& target) {
        if (::fsync(fd_) != 0 && errno != EINVAL)
            throw FileError("Could not write the file " + shown(shownPath_) + ": " + osText(errno));
        if (::rename(path_.c_str(), target.c_str()) != 0)
            throw FileError("Could not replace the file " + shown(shownPath_) + ": " + osText(errno));
        committed_ = true;
    }

private:
    std::string path_;
    std::string shownPath_;
    int fd_ = -1;
    bool committed_ = false;
};

// The target of a write to `path`, refused when it is not a regular file;
// `existing` tells whether it exists and holds its status.
std::string checkedTarget(const std::string& path, struct stat& existing, bool& exists) {
    if (path.empty()) throw FileError("Could not write a file: no file name was given.");
    const std::string target = resolveWriteTarget(path);
    exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) throw notRegular(path, existing.st_mode);
    return target;
}

}  // namespace

std::string resolveWriteTarget(const std::string& path) {
    fs::path p(path);
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p.string();
        std::error_code ec;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) throw FileError("Could not follow the link " + shown(path) + ": " + ec.message());
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    throw FileError("Could not write the file " + shown(path) + ": too many levels of symbolic links.");
}

std::string partialFileFor(const std::string& target) {
    const fs::path p(target);
    return (p.parent_path() / partialName(p.filename().string(), false)).string();
}

void replaceFile(const std::string& path, const std::function<void(const std::string& tempPath)>& write) {
    struct stat existing {};
    bool exists = false;
    const std::string target = checkedTarget(path, existing, exists);
    // A file being replaced: its new content is the owner's alone until it takes the old file's mode.
    PartialFile partial(target, path, exists ? 0600 : 0666);
    write(partial.path());
    if (exists) partial.takeModeOf(existing);
    partial.commit(target);
}

void checkCanReplace(const std::string& path) {
    struct stat existing {};
    bool exists = false;
    PartialFile probe(checkedTarget(path, existing, exists), path, 0600);
}

}  // namespace orva

#endif
