// Reads the desktop clipboard as another program does: a connection of its
// own to the X server asks the clipboard's owner for UTF-8 text. The owner may
// be this test program: the event loop is served while the answer comes.
// (XClipboard.cpp: add it to the test's sources and link X11.)
#pragma once

#include <optional>
#include <string>

namespace tq60test {

// The clipboard's text, or nothing when there is none (or no answer came).
std::optional<std::string> readClipboard(double seconds = 5.0);

}  // namespace tq60test
