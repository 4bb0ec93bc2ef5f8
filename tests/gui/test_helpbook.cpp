// The help book as the program carries it: its members, the project file, the
// contents and index read by the window library's help data (no display
// needed), every link and image of every page, and the contact details taken
// from the maker's settings.
#include "AssetManager.h"
#include "MakerInfo.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WxAssertFails.h"
#include "version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/fs_zip.h>
#include <wx/html/helpdata.h>
#include <wx/init.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace fs = std::filesystem;

namespace {

// The contents topics and pages in the order the book must list them; the contents test compares
// the help data's items against this list in order, and the membership test expects exactly one
// page per entry.
const std::vector<std::pair<std::string, std::string>> kContents{
    {"Introduction", "introduction.html"},
    {"User's Guide: Your First Download", "user_guide.html"},
    {"Downloading Data", "download.html"},
    {"Looking at the Records: the Data Viewer", "viewer.html"},
    {"Canopy Analysis: Recomputing the Leaf Area Index", "canopy.html"},
    {"Data File Formats", "file_formats.html"},
    {"Data Organization", "data_organization.html"},
    {"Erasing Data", "erasing_data.html"},
    {"Setting the TQ-60's Date and Time", "setting_date_time.html"},
    {"Viewing Information About My TQ-60", "info.html"},
    {"The Preferences Menu", "preferences.html"},
    {"Troubleshooting", "troubleshooting.html"},
    {"Software and Firmware Updates", "updates.html"},
    {"Contact Orvane", "contact.html"},
};
// Each name is expected as a member under the "screenshots/" prefix, and the total number of src
// references found across all pages must equal this count.
const char* const kScreenshots[] = {
    "download.png",        "info.png",           "pref1.png",      "pref2.png",       "pref3.png",
    "connectionerror.png", "viewer_summary.png", "viewer_all.png", "viewer_plot.png", "viewer_canopy.png"};

// Index keywords a user looks for, and the page (and place) each leads to.
const std::vector<std::pair<std::string, std::string>> kKeywords{
    {"Download", "download.html"},
    {"Erase", "erasing_data.html"},
    {"Port", "troubleshooting.html#ports"},
    {"Find the TQ-60", "troubleshooting.html#find"},
    {"dialout group", "troubleshooting.html#permission"},
    {"Busy port", "troubleshooting.html#busy"},
    {"Regional format", "file_formats.html#datetime"},
    {"CSV file", "file_formats.html"},
    {"Battery, low", "troubleshooting.html#battery"},
    {"Firmware", "updates.html"},
    {"Data viewer", "viewer.html"},
    {"Plot", "viewer.html#plot"},
    {"Canopy analysis, leaf area index", "canopy.html"},
    {"Show in Folder", "download.html"},
};

// The members of a book, text members as text, and their order in it.
std::map<std::string, std::string> readBook(const std::string& path, std::vector<std::string>* order = nullptr) {
    // Keyed by member name, so a name stored twice collapses into one entry, while the order
    // vector keeps every occurrence.
    std::map<std::string, std::string> members;
    wxFFileInputStream file(wxString::FromUTF8(path));
    wxZipInputStream zip(file);
    // Each entry from GetNextEntry is owned by the unique_ptr and freed on reset; the loop ends
    // when no further entry is returned.
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry())) {
        wxStringOutputStream text;
        // Every member, screenshots included, is read through the string stream; the tests only
        // inspect the contents of the text members.
        zip.Read(text);
        // Unix-style names give forward slashes, so screenshot members compare as
        // "screenshots/name.png" on every platform.
        std::string name(entry->GetName(wxPATH_UNIX).utf8_str());
        members[name] = std::string(text.GetString().utf8_str());
        if (order) order->push_back(name);
    }
    return members;
}

