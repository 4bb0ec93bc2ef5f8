/*
 * Lists the serial-port devices Windows knows of as (port name, friendly name) pairs. deviceAt
 * asks the setup device functions about one interface index at a time, and comportsFrom walks the
 * indexes until the end or a failure, so the walk can be fed any answering function. Port names
 * come from the parenthesised part of each friendly name, and portMapFrom turns the list into a
 * map keyed by port.
 */
#include "serialscan32.h"

#include <stdexcept>

#ifdef _WIN32
#include "WideText.h"

// windows.h first: the other system headers need it.
#include <windows.h>

#include <setupapi.h>
#endif

namespace orva::serialscan32 {

// Takes the first "(" and the last ")": "USB Serial Port (COM3)" gives open 16, close 21 and name
// "COM3", kept as is; "(COM12)" gives "COM12", five characters, so it becomes "\\.\COM12". A name
// without both brackets in order yields an empty port name.
std::string portNameFromFriendly(const std::string& friendly) {
    size_t open = friendly.find('(');
    size_t close = friendly.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    std::string name = friendly.substr(open + 1, close - open - 1);
    if (name.size() > 4) name = "\\\\.\\" + name;
    return name;
}

std::map<std::string, std::string> portMapFrom(const std::vector<std::pair<std::string, std::string>>& devices) {
    std::map<std::string, std::string> map;
    // Devices without a parenthesised port name all share the key "", so only the last of them is
    // kept.
    for (const auto& [port, friendly] : devices) map[port] = friendly;
    return map;
}

std::vector<std::pair<std::string, std::string>> comportsFrom(
    const std::function<DeviceAnswer(unsigned index)>& device) {
    std::vector<std::pair<std::string, std::string>> out;
    // At most 256 indexes are asked; NoMore ends the walk early, and Failed throws with the
    // function's name, dropping the devices found so far.
    for (unsigned index = 0; index < 256; ++index) {
        const DeviceAnswer answer = device(index);
        if (answer.kind == DeviceAnswer::Kind::NoMore) break;
        if (answer.kind == DeviceAnswer::Kind::Failed) throw std::runtime_error(answer.friendly + " failed");
        out.emplace_back(portNameFromFriendly(answer.friendly), answer.friendly);
    }
    return out;
}

#ifdef _WIN32

namespace {
// The system's serial-port device interface class.
const GUID kGuidClassComport = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

DeviceAnswer failed(const char* function) { return {DeviceAnswer::Kind::Failed, function}; }

// The device at `index` of a device information set.
DeviceAnswer deviceAt(HDEVINFO set, unsigned index) {
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof(iface);
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &kGuidClassComport, index, &iface)) {
        if (GetLastError() == ERROR_NO_MORE_ITEMS) return {DeviceAnswer::Kind::NoMore, {}};
        return failed("SetupDiEnumDeviceInterfaces");
    }
    DWORD needed = 0;
    if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &needed, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return failed("SetupDiGetDeviceInterfaceDetail");
    }
    // The first call only reports the size needed; the fixed structure's size is added so the
    // buffer is at least as large as cbSize claims.
    std::vector<char> buffer(needed + sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);  // the fixed part of the structure
    SP_DEVINFO_DATA devinfo{};
    devinfo.cbSize = sizeof(devinfo);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, static_cast<DWORD>(buffer.size()), nullptr, &devinfo))
        return failed("SetupDiGetDeviceInterfaceDetail");
    wchar_t name[250] = {0};
    // The size passed leaves the last wchar_t of the zero-filled array unwritten, so the name
    // stays terminated; a name too long or not stored as text is read as empty rather than
    // failing.
    if (!SetupDiGetDeviceRegistryPropertyW(set, &devinfo, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<PBYTE>(name),
                                           sizeof(name) - sizeof(wchar_t), nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER && GetLastError() != ERROR_INVALID_DATA)
            return failed("SetupDiGetDeviceRegistryProperty");
        name[0] = L'\0';
    }
    return {DeviceAnswer::Kind::Device, narrow(name)};
}
}  // namespace

std::vector<std::pair<std::string, std::string>> comports(bool availableOnly) {
    DWORD flags = DIGCF_DEVICEINTERFACE | (availableOnly ? DIGCF_PRESENT : 0);
    HDEVINFO set = SetupDiGetClassDevsW(&kGuidClassComport, nullptr, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE) throw std::runtime_error("SetupDiGetClassDevs failed");
    struct Destroy {
        HDEVINFO s;
        // Frees the information set on every way out of comports, including the exception
        // comportsFrom throws.
        ~Destroy() { SetupDiDestroyDeviceInfoList(s); }
    } guard{set};
    return comportsFrom([set](unsigned index) { return deviceAt(set, index); });
}

std::map<std::string, std::string> getPortMap(bool availableOnly) { return portMapFrom(comports(availableOnly)); }

#endif

}  // namespace orva::serialscan32
