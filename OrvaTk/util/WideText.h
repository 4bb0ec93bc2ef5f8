// UTF-8 and the UTF-16 of the Windows wide-character functions, and the
// system's own text for an error code.
#pragma once

#ifdef _WIN32
#include <string>

namespace orva {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

// The system's text for a Windows error code (GetLastError), in UTF-8, without
// the trailing line end; "error N" when the system has none.
std::string windowsErrorText(unsigned long code);

}  // namespace orva
#endif
