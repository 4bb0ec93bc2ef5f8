/*
 * Formats the instrument's status values as labelled display rows. deviceInfoRows combines the
 * battery, count and clock helpers into those rows.
 */
#include "DeviceInfoRows.h"

#include "TextUtil.h"
#include "orvasecond.h"

namespace tq60 {

std::string batteryText(const std::string& reply) {
    // Only the exact replies "100" and "0" are mapped; "99" or " 100" pass through unchanged.
    if (reply == "100") return "Good";
    if (reply == "0") return "Low";
    return reply;
}

std::string recordCountText(int count) { return std::to_string(count) + (count == 1 ? " record" : " records"); }

std::string clockText(std::int64_t orvatime) {
    // The double is used only for the orva calendar calls; the fallback below prints the original
    // integer.
    const double seconds = static_cast<double>(orvatime);
    // Past the calendar: the instrument's own number, exactly.
    if (!orva::showsAsDate(seconds)) return orva::notADateText(std::to_string(orvatime));
    return orva::orvaToAsciiClean(seconds);
}

InfoRow clockRow(std::int64_t orvatime) { return {"TQ-60 Date/time:", clockText(orvatime)}; }

std::vector<InfoRow> deviceInfoRows(const orva::DeviceInfo& info) {
    // The instrument's texts are shown with their control characters escaped.
    using orva::escapeControls;
    // The record count is a number formatted here, so it is the one value not passed through
    // escapeControls.
    return {
        {"Serial Number:", escapeControls(info.sn)},
        {"Firmware Version:", escapeControls(info.version)},
        {"Firmware Status:", escapeControls(info.firmwareStatus)},
        {"Battery:", escapeControls(batteryText(info.battery))},
        {"Stored Records:", recordCountText(info.measurements)},
        clockRow(info.orvatime),
    };
}

}  // namespace tq60
