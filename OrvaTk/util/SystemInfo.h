// The description of the computer that feedback carries: the operating system
// with its release, and the processor.
//
// Windows reads the system's name, version and service pack from the registry;
// Linux names the distribution (PRETTY_NAME of os-release) with the kernel
// release and the processor; elsewhere the uname fields serve. The parsing and
// joining below take their inputs as arguments, so every platform's rules are
// tested anywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orva {

// What uname reports.
struct UnameFields {
    std::string sysname;  // "Linux"
    std::string release;  // "6.1.0-18-amd64"
    std::string version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
    std::string machine;  // "x86_64"
};

// The distribution named by an os-release file: PRETTY_NAME, else NAME and
// VERSION, with the file's quoting and escapes undone; nothing when the text
// names none.
std::optional<std::string> osReleaseName(const std::string& osReleaseText);

// The values read, the absent ones left out, joined with single blanks; the
// fallback when none was read.
std::string joinReadValues(const std::vector<std::optional<std::string>>& values, const std::string& fallback);

// "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 x86_64": the distribution
// (the system's name without one), the kernel release and the processor.
std::string unixDescription(const std::optional<std::string>& distribution, const UnameFields& uname,
                            const std::string& processor);

// The one-line platform description: the non-empty parts (system, release,
// version, service level) joined with "-", blanks inside a part as "_", so
// that it stays one word, e.g. "Linux-6.1.0-18-amd64-x86_64" or
// "Windows-10-10.0.19045-SP0".
std::string platformLine(const std::vector<std::string>& parts);

// This computer's one-line platform description.
std::string platformDescription();
// This computer's processor type ("x86_64"; on Windows the processor's
// identifier, e.g. "Intel64 Family 6 Model 142 Stepping 10").
std::string processorType();
// This computer's operating-system description: on Windows the registry's
// product name, version and service pack; elsewhere the distribution, the
// kernel release and the processor. The platform description when nothing
// better is known.
std::string GetServicePack();

#ifdef _WIN32
// The values "ProductName", "CurrentVersion" and "CSDVersion" of
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion; nothing
// when the value cannot be read.
namespace registry {
std::optional<std::string> GetOs();
std::optional<std::string> GetVersion();
std::optional<std::string> GetServicePack();
}  // namespace registry
#endif

}  // namespace orva
