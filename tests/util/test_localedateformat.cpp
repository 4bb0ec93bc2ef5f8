// The regional date and time format: locale patterns of several regions
// turned into workbook formats, the fall-back cases, and the real reader on a
// locale compiled for the test.
#include "LocaleDateFormat.h"
#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using orva::LocaleTimeFormats;

TEST(LocaleDateFormat, RegionalPatternsBecomeWorkbookFormats) {
    struct Case {
        const char* region;
        LocaleTimeFormats formats;
        const char* expected;
    };
    const Case cases[] = {
        {"en_US", {"%m/%d/%Y", "%r", "%I:%M:%S %p"}, "mm/dd/yyyy hh:mm:ss AM/PM"},
        {"en_US, two-digit year", {"%m/%d/%y", "%r", "%I:%M:%S %p"}, "mm/dd/yy hh:mm:ss AM/PM"},
        {"de_DE", {"%d.%m.%Y", "%T", ""}, "dd.mm.yyyy hh:mm:ss"},
        {"fr_FR", {"%d/%m/%Y", "%T", ""}, "dd/mm/yyyy hh:mm:ss"},
        {"ja_JP",
         {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", "%H\xe6\x99\x82%M\xe5\x88\x86%S\xe7\xa7\x92", ""},
         "yyyy\"\xe5\xb9\xb4\"mm\"\xe6\x9c\x88\"dd\"\xe6\x97\xa5\" "
         "hh\"\xe6\x99\x82\"mm\"\xe5\x88\x86\"ss\"\xe7\xa7\x92\""},
        {"en_GB", {"%d/%m/%y", "%T", "%l:%M:%S %P %Z"}, "dd/mm/yy hh:mm:ss"},
        {"12-hour time with a zone", {"%d/%m/%y", "%r", "%l:%M:%S %P %Z"}, "dd/mm/yy h:mm:ss AM/PM"},
        {"cs_CZ, unpadded", {"%-d.%-m.%Y", "%-H:%M:%S", ""}, "d.m.yyyy h:mm:ss"},
        {"fa_IR, other digits", {"%Oy/%Om/%Od", "%OH:%OM:%OS", ""}, "yy/mm/dd hh:mm:ss"},
        {"eu_ES, words", {"%a, %Y.eko %bren %da", "%T", ""}, "ddd, yyyy.\"eko\" mmm\"ren\" dd\"a\" hh:mm:ss"},
        {"names and space-padded day", {"%A %e %B %Y", "%k:%M", ""}, "dddd d mmmm yyyy h:mm"},
        {"ISO", {"%F", "%R", ""}, "yyyy-mm-dd hh:mm"},
        {"quote and percent", {"%d \"%m\" 100%%", "%T", ""}, "dd \\\"mm\\\" \"100%\" hh:mm:ss"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orva::workbookDateFormat(c.formats), std::optional<std::string>(c.expected)) << c.region;
    }
}

TEST(LocaleDateFormat, PatternsWithoutWorkbookCodesGiveNone) {
    const LocaleTimeFormats cases[] = {
        {"%d//%m//%Ey", "%T", ""},  // an era year
        {"%OC%Oy %b", "%T", ""},    // an era century
        {"%U/%Y", "%T", ""},        // a week number
        {"%d.%m.%Y", "%s", ""},     // seconds since 1970
        {"%d.%m.%Y %", "%T", ""},   // a lone percent sign
        {"%d.%m.%Y", "%5H", ""},    // a field width
        {"", "%T", ""},
        {"%d.%m.%Y", "", ""},
        {"%x", "%X", ""},  // patterns that name themselves
        {"%d.%m.%Y", "%r", "%r"},
        {"date", "time", ""},  // no date or time at all
    };
    for (const LocaleTimeFormats& f : cases) {
        EXPECT_EQ(orva::workbookDateFormat(f), std::nullopt) << f.date << " / " << f.time;
    }
}

TEST(LocaleDateFormat, LocaleNameFollowsThePrecedenceOfTheEnvironment) {
    auto env = [](std::map<std::string, std::string> vars) {
        return [vars](const std::string& n) -> std::optional<std::string> {
            auto it = vars.find(n);
            return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    };
    EXPECT_EQ(orva::timeLocaleName(env({{"LANG", "fr_FR.UTF-8"}})), "fr_FR.UTF-8");
    EXPECT_EQ(orva::timeLocaleName(env({{"LANG", "fr_FR.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}})), "de_DE.UTF-8");
    EXPECT_EQ(orva::timeLocaleName(env({{"LC_ALL", "ja_JP.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}})), "ja_JP.UTF-8");
    EXPECT_EQ(orva::timeLocaleName(env({{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}})), "en_US.UTF-8");
    EXPECT_EQ(orva::timeLocaleName(env({})), "");
}

// The real reader, with the locale variables of the test and a locale folder
// made for it.
class LocaleReaderTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"}) {
            const char* v = std::getenv(name);
            saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        TempDirTest::TearDown();
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(LocaleReaderTest, FollowsTheUsersTimeLocale) {
    // The C and POSIX locales, and a locale that is not installed: none.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
        ::setenv("LC_TIME", name, 1);
        EXPECT_EQ(orva::localeDateFormat(), std::nullopt) << name;
    }
    ::unsetenv("LC_TIME");
    EXPECT_EQ(orva::localeDateFormat(), std::nullopt);

    // A German locale compiled from the system's locale sources.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef could not build de_DE (locales package missing?)";
    // glibc keeps the LOCPATH list it reads for good (a leak checker's
    // complaint): this part runs in a child that ends without exit handlers.
    const fs::path report = dir_ / "report.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("LOCPATH", dir_.c_str(), 1);
        ::setenv("LANG", "C", 1);
        ::setenv("LC_TIME", "de_DE.UTF-8", 1);
        std::string out;
        if (auto formats = orva::readTimeFormats()) out += formats->date + "|" + formats->time + "|";
        out += orva::localeDateFormat().value_or("none") + "|";
        ::setenv("LC_ALL", "C", 1);  // LC_ALL comes first
        out += orva::localeDateFormat().value_or("none");
        std::ofstream(report) << out;
        std::fflush(nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testsupport::slurp(report), "%d.%m.%Y|%T|dd.mm.yyyy hh:mm:ss|none");
}

}  // namespace
