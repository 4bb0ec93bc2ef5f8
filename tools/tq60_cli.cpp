// tq60-cli: the TQ-60 from the command line, for scripts and for field laptops
// without a desktop. Each command opens a device connection the way the main
// window does (find the rate, identify the firmware, go to 9600), runs, and
// closes it again.
#include "ArchiveCommands.h"
#include "CanopyCommand.h"
#include "Connection.h"
#include "Console.h"
#include "DataDir.h"
#include "DeviceCommands.h"
#include "Download.h"
#include "DownloadArchive.h"
#include "Failure.h"
#include "FileReplace.h"
#include "FirmwareCheck.h"
#include "Http.h"
#include "MakerInfo.h"
#include "PortScan.h"
#include "PortTable.h"
#include "Preferences.h"
#include "RecordLines.h"
#include "TextUtil.h"
#include "UtilityPrefs.h"
#include "orvaLogging.h"
#include "version.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

// Exit codes (documented in --help).
enum Exit {
    // These values are what main returns as the process status, and the same numbers are spelled
    // out in the exit-code paragraph of kUsageText, so renumbering one means changing that
    // paragraph too.
    kOk = 0,
    kFailure = 1,        // anything else, an erase answered with an error included
    kUsage = 2,          // bad command line
    kPortError = 3,      // the port could not be opened (missing, busy, no permission)
    kNoDevice = 4,       // no instrument answered on the port
    kLinkError = 5,      // communication failed or the connection was lost
    kCancelled = 6,      // interrupted by the user
    kFileError = 7,      // the output file could not be written
    kNothingToDo = 8,    // download: the instrument holds no records, or none could be converted
    kIncomplete = 9,     // download: the file was written, but records are missing or may be damaged
    kIncompatible = 10,  // not a TQ-60, or firmware this utility cannot use
    kLookupFailed = 11,  // firmware: the maker's server could not be asked
};

// Printed unchanged by -h and --help, after which the program exits with 0; the defaults it states
// for --timeout and --probe-timeout are the field initialisers of Options, while those of
// --max-baud, --retries, --time-format and --headers come from the preferences in
// applyPreferences.
const char* kUsageText = R"(Usage: tq60-cli [OPTIONS] COMMAND [ARGS]

Talks to a TQ-60 on a serial port.

