// SPDX-License-Identifier: MIT
// The reader's window on its source: one stretch of the image held in memory,
// the source it comes from, and the failures of the reads that fill it.
#ifndef DISKIMAGE_WINDOW_H
#define DISKIMAGE_WINDOW_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "diskimage/bytesource.h"

namespace d88 {

class Window {
public:
    // Reads are served from a fixed window of the source, so that the rescans
    // of a track cost no system calls while the track lies inside it. 128 KiB
    // holds the longest usual track several times over, and reads a 2DD disk
    // in a few refills. Once a refill fails, each read asks the source for its
    // own bytes alone, at most a sector record at a time, so that a bad block
    // fails only the reads of the bytes it covers.
    static constexpr std::size_t kBytes = 128 * 1024;

    // Serves `source` from now on, null for none, with nothing of an earlier
    // source held and no failure recorded.
    void open(std::unique_ptr<ByteSource> source);
    bool isOpen() const { return source_ != nullptr; }
    std::int64_t sourceSize() const { return source_ ? source_->size() : -1; }

    // The errno of the first failure since open, 0 when none. A later
    // failure neither clears nor replaces it.
    int error() const { return error_; }
    // Records `error` as the first failure, unless one is recorded already.
    void noteError(int error);
    // The errno of a failed read since the last startCall, 0 when none.
    void startCall() { callError_ = 0; }
    int callError() const { return callError_; }

    // Makes the window hold the bytes from `offset` on and returns how many of
    // the `bytes` it holds: fewer only where the source or the window ends. A
    // refill starts the window at `trackStart` when the bytes lie within one
    // window of it.
    std::size_t bring(std::int64_t offset, std::size_t bytes, std::int64_t trackStart) {
        // A position before the window wraps round to a large distance.
        const std::uint64_t from = static_cast<std::uint64_t>(offset - start_);
        if (from < held_ && held_ - from >= bytes) {
            return bytes;
        }
        return bringFromSource(offset, bytes, trackStart);
    }

    // Copies `bytes` bytes from `offset` of the source into `buffer` through
    // the window and returns how many the source holds.
    std::size_t readAt(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                       std::int64_t trackStart);

    // readAt without moving the window: bytes that it does not hold are read
    // from the source straight into `buffer`, as the scan of the disk headers
    // reads them, so that the window keeps the file's start for the reads
    // that follow.
    std::size_t readAside(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes);

    // readAside of bytes that may not be needed, a look ahead: where the read
    // fails, it gives the bytes before the failure and records nothing, and
    // the reads of the bytes needed, through the window, tell for
    // themselves.
    std::size_t readAhead(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes);

    // The bytes held: `held()` of them, from `start()` of the source on.
    const std::uint8_t* bytes() const { return bytes_; }
    std::int64_t start() const { return start_; }
    std::size_t held() const { return held_; }

private:
    std::size_t bringFromSource(std::int64_t offset, std::size_t bytes, std::int64_t trackStart);
    // Fills the window with up to `bytes` bytes from `offset` of the source.
    // Returns 0, or the errno of a failed read, after which the window holds
    // the bytes before the failure.
    int fill(std::int64_t offset, std::size_t bytes);
    bool holds(std::int64_t offset, std::size_t bytes) const;

    std::unique_ptr<ByteSource> source_;
    int error_ = 0;
    int callError_ = 0;
    std::int64_t start_ = 0;
    std::size_t held_ = 0;
    // No byte at or beyond this position is in the source, as far as the
    // reads so far have told.
    std::int64_t sourceEnd_ = INT64_MAX;
    // Set once a refill has failed: the window then holds only the bytes that
    // each read asks for.
    bool exact_ = false;
    std::uint8_t bytes_[kBytes];
};

}  // namespace d88

#endif
