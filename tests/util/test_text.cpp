// The shared text helpers: white space, words, replacing, case-blind
// prefixes and the integer readers (decimal numbers: tests/table).
#include "TextUtil.h"

#include <gtest/gtest.h>

using namespace orva;

TEST(Text, TrimWordsAndReplace) {
    EXPECT_EQ(trim(" \t\r\nabc def\v\f "), "abc def");
    EXPECT_EQ(trim(" \r\n"), "");
    EXPECT_EQ(splitWords("  TQ60\t1.52.20\r\n"), (std::vector<std::string>{"TQ60", "1.52.20"}));
    EXPECT_TRUE(splitWords(" \r\n ").empty());
    EXPECT_EQ(replaceAll("d MMM yyy", "M", "MM"), "d MMMMMM yyy");  // a replacement is not searched again
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAll("hh:mm tt", "tt", "AM/PM"), "hh:mm AM/PM");
    EXPECT_TRUE(startsWithNoCase("HTTPS://host", "https://"));
    EXPECT_TRUE(startsWithNoCase("com3", "COM"));
    EXPECT_FALSE(startsWithNoCase("CO", "COM"));
}

TEST(Text, IntegerReadersTakeTheWholeTextOrNothing) {
    struct Case {
        const char* text;
        bool decimalOk;
        std::int64_t decimal;
        bool hexOk;
        std::int64_t hex;
    };
    const Case cases[] = {
        {"42", true, 42, true, 0x42},
        {"-7", true, -7, false, 0},
        {"+5", true, 5, false, 0},
        {"ff", false, 0, true, 255},
        {"0x1A", false, 0, true, 26},
        {"9223372036854775807", true, INT64_MAX, false, 0},
        {"9223372036854775808", false, 0, false, 0},
        {"ffffffffffffffffffff", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"0x", false, 0, false, 0},
        {" 4", false, 0, false, 0},
        {"4 ", false, 0, false, 0},
        {"1.0", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t v = -99;
        EXPECT_EQ(parseInteger(c.text, v), c.decimalOk);
        EXPECT_EQ(v, c.decimalOk ? c.decimal : -99);  // untouched on failure
        v = -99;
        EXPECT_EQ(parseHex(c.text, v), c.hexOk);
        EXPECT_EQ(v, c.hexOk ? c.hex : -99);
    }
}

TEST(Text, ControlCharactersAreShownEscaped) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"TQ60-01042", "TQ60-01042"},
        {"a\tb", "a\tb"},  // tab stays
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {"line\r\nnext", "line\\r\\nnext"},
        {"del\x7f", "del\\x7f"},
        {"C:\\data\\r.xls", "C:\\data\\r.xls"},                // backslashes are kept
        {"M\xC3\xBCller \xCE\xA4", "M\xC3\xBCller \xCE\xA4"},  // UTF-8 text is kept
        {"\xC2\x9B"
         "2J",
         "\\xc2\\x9b2J"},  // a C1 control (CSI) in UTF-8
        {"\x9b"
         "2J",
         "\\x9b2J"},                          // ... and as a lone byte
        {"\xC3", "\\xc3"},                    // a cut-off sequence
        {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},  // an overlong one
        {"\xE2\x80\xAE"
         "exe.txt",
         "\\xe2\\x80\\xaeexe.txt"},  // right-to-left override: reads "txt.exe"
        {"a\xE2\x81\xA6"
         "b\xE2\x80\x8F",
         "a\\xe2\\x81\\xa6b\\xe2\\x80\\x8f"},  // isolate, right-to-left mark
        {"\xE2\x80\x94", "\xE2\x80\x94"},      // an em dash is text
    };
    for (const Case& c : cases) EXPECT_EQ(escapeControls(c.text), c.shown) << c.shown;
    EXPECT_EQ(escapeControls(std::string("a\0b", 3)), "a\\x00b");
}
