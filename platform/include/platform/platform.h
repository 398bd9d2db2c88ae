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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace d88::platform {

// Opens an existing file for binary reading. On Windows, which opens no
// folder, a folder fails with EISDIR, as reading one does on POSIX systems.
std::FILE* openForReading(const char* name);

// Opens standard input for binary reading as a file of its own, which can be
// closed while standard input stays open.
std::FILE* openStandardInput();

// Reads up to `bytes` bytes from `offset` of `file`, which has a seekableSize, past
// the C library's buffer and position. Returns how many it read: fewer only
// at the end of the file, or when a read fails, which sets `error` to its
// errno (on Windows, mapped from the system's reason).
std::size_t readAt(std::FILE* file, std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                   int& error);

// The size in bytes of `file` when it can be read at any offset: a regular
// file (or, on POSIX systems, a block device). -1 for a pipe, a terminal or
// another stream, and when the size cannot be told.
std::int64_t seekableSize(std::FILE* file);

// The temporary file that a program writes and then renames over the name it
// is for. There is at most one at a time, and an interrupt removes it before it
// ends the program (see removeTemporaryFileOnInterrupt). No interrupt can come
// between the creation of the file and its marking, nor between its rename
// and its unmarking.
//
// Creates the file `name` for binary writing and marks it as the temporary
// file; fails with EEXIST when a file of that name (or a symbolic link, even a
// dangling one) exists already, and with ENAMETOOLONG for a name longer than
// the kMaxTemporaryName bytes (on Windows, UTF-16 units) that are held ready
// for the interrupt.
std::FILE* createTemporaryFile(const char* name);
constexpr std::size_t kMaxTemporaryName = 4095;

// Renames the temporary file `temporary` to `to`, replacing a file of that
// name in one step; once it is renamed, no interrupt removes it.
bool renameTemporaryFile(const char* temporary, const char* to);

// Removes the temporary file `temporary`, which is no longer marked.
void removeTemporaryFile(const char* temporary);

// From here on, an interrupt that ends the program removes the temporary file
// first, if there is one. On POSIX systems these are SIGINT, SIGTERM and
// SIGHUP, whose handlers then end the program of the same signal; one that is
// ignored as the program starts, as nohup ignores SIGHUP, stays ignored. On
// Windows the console control handler does it for Ctrl-C, Ctrl-Break, the
// closing of the console, a logoff and a shutdown, and then ends the program
// with STATUS_CONTROL_C_EXIT, as the system's own handler does.
void removeTemporaryFileOnInterrupt();

// What tells a file from every other file of the system: the device and the
// inode on POSIX systems, the volume serial number and the file index on
// Windows.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

inline bool operator==(const FileId& a, const FileId& b) {
    return a.volume == b.volume && a.index == b.index;
}

// The ID of the open file `file`; false when the system gives none.
bool fileIdOf(std::FILE* file, FileId& id);

// What an existing name is: the file it leads to, found through symbolic
// links, and the permission bits of the name itself.
struct FileStatus {
    FileId id;
    // The permission bits (read, write and execute for the owner, the group
    // and others), when the name has bits of its own: not a symbolic link,
    // whose bits are no file's, and not on Windows, whose files have none.
    bool hasPermissions = false;
    unsigned permissions = 0;
};

// False when no file of that name can be found, as for a symbolic link that
// leads nowhere.
bool statusOf(const char* name, FileStatus& status);

// Gives the open file `file` the permission bits `permissions`. On Windows,
// where a new file takes its access rules from its folder, it does nothing.
bool setPermissions(std::FILE* file, unsigned permissions);

// Makes the folder `name`, unless a folder of that name is there already;
// false otherwise, with errno: EEXIST when another file has the name.
bool makeFolder(const char* name);

// Writes what the system holds of the open file `file` through to the device,
// so that a power loss after a rename cannot leave the name empty.
bool syncFile(std::FILE* file);

// Makes a write to a pipe whose reader has gone fail with EPIPE, instead of
// ending the program with SIGPIPE. Windows has no such signal.
void ignoreBrokenPipe();

// Makes a write past the file-size limit (RLIMIT_FSIZE, `ulimit -f`) fail
// with EFBIG, instead of ending the program with SIGXFSZ. Windows has no such
// signal.
void ignoreFileSizeLimit();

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
