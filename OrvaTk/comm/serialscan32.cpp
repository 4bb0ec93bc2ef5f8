#include "serialscan32.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <setupapi.h>
#endif

namespace orva::serialscan32 {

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
    for (const auto& [port, friendly] : devices) map[port] = friendly;
    return map;
}

#ifdef _WIN32

namespace {
// The system's serial-port device interface class.
const GUID kGuidClassComport = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
}  // namespace

std::vector<std::pair<std::string, std::string>> comports(bool availableOnly) {
    DWORD flags = DIGCF_DEVICEINTERFACE | (availableOnly ? DIGCF_PRESENT : 0);
    HDEVINFO set = SetupDiGetClassDevsA(&kGuidClassComport, nullptr, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE) throw std::runtime_error("SetupDiGetClassDevs failed");
    std::vector<std::pair<std::string, std::string>> out;
    struct Destroy {
        HDEVINFO s;
        ~Destroy() { SetupDiDestroyDeviceInfoList(s); }
    } guard{set};
    for (DWORD index = 0; index < 256; ++index) {
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof(iface);
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &kGuidClassComport, index, &iface)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
            throw std::runtime_error("SetupDiEnumDeviceInterfaces failed");
        }
        DWORD needed = 0;
        if (!SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &needed, nullptr) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            throw std::runtime_error("SetupDiGetDeviceInterfaceDetail failed");
        }
        std::vector<char> buffer(needed);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);  // the fixed part of the structure
        SP_DEVINFO_DATA devinfo{};
        devinfo.cbSize = sizeof(devinfo);
        if (!SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, needed, nullptr, &devinfo)) {
            throw std::runtime_error("SetupDiGetDeviceInterfaceDetail failed");
        }
        char name[250] = {0};
        if (!SetupDiGetDeviceRegistryPropertyA(set, &devinfo, SPDRP_FRIENDLYNAME, nullptr,
                                               reinterpret_cast<PBYTE>(name), sizeof(name) - 1, nullptr)) {
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
                throw std::runtime_error("SetupDiGetDeviceRegistryProperty failed");
            }
            name[0] = '\0';
        }
        std::string friendly(name);
        out.emplace_back(portNameFromFriendly(friendly), friendly);
    }
    return out;
}

std::map<std::string, std::string> getPortMap(bool availableOnly) {
    return portMapFrom(comports(availableOnly));
}

#endif

}  // namespace orva::serialscan32
