// SPDX-License-Identifier: MIT
// Writing an output file so that a failure never damages an earlier one.
#ifndef CUTTER_OUTPUTFILE_H
#define CUTTER_OUTPUTFILE_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace d88::cutter {

enum class Replaced { written, isKept, failed };

// Writes `bytes` bytes of `data` to the file `name` in the current folder. The
// data goes to a new temporary file beside it, which is synced to the device
// and replaces `name` only once it is completely written and closed. A file
// that it replaces passes its permission bits on; a new file gets those of
// the umask.
//
// When `name` is the file `kept` (the same file, found through symbolic
// links), nothing is written and the result is isKept. On any failure the
// temporary file is removed, an existing file of that name is left as it
// was, and the result is failed with the system's error number in `error`.
Replaced replaceFile(const char* name, const std::uint8_t* data, std::size_t bytes,
                     const platform::FileId* kept, int& error);

}  // namespace d88::cutter

#endif
