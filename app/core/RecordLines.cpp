#include "RecordLines.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace tq60 {
namespace {

// Splits bytes into lines across reads.
class Splitter {
public:
    explicit Splitter(const LineHandlers& h) : h_(h) {}
    void feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t nl = bytes.find('\n');
            const std::string_view part = bytes.substr(0, nl);
            if (length_ + part.size() <= kLongestRecordLine) pending_.append(part);
            length_ += part.size();
            if (length_ > kLongestRecordLine && !pending_.empty()) std::string().swap(pending_);
            if (nl == std::string_view::npos) return;
            endLine();
            bytes.remove_prefix(nl + 1);
        }
    }
    void finish() {
        if (length_ > 0) endLine();
    }

private:
    void endLine() {
        if (length_ > kLongestRecordLine) {
            if (h_.tooLong) h_.tooLong(index_, length_);
        } else if (h_.line) {
            h_.line(pending_, index_);
        }
        pending_.clear();
        length_ = 0;
        ++index_;
    }
    const LineHandlers& h_;
    std::string pending_;
    std::uint64_t length_ = 0;
    std::size_t index_ = 0;
};

// Waits up to 0.1 s for input; false when none came.
bool waitForInput(int fd) {
#ifdef _WIN32
    (void)fd;
    return true;  // reads block; the check comes between them
#else
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) throw LineReadError(std::strerror(errno));
    return ready > 0;
#endif
}

}  // namespace

void readLines(int fd, const LineHandlers& handlers, const orva::CancelCheck& cancelled, std::string_view first) {
    Splitter lines(handlers);
    lines.feed(first);
    static constexpr std::size_t kChunk = 1 << 16;
    std::string buf(kChunk, '\0');
    std::uint64_t total = first.size();
    for (;;) {
        if (cancelled && cancelled()) throw orva::CancelError();
        if (!waitForInput(fd)) continue;
#ifdef _WIN32
        const int n = ::_read(fd, buf.data(), static_cast<unsigned>(kChunk));
#else
        const ssize_t n = ::read(fd, buf.data(), kChunk);
#endif
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) throw LineReadError(std::strerror(errno));
        if (n == 0) break;
        lines.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        total += static_cast<std::uint64_t>(n);
        if (handlers.advanced) handlers.advanced(total);
    }
    lines.finish();
}

void splitLines(std::string_view text, const LineHandlers& handlers) {
    Splitter lines(handlers);
    lines.feed(text);
    lines.finish();
}

LineHandlers converterInput(RecordConverter& converter) {
    return {[&converter](std::string_view line, std::size_t index) { converter.add(line, index); },
            [&converter](std::size_t index, std::uint64_t bytes) { converter.tooLong(index, bytes); },
            {}};
}

}  // namespace tq60
