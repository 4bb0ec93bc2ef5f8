// Byte sinks: files written through replaceFile, and write failures.
#include "ByteSink.h"
#include "FileReplace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testsupport::slurp;

namespace {

class ByteSinkTest : public testsupport::TempDirTest {
protected:
    std::size_t entries() const {
        return std::size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
};

}  // namespace

TEST_F(ByteSinkTest, WriteFileReplacesOnlyWhenComplete) {
    std::ofstream(path("out.csv")) << "old";
    struct Stop {};
    EXPECT_THROW(orva::writeFile(path("out.csv"),
                                 [](orva::ByteSink& out) {
                                     out.write("half");
                                     throw Stop();
                                 }),
                 Stop);
    EXPECT_EQ(slurp(path("out.csv")), "old");
    EXPECT_EQ(entries(), 1u) << "no temporary file left";

    orva::writeFile(path("out.csv"), [](orva::ByteSink& out) {
        out.write("a,b\n");
        out.write(std::string(200000, 'x'));
    });
    EXPECT_EQ(slurp(path("out.csv")), "a,b\n" + std::string(200000, 'x'));
    EXPECT_EQ(entries(), 1u);

    const std::string missing = path("no/such/folder/x.txt");
    try {
        orva::writeFile(missing, [](orva::ByteSink& out) { out.write("x"); });
        FAIL() << "wrote into a missing folder";
    } catch (const orva::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

TEST_F(ByteSinkTest, FileSinkNamesTheFileAndTheReasonAndCreatesNothing) {
    EXPECT_THROW(orva::FileSink(path("absent"), "absent"), orva::FileError);
    EXPECT_EQ(entries(), 0u);

    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    try {
        orva::FileSink sink("/dev/full", "data.xls");
        sink.write(std::string(1 << 20, 'x'));
        sink.close();
        FAIL() << "wrote to a full device";
    } catch (const orva::FileError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("data.xls"), std::string::npos) << what;
        EXPECT_NE(what.find("No space left on device"), std::string::npos) << what;
    }
    EXPECT_TRUE(fs::exists("/dev/full"));
}
