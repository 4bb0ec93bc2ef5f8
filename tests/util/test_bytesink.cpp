// Byte sinks: files written through replaceFile (partial files, links, targets
// that are not regular files, modes kept), cancels and write failures.
#include "ByteSink.h"
#include "FileReplace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::slurp;

namespace {

// Each test works in a fresh temporary folder, dir_; entries() lets a test prove that nothing,
// such as a temporary or partial file, was left beside the files it made.
class ByteSinkTest : public testsupport::TempDirTest {
protected:
    // Counts every entry directly in dir_, hidden ones like ".out.csv.partial" included, because
    // directory_iterator skips only "." and "..".
    std::size_t entries() const {
        return std::size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
};

}  // namespace

TEST_F(ByteSinkTest, WriteFileReplacesOnlyWhenComplete) {
    std::ofstream(path("out.csv")) << "old";
    // Stop is a type of the test's own, so EXPECT_THROW passes only if writeFile lets the writer's
    // exception out unchanged rather than wrapping it in another error.
    struct Stop {};
    EXPECT_THROW(orva::writeFile(path("out.csv"),
                                 [](orva::ByteSink& out) {
                                     out.write("half");
                                     throw Stop();
                                 }),
                 Stop);
    // The half write went to a partial file and never to out.csv, so the old contents are still
    // there after the throw.
    EXPECT_EQ(slurp(path("out.csv")), "old");
    EXPECT_EQ(entries(), 1u) << "no temporary file left";

    orva::writeFile(path("out.csv"), [](orva::ByteSink& out) {
        out.write("a,b\n");
        // 200000 bytes, far more than one small write, so the content is checked across many
        // chunks.
        out.write(std::string(200000, 'x'));
    });
    EXPECT_EQ(slurp(path("out.csv")), "a,b\n" + std::string(200000, 'x'));
    EXPECT_EQ(entries(), 1u);

    // None of the parent folders exist, so the write fails; the FileError's message must carry the
    // full path that was asked for.
    const std::string missing = path("no/such/folder/x.txt");
    try {
        orva::writeFile(missing, [](orva::ByteSink& out) { out.write("x"); });
        FAIL() << "wrote into a missing folder";
    } catch (const orva::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

TEST_F(ByteSinkTest, FileSinkNamesTheFileAndTheReasonAndCreatesNothing) {
    // Opening a sink on a missing file throws, and entries() staying zero shows that the failed
    // open created nothing. The second argument is the name the error text uses.
    EXPECT_THROW(orva::FileSink(path("absent"), "absent"), orva::FileError);
    EXPECT_EQ(entries(), 0u);

    // /dev/full can be opened, but every write to it fails with "No space left on device". A
    // megabyte is more than a buffer would hold, so the failure comes out by close() at the
    // latest.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    try {
        orva::FileSink sink("/dev/full", "data.xls");
        sink.write(std::string(1 << 20, 'x'));
        sink.close();
        FAIL() << "wrote to a full device";
    } catch (const orva::FileError& e) {
        const std::string what = e.what();
        // The message names the display name given to the sink, not the device path, along with
        // the system's reason.
        EXPECT_NE(what.find("data.xls"), std::string::npos) << what;
        EXPECT_NE(what.find("No space left on device"), std::string::npos) << what;
    }
    // The device must still be there after the failed write.
    EXPECT_TRUE(fs::exists("/dev/full"));
}

namespace {

// Returns the FileError text, or "no failure" when act succeeds, so a missing error shows as a
// plain string mismatch. Exceptions of any other type pass through.
std::string failureOf(const std::function<void()>& act) {
    try {
        act();
    } catch (const orva::FileError& e) {
        return e.what();
    }
    return "no failure";
}

// Writes text as the whole new content of path through writeFile.
void writeText(const std::string& path, const std::string& text) {
    orva::writeFile(path, [&](orva::ByteSink& out) { out.write(text); });
}

// lstat reads a link's own mode, not its target's. If the call fails, st stays zeroed and 0 is
// returned.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode;
}

}  // namespace

TEST_F(ByteSinkTest, OnlyRegularFilesAreReplaced) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    fs::create_directory(path("folder"));
    // A socket bound to a path leaves a socket entry in the folder, which is one more kind of file
    // that must be refused.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path("socket").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    struct Case {
        std::string name, kind;
    };
    std::vector<Case> cases{{"pipe", "a named pipe"}, {"folder", "a folder"}, {"socket", "a socket"}};
    // A device node, as root (a copy of /dev/null's); "download /dev/full" is the case it stands for.
    if (::mknod(path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) cases.push_back({"device", "a device"});
    // A link is judged by what it points to, so the link to the pipe is reported as "a named pipe"
    // too.
    fs::create_symlink(path("pipe"), path("link-to-pipe"));
    cases.push_back({"link-to-pipe", "a named pipe"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mode_t before = modeOf(path(c.name));
        // Both writeFile and the standalone checkCanReplace must refuse with exactly the same
        // sentence.
        for (auto act : {std::function<void()>([&] { writeText(path(c.name), "x"); }),
                         std::function<void()>([&] { orva::checkCanReplace(path(c.name)); })}) {
            const std::string what = failureOf(act);
            EXPECT_EQ(what, "Could not write the file " + path(c.name) + ": it is " + c.kind + ", not a regular file.");
        }
        // An unchanged mode shows the special file was neither removed nor recreated.
        EXPECT_EQ(modeOf(path(c.name)), before);
    }
    ::close(sock);
    // The refusal comes before any partial file is made for the pipe.
    EXPECT_FALSE(fs::exists(path(".pipe.partial")));
}

TEST_F(ByteSinkTest, ALinkIsWrittenWhereItPointsAndStays) {
    fs::create_directory(path("real"));
    std::ofstream(path("real/data.csv")) << "old";
    // This link is relative, so it resolves from its own folder; "chain" adds a second hop on top
    // of it.
    fs::create_symlink("real/data.csv", path("relative"));
    fs::create_symlink(path("relative"), path("chain"));
    fs::create_symlink(path("real/new.csv"), path("dangling"));
    writeText(path("chain"), "new");
    EXPECT_TRUE(fs::is_symlink(path("chain")));
    EXPECT_TRUE(fs::is_symlink(path("relative")));
    // The write follows both links to the real file, and the links themselves stay links.
    EXPECT_EQ(slurp(path("real/data.csv")), "new");
    writeText(path("dangling"), "made");
    EXPECT_TRUE(fs::is_symlink(path("dangling")));
    // For a dangling link, the file it names is created, and the link still points at it.
    EXPECT_EQ(slurp(path("real/new.csv")), "made");
    // The partial file sits beside the resolved target and is gone once the write is done.
    EXPECT_FALSE(fs::exists(path("real/.data.csv.partial")));

    fs::create_symlink(path("loop-b"), path("loop-a"));
    fs::create_symlink(path("loop-a"), path("loop-b"));
    // Two links pointing at each other: the failure carries the system's "too many levels of
    // symbolic links" text.
    EXPECT_NE(failureOf([&] { writeText(path("loop-a"), "x"); }).find("too many levels of symbolic links"),
              std::string::npos);
}

TEST_F(ByteSinkTest, AReplacedFileKeepsItsModeAndOwner) {
    std::ofstream(path("private.csv")) << "old";
    ASSERT_EQ(::chmod(path("private.csv").c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Only root can change the owner. The file is handed to an owner other than the running
        // user, so the check below shows the owner is kept and not reset to the writer.
        ASSERT_EQ(::chown(path("private.csv").c_str(), 65534, 65534), 0);
    }
    writeText(path("private.csv"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path("private.csv").c_str(), &st), 0);
    // The 07777 mask keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(slurp(path("private.csv")), "new");
}

TEST_F(ByteSinkTest, PartialFilesHaveAFixedNameAndALeftoverOneIsReplaced) {
    const std::string partial = path(".out.csv.partial");
    std::string seen;
    // The callback gets the temporary path and writes nothing, so the test sees only the name: a
    // dot, the target's name, then ".partial", in the same folder.
    orva::replaceFile(path("out.csv"), [&](const std::string& temp) { seen = temp; });
    EXPECT_EQ(seen, partial);

    // Left by a killed writer: replaced; a link under that name is removed, not followed.
    std::ofstream(partial) << "left by a killed run";
    writeText(path("out.csv"), "one");
    EXPECT_EQ(slurp(path("out.csv")), "one");
    std::ofstream(path("elsewhere")) << "keep";
    // A link now stands under the partial name. The write must remove the link, not write through
    // it into "elsewhere".
    fs::create_symlink(path("elsewhere"), partial);
    writeText(path("out.csv"), "two");
    EXPECT_EQ(slurp(path("elsewhere")), "keep");
    // The link under the partial name is gone too, so only out.csv and elsewhere remain.
    EXPECT_EQ(entries(), 2u);  // out.csv and elsewhere

    // Being written by another program right now (it holds the lock): left alone.
    std::ofstream(partial) << "busy";
    const int other = ::open(partial.c_str(), O_RDONLY);
    // The exclusive flock is held on a separate open of the partial file, so the writer's own
    // attempt to lock it fails and the write is refused.
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_NE(failureOf([&] { writeText(path("out.csv"), "three"); }).find("another program is writing it now"),
              std::string::npos);
    EXPECT_EQ(slurp(partial), "busy");
    EXPECT_EQ(slurp(path("out.csv")), "two");
    ::close(other);

    // A cancel while writing leaves the old file and no partial file.
    bool cancel = false;
    // The third argument is the cancel check. The writer sets cancel between two 1 MiB writes, so
    // the check stops the second write with CancelError.
    EXPECT_THROW(orva::writeFile(
                     path("out.csv"),
                     [&](orva::ByteSink& out) {
                         out.write(std::string(1 << 20, 'x'));
                         cancel = true;
                         out.write(std::string(1 << 20, 'y'));
                     },
                     [&] { return cancel; }),
                 orva::CancelError);
    EXPECT_EQ(slurp(path("out.csv")), "two");
    EXPECT_FALSE(fs::exists(partial));
}

TEST_F(ByteSinkTest, NamesAsLongAsTheFolderTakesAreWrittenThroughAShortPartialFile) {
    // ".NAME.partial" is 9 bytes longer than NAME: from 247 bytes on it is too
    // long a name, and such files could not be written at all.
    for (size_t length : {246, 247, 251, 255}) {
        SCOPED_TRACE(length);
        // The name is length bytes long: length − 4 letters plus ".csv". For 251 that is 247
        // letters; ".NAME.partial" would then be 260 bytes, past the 255 limit.
        const std::string name = std::string(length - 4, 'n') + ".csv";
        std::string partial;
        orva::replaceFile(path(name), [&](const std::string& temp) {
            partial = temp;
            std::ofstream(temp) << "first";
        });
        EXPECT_EQ(slurp(path(name)), "first");
        EXPECT_EQ(fs::path(partial).parent_path(), dir_);
        // 255 bytes is the usual limit for one name in a folder.
        EXPECT_LE(fs::path(partial).filename().string().size(), 255u);
        EXPECT_EQ(fs::path(partial).filename().string().front(), '.');
        // partialFileFor gives the same path the write used, so a leftover from a killed run is
        // found again under that name.
        EXPECT_EQ(orva::partialFileFor(path(name)), partial);  // the same for every write of the name
        writeText(path(name), "second");
        EXPECT_EQ(slurp(path(name)), "second");
        EXPECT_EQ(entries(), 1u);
        // Removed so that the next length starts with an empty folder and entries() counts only
        // its own file.
        fs::remove(path(name));
    }

    // The short partial file keeps what the long one did: a leftover is
    // replaced, one that another program is writing is left alone.
    const std::string name = std::string(251, 'l') + ".txt";
    const std::string partial = orva::partialFileFor(path(name));
    // Two different long names must not share a short partial name, or their writes would collide.
    EXPECT_NE(partial, orva::partialFileFor(path(std::string(251, 'm') + ".txt")));
    std::ofstream(partial) << "left by a killed run";
    writeText(path(name), "one");
    EXPECT_EQ(slurp(path(name)), "one");
    // After a successful write, the leftover is gone and nothing sits under the partial name.
    EXPECT_FALSE(fs::exists(partial));
    std::ofstream(partial) << "busy";
    const int other = ::open(partial.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_NE(failureOf([&] { writeText(path(name), "two"); }).find("another program is writing it now"),
              std::string::npos);
    EXPECT_EQ(slurp(path(name)), "one");
    ::close(other);
}
