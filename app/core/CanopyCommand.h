// The canopy analysis of a record file into files, with its parameters given
// as option texts (tq60-cli analyse): the options, their checks, and the
// outcome with its user text.
#pragma once

#include "CanopyAnalysis.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq60 {

struct CanopyOption {
    std::string name;  // "--chi"
    std::string value;
};

// Whether `name` is one of the analysis's options (each takes a value):
// --chi, --mean-leaf-angle, --absorptivity, --beam-fraction, --time-zone,
// --utc-offset, --latitude, --longitude, --plot-location, --exclude,
// --zenith-limit, --above-change, --segment-limit, --min-below, --plots.
bool isCanopyOption(std::string_view name);

struct CanopyRequest {
    CanopyParameters parameters;
    std::optional<std::string> plotsFile;  // --plots
};

// The parameters of the options, over the defaults. Throws
// std::invalid_argument, what() meant for the user.
CanopyRequest canopyRequest(const std::vector<CanopyOption>& options);

struct AnalyseOutcome {
    enum class Status { Done, Unreadable, NoSummaries, BadZone, WriteFailed };
    Status status = Status::Done;
    std::string text;  // what happened, for the user
};

// Reads `in` (any record file the viewer opens), analyses its summary
// records and writes `out` (and the plots file when asked for). Dates as
// `timeFormat` (a time_format value) gives them.
AnalyseOutcome analyseRecordFile(const std::string& in, const std::string& out, const CanopyRequest& request,
                                 const std::string& timeFormat);

}  // namespace tq60
