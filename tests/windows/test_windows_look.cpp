// The Windows look of the programs: the icon, the version information and the
// manifest in the .exe files as built, and the manifest at work in a running
// program (this test carries the same resources as the programs).
#include "MakerInfo.h"
#include "version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The DPI functions of Windows 10 (the programs themselves ask for Windows 7).
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#undef WINVER
#define WINVER 0x0A00
#include <windows.h>

#include <shlwapi.h>

namespace {

std::wstring wide(const std::string& text) {
    std::wstring out(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
    out.resize(out.size() - 1);
    return out;
}

// A build path as the running program sees it (under Wine: the Unix path on drive Z:).
std::wstring programPath(const char* path) {
    std::wstring p = wide(path);
    if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
    return p;
}

std::wstring versionString(const std::vector<BYTE>& info, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return L"(missing)";
    return std::wstring(value);
}

struct Program {
    const char* path;
    const wchar_t* fileName;
};

class ProgramResources : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramResources, VersionInformationIconAndManifest) {
    const std::wstring path = programPath(GetParam().path);

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << "no version information";
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    EXPECT_EQ(versionString(info, L"ProductName"), L"TQ-60 Utility");
    EXPECT_EQ(versionString(info, L"ProductVersion"), wide(tq60::kVersionText));
    EXPECT_EQ(versionString(info, L"FileVersion"), wide(tq60::kVersionText));
    EXPECT_EQ(versionString(info, L"CompanyName"), wide(orva::maker().name));
    EXPECT_EQ(versionString(info, L"OriginalFilename"), GetParam().fileName);
    EXPECT_NE(versionString(info, L"LegalCopyright").find(wide(orva::maker().name)), std::wstring::npos);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::vector<int>& v = tq60::utilityVersion();
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), v.at(0));
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), v.at(1));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);

    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    // The icon Explorer shows: our artwork's nine images, up to 256 pixels.
    HRSRC group = FindResourceW(module, L"APPICON", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_NE(group, nullptr);
    const auto* dir = static_cast<const WORD*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir[2], 9) << "images in the icon";
    // The manifest: common controls 6 and per-monitor DPI awareness.
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_NE(manifest, nullptr);
    const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                           SizeofResource(module, manifest));
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos) << text;
    EXPECT_NE(text.find("PerMonitorV2"), std::string::npos) << text;
    FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources,
                         ::testing::Values(Program{TQ60_UTILITY, L"tq60-utility.exe"},
                                           Program{TQ60_CLI, L"tq60-cli.exe"}),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             std::string name;  // tq60_utility, tq60_cli
                             for (const wchar_t* c = info.param.fileName; *c && *c != L'.'; ++c)
                                 name += *c == L'-' ? '_' : static_cast<char>(*c);
                             return name;
                         });

// The manifest at work: Windows loads common controls 6 for the program and
// draws its windows at each monitor's own scale.
TEST(RunningProgram, UsesCommonControls6AndIsPerMonitorDpiAware) {
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    using GetVersion = HRESULT(CALLBACK*)(DLLVERSIONINFO*);
    auto getVersion = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
    ASSERT_NE(getVersion, nullptr);
    DLLVERSIONINFO version{};
    version.cbSize = sizeof version;
    ASSERT_EQ(getVersion(&version), S_OK);
    wchar_t file[MAX_PATH] = {};
    GetModuleFileNameW(comctl, file, MAX_PATH);
    // Windows reports 6; Wine's version 6 (loaded from its side-by-side
    // store) reports 5.81, but its path names the assembly.
    const std::wstring name(file);
    EXPECT_TRUE(version.dwMajorVersion >= 6 ||
                name.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.") != std::wstring::npos)
        << version.dwMajorVersion << "." << version.dwMinorVersion << " from " << std::string(name.begin(), name.end());

    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

}  // namespace
