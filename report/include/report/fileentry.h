// SPDX-License-Identifier: MIT
// What the printers report of one file named on a command line.
#ifndef REPORT_FILEENTRY_H
#define REPORT_FILEENTRY_H

#include <cstdint>
#include <string>

#include "analysis/analysis.h"

namespace d88::report {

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

}  // namespace d88::report

#endif
