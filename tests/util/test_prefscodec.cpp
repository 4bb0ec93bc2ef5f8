// The preferences file format: exact bytes of the writer, round trips, what
// the reader accepts and refuses, and its bounds.
#include "PrefsCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using orva::PrefsData;
using orva::PrefsMap;
using orva::PrefsSection;
using orva::PrefValue;

// Reads a file and returns why it was refused ("" when it was read).
std::string refusal(const std::string& bytes, const orva::PrefsReadLimits& limits = {}) {
    try {
        orva::decodePrefsData(bytes, limits);
        return "";
    } catch (const orva::PrefsFormatError& e) {
        return e.what();
    }
}

PrefsData decoded(const std::string& bytes) { return orva::decodePrefsData(bytes); }

TEST(PrefsWriter, ExactBytesForEveryValueKind) {
    const PrefsMap prefs{
        {"Application", PrefsSection{{"check_updates", true}, {"detailed_log", false}}},
        {"Communications",
         PrefsSection{{"command_retries", 3LL}, {"max_baud", 115200LL}, {"offset", -5LL}, {"ratio", 0.1}}},
        // A key with a single quote; a text with a backslash, a line feed, a
        // Latin-1 character, a Greek one and one beyond the basic plane.
        {"Data File",
         PrefsSection{
             {"it's", std::string("a\\b\nc \xc3\xa9 \xce\xa9 \xf0\x9f\x98\x80")}, {"one", 1LL}, {"zero", 0LL}}},
    };
    const std::string expected =
        "(dp1\n"
        "S'Application'\np2\n(dp3\n"
        "S'check_updates'\np4\nI01\ns"
        "S'detailed_log'\np5\nI00\ns"
        "s"
        "S'Communications'\np6\n(dp7\n"
        "S'command_retries'\np8\nI3\ns"
        "S'max_baud'\np9\nI115200\ns"
        "S'offset'\np10\nI-5\ns"
        "S'ratio'\np11\nF0.10000000000000001\ns"
        "s"
        "S'Data File'\np12\n(dp13\n"
        "S\"it's\"\np14\nVa\\u005cb\\u000ac \xe9 \\u03a9 \\U0001f600\np15\ns"
        "S'one'\np16\nI1\ns"
        "S'zero'\np17\nI0\ns"
        "s.";
    EXPECT_EQ(orva::encodePrefs(prefs), expected);
    EXPECT_EQ(orva::decodePrefs(expected), prefs);
    // A section name is written as a byte text in single quotes.
    EXPECT_NE(orva::encodePrefs(prefs).find("S'Communications'\n"), std::string::npos);
    EXPECT_EQ(orva::encodePrefs({}), "(dp1\n.");
}

TEST(PrefsWriter, ByteTextQuotingAndEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "'plain'"},
        {"it's", "\"it's\""},                    // single quote, no double quote: double quotes
        {"say \"hi\"", "'say \"hi\"'"},          // double quote alone is left as it is
        {"both ' and \"", "'both \\' and \"'"},  // both: single quotes, the single one escaped
        {"back\\slash", "'back\\\\slash'"},
        {"t\tn\nr\r", "'t\\tn\\nr\\r'"},
        {std::string("nul\0bel\x07", 8), "'nul\\x00bel\\x07'"},
        {"del\x7f", "'del\\x7f'"},
        {"\xc3\xa9t\xc3\xa9", "'\\xc3\\xa9t\\xc3\\xa9'"},  // bytes outside ASCII, lower-case hex
        {"", "''"},
    };
    for (const auto& [text, literal] : cases) {
        EXPECT_EQ(orva::byteTextLiteral(text), literal) << text;
        // ... and each reads back to the same bytes.
        PrefsData d = decoded("S" + literal + "\n.");
        EXPECT_EQ(d.kind, PrefsData::Kind::Bytes);
        EXPECT_EQ(d.text, text);
    }
}

