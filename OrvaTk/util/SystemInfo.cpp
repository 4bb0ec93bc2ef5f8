/*
 * Describes the operating system and processor. Platform-neutral helpers unquote os-release
 * values, pick a distribution name, join optional values and build the dash-joined platform line.
 * Each platform builds platformDescription, processorType and GetServicePack on top of these
 * helpers, reading the registry and RtlGetVersion on Windows and uname and os-release elsewhere. A
 * failed read becomes an absent value or an empty field, and the joiners then fall back to a less
 * detailed description.
 */
#include "SystemInfo.h"

#include "TextUtil.h"
#include "WideText.h"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

namespace orva {
namespace {

// A value of an os-release line with its shell-style quoting undone: double
// quotes with backslash escapes of $ " \ `, single quotes taken literally,
// and escapes outside quotes.
std::string unquote(const std::string& raw) {
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                out += c;
            }
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else if (c == '\\' && i + 1 < raw.size() && std::string("$\"\\`").find(raw[i + 1]) != std::string::npos) {
                out += raw[++i];
            } else {
                out += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\' && i + 1 < raw.size()) {
            out += raw[++i];
        } else {
            out += c;
        }
    }
    return out;
}

#ifdef _WIN32
// A text value of the registry; nothing when it cannot be read.
std::optional<std::string> readRegistryText(HKEY root, const wchar_t* key, const wchar_t* name) {
    // The first call only asks for the size in bytes, terminator included; a missing or empty
    // value gives nothing.
    DWORD size = 0;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return std::nullopt;
    // One spare character beyond the reported size. The second call is told the whole buffer's
    // size, and it gives nothing if the value has meanwhile grown past it.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    buffer.resize(size / sizeof(wchar_t));
    while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
    return narrow(buffer);
}

const wchar_t kCurrentVersionKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
#else
// A file that cannot be opened reads as empty text, which osReleaseName answers with nothing.
std::string readWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

UnameFields uname() {
    struct utsname u {};
    if (::uname(&u) != 0) return {};
    return {u.sysname, u.release, u.version, u.machine};
}
#endif

}  // namespace

std::optional<std::string> osReleaseName(const std::string& osReleaseText) {
    std::map<std::string, std::string> values;
    std::istringstream lines(osReleaseText);
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        // The value is trimmed before unquoting and again after, so blanks just inside the quotes
        // go too; a key seen twice keeps its last value.
        values[trim(line.substr(0, eq))] = trim(unquote(trim(line.substr(eq + 1))));
    }
    if (auto it = values.find("PRETTY_NAME"); it != values.end() && !it->second.empty()) return it->second;
    // Without PRETTY_NAME, NAME="Debian GNU/Linux" and VERSION="12 (bookworm)" give Debian
    // GNU/Linux 12 (bookworm), and VERSION alone is used by itself. An empty PRETTY_NAME also
    // lands here.
    std::string name = values.count("NAME") ? values["NAME"] : "";
    const std::string version = values.count("VERSION") ? values["VERSION"] : "";
    if (!version.empty()) name = name.empty() ? version : name + " " + version;
    if (name.empty()) return std::nullopt;
    return name;
}

// Example: {"Windows 10 Pro", nothing, "Service Pack 1"} joins to Windows 10 Pro Service Pack 1;
// with every value absent the fallback is returned.
std::string joinReadValues(const std::vector<std::optional<std::string>>& values, const std::string& fallback) {
    std::string out;
    for (const auto& v : values) {
        if (!v) continue;
        if (!out.empty()) out += " ";
        out += *v;
    }
    return out.empty() ? fallback : out;
}

std::string unixDescription(const std::optional<std::string>& distribution, const UnameFields& uname,
                            const std::string& processor) {
    // The system's name stands in for a missing distribution; an empty release or processor is
    // left out rather than joined.
    return joinReadValues({distribution ? distribution : std::optional<std::string>(uname.sysname),
                           uname.release.empty() ? std::nullopt : std::optional<std::string>(uname.release),
                           processor.empty() ? std::nullopt : std::optional<std::string>(processor)},
                          "unknown system");
}

std::string platformLine(const std::vector<std::string>& parts) {
    std::string out;
    // Each part is copied before trimming, so the caller's list stays as given. Example: {"Linux",
    // " 6.1 ", "x86 64", ""} gives Linux-6.1-x86_64.
    for (std::string part : parts) {
        part = trim(part);
        if (part.empty()) continue;
        for (char& c : part) {
            if (c == ' ' || c == '\t') c = '_';
        }
        if (!out.empty()) out += "-";
        out += part;
    }
    return out.empty() ? "unknown" : out;
}

#ifdef _WIN32

namespace registry {
std::optional<std::string> GetOs() { return readRegistryText(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"ProductName"); }
std::optional<std::string> GetVersion() {
    return readRegistryText(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CurrentVersion");
}
std::optional<std::string> GetServicePack() {
    return readRegistryText(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CSDVersion");
}
}  // namespace registry

std::string platformDescription() {
    // GetVersionEx reports what the program's manifest allows; RtlGetVersion the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
    RTL_OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtlGetVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    // A missing ntdll entry point or a non-zero status gives just Windows.
    if (!rtlGetVersion || rtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info)) != 0) return "Windows";
    const std::string version = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
                                std::to_string(info.dwBuildNumber);
    // Example: version 10.0, build 19045, with no service pack gives Windows-10-10.0.19045-SP0.
    return platformLine(
        {"Windows", std::to_string(info.dwMajorVersion), version, "SP" + std::to_string(info.wServicePackMajor)});
}

std::string processorType() {
    // The registry's processor identifier comes first; otherwise the native architecture names the
    // machine's own processor.
    if (auto id =
            readRegistryText(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"Identifier"))
        return *id;
    SYSTEM_INFO si{};
    GetNativeSystemInfo(&si);
    switch (si.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    case PROCESSOR_ARCHITECTURE_ARM: return "ARM";
    case 12: return "ARM64";  // PROCESSOR_ARCHITECTURE_ARM64, absent from older headers
    default: return "unknown";
    }
}

std::string GetServicePack() {
    // The fallback is computed on every call, even when the registry answers.
    return joinReadValues({registry::GetOs(), registry::GetVersion(), registry::GetServicePack()},
                          platformDescription());
}

#else

std::string platformDescription() {
    const UnameFields u = uname();
    return platformLine({u.sysname, u.release, u.machine});
}

std::string processorType() { return uname().machine; }

std::string GetServicePack() {
    // The os-release file of the distribution; /usr/lib holds it when /etc does not.
    std::optional<std::string> distribution = osReleaseName(readWhole("/etc/os-release"));
    if (!distribution) distribution = osReleaseName(readWhole("/usr/lib/os-release"));
    const UnameFields u = uname();
    // A failing uname leaves every field empty, and the platform description, which calls uname
    // again, serves instead.
    if (u.sysname.empty()) return platformDescription();
    return unixDescription(distribution, u, processorType());
}

#endif

}  // namespace orva
