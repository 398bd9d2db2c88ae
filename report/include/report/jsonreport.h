// SPDX-License-Identifier: MIT
// The JSON reports of the files named on the command lines of d88info and of
// d88files, for scripts.
#ifndef REPORT_JSONREPORT_H
#define REPORT_JSONREPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "report/fileentry.h"
#include "report/filesreport.h"

namespace d88::report {

// One JSON document that holds every file's report, {"format": 1, "files":
// [...]} on one line: d88info's or d88files'. It is written a file at a time, each file's object in
// one write from a buffer that serves every file, so that a long list of
// files costs no more memory than one.
class JsonPrinter {
public:
    // Starts the document on `out`.
    explicit JsonPrinter(std::FILE* out);
    // Starts the document at the end of `out`.
    explicit JsonPrinter(std::string& out);
    void print(const FileEntry& file);
    void print(const FilesEntry& file);
    // Ends the document.
    void finish();

private:
    void start();
    template <typename Entry>
    void printFile(const Entry& file);
    void emit(const char* bytes, std::size_t count);

    std::FILE* file_ = nullptr;
    std::string* text_ = nullptr;
    std::vector<char> buffer_;
    bool first_ = true;
};

// The document of `file` alone, as JsonPrinter prints it.
std::string jsonReport(const FileEntry& file);
std::string jsonReport(const FilesEntry& file);

}  // namespace d88::report

#endif
