// SPDX-License-Identifier: MIT
// Writing an output file so that a failure never damages an earlier one.
#ifndef CUTTER_OUTPUTFILE_H
#define CUTTER_OUTPUTFILE_H

#include <cstddef>
#include <cstdint>

namespace d88::cutter {

// Writes `bytes` bytes of `data` to the file `name` in the current folder. The
// data goes to a new temporary file beside it, which replaces `name` only once
// it is completely written and closed. On any failure the temporary file is
// removed, an existing file of that name is left as it was, and the result is
// false with the system's error number in `error`.
bool replaceFile(const char* name, const std::uint8_t* data, std::size_t bytes, int& error);

}  // namespace d88::cutter

#endif
