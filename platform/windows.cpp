// SPDX-License-Identifier: MIT
// The calls of platform.h on Windows.
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "readonce.h"

namespace d88::platform {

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

// The errno for the reasons that a creation or a rename fails with in
// practice: a name taken already, by a folder or by a file that is read-only
// or in use, a missing folder, a read-only medium, a full disk.
int errnoFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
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

}  // namespace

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

std::int64_t seekableSize(std::FILE* file) {
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        return -1;
    }
    return status.st_size;
}

namespace {

// The temporary file, for the console control handler, which runs in a
// thread of its own: the lock keeps it out while the file is made and marked,
// or renamed and unmarked.
SRWLOCK temporaryLock = SRWLOCK_INIT;
bool temporaryMarked = false;
wchar_t temporaryName[kMaxTemporaryName + 1];

BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The lock is never given back: the program ends here. The file
            // was opened to be shared for deletion, so it goes though it is
            // open, at the latest when the program's handles close.
            AcquireSRWLockExclusive(&temporaryLock);
            if (temporaryMarked) {
                DeleteFileW(temporaryName);
            }
            ExitProcess(STATUS_CONTROL_C_EXIT);
        default:
            return FALSE;
    }
}

// Creates the file `wide` for binary writing, shared for deletion so that the
// console control handler can remove it while it is open. The C library's
// fopen has no exclusive mode here, and its _wopen no such sharing.
std::FILE* createNewFile(const std::wstring& wide) {
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFor(GetLastError());
        return nullptr;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        DeleteFileW(wide.c_str());
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        _close(descriptor);
        DeleteFileW(wide.c_str());
        errno = error;
    }
    return file;
}

}  // namespace

std::FILE* createTemporaryFile(const char* name) {
    std::wstring wide;
    if (!widen(name, wide)) {
        return nullptr;
    }
    if (wide.size() > kMaxTemporaryName) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    AcquireSRWLockExclusive(&temporaryLock);
    std::FILE* file = createNewFile(wide);
    const int error = errno;
    if (file != nullptr) {
        std::copy(wide.begin(), wide.end(), temporaryName);
        temporaryName[wide.size()] = L'\0';
        temporaryMarked = true;
    }
    ReleaseSRWLockExclusive(&temporaryLock);
    errno = error;
    return file;
}

bool renameTemporaryFile(const char* temporary, const char* to) {
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!widen(temporary, wideFrom) || !widen(to, wideTo)) {
        return false;
    }
    // The C library's rename fails when the new name exists.
    AcquireSRWLockExclusive(&temporaryLock);
    const bool renamed =
        MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    const DWORD reason = GetLastError();
    if (renamed) {
        temporaryMarked = false;
    }
    ReleaseSRWLockExclusive(&temporaryLock);
    if (!renamed) {
        errno = errnoFor(reason);
    }
    return renamed;
}

void removeTemporaryFile(const char* temporary) {
    std::wstring wide;
    AcquireSRWLockExclusive(&temporaryLock);
    if (widen(temporary, wide)) {
        DeleteFileW(wide.c_str());
    }
    temporaryMarked = false;
    ReleaseSRWLockExclusive(&temporaryLock);
}

void removeTemporaryFileOnInterrupt() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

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

bool makeFolder(const char* name) {
    std::wstring wide;
    if (!widen(name, wide)) {
        return false;
    }
    if (CreateDirectoryW(wide.c_str(), nullptr) != 0) {
        return true;
    }
    const DWORD reason = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (reason == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    errno = errnoFor(reason);
    return false;
}

void ignoreBrokenPipe() {}

void ignoreFileSizeLimit() {}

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

}  // namespace d88::platform
