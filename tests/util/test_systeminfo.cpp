// The computer's description that feedback carries: the distribution's name
// from os-release texts, the joining of the Windows registry values read, and
// this computer's own description and User-Agent.
#include "FeedbackScript.h"
#include "SystemInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

namespace {

TEST(SystemInfo, DistributionNameFromOsRelease) {
    struct Case {
        const char* what;
        const char* text;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"Debian", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes, comments, blanks around", "# a comment\n\n  PRETTY_NAME = 'Fedora Linux 39 (Workstation)'  \n",
         "Fedora Linux 39 (Workstation)"},
        {"unquoted", "NAME=Alpine\nPRETTY_NAME=Alpine_Linux_v3.19\n", "Alpine_Linux_v3.19"},
        {"escapes inside double quotes", "PRETTY_NAME=\"Lab \\\"Canopy\\\" OS \\$1 \\\\ x\"\n",
         "Lab \"Canopy\" OS $1 \\ x"},
        {"no PRETTY_NAME: NAME and VERSION", "NAME=\"Slackware\"\nVERSION=\"15.0\"\n", "Slackware 15.0"},
        {"empty PRETTY_NAME: NAME", "PRETTY_NAME=\"\"\nNAME=Gentoo\n", "Gentoo"},
        {"CR LF line ends", "PRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\r\nNAME=Ubuntu\r\n", "Ubuntu 22.04.4 LTS"},
        {"nothing usable", "ID=debian\nnot a line\n=value\n", std::nullopt},
        {"no file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(orva::osReleaseName(c.text), c.name);
    }
}

TEST(SystemInfo, DescriptionsJoinWhatWasRead) {
    // The Windows registry's product name, version and service pack: a value
    // that cannot be read is left out; none read gives the platform line.
    using V = std::optional<std::string>;
    EXPECT_EQ(orva::joinReadValues({V("Windows 7 Professional"), V("6.1"), V("Service Pack 1")}, "fallback"),
              "Windows 7 Professional 6.1 Service Pack 1");
    EXPECT_EQ(orva::joinReadValues({V("Windows 10 Pro"), V("6.3"), std::nullopt}, "fallback"), "Windows 10 Pro 6.3");
    EXPECT_EQ(orva::joinReadValues({std::nullopt, std::nullopt, std::nullopt}, "Windows-10-10.0.19045-SP0"),
              "Windows-10-10.0.19045-SP0");

    const orva::UnameFields linux{"Linux", "6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1", "x86_64"};
    EXPECT_EQ(orva::unixDescription(std::string("Debian GNU/Linux 12 (bookworm)"), linux, "x86_64"),
              "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 x86_64");
    EXPECT_EQ(orva::unixDescription(std::nullopt, {"Darwin", "23.1.0", "", "arm64"}, "arm64"), "Darwin 23.1.0 arm64");

    // The platform line stays one word of the User-Agent.
    EXPECT_EQ(orva::platformLine({"Linux", "6.1.0-18-amd64", "x86_64"}), "Linux-6.1.0-18-amd64-x86_64");
    EXPECT_EQ(orva::platformLine({"Windows", "10", "10.0.19045", "SP0"}), "Windows-10-10.0.19045-SP0");
    EXPECT_EQ(orva::platformLine({"Windows", "", " XP Home ", "SP3"}), "Windows-XP_Home-SP3");
}

#ifdef _WIN32
TEST(SystemInfo, ThisComputer) {
    // What the registry and the system say of this Windows (under Wine, the
    // Windows version the prefix plays).
    EXPECT_FALSE(orva::processorType().empty());
    const std::string platform = orva::platformDescription();
    EXPECT_EQ(platform.rfind("Windows", 0), 0u) << platform;
    EXPECT_EQ(orva::feedbackUserAgent(),
              "OrvaFeedbackObject " + platform + " " + orva::processorType() + " " + orva::GetServicePack());
}
#else
TEST(SystemInfo, ThisComputer) {
    struct utsname u {};
    ASSERT_EQ(::uname(&u), 0);
    const std::string release = u.release, machine = u.machine;
    EXPECT_EQ(orva::processorType(), machine);
    EXPECT_EQ(orva::platformDescription(), orva::platformLine({u.sysname, release, machine}));
    const std::string description = orva::GetServicePack();
    EXPECT_NE(description.find(" " + release + " " + machine), std::string::npos) << description;
    EXPECT_EQ(orva::feedbackUserAgent(),
              "OrvaFeedbackObject " + orva::platformDescription() + " " + machine + " " + description);
}
#endif

}  // namespace
