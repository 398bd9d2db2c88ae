// SPDX-License-Identifier: MIT
// The report of one file named on d88info's command line, and its two
// printers.
#ifndef INFO_REPORT_H
#define INFO_REPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analysis.h"

namespace d88::info {

struct FileEntry {
    // As the command line names it.
    std::string path;
    // The errno of a failed open; the analysis is then empty.
    int openError = 0;
    // The file's size in bytes; for a pipe or another stream, the bytes read
    // of it. -1 when the file could not be opened or its size cannot be told.
    std::int64_t size = -1;
    analysis::FileReport report;
};

// The text report, for a terminal: `listTracks` adds a line per present track.
// A file that cannot be opened, or of which nothing at all could be read,
// prints nothing here.
void printText(std::FILE* stream, const FileEntry& file, bool listTracks);

// The sentences of the text report of `file` that say more than its facts, in
// UTF-8, as one JSON document on one line, for the page, which shows them in
// these words: {"remarks": [{"label", "sentence"}], "disks": [{"remarks",
// "tracks": [sentence of each present track]}], "notDiskA": why the first
// disk is not Disk A or null, "cuts": [what keeps each cut from being
// complete, or null], "cutStates": [the sectors stored with errors or marks
// that each cut took bytes from, or null]}. The disks and the cuts are those
// of the JSON report, in its order.
void printSentences(std::FILE* stream, const FileEntry& file);

// True when bytes 1-17 of a boot sector are mostly printable text, which
// the text report shows quoted; others it shows as hex.
bool signatureBytesAreText(const std::uint8_t* bootSector);

// One JSON document that holds every file's report. It is written a file at
// a time, each file's object in one write from a buffer that serves every
// file, so that a long list of files costs no more memory than one.
class JsonPrinter {
public:
    // Starts the document.
    explicit JsonPrinter(std::FILE* out);
    void print(const FileEntry& file);
    // Ends the document.
    void finish();

private:
    std::FILE* out_;
    std::vector<char> buffer_;
    bool first_ = true;
};

}  // namespace d88::info

#endif
