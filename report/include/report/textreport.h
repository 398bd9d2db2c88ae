// SPDX-License-Identifier: MIT
// The text report of a file named on d88info's command line, for a terminal.
#ifndef REPORT_TEXTREPORT_H
#define REPORT_TEXTREPORT_H

#include <cstdio>
#include <string>

#include "report/fileentry.h"

namespace d88::report {

// The text report of `file`, in one piece: `listTracks` adds a line per
// present track. A file that cannot be opened, or of which nothing at all
// could be read, prints nothing here. Returns false when the write fails.
bool printText(std::FILE* out, const FileEntry& file, bool listTracks);

// The same text, as printText writes it to a file.
std::string textReport(const FileEntry& file, bool listTracks);

}  // namespace d88::report

#endif