TEST(PrefsWriter, UnicodeTextAndFloats) {
    EXPECT_EQ(orva::unicodeTextArgument("\\"), "\\u005c");
    EXPECT_EQ(orva::unicodeTextArgument("\n"), "\\u000a");
    EXPECT_EQ(orva::unicodeTextArgument("\r\t'\""), "\r\t'\"");               // written as they are
    EXPECT_EQ(orva::unicodeTextArgument("\xc3\xbf\xc4\x80"), "\xff\\u0100");  // U+00FF a byte, U+0100 escaped
    EXPECT_EQ(orva::unicodeTextArgument("\xef\xbf\xbf\xf4\x8f\xbf\xbf"), "\\uffff\\U0010ffff");
    EXPECT_THROW(orva::unicodeTextArgument("bad \xc3"), orva::PrefsFormatError);
    EXPECT_THROW(orva::unicodeTextArgument("\xed\xa0\x80"), orva::PrefsFormatError);  // a surrogate
    EXPECT_THROW(orva::unicodeTextArgument("\xc0\xaf"), orva::PrefsFormatError);      // overlong

    EXPECT_EQ(orva::floatArgument(0.1), "0.10000000000000001");
    EXPECT_EQ(orva::floatArgument(1.0), "1");
    EXPECT_EQ(orva::floatArgument(-2.0 / 3), "-0.66666666666666663");
    EXPECT_EQ(orva::floatArgument(1.5e-300), "1.5000000000000001e-300");
    EXPECT_EQ(orva::floatArgument(1e22), "1e+22");
}

TEST(PrefsReader, RoundTripsKeepTypesAndValues) {
    const PrefsMap cases[] = {
        {},
        {{"Empty", {}}},
        {{"S", PrefsSection{{"t", true}, {"f", false}, {"one", 1LL}, {"zero", 0LL}}}},
        {{"N", PrefsSection{{"min", std::numeric_limits<long long>::min()},
                            {"max", std::numeric_limits<long long>::max()},
                            {"tiny", 5e-324},
                            {"big", 1.7976931348623157e308},
                            {"inf", std::numeric_limits<double>::infinity()},
                            {"third", 1.0 / 3}}}},
        {{"T", PrefsSection{{"empty", std::string()},
                            {"odd", std::string("\\u0041 \\\\u0042 \x01\r\t \xe2\x82\xac")},
                            {"k\xc3\xa9y 'q' \"d\"", std::string("v")}}}},
    };
    for (const PrefsMap& prefs : cases) {
        const std::string bytes = orva::encodePrefs(prefs);
        EXPECT_EQ(orva::decodePrefs(bytes), prefs) << bytes;
    }
    // Booleans and the integers 1 and 0 stay apart.
    PrefsMap back = orva::decodePrefs(orva::encodePrefs(cases[2]));
    EXPECT_TRUE(std::holds_alternative<bool>(back["S"]["t"]));
    EXPECT_TRUE(std::holds_alternative<bool>(back["S"]["f"]));
    EXPECT_EQ(back["S"]["one"], PrefValue(1LL));
    EXPECT_EQ(back["S"]["zero"], PrefValue(0LL));
}

TEST(PrefsReader, ReadsEveryCodeOfTheTable) {
    // "}" empty map, "(" ... "d" with entries, "L" long integer, "N" null,
    // "g" recalls a remembered value, octal and \x escapes, \U escapes.
    PrefsData d = decoded(
        "(S'a'\nI7\nS'b'\nL123456789012L\nd"
        "S'c'\n}p1\ns"
        "S'n'\nNs"
        "S'\\101\\x42\\7'\np2\nF2.5\ns"
        "S'again'\ng2\ns"
        "S'u'\nV\\U0001F600 \\\\u0041 \\\\\\u0041 \\x\ns.");
    ASSERT_EQ(d.kind, PrefsData::Kind::Map);
    ASSERT_EQ(d.entries.size(), 7u);
    EXPECT_EQ(d.entries[0].first, "a");
    EXPECT_EQ(d.entries[0].second.integer, 7);
    EXPECT_EQ(d.entries[1].second.integer, 123456789012LL);
    EXPECT_EQ(d.entries[2].second.kind, PrefsData::Kind::Map);
    EXPECT_TRUE(d.entries[2].second.entries.empty());
    EXPECT_EQ(d.entries[3].second.kind, PrefsData::Kind::Null);
    EXPECT_EQ(d.entries[4].first, "AB\x07");
    EXPECT_EQ(d.entries[4].second.real, 2.5);
    EXPECT_EQ(d.entries[5].second.kind, PrefsData::Kind::Bytes);
    EXPECT_EQ(d.entries[5].second.text, "AB\x07");
    EXPECT_EQ(d.entries[6].second.kind, PrefsData::Kind::Text);
    // \U escape; an even run of backslashes keeps \u literal; an odd run escapes.
    EXPECT_EQ(d.entries[6].second.text, "\xf0\x9f\x98\x80 \\\\u0041 \\\\A \\x");

    // A key stored again replaces its value and keeps its place.
    PrefsData twice = decoded("(dS'k'\nI1\nsS'j'\nI2\nsS'k'\nI3\ns.");
    ASSERT_EQ(twice.entries.size(), 2u);
    EXPECT_EQ(twice.entries[0].second.integer, 3);
    // A recalled map is the same map: filling it later shows in both places.
    PrefsData shared = decoded("(dp1\nS'a'\n(dp2\nsS'b'\ng2\nS'x'\nI1\nss.");
    ASSERT_EQ(shared.entries.size(), 2u);
    for (const auto& [key, value] : shared.entries) {
        ASSERT_EQ(value.entries.size(), 1u) << key;
        EXPECT_EQ(value.entries[0].second.integer, 1);
    }
}

