// SPDX-License-Identifier: MIT
#include "diskimage/bytesource.h"

#include <algorithm>
#include <utility>

namespace d88 {

// Copies the part of the request that lies before the end of the view, so a count below `bytes`
// means the end was reached; `error` is left as it was.
std::size_t MemoryView::read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                             int& /*error*/) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= size_) {
        return 0;
    }
    const std::size_t from = static_cast<std::size_t>(offset);
    // The test above leaves `from` below `size_`, so this subtraction cannot wrap.
    const std::size_t count = std::min(bytes, size_ - from);
    std::copy_n(bytes_ + from, count, buffer);
    return count;
}

MemorySource::MemorySource(std::vector<std::uint8_t> bytes) {
    // The size is taken before the move, which leaves `bytes` empty.
    ends_.push_back(bytes.size());
    chunks_.push_back(std::move(bytes));
}

MemorySource::MemorySource(std::vector<std::vector<std::uint8_t>> chunks)
    : chunks_(std::move(chunks)) {
    // Running totals: chunks of 3, 0 and 5 bytes give ends 3, 3 and 8.
    std::size_t end = 0;
    for (const std::vector<std::uint8_t>& chunk : chunks_) {
        end += chunk.size();
        ends_.push_back(end);
    }
}

std::size_t MemorySource::read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                               int& /*error*/) {
    // `back()` needs a non-empty vector, so a source of no chunks is turned away first.
    if (offset < 0 || ends_.empty() || static_cast<std::uint64_t>(offset) >= ends_.back()) {
        return 0;
    }
    std::size_t at = static_cast<std::size_t>(offset);
    // The first chunk that ends beyond the offset holds its byte; an empty
    // chunk ends where the one before it does, and is passed over.
    std::size_t chunk =
        static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), at) - ends_.begin());
    std::size_t done = 0;
    for (; chunk < chunks_.size() && done < bytes; ++chunk) {
        const std::vector<std::uint8_t>& held = chunks_[chunk];
        // With those chunks, offset 4 falls in the third, at 4 - (8 - 5) = 1; later chunks start
        // at 0.
        const std::size_t from = at - (ends_[chunk] - held.size());
        const std::size_t count = std::min(bytes - done, held.size() - from);
        std::copy_n(held.data() + from, count, buffer + done);
        done += count;
        at += count;
    }
    return done;
}

std::int64_t MemorySource::size() {
    return static_cast<std::int64_t>(ends_.empty() ? 0 : ends_.back());
}

}  // namespace d88
