#include "cutter/outputfile.h"

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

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

    bool written = std::fwrite(data, 1, bytes, file) == bytes;
    if (!written) {
        error = errno;
    }
    // Buffered data reaches the file only here, so a full disk may show first
    // at the close.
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
