// The preferences reader fed arbitrary bytes, token soups and mutations of
// good files: it either reads a value or refuses with PrefsFormatError,
// never anything else, and what it reads as preferences writes back the same.
// Deterministic (fixed seeds), so a failure repeats; fast enough for every
// run, including the sanitizer build.
#include "PrefsCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using orva::PrefsMap;
using orva::PrefsSection;

struct Tally {
    int read = 0, refused = 0, prefs = 0;
};

// Every outcome other than a value or PrefsFormatError fails the test (an
// exception of another type escapes to the test runner).
void feed(const std::string& bytes, Tally& tally) {
    orva::PrefsData data;
    try {
        data = orva::decodePrefsData(bytes);
    } catch (const orva::PrefsFormatError&) {
        ++tally.refused;
        return;
    }
    ++tally.read;
    PrefsMap prefs;
    try {
        prefs = orva::prefsFromData(data);
    } catch (const orva::PrefsFormatError&) {
        return;
    }
    ++tally.prefs;
    std::string again;
    try {
        again = orva::encodePrefs(prefs);
    } catch (const orva::PrefsFormatError&) {
        return;  // byte texts that are not UTF-8 cannot be written as texts
    }
    // Written and read once more, the preferences write the same bytes.
    ASSERT_EQ(orva::encodePrefs(orva::decodePrefs(again)), again) << "input: " << bytes;
}

class Gen {
public:
    explicit Gen(unsigned seed) : rng_(seed) {}
    std::size_t below(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_) : 0; }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

    std::string text(std::size_t maxLen) {
        static const std::string pool[] = {"a",
                                           "Z",
                                           " ",
                                           "'",
                                           "\"",
                                           "\\",
                                           "\n",
                                           "\r",
                                           "\t",
                                           "\x01",
                                           "\x7f",
                                           "\xc3\xa9",
                                           "\xce\xa9",
                                           "\xe2\x82\xac",
                                           "\xf0\x9f\x98\x80",
                                           "u",
                                           "x"};
        std::string s;
        for (std::size_t n = below(maxLen + 1); n > 0; --n) s += pool[below(std::size(pool))];
        return s;
    }

    orva::PrefValue value() {
        switch (below(5)) {
        case 0: return chance(50);
        case 1: return static_cast<long long>(below(5)) - 2;
        case 2: return static_cast<long long>(rng_());
        case 3: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
        default: return text(12);
        }
    }

    PrefsMap prefs() {
        PrefsMap m;
        for (std::size_t s = below(4); s > 0; --s) {
            PrefsSection& section = m[text(6)];
            for (std::size_t k = below(5); k > 0; --k) section[text(6)] = value();
        }
        return m;
    }

    std::string randomBytes(std::size_t maxLen) {
        static const std::string alphabet = "()d}sSVILFNpg.cRiobPQ'\"\\\n0123456789uUxL-+e";
        std::string s;
        for (std::size_t n = below(maxLen + 1); n > 0; --n) {
            s += chance(80) ? alphabet[below(alphabet.size())] : static_cast<char>(below(256));
        }
        return s;
    }

    // Well-formed pieces in a random order: reaches the reader's deeper states.
    std::string tokenSoup(std::size_t maxTokens) {
        std::string s;
        for (std::size_t n = below(maxTokens + 1); n > 0; --n) {
            switch (below(12)) {
            case 0: s += "("; break;
            case 1: s += "d"; break;
            case 2: s += "}"; break;
            case 3: s += "s"; break;
            case 4: s += "S" + orva::byteTextLiteral(text(4)) + "\n"; break;
            case 5: s += "V" + orva::unicodeTextArgument(text(4)) + "\n"; break;
            case 6: s += chance(50) ? "I01\n" : "I" + std::to_string(below(100)) + "\n"; break;
            case 7: s += "F" + orva::floatArgument(std::uniform_real_distribution<double>(-9, 9)(rng_)) + "\n"; break;
            case 8: s += "N"; break;
            case 9: s += "p" + std::to_string(below(6)) + "\n"; break;
            case 10: s += "g" + std::to_string(below(6)) + "\n"; break;
            default: s += "L" + std::to_string(below(1000)) + "L\n"; break;
            }
        }
        return s + (chance(90) ? "." : "");
    }

    std::string mutate(std::string s) {
        for (std::size_t n = 1 + below(4); n > 0 && !s.empty(); --n) {
            const std::size_t at = below(s.size());
            switch (below(6)) {
            case 0: s[at] = static_cast<char>(s[at] ^ (1 << below(8))); break;
            case 1: s[at] = "()d}sSVILFNpg.c\n'\\"[below(18)]; break;
            case 2: s.erase(at, 1 + below(8)); break;
            case 3: s.insert(at, randomBytes(6)); break;
            case 4: s.insert(at, s.substr(below(s.size()), 1 + below(24))); break;  // a repeated piece
            default: s.resize(at); break;
            }
        }
        return s;
    }

private:
    std::mt19937 rng_;
};

TEST(PrefsReaderFuzz, ArbitraryBytesAreReadOrRefused) {
    Gen gen(20240611);
    Tally tally;
    for (int i = 0; i < 20000; ++i) feed(gen.randomBytes(64), tally);
    for (int i = 0; i < 200; ++i) feed(gen.randomBytes(4096), tally);
    EXPECT_GT(tally.refused, 0);
}

TEST(PrefsReaderFuzz, TokenSoupsAreReadOrRefused) {
    Gen gen(7);
    Tally tally;
    for (int i = 0; i < 20000; ++i) feed(gen.tokenSoup(24), tally);
    // Both outcomes occur, so the soups reach past the first codes.
    EXPECT_GT(tally.read, 100);
    EXPECT_GT(tally.refused, 100);
}

TEST(PrefsReaderFuzz, MutatedGoodFilesAreReadOrRefused) {
    Gen gen(1234567);
    Tally tally;
    for (int i = 0; i < 20000; ++i) {
        const PrefsMap prefs = gen.prefs();
        const std::string good = orva::encodePrefs(prefs);
        if (i % 10 == 0) {
            ASSERT_EQ(orva::decodePrefs(good), prefs);
        }
        feed(gen.mutate(good), tally);
    }
    EXPECT_GT(tally.prefs, 100);
    EXPECT_GT(tally.refused, 100);
}

}  // namespace