TEST(PrefsReader, RefusesProgramCodeAndRunsNothing) {
    // Forward slashes: a Windows path's backslashes would be escapes in the texts.
    const std::string marker = (std::filesystem::temp_directory_path() / "tq60_prefs_marker").generic_string();
    std::filesystem::remove(marker);
    const std::string files[] = {
        "cos\nsystem\n(S'touch " + marker + "'\ntR.",  // look up a function and call it
        "(S'touch " + marker + "'\nios\nsystem\n.",    // build an object of a class
        "(cos\nsystem\nS'touch " + marker + "'\no.",   // the same through "o"
        "(dp1\nS'a'\nI1\nsc__builtin__\nset\n.",       // a name lookup after good data
        "(d}b.",                                       // set an object's state
        "(dS'a'\nS'b'\nR.",                            // call what is on the stack
        "\x80\x02}q\x00.",                             // a binary protocol header
        "(dp1\nS'a'\nP1\ns.",                          // hand a value to outside code
    };
    for (const std::string& file : files) {
        const std::string why = refusal(file);
        EXPECT_NE(why, "") << file;
        EXPECT_NE(why.find("it holds the code"), std::string::npos) << why;
    }
    EXPECT_NE(refusal(files[0]).find("names or calls program code; nothing of the file was run"), std::string::npos);
    EXPECT_NE(refusal(files[0]).find("'c'"), std::string::npos);
    EXPECT_NE(refusal(files[6]).find("0x80"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(PrefsReader, RefusesDamagedFilesWithAReason) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "empty"},
        {"(dp1\nS'a'\nI1\ns", "ends before its end mark"},
        {"(dp1\nS'a", "ends inside a value"},
        {"(dp1\n.x", "bytes after its end mark"},
        {"(d(d.", "exactly one value"},
        {"(.", "exactly one value"},
        {"S'a'\nI1\ns.", "outside a map"},
        {"(dS'a'\ns.", "outside a map"},
        {"(ds.", "lacks a key"},
        {"(d(s.", "lacks a value"},
        {"(dI1\nI2\ns.", "key is not a text"},
        {"(S'a'\nd.", "odd number"},
        {"d.", "without a mark"},
        {"S'a\n.", "without its quotes"},
        {"S'a\"\n.", "without its quotes"},
        {"S'a\\q'\n.", "unknown escape"},
        {"S'a\\x4'\n.", "two hex digits"},
        {"V\\u12\n.", "hex digits"},
        {"V\\U00110000\n.", "beyond U+10FFFF"},
        {"V\\ud800x\n.", "surrogate"},
        {"I12a\n.", "integer"},
        {"I99999999999999999999\n.", "integer"},
        {"I\n.", "integer"},
        {"L12\n.", "without its L"},
        {"F1.5x\n.", "cannot be read"},
        {"Np\n.", "memory index"},
        {"(p1\n.", "not there"},
        {"g5\n.", "never remembered"},
        {"Q", "program code"},
        {"x", "does not use"},
    };
    for (const auto& [file, reason] : cases) {
        const std::string why = refusal(file);
        EXPECT_NE(why.find(reason), std::string::npos) << "file " << file << " gave: " << why;
        if (!file.empty()) {
            EXPECT_NE(why.find("(at byte "), std::string::npos) << why;
        }
    }
    // Every cut of a good file is refused.
    const std::string good = orva::encodePrefs({{"A", PrefsSection{{"k", std::string("v")}, {"n", 2LL}}}});
    for (std::size_t n = 0; n < good.size(); ++n) EXPECT_NE(refusal(good.substr(0, n)), "") << n;
}

