// SPDX-License-Identifier: MIT
#include "output/outputfile.h"

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace d88::output {

Replacement replaceFile(const char* name, const std::uint8_t* data, std::size_t bytes,
                        const platform::FileId* kept) {
    Replacement result;
    platform::FileStatus existing;
    const bool exists = platform::statusOf(name, existing);
    if (exists && kept != nullptr && existing.id == *kept) {
        result.outcome = Replaced::isKept;
        return result;
    }

    // A temporary name already taken, say by a run that was killed or by one
    // that runs beside this one, is passed over, however many are;
    // exclusive creation never touches a file that is not this run's own.
    std::FILE* file = nullptr;
    for (unsigned long long number = 0;; ++number) {
        result.temporary = std::string(name) + ".tmp" + std::to_string(number);
        file = platform::createTemporaryFile(result.temporary.c_str());
        if (file != nullptr || errno != EEXIST) {
            break;
        }
    }
    if (file == nullptr) {
        result.outcome = Replaced::notCreated;
        result.error = errno;
        return result;
    }

    // The data is written whole, so a stream buffer would only cost a system
    // call to size it and split the write in pieces.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // The bits of the name itself: a symbolic link has none to pass on.
    bool written =
        !exists || !existing.hasPermissions || platform::setPermissions(file, existing.permissions);
    if (written && std::fwrite(data, 1, bytes, file) != bytes) {
        written = false;
    }
    // Without the sync, a power loss soon after the rename can leave the name
    // with an empty file, where the earlier one was whole.
    if (written && !platform::syncFile(file)) {
        written = false;
    }
    if (!written) {
        result.error = errno;
    }
    // Some file systems report a failed write only when the file is closed.
    if (std::fclose(file) != 0 && written) {
        written = false;
        result.error = errno;
    }
    if (written && !platform::renameTemporaryFile(result.temporary.c_str(), name)) {
        written = false;
        result.error = errno;
    }
    if (!written) {
        platform::removeTemporaryFile(result.temporary.c_str());
    }
    result.outcome = written ? Replaced::written : Replaced::failed;
    return result;
}

}  // namespace d88::output
