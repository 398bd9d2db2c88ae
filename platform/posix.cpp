// SPDX-License-Identifier: MIT
// The calls of platform.h on POSIX systems.
#include "platform/platform.h"

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "readonce.h"

namespace d88::platform {

static_assert(sizeof(off_t) >= sizeof(std::int64_t), "file positions need 64 bits");

std::int64_t readOnce(std::FILE* file, std::int64_t offset, std::uint8_t* buffer,
                      std::size_t bytes) {
    return pread(fileno(file), buffer, bytes, static_cast<off_t>(offset));
}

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

std::int64_t seekableSize(std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0) {
        return -1;
    }
    if (S_ISREG(status.st_mode)) {
        return status.st_size;
    }
    // A block device tells its size only by where its end is.
    return S_ISBLK(status.st_mode) ? lseek(fileno(file), 0, SEEK_END) : -1;
}

namespace {

// The temporary file, for the handler of the interrupts, which are blocked
// while the file is made and marked, or renamed and unmarked.
volatile sig_atomic_t temporaryMarked = 0;
char temporaryName[kMaxTemporaryName + 1];

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kInterrupts) {
        sigaddset(&set, signal);
    }
    return set;
}

// Only async-signal-safe calls: the file goes, and the signal, with its
// default action again, ends the program as it would have without the
// handler, so that a parent sees which signal it was.
void onInterrupt(int signal) {
    if (temporaryMarked != 0) {
        unlink(temporaryName);
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);
}

// Blocks the interrupts for as long as it lives.
class InterruptsBlocked {
public:
    InterruptsBlocked() {
        const sigset_t blocked = interrupts();
        sigprocmask(SIG_BLOCK, &blocked, &before_);
    }
    ~InterruptsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
    sigset_t before_;
};

}  // namespace

std::FILE* createTemporaryFile(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length > kMaxTemporaryName) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    const InterruptsBlocked blocked;
    std::FILE* file = std::fopen(name, "wbx");
    if (file != nullptr) {
        std::memcpy(temporaryName, name, length + 1);
        temporaryMarked = 1;
    }
    return file;
}

bool renameTemporaryFile(const char* temporary, const char* to) {
    const InterruptsBlocked blocked;
    const bool renamed = std::rename(temporary, to) == 0;
    if (renamed) {
        temporaryMarked = 0;
    }
    return renamed;
}

void removeTemporaryFile(const char* temporary) {
    const InterruptsBlocked blocked;
    const int error = errno;
    std::remove(temporary);
    errno = error;
    temporaryMarked = 0;
}

void removeTemporaryFileOnInterrupt() {
    struct sigaction handler {};
    handler.sa_handler = onInterrupt;
    // A second interrupt waits while the first ends the program.
    handler.sa_mask = interrupts();
    for (const int signal : kInterrupts) {
        // Asked first, so that an ignored signal is never handled, not even
        // for a moment.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(signal, &handler, nullptr);
        }
    }
}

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
    // The name itself first: only a symbolic link needs a second look, for
    // the file it leads to.
    struct stat status;
    if (lstat(name, &status) != 0) {
        return false;
    }
    found.hasPermissions = !S_ISLNK(status.st_mode);
    if (found.hasPermissions) {
        found.permissions = status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    } else if (stat(name, &status) != 0) {
        return false;
    }
    found.id = idOf(status);
    return true;
}

bool setPermissions(std::FILE* file, unsigned permissions) {
    return fchmod(fileno(file), static_cast<mode_t>(permissions)) == 0;
}

bool makeFolder(const char* name) {
    if (mkdir(name, 0777) == 0) {
        return true;
    }
    const int error = errno;
    struct stat status;
    if (error == EEXIST && stat(name, &status) == 0 && S_ISDIR(status.st_mode)) {
        return true;
    }
    errno = error;
    return false;
}

bool syncFile(std::FILE* file) { return fsync(fileno(file)) == 0; }

void ignoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

void ignoreFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace d88::platform