TEST(PrefsReader, BoundsStackMemoryAndTexts) {
    orva::PrefsReadLimits small;
    small.maxFileBytes = 1000;
    small.maxStack = 20;
    small.maxMemo = 5;
    small.maxArgumentBytes = 50;
    small.maxKeyBytes = 10;
    small.maxEntries = 10;
    small.maxDepth = 4;
    small.maxResultValues = 8;
    small.maxResultTextBytes = 200;

    auto many = [](const std::string& piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    const std::pair<std::string, std::string> cases[] = {
        {std::string(1001, 'N'), "larger than 1000 bytes"},
        {many("(", 21), "more than 20 open items"},
        {many("N", 21), "more than 20 open items"},
        {"N" + many("p1\np2\np3\np4\np5\np6\n", 1), "remembers more than 5"},
        {"V" + std::string(51, 'a') + "\n.", "longer than 50 bytes"},
        {"V" + std::string(60, 'a'), "longer than 50 bytes"},
        {"(dS'" + std::string(11, 'k') + "'\nNs.", "key is longer than 10"},
        {"(d" +
             [] {
                 std::string s;
                 for (int i = 0; i < 11; ++i) s += "S'k" + std::to_string(i) + "'\nNs";
                 return s;
             }() +
             ".",
         "more than 10 entries"},
        {"(d" + many("S'k'\n(d", 5) + many("s", 5) + ".", "nested more than 4 deep"},
        // A map inside itself.
        {"(dp1\nS'me'\ng1\ns.", "nested more than 4 deep"},
        {"(d" +
             [] {
                 std::string s;
                 for (int i = 0; i < 9; ++i) s += "S'k" + std::to_string(i) + "'\nNs";
                 return s;
             }() +
             ".",
         "more than 8 values"},
        // One remembered text recalled five times counts five times.
        {"(dS'a'\nV" + std::string(40, 'x') + "\np2\nsS'b'\ng2\nsS'c'\ng2\nsS'd'\ng2\nsS'e'\ng2\ns.",
         "more than 200 bytes of text"},
    };
    for (const auto& [file, reason] : cases) {
        const std::string why = refusal(file, small);
        EXPECT_NE(why.find(reason), std::string::npos) << "file " << file.substr(0, 60) << " gave: " << why;
    }

    // With the ordinary bounds: maps that each hold the previous one twice
    // would make 2^30 copies of a text; the file is refused, quickly.
    std::string bomb = "(dS'm0'\n(dp0\nS'x'\nV" + std::string(1000, 'x') + "\nss";
    for (int i = 1; i <= 30; ++i) {
        const std::string prev = std::to_string(i - 1);
        bomb +=
            "S'm" + std::to_string(i) + "'\n(S'a'\ng" + prev + "\nS'b'\ng" + prev + "\ndp" + std::to_string(i) + "\ns";
    }
    bomb += ".";
    EXPECT_NE(refusal(bomb).find("bytes of text"), std::string::npos) << refusal(bomb);
}

TEST(PrefsConversion, SectionsMustBeMapsOfSingleValues) {
    // Not a map at all: refused.
    for (const std::string file : {"I1\n.", "N.", "V(d\n."}) {
        EXPECT_THROW(orva::decodePrefs(file), orva::PrefsFormatError) << file;
    }
    // A section that is not a map and values that are not single values are
    // left out and named; byte-text values become texts.
    std::vector<std::string> skipped;
    PrefsMap prefs =
        orva::decodePrefs("(dS'Good'\n(dS'a'\nI1\nsS'n'\nNsS'm'\n}sS'b'\nS'bytes'\nssS'Odd'\nI5\ns.", &skipped);
    EXPECT_EQ(prefs, (PrefsMap{{"Good", PrefsSection{{"a", 1LL}, {"b", std::string("bytes")}}}}));
    EXPECT_EQ(skipped, (std::vector<std::string>{"the value of \"n\" in \"Good\" is not a single value",
                                                 "the value of \"m\" in \"Good\" is not a single value",
                                                 "the section \"Odd\" is not a map"}));
}

}  // namespace
