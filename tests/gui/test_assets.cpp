// The embedded asset store: what it holds, the temporary files it hands out and
// their removal at exit.
#include "AssetManager.h"
#include "TestPaths.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a bad
// path shows up as a byte mismatch in the comparisons below rather than as an exception.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes from offset at as one big-endian value, the byte order of PNG headers and icns
// lengths. For example, the bytes 00 00 01 00 give 256. The caller must make sure at + 3 lies
// inside the string.
int be32(const std::string& s, size_t at) {
    return (static_cast<unsigned char>(s[at]) << 24) | (static_cast<unsigned char>(s[at + 1]) << 16) |
           (static_cast<unsigned char>(s[at + 2]) << 8) | static_cast<unsigned char>(s[at + 3]);
}

// Reads two bytes from offset at as one little-endian value, the byte order of the ICO header and
// directory. For example, the bytes 09 00 give 9.
int le16(const std::string& s, size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

}  // namespace

// The expected names come from the asset folder, filtered by extension, plus one entry built
// elsewhere. Each stored entry must match its source file byte for byte, and the two name sets
// must be equal, so an asset that is stored but not expected fails, and so does one that is
// expected but not stored.
TEST(AssetStore, HoldsTheAssetsFolderFilesOfTheStoredKinds) {
    std::set<std::string> expected;
    // The extension match is exact and case-sensitive: a file ending in ".PNG", or of a kind not
    // listed here, is not expected in the store.
    const std::set<std::string> kinds{".png", ".bmp",  ".htb", ".icns", ".ico", ".chm", ".crt",
                                      ".jpg", ".jpeg", ".gif", ".sql",  ".txt", ".pdf"};
    for (const auto& e : fs::directory_iterator(testpaths::kAssetDir)) {
        if (e.is_regular_file() && kinds.count(e.path().extension().string())) {
            expected.insert(e.path().filename().string());
        }
    }
    // This entry has no file in the asset folder, so it is added by hand and compared below
    // against kHelpBook instead.
    expected.insert("tq60.htb");  // built from help/
    std::set<std::string> stored;
    // dataCache maps each asset name to its bytes. The source file for the comparison is chosen by
    // name, and only tq60.htb is read from outside the asset folder.
    for (const auto& [name, bytes] : orva::dataCache()) {
        stored.insert(name);
        const std::string source =
            name == "tq60.htb" ? testpaths::kHelpBook : std::string(testpaths::kAssetDir) + "/" + name;
        EXPECT_EQ(bytes, readFile(source)) << name;
    }
    // Set equality reports both directions of difference at once.
    EXPECT_EQ(stored, expected);
    // The names the windows load are also checked one by one, so a failure names the missing asset
    // directly.
    for (const char* name :
         {"Vertical.png", "TQ60Logo.png", "OrvaLogo.png", "logo.png", "tq60.htb", "logo.icns", "tq60.ico"}) {
        EXPECT_TRUE(stored.count(name)) << name;
    }
}