// Every link and image of every page of a book leads to a member (and an
// anchor) of the same book; counts them into links and images.
void expectEveryLinkResolves(const std::map<std::string, std::string>& members, int& links, int& images) {
    // Group 1 holds the attribute kind and group 2 the target; only double-quoted values are
    // found.
    const std::regex reference(R"re((href|src)="([^"]*)")re", std::regex::icase);
    // Only anchors written exactly as <a name="..."> are collected as link targets.
    const std::regex anchor(R"re(<a name="([^"]+)")re", std::regex::icase);
    std::map<std::string, std::set<std::string>> anchors;
    // All anchors are gathered before any link is checked, so a page may link to an anchor on a
    // page that sorts after it.
    for (const auto& [name, text] : members) {
        for (std::sregex_iterator it(text.begin(), text.end(), anchor), end; it != end; ++it)
            anchors[name].insert((*it)[1]);
    }
    // The maker's settings that every external link must match.
    const orva::MakerInfo& m = orva::maker();
    for (const auto& [page, text] : members) {
        // Only HTML pages are scanned; toc.hhc and index.hhk are checked by the contents and index
        // tests instead.
        if (fs::path(page).extension() != ".html") continue;
        EXPECT_NE(text.find("<title>"), std::string::npos) << page;
        // Passes when the first '@' on the page begins "@orvane", or when the page has no '@' at
        // all (both finds give npos); an earlier stray '@' makes the positions differ.
        EXPECT_EQ(text.find('@'), text.find("@orvane")) << page << ": a field left unfilled";
        for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
            const std::string target = (*it)[2];
            // rfind with position 0 is a starts-with test; mail links must name the support
            // address exactly and are not counted.
            if (target.rfind("mailto:", 0) == 0) {
                EXPECT_EQ(target, "mailto:" + m.supportEmail) << page;
                continue;
            }
            // Any target starting with "http" must equal the maker's web address exactly, so a
            // page can carry no other external link; these are not counted either.
            if (target.rfind("http", 0) == 0) {
                EXPECT_EQ(target, m.webAddress) << page;
                continue;
            }
            // "troubleshooting.html#ports" gives file "troubleshooting.html" and anchor "ports";
            // "#find" (hash at 0) resolves against the current page; with no '#', substr with npos
            // keeps the whole target.
            const size_t hash = target.find('#');
            const std::string file = hash == 0 ? page : target.substr(0, hash);
            EXPECT_TRUE(members.count(file)) << page << " refers to " << target;
            if (hash != std::string::npos) {
                // A file missing from the book has an empty anchor set, so its anchor check fails
                // as well.
                EXPECT_TRUE(anchors[file].count(target.substr(hash + 1))) << page << " refers to " << target;
            }
            ((*it)[1] == "src" ? images : links)++;
        }
    }
}

// One wx initialisation and one read of the book are shared by every test of the suite.
class HelpBook : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // wx must be initialised before its streams and help data are used; the suite stops if
        // initialisation fails.
        init_ = new wxInitializer();
        ASSERT_TRUE(init_->IsOk());
        // Registers the zip handler that wxHtmlHelpData needs to read the members of the .htb
        // archive.
        wxFileSystem::AddHandler(new wxZipFSHandler);
        book_ = orva::getResource("", "tq60.htb");
        // Read once; the tests only read members_ and order_, never change them.
        members_ = readBook(book_, &order_);
    }
    static void TearDownTestSuite() {
        // Shuts wx down after the last test of the suite.
        delete init_;
        init_ = nullptr;
    }

    static wxInitializer* init_;
    static std::string book_;
    static std::map<std::string, std::string> members_;  // text members as text
    static std::vector<std::string> order_;
};
wxInitializer* HelpBook::init_ = nullptr;
std::string HelpBook::book_;
std::map<std::string, std::string> HelpBook::members_;
std::vector<std::string> HelpBook::order_;

TEST_F(HelpBook, HoldsTheProjectContentsIndexThePagesAndTheScreenshots) {
    std::set<std::string> expected{"options.hhp", "toc.hhc", "index.hhk"};
    for (const auto& [topic, page] : kContents) expected.insert(page);
    for (const char* shot : kScreenshots) expected.insert(std::string("screenshots/") + shot);
    // Comparing as sets ignores archive order and repeats; the size check below catches repeats.
    EXPECT_EQ(std::set<std::string>(order_.begin(), order_.end()), expected);
    EXPECT_EQ(order_.size(), members_.size());  // no name twice
    // 3 project files + 14 pages + 10 screenshots = 27 members.
    EXPECT_EQ(order_.size(), 3 + kContents.size() + std::size(kScreenshots));
    EXPECT_EQ(order_.front(), "options.hhp");

    // at() throws if the project file is missing, which fails the test.
    const std::string& hhp = members_.at("options.hhp");
    for (const char* line : {"Contents file=toc.hhc", "Index file=index.hhk", "Language=0x409 English (United States)",
                             "Title=TQ-60 Utility Help"}) {
        EXPECT_NE(hhp.find(line), std::string::npos) << line;
    }
}

TEST_F(HelpBook, ContentsInOrderAllWithIdentifierOneAndAnIndexOfKeywords) {
    wxHtmlHelpData data;
    // Loading reads the project file, contents and index through the zip handler; later checks are
    // pointless without it.
    ASSERT_TRUE(data.AddBook(wxString::FromUTF8(book_)));
    ASSERT_EQ(data.GetBookRecArray().size(), 1u);
    EXPECT_EQ(data.GetBookRecArray()[0].GetTitle(), "TQ-60 Utility Help");

    const wxHtmlHelpDataItems& contents = data.GetContentsArray();
    std::vector<std::pair<std::string, std::string>> got;
    for (size_t i = 0; i < contents.size(); ++i) {
        const wxHtmlHelpDataItem& item = contents[i];
        if (item.level == 0) continue;  // the book itself
        got.emplace_back(std::string(item.name.utf8_str()), std::string(item.page.utf8_str()));
        EXPECT_EQ(item.id, 1) << item.name;
    }
    // Names and pages must match kContents pair by pair in the same order.
    EXPECT_EQ(got, kContents);

    // The index holds the words users look for, not the page titles, each
    // leading to a page of the book.
    std::map<std::string, std::string> index;
    // A keyword listed twice keeps the last page read.
    const wxHtmlHelpDataItems& indexItems = data.GetIndexArray();
    for (size_t i = 0; i < indexItems.size(); ++i)
        index[std::string(indexItems[i].name.utf8_str())] = std::string(indexItems[i].page.utf8_str());
    for (const auto& [keyword, page] : kKeywords) {
        // ASSERT stops at the first missing keyword, so the at() below never throws.
        ASSERT_TRUE(index.count(keyword)) << keyword;
        EXPECT_EQ(index.at(keyword), page) << keyword;
    }
    for (const auto& [keyword, page] : index) {
        // The anchor is cut off so only the page is checked; with no '#', find gives npos and the
        // whole page name is kept.
        EXPECT_TRUE(members_.count(page.substr(0, page.find('#')))) << keyword << " -> " << page;
    }
    // With 14 contents entries, the index must hold more than 28 keywords.
    EXPECT_GT(index.size(), 2 * kContents.size());
}

TEST_F(HelpBook, EveryPageIsReachableFromTheContents) {
    // Every page of the book stands in the contents, and every page's links
    // lead only to pages that do.
    std::set<std::string> listed;
    for (const auto& [topic, page] : kContents) listed.insert(page);
    // Any HTML member absent from kContents fails here.
    for (const auto& [name, text] : members_) {
        if (fs::path(name).extension() == ".html") {
            EXPECT_TRUE(listed.count(name)) << name << " is not in the contents";
        }
    }
    // The data viewer's page, with its three screenshots.
    const std::string& viewer = members_.at("viewer.html");
    for (const char* shot : {"viewer_summary.png", "viewer_all.png", "viewer_plot.png"}) {
        // Matched literally, so the attribute must use double quotes and the exact screenshots/
        // path.
        EXPECT_NE(viewer.find(std::string("src=\"screenshots/") + shot + "\""), std::string::npos) << shot;
    }
    EXPECT_NE(members_.at("download.html").find("href=\"viewer.html\""), std::string::npos);
    EXPECT_NE(members_.at("canopy.html").find("src=\"screenshots/viewer_canopy.png\""), std::string::npos);
}

TEST_F(HelpBook, EveryLinkAndImageResolvesInsideTheBook) {
    int links = 0, images = 0;
    expectEveryLinkResolves(members_, links, images);
    // Only internal href and src references counted by expectEveryLinkResolves contribute.
    EXPECT_GT(links, 50);
    EXPECT_EQ(images, static_cast<int>(std::size(kScreenshots)));  // each screenshot shown once
    for (const auto& [topic, page] : kContents) {
        // The contents file names each page in a value="page" attribute.
        EXPECT_NE(members_.at("toc.hhc").find("value=\"" + page + "\""), std::string::npos) << page;
    }
}

TEST_F(HelpBook, ContactPageShowsTheMakersSettings) {
    const std::string& page = members_.at("contact.html");
    const orva::MakerInfo& m = orva::maker();
    for (const std::string& value :
         {m.name, m.addressLine1, m.addressLine2, m.telephone, m.supportEmail, m.webAddress, m.rightsLine2}) {
        EXPECT_NE(page.find(value), std::string::npos) << value;
    }
    EXPECT_NE(page.find("Copyright &#169; 2010-2026 Orvane Devices."), std::string::npos);
    EXPECT_NE(members_.at("introduction.html").find("Version 1.4"), std::string::npos);
    // The page address is derived from the maker's server address, so the page follows a change of
    // server.
    EXPECT_NE(members_.at("updates.html").find(orva::firmwareUpdatePageShort(m.serverUrl)), std::string::npos);
}

// Each platform's book speaks of its own platform only: Windows users read of
// no device files or dialout group, Linux users of no Device Manager; both
// books hang together, and a platform marker left open fails the build.
class PlatformBooks : public testsupport::TempDirTest {
protected:
    // Runs the book builder with the page sources, screenshots, field values, the output path
    // inside the temporary directory and the platform; the result carries the exit code and error
    // text.
    testsupport::ProcessRun build(const std::string& pages, const std::string& platform) {
        const std::string help = testpaths::kHelpSources;
        return testsupport::runProgram(testpaths::kPython,
                                       {help + "/build_book.py", pages, help + "/screenshots", testpaths::kHelpFields,
                                        path(platform + ".htb"), platform},
                                       dir_);
    }
    // Screenshot bytes are left out so that image data cannot satisfy or spoil the word searches.
    static std::string allText(const std::map<std::string, std::string>& book) {
        std::string text;
        for (const auto& [name, member] : book)
            if (name.rfind("screenshots/", 0) != 0) text += member;
        return text;
    }
};

TEST_F(PlatformBooks, EachSpeaksOfItsOwnPlatformOnly) {
    // wx must be initialised for readBook's file and zip streams.
    wxInitializer init;
    const std::string pages = std::string(testpaths::kHelpSources) + "/pages";
    // ASSERT stops the test if either build fails, since there would be no book to read.
    for (const char* platform : {"linux", "windows"}) ASSERT_EQ(build(pages, platform).code, 0) << platform;
    const auto linux = readBook(path("linux.htb")), windows = readBook(path("windows.htb"));
    EXPECT_EQ(linux.size(), windows.size());  // the same pages and screenshots

    const std::string linuxText = allText(linux), windowsText = allText(windows);
    // Each word must be absent from the Windows book and present in the Linux one, so a word
    // missing from both also fails.
    for (const char* linuxOnly : {"dialout", "/dev/tty", "usermod", "LC_TIME", "~/.local", "Linux"}) {
        EXPECT_EQ(windowsText.find(linuxOnly), std::string::npos) << linuxOnly;
        EXPECT_NE(linuxText.find(linuxOnly), std::string::npos) << linuxOnly;
    }
    for (const char* windowsOnly : {"%LOCALAPPDATA%", "Device Manager", "Use Windows Regional and Language Options"}) {
        EXPECT_EQ(linuxText.find(windowsOnly), std::string::npos) << windowsOnly;
        EXPECT_NE(windowsText.find(windowsOnly), std::string::npos) << windowsOnly;
    }
    // Checked on the Windows book only.
    EXPECT_EQ(windowsText.find("<!--"), std::string::npos);
    int links = 0, images = 0;
    // Only the Windows book's links are checked here.
    expectEveryLinkResolves(windows, links, images);
    EXPECT_GT(links, 50);
}

TEST_F(PlatformBooks, AMarkerLeftOpenFailsTheBuild) {
    const fs::path pages = dir_ / "pages";
    // Works on a copy so the real page sources stay untouched.
    fs::copy(std::string(testpaths::kHelpSources) + "/pages", pages);
    {
        // The inner scope closes the file, flushing the appended line before the build reads it.
        std::ofstream page(pages / "contact.html", std::ios::app);
        page << "<p><!--windows-->Only on Windows</p>\n";
    }
    const testsupport::ProcessRun run = build(pages.string(), "linux");
    EXPECT_NE(run.code, 0);
    // The builder must name the page and the unpaired marker in its error output.
    EXPECT_NE(run.err.find("contact.html: <!--windows--> without its pair"), std::string::npos) << run.err;
}

}  // namespace
