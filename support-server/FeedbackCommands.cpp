/*
 * Runs the "feedback" commands. It parses the words, opens the existing store, and then prints
 * every submission as tab-separated lines, shows one submission in full, or writes its file parts
 * into a folder. The words are checked before the store is opened, so a usage error exits with 2
 * and never touches the database. Store errors, unknown numbers and failed writes exit with 1.
 */
#include "FeedbackCommands.h"

#include "FeedbackStore.h"
#include "SafeName.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace tq60::support {
namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: tq60-support-server feedback list --db FILE\n"
    "       tq60-support-server feedback show N --db FILE\n"
    "       tq60-support-server feedback export N DIR --db FILE\n";

int usage() {
    std::fputs(kUsage, stderr);
    // Exit code 2 marks a usage error, distinct from the 1 returned for store and file failures.
    return 2;
}

// A field that was not sent prints as an empty column, so every list line keeps five tab-separated
// columns.
std::string fieldOf(const Submission& s, const char* name) {
    const std::string* v = s.field(name);
    return v ? printable(*v) : std::string();
}

void list(FeedbackStore& store) {
    for (const Submission& s : store.list()) {
        std::printf("%lld\t%s\t%s\t%s\t%s\n", s.number, s.received.c_str(), fieldOf(s, "Name").c_str(),
                    fieldOf(s, "Email").c_str(), fieldOf(s, "EmailSubject").c_str());
    }
}

void show(const Submission& s) {
    std::printf("Submission %lld\n", s.number);
    std::printf("Received: %s UTC\n", s.received.c_str());
    std::printf("Client: %s\n", printable(s.client).c_str());
    std::printf("User-Agent: %s\n", printable(s.userAgent).c_str());
    for (const std::string& name : feedbackFieldNames()) {
        const std::string* v = s.field(name);
        if (!v) {
            std::printf("%s: (not sent)\n", name.c_str());
        } else if (v->find('\n') == std::string::npos) {
            std::printf("%s: %s\n", name.c_str(), printable(*v).c_str());
        } else {
            std::printf("%s:\n", name.c_str());
            std::string text = printable(*v, true);
            size_t start = 0;
            // `<=` lets a trailing newline produce a last, empty indented line: for "a\n", "    a"
            // is printed, then start is 2 (the size), end becomes 2, an empty line prints, and
            // start 3 ends the loop.
            while (start <= text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                std::printf("    %s\n", text.substr(start, end - start).c_str());
                start = end + 1;
            }
        }
    }
    std::printf("Parts: %zu\n", s.parts.size());
    for (const StoredPart& p : s.parts) {
        // A part without a file name is a plain form field; file parts also show their file name
        // and content type.
        if (p.fileName.empty()) {
            std::printf("  %s (text): %zu bytes\n", printable(p.field).c_str(), p.content.size());
        } else {
            std::printf("  %s (file \"%s\", %s): %zu bytes\n", printable(p.field).c_str(),
                        printable(p.fileName).c_str(), printable(p.contentType).c_str(), p.content.size());
        }
    }
}

// Creates `dir`/`name`, or a numbered name when that exists; never follows a link.
std::optional<fs::path> createUnique(const fs::path& dir, const std::string& name, int& fd) {
    // Tries the plain name, then numberedName(name, 2) up to 9999. O_EXCL makes an existing file
    // fail with EEXIST instead of being overwritten, and O_NOFOLLOW refuses a link at the path.
    // Any other error, or every number taken, returns nullopt with errno from the last attempt; fd
    // is meaningful only when a path is returned.
    for (int n = 1; n < 10000; ++n) {
        const fs::path path = dir / (n == 1 ? name : numberedName(name, n));
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return path;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

int exportFiles(const Submission& s, const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The folder is checked again, so a path that exists but is not a folder is reported here.
    if (ec || !fs::is_directory(dir)) {
        std::fprintf(stderr, "tq60-support-server: cannot create the folder %s\n", dir.c_str());
        return 1;
    }
    int written = 0;
    for (const StoredPart& p : s.parts) {
        if (p.fileName.empty()) continue;
        int fd = -1;
        const std::optional<fs::path> path = createUnique(dir, safeFileName(p.fileName), fd);
        if (!path) {
            // The first part that cannot be created ends the export; files already written stay in
            // the folder.
            std::fprintf(stderr, "tq60-support-server: cannot write into %s: %s\n", dir.c_str(), std::strerror(errno));
            return 1;
        }
        size_t done = 0;
        while (done < p.content.size()) {
            const ssize_t n = ::write(fd, p.content.data() + done, p.content.size() - done);
            // An interrupted write is retried. Zero or any other error stops the loop, and a short
            // count is then reported as a failure, as is a failing close.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        const bool ok = done == p.content.size() && ::close(fd) == 0;
        if (!ok) {
            std::fprintf(stderr, "tq60-support-server: cannot write %s\n", path->c_str());
            return 1;
        }
        std::printf("%s (%zu bytes, part %s)\n", path->c_str(), p.content.size(), printable(p.field).c_str());
        ++written;
    }
    // A submission with only text parts still exits 0.
    if (!written) std::printf("Submission %lld has no files\n", s.number);
    return 0;
}

bool readNumber(const std::string& text, long long& n) {
    // At most 18 digits keeps stoll from overflowing, since 10^18 - 1 is below the long long
    // maximum of about 9.22e18; leading zeros are accepted.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    n = std::stoll(text);
    return true;
}

}  // namespace

int runFeedbackCommand(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    std::string db;
    for (size_t i = 0; i < args.size(); ++i) {
        // "--db" may appear anywhere, and the last one wins. A trailing "--db" with no value falls
        // into words; for example, "list --db" gives two words and therefore usage.
        if (args[i] == "--db" && i + 1 < args.size()) {
            db = args[++i];
        } else if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            words.push_back(args[i]);
        }
    }
    if (db.empty() || words.empty()) return usage();
    const std::string& command = words[0];
    long long number = 0;
    // Each command needs its exact word count: "list" alone, "show N", or "export N DIR".
    if (!(command == "list" && words.size() == 1) &&
        !(command == "show" && words.size() == 2 && readNumber(words[1], number)) &&
        !(command == "export" && words.size() == 3 && readNumber(words[1], number))) {
        return usage();
    }
    try {
        FeedbackStore store(db, FeedbackStore::Mode::Existing);
        if (command == "list") {
            list(store);
            return 0;
        }
        const std::optional<Submission> s = store.get(number);
        if (!s) {
            std::fprintf(stderr, "tq60-support-server: no submission %lld in %s\n", number, db.c_str());
            return 1;
        }
        if (command == "show") {
            show(*s);
            return 0;
        }
        return exportFiles(*s, words[2]);
    } catch (const StoreError& e) {
        std::fprintf(stderr, "tq60-support-server: %s\n", e.what());
        return 1;
    }
}

}  // namespace tq60::support
