#include "DeviceInfoRows.h"

#include "orvasecond.h"

namespace tq60 {

std::string batteryText(const std::string& reply) {
    if (reply == "100") return "Good";
    if (reply == "0") return "Low";
    return reply;
}

std::string measurementsText(int count) {
    return std::to_string(count) + (count == 1 ? " measurement" : " measurements");
}

InfoRow clockRow(std::int64_t orvatime) {
    return {"TQ-60 Date/time:", orva::orvaToAsciiClean(static_cast<double>(orvatime))};
}

std::vector<InfoRow> deviceInfoRows(const orva::DeviceInfo& info) {
    return {
        {"Serial Number:", info.sn},
        {"Firmware Version:", info.version},
        {"Firmware Status:", info.firmwareStatus},
        {"Battery:", batteryText(info.battery)},
        {"Stored Measurements:", measurementsText(info.measurements)},
        clockRow(info.orvatime),
    };
}

}  // namespace tq60
