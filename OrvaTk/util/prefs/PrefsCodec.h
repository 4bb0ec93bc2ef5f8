// The preferences file format.
//
// The file is a text of one-character codes run on a stack: "(" mark, "d" map
// from the items above the mark, "}" empty map, "s" store a key and a value in
// the map below them, "S" byte text, "V" Unicode text, "I" integer (the exact
// arguments 01 and 00 are the booleans), "L" long integer, "F" floating-point
// number, "N" null, "p"/"g" remember/recall a value by index, "." end. An
// argument follows its code and ends with a line feed.
//
// The reader accepts these codes and no other: the codes of the same family
// that name or call program code are refused, and nothing in a file is ever
// run. Its stack, its memory of values, its texts and its result are bounded,
// so a damaged or hostile file costs little time and memory.
#pragma once

#include "PrefsMap.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orva {

// A file or value the codec cannot take; what() says why, for the user.
class PrefsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value read from a preferences file, before it is checked to be a
// preferences map.
struct PrefsData {
    enum class Kind { Null, Bool, Int, Float, Bytes, Text, Map };
    Kind kind = Kind::Null;
    bool boolean = false;
    long long integer = 0;
    double real = 0.0;
    std::string text;  // Bytes: the bytes as read; Text: UTF-8
    // Map: the entries in the order they were first stored (a key stored
    // again replaces its value). Keys are texts; byte texts keep their bytes.
    std::vector<std::pair<std::string, PrefsData>> entries;
};

// Bounds of the reader; a file beyond any of them is refused.
struct PrefsReadLimits {
    std::size_t maxFileBytes = 256 * 1024;
    std::size_t maxStack = 4096;           // items (marks included) on the stack at once
    std::size_t maxMemo = 4096;            // values remembered by "p"
    std::size_t maxArgumentBytes = 16384;  // one argument line, and so one text
    std::size_t maxKeyBytes = 1024;        // one map key
    std::size_t maxEntries = 8192;         // entries stored in all maps
    std::size_t maxDepth = 32;             // maps inside maps in the result
    std::size_t maxResultValues = 65536;   // values in the result (shared values counted each time)
    std::size_t maxResultTextBytes = 4 * 1024 * 1024;
};

// Reads a whole file. Throws PrefsFormatError.
PrefsData decodePrefsData(std::string_view bytes, const PrefsReadLimits& limits = {});

// The preferences map held by a decoded file. The file must hold a map; an
// entry that is not a map of single values (a section that is not a map, a
// value that is null or a map) is left out and described in `skipped`.
// Throws PrefsFormatError when the file holds no map.
PrefsMap prefsFromData(const PrefsData& data, std::vector<std::string>* skipped = nullptr);

// decodePrefsData followed by prefsFromData.
PrefsMap decodePrefs(std::string_view bytes, std::vector<std::string>* skipped = nullptr);

// The file's bytes for `prefs`. Text values must be UTF-8 (else
// PrefsFormatError). Entries are written in the maps' order.
std::string encodePrefs(const PrefsMap& prefs);

// Pieces of the writer.
// A byte text literal with its quotes, as after "S".
std::string byteTextLiteral(std::string_view bytes);
// A Unicode text argument, as after "V", for UTF-8 `text`.
std::string unicodeTextArgument(std::string_view text);
// A floating-point argument, as after "F": 17 significant digits.
std::string floatArgument(double value);

}  // namespace orva
