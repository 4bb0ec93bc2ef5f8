// Where the file writers put their bytes: memory, or a file that replaces its
// target only when complete.
#pragma once

#include "Cancel.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace orva {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes all n bytes or throws.
    virtual void write(const char* data, std::size_t n) = 0;
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
};

class StringSink : public ByteSink {
public:
    void write(const char* data, std::size_t n) override { bytes.append(data, n); }
    using ByteSink::write;
    std::string bytes;
};

// Writes into a file that exists (the new partial file of replaceFile); it
// never creates one. Failures throw FileError naming `shownPath`, the file the
// user knows. With a cancel check, a write throws CancelError once the user
// cancelled (looked at every few hundred kilobytes).
class FileSink : public ByteSink {
public:
    FileSink(const std::string& path, const std::string& shownPath, CancelCheck cancelled = {});
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void write(const char* data, std::size_t n) override;
    using ByteSink::write;
    // Hands the bytes to the system; throws FileError when that fails.
    void close();

private:
    [[noreturn]] void fail(int err);
    std::FILE* file_;
    std::string shownPath_;
    CancelCheck cancelled_;
    std::size_t sinceCheck_ = 0;
};

// Fills `path` through replaceFile: `write` puts the content into a sink over
// the new file, which becomes `path` only when `write` returned. Whatever
// `write` throws is passed on and leaves `path` as it was; a cancel (see
// FileSink) throws CancelError.
void writeFile(const std::string& path, const std::function<void(ByteSink& out)>& write,
               const CancelCheck& cancelled = {});

}  // namespace orva
