// SPDX-License-Identifier: MIT
#include "outputfile.h"

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace d88::cutter {

namespace {

// A temporary name already taken, say by a run that was killed, is passed
// over; exclusive creation never touches a file that is not this run's own.
constexpr int kTemporaryNameAttempts = 100;

}  // namespace

Replaced replaceFile(const char* name, const std::uint8_t* data, std::size_t bytes,
                     const platform::FileId* kept, int& error) {
    platform::FileStatus existing;
    const bool exists = platform::statusOf(name, existing);
    if (exists && kept != nullptr && existing.id == *kept) {
        return Replaced::isKept;
    }

    char temporary[256];
    std::FILE* file = nullptr;
    for (int attempt = 0; file == nullptr && attempt < kTemporaryNameAttempts; ++attempt) {
        const int length = std::snprintf(temporary, sizeof temporary, "%s.tmp%d", name, attempt);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary) {
            error = ENAMETOOLONG;
            return Replaced::failed;
        }
        file = platform::createNewFile(temporary);
        if (file == nullptr && errno != EEXIST) {
            break;
        }
    }
    if (file == nullptr) {
        error = errno;
        return Replaced::failed;
    }

    // The data is written whole, so a stream buffer would only cost a system
    // call to size it and split the write in pieces.
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool written = !exists || platform::setPermissions(file, existing.permissions);
    if (written && std::fwrite(data, 1, bytes, file) != bytes) {
        written = false;
    }
    // Without the sync, a power loss soon after the rename can leave the name
    // with an empty file, where the earlier one was whole.
    if (written && !platform::syncFile(file)) {
        written = false;
    }
    if (!written) {
        error = errno;
    }
    // Some file systems report a failed write only when the file is closed.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && !platform::renameReplacing(temporary, name)) {
        written = false;
        error = errno;
    }
    if (!written) {
        platform::removeFile(temporary);
    }
    return written ? Replaced::written : Replaced::failed;
}

}  // namespace d88::cutter
