/*
 * Writes bytes into an existing file through a 64 KiB stdio buffer, turning failures into
 * FileError and polling the cancel check; writeFile runs such a sink over the new file that
 * replaceFile provides.
 */
#include "ByteSink.h"

#include "FileReplace.h"
#include "TextUtil.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace orva {
namespace {
constexpr std::size_t kFileBuffer = 1 << 16;
// Bytes written between two looks at the cancel check.
constexpr std::size_t kCancelPeriod = 1 << 18;
}  // namespace

FileSink::FileSink(const std::string& path, const std::string& shownPath, CancelCheck cancelled)
    : file_(nullptr), shownPath_(escapeControls(shownPath)), cancelled_(std::move(cancelled)) {
    file_ = std::fopen(path.c_str(), "r+b");
    // A failed open throws from the constructor, so no destructor runs for that sink.
    if (!file_) fail(errno);
    std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
}

FileSink::~FileSink() {
    if (file_) std::fclose(file_);
}

void FileSink::fail(int err) {
    if (file_) std::fclose(std::exchange(file_, nullptr));
    throw FileError("Could not write the file " + shownPath_ + ": " + std::strerror(err ? err : EIO) + ".");
}

void FileSink::write(const char* data, std::size_t n) {
    if (!file_) fail(EBADF);
    // Bytes are counted before they are written: after 200 KiB and then 100 KiB the count reaches
    // 300 KiB, past 256 KiB, so the check runs and the count restarts.
    sinceCheck_ += n;
    if (sinceCheck_ >= kCancelPeriod && cancelled_) {
        sinceCheck_ = 0;
        if (cancelled_()) throw CancelError();
    }
    if (n && std::fwrite(data, 1, n, file_) != n) fail(errno);
}

void FileSink::close() {
    if (!file_) return;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    // errno is taken right after the flush, before fclose can change it; an fclose error counts
    // only when the flush went well.
    int err = ok ? 0 : errno;
    if (std::fclose(std::exchange(file_, nullptr)) != 0 && ok) ok = false, err = errno;
    if (!ok) fail(err);
}

void writeFile(const std::string& path, const std::function<void(ByteSink& out)>& write, const CancelCheck& cancelled) {
    replaceFile(path, [&](const std::string& tempPath) {
        FileSink sink(tempPath, path, cancelled);
        write(sink);
        // A cancel after the last write is still caught here, before the file is closed and can
        // replace `path`.
        if (cancelled && cancelled()) throw CancelError();
        sink.close();
    });
}

}  // namespace orva
