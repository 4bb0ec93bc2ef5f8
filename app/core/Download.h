// Downloading every stored record into a file of a supported type: the status
// query, the file, the transfer, the conversion and writing, and whether the
// user may then be offered to erase the instrument.
#pragma once

#include "GenOutputTable.h"
#include "Notice.h"
#include "SerialComm.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tq60 {

// The file types a download offers, in this order: (description, ".ext").
const std::vector<std::pair<std::string, std::string>>& downloadFileTypes();

// A name typed into the file chooser that does not end in one of the offered
// types gets the ending of the type chosen there (index into
// downloadFileTypes). Throws OutputError when no type was chosen.
std::string withChosenEnding(const std::string& path, std::optional<int> typeIndex);

// The window's status line for a progress report of the transfer: the gauge
// moves from 10 to 100, the text gives the time left and the entries so far.
std::pair<double, std::string> progressStatus(double percent, double eta, std::pair<int, int> ratio);

// For a transfer whose packets did not all pass their checksum, that brought
// fewer or more records than the instrument announced, or whose record ids
// went backwards or repeated: the text for the user. Nothing when every
// announced record arrived once, in order, in good packets.
std::optional<std::string> incompleteDownloadText(const orva::DumpResult& result);

// The instrument reported a low battery at a baud change, and the download
// finished at `baud`.
Notice lowBatteryNotice(int baud);

// Refuses (OutputError) a workbook for more records than its sheet holds:
// told before the transfer, with the advice to choose a text file.
void checkFitsWorkbook(int records, bool includeHeaders);

// Writes the record lines as they came, trimmed, one a line; `path` appears
// only when all are written. Throws OutputError.
void writeRecordLines(const std::vector<std::string>& lines, const std::string& path);

struct DownloadRequest {
    std::string timeFormat = kTimeFormat12h;
    bool includeHeaders = true;
    // A name without .xls, .xlsx, .txt or .csv gets the record lines as they came,
    // one a line (the command line); otherwise such a name is refused.
    bool rawLinesForOtherNames = false;
    StatusFn status;
    // The file to write, asked after the status query (which it is given) and
    // before the transfer; nothing when the user chose none.
    std::function<std::optional<std::string>(const orva::DeviceInfo& status)> chooseFile;
    // The record lines are also kept in the data folder's "downloads" folder
    // (RawCopy.h); another folder may be given here.
    bool keepRawCopy = true;
    std::string rawCopyFolder;
    // Each packet's records are also committed to the record archive as the
    // packet arrives (DownloadArchive.h), in the data folder's archive unless
    // another file is given here.
    bool keepInArchive = true;
    std::string archivePath;
    // When the instrument still holds every record the archive has of it
    // (Continuity.h), only the records after them are transferred; the file
    // is the same as a full download's. A broken download goes on so. Off
    // until the window and tq60-cli offer it.
    bool resume = false;
};

struct EraseOffer {
    bool offered = false;
    Question question;   // when offered
    std::string whyNot;  // when not
};

struct DownloadOutcome {
    enum class Status {
        Done,              // written; every announced record arrived in good packets
        NothingConverted,  // no record line could be converted: no file written
        Incomplete,        // written, but records are missing or a packet stayed damaged
        NoRecords,         // the instrument holds none: no file asked for, nothing written
        NoFile,            // the user chose no file
        Cancelled,         // the user cancelled: no file (what arrived is kept as a partial copy, rawCopy)
        LostConnection,    // an exchange of the transfer failed: nothing written
    };
    Status status = Status::NoFile;
    std::string path;
    bool converted = false;   // a converted file (else the record lines as they came)
    int announced = 0;        // records the instrument announced
    int received = 0;         // record lines that arrived
    int badPackets = 0;       // packets kept although still damaged
    ConvertResult counts;     // converted, malformed and of unknown type (converted files)
    bool lowBattery = false;  // the instrument reported a low battery (lowBatteryNotice)
    int baud = 0;             // rate of the transfer
    std::string rawCopy;      // where the record lines are kept; empty when they could not be
    bool archived = false;    // the record archive holds every good packet of this download
    int newRecords = 0;       // records the archive did not hold before
    int carried = 0;          // records taken from the archive, not transferred (a resumed download)
    // Said at the end of a written download whose record lines could not be
    // kept in the data folder (part of the erase question, or of the
    // incomplete download's warning); empty when they were kept.
    std::string rawCopyNote;
    std::vector<Notice> notices;  // what the user is told, in this order
    EraseOffer erase;
    OutputTables tables;  // what a converted file holds

    // Whether there are records to look at: a converted file with at least
    // one record (the window then offers "View Data" in its last box).
    bool viewable() const { return converted && tables.all && tables.all->GetNumberRows() > 0; }
};

// The whole download. The file is checked (a regular file that can be
// replaced; a workbook that can hold the announced records) before the
// transfer, and written after it from the record lines, which are kept in the
// data folder first: a failure to write names that copy. Failures of the link
// or of writing the file are thrown (see Failure.h); a cancel, during the
// transfer or while the file is written, is the Cancelled outcome.
DownloadOutcome download(orva::SerialComm& link, const DownloadRequest& request);

}  // namespace tq60