TEST(AssetStore, ArtworkHasTheSizesTheWindowsUse) {
    struct Image {
        const char* name;
        int width, height;
    };
    for (const Image& image : {Image{"logo.png", 100, 100}, Image{"Vertical.png", 216, 337},
                               Image{"TQ60Logo.png", 200, 100}, Image{"OrvaLogo.png", 190, 56}}) {
        const std::string& png = orva::dataCache().at(image.name);
        // A PNG's width and height are the big-endian words at offsets 16 and 20: after the 8-byte
        // signature come the IHDR chunk's length and type. So more than 24 bytes must be present
        // before be32 reads them.
        ASSERT_GT(png.size(), 24u);
        // The fixed eight-byte PNG signature.
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << image.name;
        EXPECT_EQ(be32(png, 16), image.width) << image.name;
        EXPECT_EQ(be32(png, 20), image.height) << image.name;
    }

    // The Mac icon set: its length in the header, then PNG images of 128, 256 and 512 pixels.
    const std::string& icns = orva::dataCache().at("logo.icns");
    ASSERT_EQ(icns.substr(0, 4), "icns");
    // The icns header's second word is the length of the whole file, so it must equal the stored
    // size exactly.
    ASSERT_EQ(static_cast<size_t>(be32(icns, 4)), icns.size());
    std::vector<std::pair<std::string, int>> entries;
    // The loop walks the entries after the 8-byte header. Each entry starts with a 4-byte type and
    // a 4-byte big-endian length that includes those 8 bytes, so at += length lands on the next
    // entry. The loop stops once fewer than 8 bytes remain.
    for (size_t at = 8; at + 8 <= icns.size();) {
        const size_t length = static_cast<size_t>(be32(icns, at + 4));
        // A length under 32 could not hold the entry header plus the 24 PNG bytes read below. The
        // check also stops a zero length from leaving at unchanged and looping forever.
        ASSERT_GE(length, 8u + 24u);
        ASSERT_LE(at + length, icns.size());
        const std::string png = icns.substr(at + 8, length - 8);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // Every icon must be square, with width equal to height.
        EXPECT_EQ(be32(png, 16), be32(png, 20));
        // Each entry is recorded as its type and its width. For example, an "ic08" entry holding a
        // 256-pixel PNG gives {"ic08", 256}.
        entries.emplace_back(icns.substr(at, 4), be32(png, 16));
        at += length;
    }
    // The comparison is of a vector, so the entries must appear in this order and there must be no
    // others.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"ic07", 128}, {"ic08", 256}, {"ic09", 512}}));

    // Nine images: 16 and 32 at 4 bits; 16, 32, 48 at 8; 16, 32, 48, 256 at 32.
    const std::string& ico = orva::dataCache().at("tq60.ico");
    // In the ICO header, the word at offset 2 is the image type (1 for icons) and the word at
    // offset 4 is the image count.
    ASSERT_EQ(le16(ico, 2), 1);
    ASSERT_EQ(le16(ico, 4), 9);
    // A multiset is used because the same size appears at several bit depths; each pair counts
    // once per image, and order is ignored.
    std::multiset<std::pair<int, int>> images;
    for (int i = 0; i < 9; ++i) {
        // Directory entries are 16 bytes each and start after the 6-byte header. Byte 0 of an
        // entry is the width and bytes 6 and 7 are the bit depth, so the third entry starts at
        // offset 38.
        size_t entry = 6 + 16 * i;
        int size = static_cast<unsigned char>(ico[entry]);
        // A width byte of 0 stands for 256 pixels, because one byte cannot hold 256.
        images.insert({size == 0 ? 256 : size, le16(ico, entry + 6)});
    }
    std::multiset<std::pair<int, int>> expected{{16, 4},  {32, 4},  {16, 8},  {32, 8},  {48, 8},
                                                {16, 32}, {32, 32}, {48, 32}, {256, 32}};
    EXPECT_EQ(images, expected);
}

// With an empty folder argument, every call writes a new file into the temporary directory. The
// two paths differ, both keep the asset's extension, both hold the stored bytes, and both are
// appended to createdFiles in call order.
TEST(GetResource, WithoutFolderWritesAFreshTemporaryCopyEachCall) {
    std::string a = orva::getResource("", "logo.png");
    std::string b = orva::getResource("", "logo.png");
    EXPECT_NE(a, b);
    for (const auto& p : {a, b}) {
        EXPECT_EQ(fs::path(p).parent_path(), fs::temp_directory_path());
        EXPECT_EQ(fs::path(p).extension(), ".png");
        EXPECT_EQ(readFile(p), orva::dataCache().at("logo.png"));
    }
    // createdFiles keeps the temporary files in creation order, so this test's two files must be
    // its last two entries, a before b.
    auto files = orva::createdFiles();
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files[files.size() - 2], a);
    EXPECT_EQ(files.back(), b);
}

// With a folder given, getResource only joins the folder and the name. It does not check that the
// file exists, a trailing slash does not double, and nothing is added to createdFiles.
TEST(GetResource, WithFolderJoinsThePathAndCreatesNothing) {
    size_t before = orva::createdFiles().size();
    EXPECT_EQ(orva::getResource("/opt/assets", "logo.png"), "/opt/assets/logo.png");
    EXPECT_EQ(orva::getResource("/opt/assets/", "nothing-here.png"), "/opt/assets/nothing-here.png");
    EXPECT_EQ(orva::createdFiles().size(), before);
}

