// The instrument's status as the rows the user sees, label and value: the
// information dialog and `tq60-cli info` both show these.
#pragma once

#include "SerialComm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tq60 {

struct InfoRow {
    std::string label;  // "Serial Number:", ...
    std::string value;
};

// "Good" for the reply "100", "Low" for "0", any other reply unchanged.
std::string batteryText(const std::string& reply);
// The instrument's stored count: "1 record", "0 records", "684 records".
std::string recordCountText(int count);

// The instrument's clock at `orvatime` device seconds as display text
// ("19 Mar 2010 09:09 AM"); a value past the calendar says it is no date.
std::string clockText(std::int64_t orvatime);
// ... as the row "TQ-60 Date/time:".
InfoRow clockRow(std::int64_t orvatime);

// Serial number, firmware version, firmware status, battery, stored
// measurements and the instrument's clock, in that order; control characters
// in the instrument's texts escaped (orva::escapeControls).
std::vector<InfoRow> deviceInfoRows(const orva::DeviceInfo& info);

}  // namespace tq60
