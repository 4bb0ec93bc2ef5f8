// The data folder: desktop convention, the earlier installation's folder, and
// the maker's server address.
#include "DataDir.h"
#include "MakerInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Builds a DataDirEnv whose getenv and isDirectory read only the given maps, so getDataDir is
// tested without the real environment or disk. The lambdas hold copies, so they outlive the
// arguments.
orva::DataDirEnv fakeEnv(std::map<std::string, std::string> vars, std::set<std::string> dirs = {}) {
    orva::DataDirEnv env;
    env.getenv = [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
    env.isDirectory = [dirs](const std::string& path) { return dirs.count(path) > 0; };
    return env;
}

// The last case shows that an existing folder under HOME wins even over an absolute XDG_DATA_HOME,
// while a relative XDG_DATA_HOME is ignored as if it were unset.
TEST(DataDir, FollowsTheDesktopConventionAndKeepsAnEarlierFolder) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> vars;
        std::set<std::string> dirs;
        const char* expected;
    };
    const Case cases[] = {
        {"default", {{"HOME", "/home/ann"}}, {}, "/home/ann/.local/share/Orvane/TQ-60 Utility"},
        {"XDG_DATA_HOME",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/ann"}},
         {},
         "/data/ann/Orvane/TQ-60 Utility"},
        {"relative XDG_DATA_HOME is ignored",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "rel"}},
         {},
         "/home/ann/.local/share/Orvane/TQ-60 Utility"},
        {"earlier installation",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/ann"}},
         {"/home/ann/Orvane/TQ-60 Utility"},
         "/home/ann/Orvane/TQ-60 Utility"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orva::getDataDir("TQ-60 Utility", fakeEnv(c.vars, c.dirs)), c.expected) << c.what;
}

// serverUrlFrom accepts http and https with the scheme in any case and drops a trailing slash.
// Other schemes, a missing host, a space in the address and empty input give an empty result.
TEST(MakerInfo, ServerAddressesAreHttpOnlyAndFormedFromTheBase) {
    EXPECT_EQ(orva::serverUrlFrom("http://127.0.0.1:4000/"), "http://127.0.0.1:4000");
    EXPECT_EQ(orva::serverUrlFrom("HTTPS://mirror.example/tq"), "HTTPS://mirror.example/tq");
    for (const char* bad : {"file:///etc/passwd", "ftp://x", "javascript:alert(1)", "http://", "http://a b", ""})
        EXPECT_FALSE(orva::serverUrlFrom(bad)) << bad;

    EXPECT_EQ(orva::downloadPage("https://www.orvane.example"), "https://www.orvane.example/download");
    EXPECT_EQ(orva::supportPage("https://www.orvane.example"), "https://www.orvane.example/support/");
    EXPECT_EQ(orva::firmwareUpdatePageShort("https://www.orvane.example"), "www.orvane.example/updates");
    // The short form drops the scheme, any user part and the base path, keeping only the host and
    // port before "/updates".
    EXPECT_EQ(orva::firmwareUpdatePageShort("http://user@127.0.0.1:4000/base"), "127.0.0.1:4000/updates");
}

}  // namespace
