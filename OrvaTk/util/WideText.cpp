/*
 * Converts text between UTF-8 and the UTF-16 the Windows wide-character calls use, and turns an
 * error code into UTF-8 text. Each conversion calls the system twice: first with no buffer to
 * learn the length, then into a string of exactly that size. A failed measure gives an empty
 * result.
 */
#include "WideText.h"

#ifdef _WIN32
#include <windows.h>

namespace orva {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // Lengths are passed explicitly, so embedded NULs are converted too and no terminator is
    // added; a null buffer of size 0 asks only for the count.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string windowsErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    // A buffer from FORMAT_MESSAGE_ALLOCATE_BUFFER belongs to the caller and goes back through
    // LocalFree once its text is copied.
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return narrow(text);
}

}  // namespace orva
#endif
