// SPDX-License-Identifier: MIT
// The read at an offset of platform.h, the same on every system around its
// one read of the system.
#include "platform/platform.h"

#include <cerrno>

#include "readonce.h"

namespace d88::platform {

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
