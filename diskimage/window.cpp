// SPDX-License-Identifier: MIT
#include "window.h"

#include <algorithm>
#include <cstring>

namespace d88 {

void Window::open(std::unique_ptr<ByteSource> source) {
    source_ = std::move(source);
    error_ = 0;
    callError_ = 0;
    held_ = 0;
    sourceEnd_ = INT64_MAX;
    exact_ = false;
}

void Window::noteError(int error) {
    if (error_ == 0) {
        error_ = error;
    }
}

std::size_t Window::readAt(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                           std::int64_t trackStart) {
    std::size_t done = 0;
    while (done < bytes) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const std::size_t count = bring(at, bytes - done, trackStart);
        if (count == 0) {
            break;
        }
        std::memcpy(buffer + done, bytes_ + (at - start_), count);
        done += count;
    }
    return done;
}

std::size_t Window::readAside(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes) {
    if (holds(offset, bytes)) {
        std::memcpy(buffer, bytes_ + (offset - start_), bytes);
        return bytes;
    }
    if (offset < 0 || offset >= sourceEnd_ || bytes == 0) {
        return 0;
    }
    int error = 0;
    const std::size_t got = source_->read(offset, buffer, bytes, error);
    if (error != 0) {
        noteError(error);
        callError_ = error;
    } else if (got < bytes) {
        sourceEnd_ = std::min(sourceEnd_, offset + static_cast<std::int64_t>(got));
    }
    return got;
}

std::size_t Window::readAhead(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes) {
    if (holds(offset, bytes)) {
        std::memcpy(buffer, bytes_ + (offset - start_), bytes);
        return bytes;
    }
    if (offset < 0 || offset >= sourceEnd_ || bytes == 0 || exact_) {
        return 0;
    }
    int error = 0;
    return source_->read(offset, buffer, bytes, error);
}

std::size_t Window::bringFromSource(std::int64_t offset, std::size_t bytes,
                                    std::int64_t trackStart) {
    if (offset < 0 || offset >= sourceEnd_ || bytes == 0) {
        return 0;
    }
    const std::size_t wanted = std::min(bytes, kBytes);
    const std::int64_t end = start_ + static_cast<std::int64_t>(held_);
    // The window holds enough when it holds the wanted bytes, or all of them
    // that the source has.
    const bool enough = offset >= start_ && offset < end &&
                        (static_cast<std::uint64_t>(end - offset) >= wanted || end >= sourceEnd_);
    if (!enough) {
        int error = 0;
        if (!exact_) {
            // Every search starts again at its track's first record, so a
            // window that starts there serves every rescan of a track that
            // fits in it. A search on a longer track moves the window on with
            // its reads.
            const bool fromTrack =
                trackStart >= 0 && trackStart <= offset &&
                static_cast<std::uint64_t>(offset - trackStart) <= kBytes - wanted;
            error = fill(fromTrack ? trackStart : offset, kBytes);
            // A medium with a bad block fails every request that touches it,
            // so from now on only the bytes asked for are read: a bad block
            // then spoils no read but those of its own bytes.
            exact_ = error != 0;
        }
        if (exact_ && !holds(offset, wanted)) {
            error = fill(offset, wanted);
        }
        // A failure past the wanted bytes belongs to the window's read-ahead,
        // not to this read.
        if (error != 0 && !holds(offset, wanted)) {
            noteError(error);
            callError_ = error;
        }
    }
    if (offset < start_ || static_cast<std::uint64_t>(offset - start_) >= held_) {
        return 0;
    }
    return std::min(bytes, held_ - static_cast<std::size_t>(offset - start_));
}

bool Window::holds(std::int64_t offset, std::size_t bytes) const {
    return offset >= start_ && static_cast<std::uint64_t>(offset - start_) < held_ &&
           held_ - static_cast<std::size_t>(offset - start_) >= bytes;
}

int Window::fill(std::int64_t offset, std::size_t bytes) {
    int error = 0;
    const std::size_t got = source_->read(offset, bytes_, bytes, error);
    if (error != 0) {
        // The bytes before the failure are real.
        start_ = offset;
        held_ = got;
        return error;
    }
    if (got < bytes) {
        sourceEnd_ = std::min(sourceEnd_, offset + static_cast<std::int64_t>(got));
    }
    // A read at or past the end of the source brings nothing and leaves the
    // window as it was: the disk scan's look past the last disk then does not
    // cost the next read of the first disk a refill.
    if (got > 0) {
        start_ = offset;
        held_ = got;
    }
    return 0;
}

}  // namespace d88
