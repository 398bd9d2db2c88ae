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

bool replaceFile(const char* name, const std::uint8_t* data, std::size_t bytes, int& error) {
    char temporary[256];
    std::FILE* file = nullptr;
    for (int attempt = 0; file == nullptr && attempt < kTemporaryNameAttempts; ++attempt) {
        const int length = std::snprintf(temporary, sizeof temporary, "%s.tmp%d", name, attempt);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary) {
            error = ENAMETOOLONG;
            return false;
        }
        file = platform::createNewFile(temporary);
        if (file == nullptr && errno != EEXIST) {
            break;
        }
    }
    if (file == nullptr) {
        error = errno;
        return false;
    }

    // The data is written whole, so a stream buffer would only cost a system
    // call to size it and split the write in pieces.
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool written = std::fwrite(data, 1, bytes, file) == bytes;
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
    return written;
}

}  // namespace d88::cutter
