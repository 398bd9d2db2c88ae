// SPDX-License-Identifier: MIT
// The file and command-line calls that differ between Windows and POSIX
// systems.
//
// File names are the program's own narrow text: the system's bytes on POSIX
// systems, UTF-8 on Windows, where the command line arrives in wide characters
// (see Utf8Arguments) and the names go back to the system in wide characters,
// so that any Unicode path works. Failures set errno.
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstdio>
#include <string>
#include <vector>

namespace d88::platform {

// Opens an existing file for binary reading.
std::FILE* openForReading(const char* name);

// True when `file` can be read at any offset: a regular file (or, on POSIX
// systems, a block device), not a pipe, a terminal or another stream.
bool isSeekable(std::FILE* file);

// Creates the file `name` for binary writing; fails with EEXIST when a file of
// that name exists already.
std::FILE* createNewFile(const char* name);

// Renames `from` to `to`, replacing a file of that name in one step.
bool renameReplacing(const char* from, const char* to);

bool removeFile(const char* name);

#ifdef _WIN32
// The arguments of wmain in UTF-8, as argv of an ordinary main.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, wchar_t** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};
#endif

}  // namespace d88::platform

#endif
