// A failed wx assertion fails the test program that includes this header
// (programs of the toolkit log them: that would hide them here).
#pragma once

#include <gtest/gtest.h>

#include <wx/debug.h>
#include <wx/string.h>

namespace tq60test {

inline void failOnWxAssertions() {
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
            ADD_FAILURE() << "wx assertion " << cond << " (" << msg << ") in " << func << " at " << file << ":" << line;
        });
}

// Installed before main, so that no assertion of the program escapes.
inline const bool wxAssertionsFail = (failOnWxAssertions(), true);

}  // namespace tq60test
