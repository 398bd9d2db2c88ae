// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <csignal>
#endif

namespace d88::platform {

#ifdef _WIN32

namespace {

// UTF-8 text as the wide characters of the system's calls; false, with errno
// EINVAL, for bytes that are no UTF-8.
bool widen(const char* text, std::wstring& wide) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length == 0) {
        errno = EINVAL;
        return false;
    }
    wide.assign(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
    wide.pop_back();
    return true;
}

// The errno for the reasons that a rename fails with in practice: a name
// taken by a folder or by a file that is read-only or in use, a missing
// folder, a full disk.
int errnoFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// One read of the system at `offset`: the bytes read, 0 at the end of the
// file, -1 with errno set when the read fails.
std::int64_t readOnce(std::FILE* file, std::int64_t offset, std::uint8_t* buffer,
                      std::size_t bytes) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes, MAXDWORD));
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (ReadFile(handle, buffer, asked, &got, &place) != 0) {
        return got;
    }
    // A read from the end of the file on fails with this reason. The C
    // library's read would map the reasons of a failing medium to EINVAL.
    const DWORD reason = GetLastError();
    if (reason == ERROR_HANDLE_EOF) {
        return 0;
    }
    errno = errnoFor(reason);
    return -1;
}

}  // namespace

std::FILE* openForReading(const char* name) {
    std::wstring wide;
    if (!widen(name, wide)) {
        return nullptr;
    }
    std::FILE* file = _wfopen(wide.c_str(), L"rb");
    // No folder opens here; it fails as reading one does on POSIX systems,
    // not with the EACCES of the C library.
    if (file == nullptr && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EISDIR;
        }
    }
    return file;
}

std::FILE* openStandardInput() {
    const int descriptor = _dup(_fileno(stdin));
    if (descriptor < 0) {
        return nullptr;
    }
    // Standard input comes in text mode, which would drop every CR of an
    // image; the mode is the descriptor's own, so stdin keeps its mode.
    _setmode(descriptor, _O_BINARY);
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) {
        const int error = errno;
        _close(descriptor);
        errno = error;
    }
    return file;
}

bool isSeekable(std::FILE* file) {
    struct _stat64 status;
    return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

std::FILE* createNewFile(const char* name) {
    std::wstring wide;
    if (!widen(name, wide)) {
        return nullptr;
    }
    // The C library's fopen has no exclusive mode here.
    const int descriptor =
        _wopen(wide.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        _close(descriptor);
        _wremove(wide.c_str());
        errno = error;
    }
    return file;
}

bool renameReplacing(const char* from, const char* to) {
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!widen(from, wideFrom) || !widen(to, wideTo)) {
        return false;
    }
    // The C library's rename fails when the new name exists.
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        errno = errnoFor(GetLastError());
        return false;
    }
    return true;
}

bool removeFile(const char* name) {
    std::wstring wide;
    return widen(name, wide) && _wremove(wide.c_str()) == 0;
}

namespace {

bool idOfHandle(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information) == 0) {
        errno = errnoFor(GetLastError());
        return false;
    }
    id.volume = information.dwVolumeSerialNumber;
    id.index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
    return true;
}

HANDLE handleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

}  // namespace

bool fileIdOf(std::FILE* file, FileId& id) { return idOfHandle(handleOf(file), id); }

bool statusOf(const char* name, FileStatus& status) {
    std::wstring wide;
    if (!widen(name, wide)) {
        return false;
    }
    // Opened for no access at all, which any file allows, and with backup
    // semantics, which a folder needs; a symbolic link is followed.
    const HANDLE handle =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFor(GetLastError());
        return false;
    }
    const bool found = idOfHandle(handle, status.id);
    CloseHandle(handle);
    return found;
}

bool setPermissions(std::FILE* /*file*/, unsigned /*permissions*/) { return true; }

void ignoreBrokenPipe() {}

bool syncFile(std::FILE* file) {
    if (FlushFileBuffers(handleOf(file)) == 0) {
        errno = errnoFor(GetLastError());
        return false;
    }
    return true;
}

Utf8Arguments::Utf8Arguments(int argc, wchar_t** argv) {
    for (int i = 0; i < argc; ++i) {
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), length, nullptr, nullptr);
        text.pop_back();
        strings_.push_back(text);
    }
    for (std::string& text : strings_) {
        pointers_.push_back(text.data());
    }
    pointers_.push_back(nullptr);
}

#else

namespace {

static_assert(sizeof(off_t) >= sizeof(std::int64_t), "file positions need 64 bits");

std::int64_t readOnce(std::FILE* file, std::int64_t offset, std::uint8_t* buffer,
                      std::size_t bytes) {
    return pread(fileno(file), buffer, bytes, static_cast<off_t>(offset));
}

}  // namespace

std::FILE* openForReading(const char* name) { return std::fopen(name, "rb"); }

std::FILE* openStandardInput() {
    const int descriptor = dup(STDIN_FILENO);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return file;
}

bool isSeekable(std::FILE* file) {
    struct stat status;
    return fstat(fileno(file), &status) == 0 &&
           (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

std::FILE* createNewFile(const char* name) { return std::fopen(name, "wbx"); }

bool renameReplacing(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool removeFile(const char* name) { return std::remove(name) == 0; }

namespace {

FileId idOf(const struct stat& status) {
    return FileId{static_cast<std::uint64_t>(status.st_dev),
                  static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

bool fileIdOf(std::FILE* file, FileId& id) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0) {
        return false;
    }
    id = idOf(status);
    return true;
}

bool statusOf(const char* name, FileStatus& found) {
    struct stat status;
    if (stat(name, &status) != 0) {
        return false;
    }
    found.id = idOf(status);
    found.permissions = status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    return true;
}

bool setPermissions(std::FILE* file, unsigned permissions) {
    return fchmod(fileno(file), static_cast<mode_t>(permissions)) == 0;
}

bool syncFile(std::FILE* file) { return fsync(fileno(file)) == 0; }

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

#endif

std::size_t readAt(std::FILE* file, std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                   int& error) {
    // A read may stop short of a bad block, and the next one then fails:
    // only a read that brings nothing is the end of the file.
    std::size_t done = 0;
    while (done < bytes) {
        const std::int64_t got =
            readOnce(file, offset + static_cast<std::int64_t>(done), buffer + done, bytes - done);
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace d88::platform
