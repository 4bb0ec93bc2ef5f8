// Where this build's programs and the checkout's test files are. CMake writes
// the values into TestPaths.cpp in the build folder (tests/support/CMakeLists.txt):
// a test program's own object names no path of the clone it was built in, so
// ccache finds it again when another clone on the same machine builds it.
#pragma once

namespace testpaths {

// The programs of this build.
extern const char* const kCli;            // tq60-cli
extern const char* const kSim;            // tq60-sim
extern const char* const kSupportServer;  // tq60-support-server
extern const char* const kUtility;        // tq60-utility
extern const char* const kUtilityDemo;    // tq60-utility-demo

// The Python interpreter with xlrd and openpyxl (TQ60_PYTHON).
extern const char* const kPython;

// The checkout's files.
extern const char* const kAssetDir;               // assets/
extern const char* const kHelpBook;               // the help book this build made
extern const char* const kHelpSources;            // help/ (build_book.py, pages/, screenshots/)
extern const char* const kHelpFields;             // the fields this build filled the book with
extern const char* const kFixtures;               // tests/fixtures/
extern const char* const kXlsDumpScript;          // tests/table/xls_dump.py
extern const char* const kXlsxCheckScript;        // tests/app/xlsx_check.py
extern const char* const kCanopyReferenceScript;  // tests/app/canopy_reference.py

}  // namespace testpaths
