// SPDX-License-Identifier: MIT
// The sources that the reader makes of files. They are the reader's own, so
// that the failure of a stream of which nothing is kept always reaches the
// reader's error().
#ifndef DISKIMAGE_FILESOURCE_H
#define DISKIMAGE_FILESOURCE_H

#include <cstdio>
#include <memory>

#include "diskimage/bytesource.h"

namespace d88 {

// Opens the file `name` (UTF-8 on Windows) as a source. A file that can be
// read at any offset is read where the reader asks; any other (a pipe, a
// FIFO, a terminal) is read whole into memory now, in chunks that are never
// copied into a larger block, and then serves the bytes that the same file
// would serve as a regular one.
//
// Returns null, with `error` set to the errno, when the file cannot be opened
// or its first read fails (a folder cannot be read). Of a stream that holds
// more than kMaxStreamBytes, or whose read fails after the first, no part is
// kept, since a part of an image would pass for a whole one: the source then
// serves no bytes, and `error` is EFBIG or the read's errno. Otherwise `error`
// is 0.
std::unique_ptr<ByteSource> openFileSource(const char* name, int& error);

// The same for `file`, open for binary reading, which the source owns, or
// which is closed when no source is made of it.
std::unique_ptr<ByteSource> openFileSource(std::FILE* file, int& error);

}  // namespace d88

#endif