// An unknown name throws AssetError and adds nothing to the list of created files.
TEST(GetResource, UnknownAssetFailsWithoutAFile) {
    size_t before = orva::createdFiles().size();
    EXPECT_THROW(orva::getResource("", "TQ60Logo-missing.png"), orva::AssetError);
    EXPECT_EQ(orva::createdFiles().size(), before);
}

// TMPDIR is pointed at a private folder so that a leftover file is visible. The soft RLIMIT_FSIZE
// is lowered to 64 bytes so that writing the logo fails. Every setting is restored before the
// final checks.
TEST(GetResource, FailedWriteLeavesNoFileAndListsNone) {
    // Files may grow to 64 bytes only: the stored logo cannot be written.
    const fs::path tmp = fs::temp_directory_path() / ("tq60_assets_" + std::to_string(getpid()));
    fs::create_directories(tmp);
    // The former TMPDIR is copied into a string before setenv, since setenv may invalidate the
    // pointer getenv returned. The null case is kept apart so that TMPDIR can be unset again
    // instead of set to empty.
    const char* formerTmp = std::getenv("TMPDIR");
    const std::string former = formerTmp ? formerTmp : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit changes. The hard limit stays, which lets the later setrlimit call put
    // the former limit back.
    rlimit small = limit;
    small.rlim_cur = 64;
    // Writing past the size limit raises SIGXFSZ, and its default action ends the process. While
    // the signal is ignored, the write fails with an error instead.
    auto formerSignal = std::signal(SIGXFSZ, SIG_IGN);
    const size_t before = orva::createdFiles().size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(orva::getResource("", "logo.png"), orva::AssetError);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, formerSignal);
    if (formerTmp) ::setenv("TMPDIR", former.c_str(), 1);
    else ::unsetenv("TMPDIR");
    EXPECT_EQ(orva::createdFiles().size(), before);
    // The folder must be empty afterwards: the partly written file was removed, not just left off
    // the list.
    EXPECT_TRUE(fs::is_empty(tmp));
    fs::remove_all(tmp);
}

// Of three temporary files, cleanup removes the one still listed, logs the listed one that is
// already gone, and leaves the unlisted one alone. It then empties the list.
TEST(Cleanup, DeletesOnlyOurFilesAndLogsOnesThatAreGone) {
    std::string ours = orva::getResource("", "tq60.ico");
    std::string gone = orva::getResource("", "logo.png");
    // This file is deleted behind getResource's back, so cleanup's attempt to remove it fails.
    // That failure must be logged with the file's path.
    fs::remove(gone);
    // This file sits in the same folder with a similar ending, but getResource never handed it
    // out, so cleanup must keep it.
    fs::path foreign = fs::temp_directory_path() / ("not-ours-" + std::to_string(getpid()) + ".png");
    std::ofstream(foreign) << "x";

    // LogCapture collects log lines while it exists, so cleanup's messages can be checked
    // afterwards.
    orva::LogCapture log;
    orva::cleanup();
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(log.contains("removing our temp files..."));
    EXPECT_TRUE(log.contains("could not delete file: " + gone));
    // The list is emptied even though one removal failed.
    EXPECT_TRUE(orva::createdFiles().empty());
    fs::remove(foreign);
}

// A forked child gets a temporary file, sends its path through a pipe, and exits normally. The
// parent then checks that the exit handlers removed the file.
TEST(Cleanup, RunsAtNormalProcessExit) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The work runs in a child so that exit handlers can run without ending the test process
    // itself.
    if (child == 0) {
        close(pipefd[0]);
        std::string path = orva::getResource("", "logo.png") + "\n";
        // If the write fails, _exit(2) ends the child at once, without running the exit handlers.
        if (write(pipefd[1], path.data(), path.size()) < 0) _exit(2);
        close(pipefd[1]);
        std::exit(0);  // a normal exit runs the exit handlers
    }
    // The parent closes its own copy of the write end first; otherwise read would never see end of
    // file after the child exits.
    close(pipefd[1]);
    std::string path;
    char buf[512];
    // Reads until the child's end is closed; the path may arrive in more than one piece.
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) path.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Exit handlers run only on a normal exit, so a child ended by a signal fails here instead of
    // passing by accident.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_FALSE(path.empty());
    // Drops the newline the child appended to the path.
    path.pop_back();
    EXPECT_FALSE(fs::exists(path)) << path;
}
