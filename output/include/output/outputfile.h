// SPDX-License-Identifier: MIT
// Writing an output file so that a failure never damages an earlier one: the
// write path of every program that writes files.
#ifndef OUTPUT_OUTPUTFILE_H
#define OUTPUT_OUTPUTFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace d88::output {

enum class Replaced { written, isKept, notCreated, failed };

struct Replacement {
    Replaced outcome = Replaced::failed;
    // The system's error number, for notCreated and failed.
    int error = 0;
    // The temporary file's name, for notCreated the one that could not be
    // made.
    std::string temporary;
};

// Writes `bytes` bytes of `data` to the file `name`: a name in the current
// folder, or a path such as DIR/NAME. The data goes to a new temporary file
// beside it, in the same folder so that the rename never crosses file
// systems: `name`.tmpN with the first number N that no file takes. It is
// synced to the device and replaces `name` only once it is completely written
// and closed. An interrupt that
// ends the program on the way removes it (platform::createTemporaryFile). A
// name that it replaces passes its own permission bits on; a new name, and
// one that is a symbolic link, gets those of the umask. The link itself is
// replaced; its target is never touched.
//
// When `name` is the file `kept` (the same file, found through symbolic
// links), nothing is written and the outcome is isKept. When no temporary file
// can be made, the outcome is notCreated; on any other failure the temporary
// file is removed and the outcome is failed. Either way an existing file of
// that name is left as it was.
Replacement replaceFile(const char* name, const std::uint8_t* data, std::size_t bytes,
                        const platform::FileId* kept);

}  // namespace d88::output

#endif