Commands:
  ports                 list the serial ports: the port number (for --port),
                        the name and the device
  info                  show the instrument's status
  download FILE         download every stored record; FILE ending in .xls or
                        .xlsx gets the two-sheet workbook (.xls holds 65,535
                        records, .xlsx 1,048,575), .txt tab-delimited and .csv
                        comma-delimited text, any other name the record lines
                        as the instrument sent them, one a line; the
                        records stay on the instrument (see "erase"); an
                        existing FILE is replaced only with --force
  convert RAW OUT       convert record lines saved by "download" (or any file
                        of record lines) into OUT (.xls, .xlsx, .txt or .csv);
                        an existing OUT is replaced only with --force
  erase [--yes]         erase the instrument's memory (asks first on a terminal;
                        --yes, needed when not on a terminal, does not ask)
  set-time              set the instrument's clock to this computer's local time,
                        read it back and show it; fails (exit 1) when the
                        TQ-60 refused it, its clock does not show the time
                        sent, or this computer's clock is outside what the
                        TQ-60's clock holds (1 Jan 2000 to 7 Feb 2136)
  firmware              report on the instrument's firmware and whether newer
                        firmware is published on the maker's server
  prefs                 show the preferences and the file they are kept in
  analyse FILE OUT      recompute the canopy figures of the summary records of
                        FILE (any record file the viewer opens) into OUT: .csv
                        or .txt the Canopy table, .xlsx or .xls the sheets
                        Canopy, Plots and Parameters; options below
  archive list          list the instruments and downloads in the record
                        archive (every download keeps its records there)
  archive export OUT [--serial S] [--from DATE] [--to DATE] [--annotation TEXT]
                        write the archived records into OUT (.xls, .xlsx, .txt
                        or .csv), each record once however often it was
                        downloaded: of one instrument, of the days DATE
                        (YYYY-MM-DD, the instrument's clock) from and to, and
                        of the measurement sets whose annotation holds TEXT

Options (the TQ-60 Utility's preferences give the defaults of --max-baud,
--retries, --time-format and --headers; see "prefs"):
  --port PORT           port number (0 = COM1, see "ports"), COM name (COM33) or
                        device path (/dev/ttyUSB0, /dev/pts/3)
  --max-baud RATE       download rate: 9600, 19200, 38400, 57600 or 115200
                        (preference max_baud, 115200 unless changed)
  --retries N           attempts per exchange, 1 to 10 (preference
                        command_retries, 3 unless changed)
  --timeout SECONDS     read time-out per exchange (default 14)
  --probe-timeout SECONDS
                        read time-out of each probe of the baud search
                        (default 0.25)
  --time-format FORMAT  date column of converted files: 12h, 24h or regional
                        (preference time_format, regional unless changed)
  --headers, --no-headers
                        converted files with or without the row of column
                        labels (preference include_headers, with unless changed)
  --server-url URL      the maker's server for the firmware lookup, for this
                        run (http or https; default: $TQ60_SERVER_URL, else
                        the maker's own)
  -f, --force           download and convert: replace FILE or OUT when it exists
  --quiet               no progress line, no diagnostics

Options of "analyse" (the instrument's figures stay as they came; the
recomputed ones are columns of their own):
  --chi X | --mean-leaf-angle DEG
                        leaf angle distribution: x (1 leaves at random
                        angles, the default; 0 vertical; large horizontal),
                        or the mean leaf angle from the horizontal
  --absorptivity A      leaf absorptivity for PAR (default 0.9)
  --beam-fraction F     beam fraction for every record (default: each
                        record's own)
  --time-zone NAME | --utc-offset +HH:MM
                        zone of the instrument's clock (Europe/Madrid) or its
                        fixed offset (-07:00); default: this computer's zone
  --latitude D --longitude D
                        place of every record in decimal degrees (north and
                        east positive); default: each record's whole degrees
  --plot-location NAME=LAT,LON
                        place of the records annotated NAME (repeatable)
  --exclude ID,...      leave these summary records out of the plot figures
  --zenith-limit DEG    flag a sun lower than this (default 80)
  --above-change PCT    flag a set whose above-canopy PAR changed by more
                        than this (default 15)
  --segment-limit Z     flag a segment whose robust z-score among the eight
                        is above this (default 3.5)
  --min-below N         flag a set with fewer below-canopy readings (default 1)
  --plots PLOTS         also write the Plots table to PLOTS (.csv, .txt,
                        .xlsx or .xls)
  --verbose             print the link's diagnostic lines
  --version             show the program's name and version
  -h, --help            show this text

Every command that talks to the instrument first checks its firmware, as the
window does, and refuses an instrument that is not a TQ-60 or whose firmware
this utility cannot use. The latest published firmware is looked up only when
the answer is shown (firmware too old but updatable, and "firmware").

Exit codes: 0 done, 1 other failure (also an erase or a clock setting that
the TQ-60 refused, or a computer clock the TQ-60 cannot hold), 2 bad command
line, 3 port cannot be opened, 4 no TQ-60 found, 5 communication failure or
lost connection, 6 cancelled, 7 output file cannot be written (or exists and
--force was not given), 8 no records to download (or none could be
converted), 9 download incomplete (the file holds what arrived), 10 not a
TQ-60 or its firmware is too old for this utility (the message says what to
do), 11 "firmware" could not ask the maker's server (the message says why).

A download is written next to FILE (as .FILE.partial) and renamed to FILE only
when it is complete; a failed or cancelled download leaves no file behind. A
FILE that is a symbolic link is written where the link points; one that is not
a regular file (a device, a folder, a pipe) is refused before the transfer. The
record lines of every download are also kept in the folder "downloads" of the
utility's data folder (the last ten downloads); "convert" turns such a copy
into any file type; the records of a cancelled download that had arrived are
kept there too (download-...-partial.raw), and a download whose copy could not
be kept there says so. Ctrl-C (or SIGTERM) cancels at any point, also during
"convert", and the port is released. Malformed record lines are left out of
converted files and counted in the closing line.
)";

// Passed as the cancel hook to the link, the archive export, readLines and writeOutputTables: long
// work polls it between steps, so a Ctrl-C is noticed at the next check rather than cutting a step
// short.
bool cancelRequested() { return cli::stopRequested(); }

// Text from the instrument or a file name, as it may go to a terminal.
std::string shown(const std::string& text) { return orva::escapeControls(text); }

// Filled by parseArgs; applyPreferences then overwrites maxBaud, retries, timeFormat and headers
// unless the matching ...Given flag is set, and the result goes by reference to the run function
// of exactly one command.
struct Options {
    // Stays empty without --port; only openLink insists on it, so ports, convert, analyse, prefs
    // and archive run without a port.
    std::optional<orva::PortSpec> port;
    // This default and the ones of retries, timeFormat and headers are replaced by the preference
    // values unless the option was given.
    int maxBaud = 115200;
    int retries = 3;
    // Seconds; parseArgs accepts only values above 0 and at most 600 through seconds().
    double timeout = 14;
    double probeTimeout = 0.25;
    bool quiet = false;
    bool verbose = false;
    bool yes = false;
    bool force = false;  // download and convert may replace an existing file
    // Holds one of the three tq60 time-format constants, never the short names 12h, 24h or
    // regional, which parseArgs maps onto them.
    std::string timeFormat = tq60::kTimeFormat12h;
    bool headers = true;
    // Already checked and normalised by orva::serverUrlFrom when set.
    std::optional<std::string> serverUrl;           // absent: maker().serverUrl
    // The non-option words in order: args[0] picks the command and each command checks the count
    // itself, so "archive export OUT" has three.
    std::vector<std::string> args;                  // command and its arguments
    // Key and value pairs in command-line order, turned into a CanopyRequest only by cmdAnalyse,
    // which reports a bad value as a usage error.
    std::vector<tq60::CanopyOption> canopyOptions;  // of "analyse"
    // Filled by --serial, --from, --to and --annotation; the dates are already checked with
    // dayStart while parsing.
    tq60::archive::Selection selection;             // archive export
    // Options given on the command line; the others come from the preferences.
    bool maxBaudGiven = false, retriesGiven = false, timeFormatGiven = false, headersGiven = false;
    // Set by applyPreferences to the values in force, and printed section by section by cmdPrefs.
    orva::PrefsMap prefs;  // the window's preferences over their defaults
};

// Ends the program with an exit code and a message.
struct ExitWith {
    // One of the Exit values; main prints message and returns this code.
    int code;
    std::string message;
};

// Throwing instead of exiting unwinds the stack, so locals such as an open link's unique_ptr and a
// Progress are destroyed before main prints the message and returns the code.
[[noreturn]] void fail(int code, const std::string& message) { throw ExitWith{code, message}; }

// Progress line on standard error when it is a terminal.
class Progress {
public:
    // The caller decides: cmdDownload enables it only without --quiet and when standard error is a
    // terminal.
    explicit Progress(bool enabled) : enabled_(enabled) {}
    // Calling finish here means a download ended by an exception still closes the progress line
    // before main writes its error message.
    ~Progress() { finish(); }
    // The leading \r rewrites the same terminal line and the trailing spaces cover what a longer
    // earlier line left; for example 12 of 40, 30 percent and an eta of 7.4 give "Downloading: 12
    // of 40 records ( 30%), about 7 s left", and a negative eta shows as 0.
    void show(double percent, double eta, std::pair<int, int> ratio) {
        if (!enabled_) return;
        std::fprintf(stderr, "\rDownloading: %d of %d records (%3.0f%%), about %.0f s left   ", ratio.first,
                     ratio.second, percent, eta < 0 ? 0 : eta);
        std::fflush(stderr);
        shown_ = true;
    }
    // Writes the newline only when a line was shown and then clears the flag, so the explicit call
    // in cmdDownload and the later one from the destructor together end the line once.
    void finish() {
        if (shown_) std::fputc('\n', stderr);
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
};

// The port parser reports bad text with std::invalid_argument; this turns it into a usage failure
// (exit 2) carrying the parser's message.
orva::PortSpec parsePort(const std::string& text) {
    try {
        return tq60::portFromArgument(text);
    } catch (const std::invalid_argument& e) {
        fail(kUsage, e.what());
    }
}

// --server-url, when given, wins for this run; otherwise the address comes from orva::maker().
std::string serverUrl(const Options& o) { return o.serverUrl ? *o.serverUrl : orva::maker().serverUrl; }

// The firmware check of an open connection; the published firmware is looked
// up only when the verdict names it.
tq60::FirmwareVerdict firmwareVerdict(const orva::SerialComm& link, const Options& o, bool verbose) {
    const std::string server = serverUrl(o);
    // LookupWhen::WhenShown asks the server only when the verdict's notice needs the published
    // firmware; openLink passes verbose false and cmdFirmware passes true.
    return tq60::checkCompatibility(link, verbose, tq60::firmwareLookup(server), tq60::LookupWhen::WhenShown, server);
}

// Opens a device connection as the main window does (the firmware check
// included) and brings it to 9600.
std::unique_ptr<orva::SerialComm> openLink(const Options& o, orva::GuiCallback progress = {}) {
    // Checked here rather than in parseArgs, so commands that never open a connection do not need
    // --port.
    if (!o.port) fail(kUsage, "no port given: use --port (see \"tq60-cli ports\")");
    orva::LinkOptions options;
    options.port = *o.port;
    options.timeout = o.timeout;
    options.numRetries = o.retries;
    options.maxbaud = o.maxBaud;
    options.probeTimeout = o.probeTimeout;
    // The connection attempt, baud search included, polls the same stop flag as every other long
    // step.
    options.hooks.checkCancel = cancelRequested;
    options.hooks.progress = std::move(progress);
    if (!o.quiet) {
        // The waiting text is computed once, when the hook is made, and captured by value; with
        // --quiet no hook is set, so nothing is written while waiting.
        options.hooks.waiting = [text = tq60::waitingText(options.port)] { std::cerr << "tq60-cli: " << text << "\n"; };
    }
    tq60::ConnectOutcome opened = tq60::openLink(options);
    using Status = tq60::ConnectOutcome::Status;
    // Every failing case throws through fail, so no case reaches the next one; only Connected goes
    // on to the firmware check.
    switch (opened.status) {
    case Status::Connected: break;
    case Status::PortUnavailable:
        fail(kPortError, tq60::connectionErrorText(opened.status, opened.portProblem, opened.portLabel,
                                                   tq60::ConnectAdvice::CommandLine));
    case Status::NoDevice:
        fail(kNoDevice, tq60::connectionErrorText(opened.status, opened.portProblem, opened.portLabel,
                                                  tq60::ConnectAdvice::CommandLine));
    case Status::Cancelled: fail(kCancelled, "Cancelled.");
    case Status::Refused: fail(kFailure, opened.detail);
    case Status::Failed: fail(kLinkError, opened.detail);
    }
    // Every command that opens a connection passes this check before doing anything; an unusable
    // instrument gets its connection closed before the kIncompatible failure is thrown.
    const tq60::FirmwareVerdict verdict = firmwareVerdict(*opened.link, o, false);
    if (!verdict.usable) {
        opened.link->close();
        fail(kIncompatible, tq60::commandLineText(verdict.notice));
    }
    // Reached only with a usable firmware verdict; returning moves ownership of the link to the
    // caller, and each command calls close on it itself.
    tq60::prepareLink(*opened.link, false);
    return std::move(opened.link);
}

// ---- commands -------------------------------------------------------------

int cmdPorts(Options& o) {
    // Needs neither --port nor a connection: it only enumerates ports.
    if (o.args.size() != 1) fail(kUsage, "ports takes no arguments");
    // The same entries as the main window's port choice, with the port
    // number that --port takes and the device.
    const auto entries = orva::portList();
    for (const auto& entry : entries) {
        // The port name is the entry's text up to its first space; an entry such as "COM3 USB
        // Serial" gives "COM3", and a name with no port number prints "-" and an empty device.
        const auto number = orva::portNumberForName(entry.substr(0, entry.find(' ')));
        const std::string device = number ? orva::devicePathForPort(*number) : std::string();
        std::printf("%-5s %-40s  %s\n", number ? std::to_string(*number).c_str() : "-", entry.c_str(), device.c_str());
    }
    // An empty list prints only this line, still with exit 0.
    if (entries.empty()) std::cout << "(no serial ports found)\n";
    return kOk;
}

int cmdInfo(Options& o) {
    if (o.args.size() != 1) fail(kUsage, "info takes no arguments");
    auto link = openLink(o);
    const orva::DeviceInfo info = tq60::readStatus(*link);
    std::string port = shown(link->portLabel());
    // When the label the link reports differs from the serial device's own name, both are printed,
    // the name in parentheses; each passes through shown first.
    if (link->portLabel() != link->ser().name()) port += " (" + shown(link->ser().name()) + ")";
    std::printf("Port:                 %s\n", port.c_str());
    // The rows of the information dialog, with the same labels and values.
    for (const tq60::InfoRow& row : tq60::deviceInfoRows(info))
        std::printf("%-22s%s\n", row.label.c_str(), row.value.c_str());
    // Closed on success; when a step above throws, the link is left to the unique_ptr's destructor
    // during unwinding.
    link->close();
    return kOk;
}

// A file that is there is replaced only with --force (the window asks).
void refuseToReplace(const Options& o, const std::string& path) {
    // symlink_status rather than status, so a dangling symbolic link counts as existing; with the
    // error_code overload a failed check yields an unknown status, which exists treats as absent.
    std::error_code ec;
    // --force skips the existence test entirely.
    if (o.force || !std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::u8path(path), ec))) return;
    fail(kFileError, shown(path) +
                         " already exists; nothing was written. Give --force to replace it, or choose "
                         "another name.");
}

// plural(1, "record", "records") gives "1 record" and plural(0, ...) gives "0 records".
std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The closing line of a converted file.
std::string convertedText(const tq60::ConvertResult& r, const std::string& path) {
    // Parts for counts of zero are left out: 120 converted, 2 skipped and 0 unknown give "120
    // records into out.csv; 2 malformed record lines left out".
    std::string text = plural(r.converted, "record", "records") + " into " + shown(path);
    if (r.skipped) text += "; " + plural(r.skipped, "malformed record line", "malformed record lines") + " left out";
    if (r.unknownType) text += "; " + plural(r.unknownType, "line", "lines") + " of unknown type left out";
    return text;
}

// What the user is told about the record archive after a download.
void printArchiveNotices(const std::vector<tq60::Notice>& notices) {
    for (const tq60::Notice& n : notices) {
        // Only notices titled kArchiveTitle are printed here; the others are used by the status
        // handling in cmdDownload.
        if (n.title == tq60::kArchiveTitle) std::cerr << "tq60-cli: " << n.text << "\n";
    }
}

int cmdDownload(Options& o) {
    if (o.args.size() != 2) fail(kUsage, "download needs one FILE");
    const std::string path = o.args[1];
    try {
        // Runs before the port is opened, so an output path that cannot be replaced fails in
        // seconds instead of after the transfer; being first, its error wins even when --force is
        // given.
        orva::checkCanReplace(path);  // fail now, not after a long download
    } catch (const orva::FileError& e) {
        fail(kFileError, e.what());
    }
    refuseToReplace(o, path);

    // Declared before link, so link is destroyed first and the callback's reference to progress
    // never outlives it, should the link keep the callback.
    Progress progress(!o.quiet && cli::stderrIsTerminal());
    auto link = openLink(o, [&](double p, double eta, std::pair<int, int> r) { progress.show(p, eta, r); });
    tq60::DownloadRequest request;
    request.timeFormat = o.timeFormat;
    request.includeHeaders = o.headers;
    // With this set, a FILE whose name is not one of the converted types receives the record lines
    // as they came, as the help text describes.
    request.rawLinesForOtherNames = true;
    // The device info is ignored: the file is always the FILE given on the command line.
    request.chooseFile = [&](const orva::DeviceInfo&) { return std::optional<std::string>(path); };
    const tq60::DownloadOutcome outcome = tq60::download(*link, request);
    // Ended before any message, so the notices below start on a line of their own.
    progress.finish();
    printArchiveNotices(outcome.notices);
    using Status = tq60::DownloadOutcome::Status;
    // Done, NothingConverted and Incomplete share the closing steps below (close, notices,
    // summary) and are told apart only afterwards.
    switch (outcome.status) {
    case Status::NoRecords: fail(kNothingToDo, "The TQ-60 holds no records; nothing was written.");
    case Status::NoFile: fail(kFailure, "No file was written.");
    case Status::Cancelled:
        // Nothing is added when no raw copy was kept; otherwise the count picks the wording, for
        // example 37 received gives " The 37 records that arrived are kept in ...".
        fail(kCancelled,
             "Download cancelled; nothing was written." +
                 (outcome.rawCopy.empty() ? std::string()
                  : outcome.received == 1 ? " The record that arrived is kept in " + shown(outcome.rawCopy) + "."
                                          : " The " + std::to_string(outcome.received) +
                                                " records that arrived are kept in " + shown(outcome.rawCopy) + "."));
    case Status::LostConnection: fail(kLinkError, outcome.notices.front().text + " Nothing was written.");
    case Status::Done:
    case Status::NothingConverted:
    case Status::Incomplete: break;
    }
    // Reached only by the three continuing statuses; the failing ones leave the link to unwinding.
    link->close();
    if (outcome.lowBattery) std::cerr << "tq60-cli: " << tq60::lowBatteryNotice(outcome.baud).text << "\n";
    // shortenedNotice returns nothing when nothing needs saying; when it has something, its text
    // is printed with the other notices.
    if (auto shortened = tq60::shortenedNotice(outcome.counts, path))
        std::cerr << "tq60-cli: " << shortened->text << "\n";
    // Checked after the link is closed and the notices printed, so exit 8 still comes with the
    // battery and shortening messages.
    if (outcome.status == Status::NothingConverted)
        fail(kNothingToDo,
             outcome.notices.front().text + " " + convertedText(outcome.counts, path) + "; nothing was written");
    if (!o.quiet) {
        // When the download converted records, the counted summary is shown; otherwise only the
        // number of record lines received.
        std::cerr << "Downloaded "
                  << (outcome.converted ? convertedText(outcome.counts, path)
                                        : std::to_string(outcome.received) + " records into " + shown(path))
                  << "\n";
    }
    // Exit 9 comes after the summary line, so the user still sees what the written file holds; the
    // raw-copy note that follows is printed only on full success.
    if (outcome.status == Status::Incomplete) fail(kIncomplete, outcome.notices.front().text);
    if (!outcome.rawCopyNote.empty()) std::cerr << "tq60-cli: " << outcome.rawCopyNote << "\n";
    return kOk;
}

int cmdArchive(Options& o) {
    // Empty when no word follows "archive", which then fails the check below.
    const std::string sub = o.args.size() > 1 ? o.args[1] : "";
    // Accepts exactly "archive list" or "archive export OUT"; --serial, --from, --to and
    // --annotation are options and are not counted among the words.
    if (!(sub == "list" && o.args.size() == 2) && !(sub == "export" && o.args.size() == 3))
        fail(kUsage, "archive needs \"list\", or \"export OUT\"");
    const std::string file = tq60::archiveFilePath();
    tq60::ArchiveOpened opened;
    try {
        opened = tq60::openArchiveFile(file);
    } catch (const tq60::archive::ArchiveError& e) {
        fail(kFailure, "The record archive " + shown(file) + " cannot be opened: " + e.what());
    }
    if (!opened.setAside.empty()) std::cerr << "tq60-cli: " << tq60::setAsideText(opened.setAside) << "\n";
    // An archive without a store is not an error for "list" (exit 0) but is for "export" (exit 8).
    if (!opened.store) {
        if (sub == "export") fail(kNothingToDo, "The record archive holds no records yet; nothing was written.");
        std::cout << "The record archive holds no records yet (" << shown(file) << ").\n";
        return kOk;
    }
    if (sub == "list") {
        std::cout << "Record archive: " << shown(file) << "\n";
        for (const std::string& line : tq60::archiveListLines(*opened.store)) std::cout << line << "\n";
        return kOk;
    }
    const std::string out = o.args[2];
    // The type of OUT is checked only after the archive has opened, so an unopenable archive is
    // reported first.
    if (!tq60::outputTypeOf(out)) fail(kUsage, "OUT must end in .xls, .xlsx, .txt or .csv: " + shown(out));
    const tq60::ArchiveExport exported =
        tq60::exportArchive(*opened.store, o.selection, out, o.timeFormat, o.headers, cancelRequested);
    if (exported.status == tq60::ArchiveExport::Status::NothingSelected)
        fail(kNothingToDo, "No archived record matches; nothing was written.");
    if (auto shortened = tq60::shortenedNotice(exported.counts, out))
        std::cerr << "tq60-cli: " << shortened->text << "\n";
    if (!o.quiet) std::cerr << "Exported " << convertedText(exported.counts, out) << "\n";
    return kOk;
}

// Returns a descriptor, or a negative value with errno set, which cmdConvert relies on for its
// retry loop and its message.
int openInput(const std::string& path) {
#ifdef _WIN32
    // _O_BINARY keeps carriage returns in the bytes handed to readLines rather than letting the
    // runtime translate them.
    return ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    // O_NOCTTY keeps a terminal device named as RAW from becoming the controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of any child process.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
#endif
}

void closeInput(int fd) {
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
}

int cmdConvert(Options& o) {
    if (o.args.size() != 3) fail(kUsage, "convert needs RAW and OUT");
    const std::string raw = o.args[1], out = o.args[2];
    if (!tq60::outputTypeOf(out)) fail(kUsage, "OUT must end in .xls, .xlsx, .txt or .csv: " + shown(out));
    refuseToReplace(o, out);
    // A pipe waits here for its writer; a stop signal ends the wait (the
    // handler does not restart the call).
    int fd = -1;
    // Only an interruption by a signal (EINTR) retries the open, and only while no stop is
    // requested; any other error leaves the loop with errno still that of the failed open, which
    // the next line reports.
    while ((fd = openInput(raw)) < 0 && errno == EINTR) {
        // Reaches main's catch-all, where describeFailure classifies it.
        if (cancelRequested()) throw orva::CancelError();
    }
    if (fd < 0) fail(kFailure, "Cannot read " + shown(raw) + ": " + std::strerror(errno));
    tq60::RecordConverter converter;
    try {
        // Every line read goes straight into the converter; the cancel hook is polled while
        // reading.
        tq60::readLines(fd, tq60::converterInput(converter), cancelRequested);
    } catch (const std::runtime_error& e) {
        closeInput(fd);
        // CancelError is caught here as a std::runtime_error; after the descriptor is closed it is
        // rethrown unchanged, so a cancel is reported as a cancel rather than as a read failure.
        if (dynamic_cast<const orva::CancelError*>(&e)) throw;
        fail(kFailure, "Cannot read " + shown(raw) + ": " + e.what());
    }
    closeInput(fd);
    // Called only after the whole input is read, turning the collected lines into the output
    // tables.
    const tq60::OutputTables tables = converter.finish(o.timeFormat, o.headers);
    const tq60::ConvertResult r = tq60::writeOutputTables(tables, out, cancelRequested);
    // No converted record means exit 8 even when the input was readable.
    if (r.converted == 0)
        fail(kNothingToDo,
             "No valid records were found in " + shown(raw) + ": " + convertedText(r, out) + "; nothing was written");
    if (auto shortened = tq60::shortenedNotice(r, out)) std::cerr << "tq60-cli: " << shortened->text << "\n";
    if (!o.quiet) std::cerr << "Converted " << convertedText(r, out) << "\n";
    return kOk;
}

int cmdAnalyse(Options& o) {
    if (o.args.size() != 3) fail(kUsage, "analyse needs FILE and OUT");
    const std::string in = o.args[1], out = o.args[2];
    tq60::CanopyRequest request;
    try {
        request = tq60::canopyRequest(o.canopyOptions);
    } catch (const std::invalid_argument& e) {
        fail(kUsage, e.what());
    }
    // Checks OUT and the --plots file; without --plots, value_or(out) makes OUT be checked twice,
    // which is harmless.
    for (const std::string& name : {out, request.plotsFile.value_or(out)})
        if (!tq60::outputTypeOf(name)) fail(kUsage, tq60::unsupportedTypeText(name));
    // The time format is the one in force after the preferences, as for the other converted
    // outputs.
    const tq60::AnalyseOutcome done = tq60::analyseRecordFile(in, out, request, o.timeFormat);
    using Status = tq60::AnalyseOutcome::Status;
    // A bad time zone comes from the command line, hence the usage exit; each message passes
    // through shown because it may quote file content.
    switch (done.status) {
    case Status::Done: break;
    case Status::Unreadable: fail(kFailure, shown(done.text));
    case Status::NoSummaries: fail(kNothingToDo, shown(done.text));
    case Status::BadZone: fail(kUsage, shown(done.text));
    case Status::WriteFailed: fail(kFileError, shown(done.text));
    }
    if (!o.quiet) std::cerr << shown(done.text) << "\n";
    return kOk;
}

int cmdErase(Options& o) {
    if (o.args.size() != 1) fail(kUsage, "erase takes no arguments besides --yes");
    // Fails before the port is opened: without a terminal there is nobody to answer the question.
    if (!o.yes && !cli::stdinIsTerminal()) fail(kUsage, "erase needs --yes when not run on a terminal");
    auto link = openLink(o);
    if (!o.yes) {
        // The record count is read only to word the question.
        const int count = link->getNumRecords();
        std::cerr << tq60::confirmEraseQuestion(count).text << " [y/N] " << std::flush;
        // readAnswer returns nothing when a stop was requested, which becomes "" and so a refusal;
        // only exactly "y", "Y" or "yes" go on, so "YES" or " y" leave the memory untouched.
        const std::string answer = cli::readAnswer().value_or("");
        if (answer != "y" && answer != "Y" && answer != "yes") fail(kCancelled, "Nothing was erased.");
    }
    const tq60::EraseOutcome erased = tq60::eraseRecords(*link);
    // Closed before the outcome is judged, so every outcome returns with the port closed.
    link->close();
    using Status = tq60::EraseOutcome::Status;
    if (erased.status == Status::LostConnection) fail(kLinkError, erased.notice.text);
    if (erased.status == Status::Refused) fail(kFailure, erased.notice.text);
    if (!o.quiet) std::cerr << erased.notice.text << "\n";
    return kOk;
}

int cmdSetTime(Options& o) {
    if (o.args.size() != 1) fail(kUsage, "set-time takes no arguments");
    auto link = openLink(o);
    // As the window does: set the clock, then read back what the instrument reports.
    const tq60::ClockOutcome clock = tq60::setClock(*link);
    link->close();
    // A refusal, a clock that does not read back the time sent, or a computer clock outside the
    // range the instrument holds all end with exit 1 and the notice's text.
    if (!clock.set()) fail(kFailure, clock.notice.text);
    if (!o.quiet) {
        std::cerr << clock.notice.text << "\n";
        // The row shows the clock as read back from the instrument, on standard output, and only
        // without --quiet.
        const tq60::InfoRow row = tq60::clockRow(clock.clock);
        std::printf("%-22s%s\n", row.label.c_str(), row.value.c_str());
    }
    return kOk;
}

int cmdFirmware(Options& o) {
    if (o.args.size() != 1) fail(kUsage, "firmware takes no arguments");
    auto link = openLink(o);
    // Verbose here, so the report covers the published firmware too; a failed lookup still prints
    // the verdict's text before exit 11.
    const tq60::FirmwareVerdict verdict = firmwareVerdict(*link, o, true);
    link->close();
    std::cout << tq60::commandLineText(verdict.notice) << "\n";
    return verdict.lookupFailed ? kLookupFailed : kOk;
}

// A preference as "prefs" shows it.
std::string prefDisplay(const orva::PrefValue& value) {
    // Tries the variant's alternatives in turn; whatever is not bool, long long or double must be
    // the string alternative, or std::get throws.
    if (const bool* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    if (const long long* i = std::get_if<long long>(&value)) return std::to_string(*i);
    // %.17g prints enough digits to give back the same double, so 0.1 shows as
    // 0.10000000000000001.
    if (const double* d = std::get_if<double>(&value)) return orva::strprintf("%.17g", *d);
    return std::get<std::string>(value);
}

int cmdPrefs(Options& o) {
    if (o.args.size() != 1) fail(kUsage, "prefs takes no arguments");
    namespace fs = std::filesystem;
    // The file is "<kAppTitle> preferences.pickle" in the utility's data folder; u8path keeps
    // non-ASCII folder names intact.
    const fs::path file = fs::u8path(orva::getDataDir(tq60::kAppTitle)) /
                          fs::u8path(std::string(tq60::kAppTitle) + " preferences.pickle");
    std::error_code ec;
    // With the error_code overload an unreadable path counts as no saved file rather than
    // throwing.
    const bool saved = fs::is_regular_file(file, ec);
    std::printf("Preferences file: %s%s\n", shown(file.u8string()).c_str(),
                saved ? "" : " (none saved: the defaults apply)");
    // The sections in the order of the preferences schema (the order of the
    // dialog's pages), then any other.
    std::vector<std::string> order;
    // Sections in their first order in the schema, each once, then those found only in the loaded
    // preferences in their map order.
    for (const orva::PrefRow& row : tq60::prefs::schema().rows()) {
        if (std::find(order.begin(), order.end(), row.section) == order.end()) order.push_back(row.section);
    }
    for (const auto& [section, values] : o.prefs) {
        if (std::find(order.begin(), order.end(), section) == order.end()) order.push_back(section);
    }
    for (const std::string& section : order) {
        const auto it = o.prefs.find(section);
        // A schema section without values in force is left out rather than printed empty.
        if (it == o.prefs.end()) continue;
        // Names and values come from a file: shown with their control characters escaped.
        std::printf("\n[%s]\n", shown(section).c_str());
        for (const auto& [key, value] : it->second)
            std::printf("  %-18s %s\n", shown(key).c_str(), shown(prefDisplay(value)).c_str());
    }
    return kOk;
}

// The preferences of the TQ-60 Utility, as the window uses them, as the
// defaults of the options not given ("prefs" shows these values in force). A
// file that cannot be used is kept aside, as the window does, and the user
// told once.
void applyPreferences(Options& o) {
    // The defaults let a missing or unusable file still give a complete set; the notice, when
    // there is one, is printed once here.
    orva::PrefsLoadResult loaded = orva::loadPrefsChecked(tq60::kAppTitle, tq60::defaultPreferences());
    if (!loaded.notice.empty()) std::cerr << "tq60-cli: " << loaded.notice << "\n";
    // From here on o.prefs holds the values in force, which cmdPrefs prints and the lines below
    // read.
    o.prefs = tq60::prefs::schema().inForce(loaded.prefs);
    // Each default applies only where the option was not given, which is why applyPreferences runs
    // after parseArgs.
    if (!o.retriesGiven) o.retries = static_cast<int>(tq60::prefs::commandRetries.of(o.prefs));
    if (!o.maxBaudGiven) o.maxBaud = static_cast<int>(tq60::prefs::maxBaud.of(o.prefs));
    if (!o.timeFormatGiven) o.timeFormat = tq60::prefs::timeFormat.of(o.prefs);
    if (!o.headersGiven) o.headers = tq60::prefs::includeHeaders.of(o.prefs);
}

// One entry of the dispatch table: main runs the first entry whose name equals args[0].
struct Command {
    const char* name;
    int (*run)(Options&);
};

// New commands go here.
const Command kCommands[] = {
    {"ports", cmdPorts},     {"info", cmdInfo},        {"download", cmdDownload}, {"convert", cmdConvert},
    {"erase", cmdErase},     {"set-time", cmdSetTime}, {"firmware", cmdFirmware}, {"prefs", cmdPrefs},
    {"analyse", cmdAnalyse}, {"archive", cmdArchive},
};

// Both bounds are inclusive: with 1 to 10, "--retries 0", "11" or "3x" fail with exit 2.
int number(const std::string& option, const std::string& text, int lo, int hi) {
    std::int64_t n = 0;
    if (!orva::parseInteger(text, n) || n < lo || n > hi)
        fail(kUsage, option + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(n);
}

double seconds(const std::string& option, const std::string& text) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // Rejects an empty text, trailing characters such as "5s", zero, negatives, NaN (for which !(v
    // > 0) holds) and anything above 600, infinity included; "0.25" passes.
    if (text.empty() || *end || !(v > 0) || v > 600) fail(kUsage, option + " needs seconds, above 0 and at most 600");
    return v;
}

// Options may come before, between or after the command words; each word that is not an option is
// kept, in order, in args.
Options parseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // "--port=COM3" gives "COM3"; otherwise the next argument is the value and i moves past
        // it, so "--port COM3" consumes two words; a short option never takes the "=" form.
        auto value = [&]() -> std::string {
            size_t eq = a.find('=');
            if (a.rfind("--", 0) == 0 && eq != std::string::npos) return a.substr(eq + 1);
            if (i + 1 >= argc) fail(kUsage, a + " needs a value");
            return argv[++i];
        };
        // Options taking a value are matched on the text before "=", while flags are compared
        // whole, so "--quiet=1" ends up as an unknown option.
        std::string key = a.substr(0, a.find('='));
        if (a == "-h" || a == "--help") {
            std::cout << kUsageText;
            // The remaining arguments are neither checked nor run.
            std::exit(kOk);
        } else if (a == "--version") {
            std::cout << "tq60-cli " << tq60::kVersionText << "\n";
            std::exit(kOk);
        } else if (key == "--port") {
            o.port = parsePort(value());
        } else if (key == "--max-baud") {
            // The range only guards the parse; the rate must also be a key of SerialComm::baudmap.
            o.maxBaud = number(key, value(), 0, 1000000);
            if (!orva::SerialComm::baudmap.count(o.maxBaud))
                fail(kUsage, "--max-baud must be 9600, 19200, 38400, 57600 or 115200");
            o.maxBaudGiven = true;
        } else if (key == "--retries") {
            o.retries = number(key, value(), 1, 10);
            o.retriesGiven = true;
        } else if (key == "--timeout") {
            o.timeout = seconds(key, value());
        } else if (key == "--probe-timeout") {
            o.probeTimeout = seconds(key, value());
        } else if (key == "--time-format") {
            std::string v = value();
            // Accepts the short name or the constant's own text, as it may appear in the
            // preferences.
            if (v == "12h" || v == tq60::kTimeFormat12h) o.timeFormat = tq60::kTimeFormat12h;
            else if (v == "24h" || v == tq60::kTimeFormat24h) o.timeFormat = tq60::kTimeFormat24h;
            else if (v == "regional" || v == tq60::kTimeFormatRegional) o.timeFormat = tq60::kTimeFormatRegional;
            else fail(kUsage, "--time-format must be 12h, 24h or regional");
            o.timeFormatGiven = true;
        } else if (key == "--server-url") {
            const std::string v = value();
            o.serverUrl = orva::serverUrlFrom(v);
            if (!o.serverUrl) fail(kUsage, "--server-url needs an http or https address: " + v);
        } else if (key == "--serial") {
            o.selection.serial = value();
        } else if (key == "--from" || key == "--to") {
            const std::string date = value();
            if (!tq60::archive::dayStart(date)) fail(kUsage, key + " needs a date YYYY-MM-DD: " + shown(date));
            (key == "--from" ? o.selection.fromDate : o.selection.toDate) = date;
        } else if (key == "--annotation") {
            o.selection.annotation = value();
        } else if (a == "--no-headers" || a == "--headers") {
            o.headers = a == "--headers";
            o.headersGiven = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--yes" || a == "-y") {
            o.yes = true;
        } else if (tq60::isCanopyOption(key)) {
            o.canopyOptions.push_back({key, value()});
        } else if (a == "--force" || a == "-f") {
            o.force = true;
        } else if (a.size() > 1 && a[0] == '-') {
            fail(kUsage, "unknown option " + shown(a));
        } else {
            o.args.push_back(a);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Order matters: parse, then preferences over the options not given, then the stop
        // handler, then the command.
        Options o = parseArgs(argc, argv);
        if (o.args.empty()) fail(kUsage, "no command given");
        // Sent with the firmware lookup's HTTP requests so the server sees this program and
        // version.
        orva::setDefaultUserAgent(std::string("tq60-cli/") + tq60::kVersionText);
        // The link's diagnostics are for the log, not for the user of a command line.
        if (o.verbose) orva::setLogSink([](const std::string& line) { std::cerr << shown(line) + "\n"; });
        else orva::setLogSink([](const std::string&) {});
        // Runs after parsing so the ...Given flags are known, and before any command reads the
        // values.
        applyPreferences(o);
        // Installed only now, so a Ctrl-C during parsing or preference loading is not turned into
        // the stop flag the commands poll.
        cli::handleStopRequests();
        for (const Command& c : kCommands) {
            // Names must match exactly, and the first matching entry of kCommands runs.
            if (o.args[0] == c.name) return c.run(o);
        }
        fail(kUsage, "unknown command " + shown(o.args[0]));
    } catch (const ExitWith& e) {
        std::cerr << "tq60-cli: " << e.message << "\n";
        // Only usage errors get the hint towards --help.
        if (e.code == kUsage) std::cerr << "Try 'tq60-cli --help'.\n";
        return e.code;
    } catch (...) {
        // A failure of the link or of a file that ended the command.
        const tq60::Failure f = tq60::describeFailure(std::current_exception());
        using Kind = tq60::Failure::Kind;
        switch (f.kind) {
        case Kind::Cancelled: std::cerr << "tq60-cli: Cancelled.\n"; return kCancelled;
        case Kind::LostConnection: std::cerr << "tq60-cli: " << shown(f.detail) << "\n"; return kLinkError;
        case Kind::File: std::cerr << "tq60-cli: " << f.detail << "\n"; return kFileError;
        case Kind::Other: break;
        }
        // Other failures print their detail through shown and exit with 1.
        std::cerr << "tq60-cli: " << shown(f.detail) << "\n";
        return kFailure;
    }
}
