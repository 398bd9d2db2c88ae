// SPDX-License-Identifier: MIT
// A byte source with one bad spot, for the tests of reads that fail.
#ifndef TESTS_FAILINGSOURCE_H
#define TESTS_FAILINGSOURCE_H

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "diskimage/d88image.h"
#include "fixtures/d88writer.h"

namespace testing_support {

// Serves an image from memory, like d88::MemorySource, except that the
// `failBytes` bytes from offset `failAt` on are a bad spot that no read gets
// past: a read that touches it fails with `errorCode`. In the style kShort, a
// read copies the bytes before the spot and sets the error, as a system does
// that reads a medium up to a bad block; in kWhole, it fails whole and copies
// nothing, as a medium does that fails every request touching a bad block.
// Reads that start beyond the spot succeed. When `failures` is not -1, the spot
// fails that many reads and then reads as the rest does, as a medium that a
// retry gets through. A test may move the spot or change the error at any
// time; `reads` counts the calls.
class FailingSource : public d88::ByteSource {
public:
    enum class Style { kShort, kWhole };
    static constexpr std::int64_t kNowhere = INT64_MAX;

    FailingSource(fixture::Bytes bytes, std::int64_t failAt, Style style = Style::kShort)
        : failAt(failAt), style(style), bytes_(std::move(bytes)) {}

    std::size_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                     int& error) override {
        ++reads;
        const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
        if (offset < 0 || offset >= size) {
            return 0;
        }
        std::size_t count = std::min(bytes, static_cast<std::size_t>(size - offset));
        const std::int64_t end = offset + static_cast<std::int64_t>(count);
        if (failAt < end && failAt > offset - failBytes && failures != 0) {
            if (failures > 0) {
                --failures;
            }
            count = style == Style::kWhole || failAt <= offset
                        ? 0
                        : static_cast<std::size_t>(failAt - offset);
            error = errorCode;
        }
        std::copy_n(bytes_.begin() + offset, count, buffer);
        return count;
    }

    std::int64_t failAt;
    std::int64_t failBytes = 1;
    Style style;
    int errorCode = EIO;
    int failures = -1;
    int reads = 0;

private:
    fixture::Bytes bytes_;
};

}  // namespace testing_support

#endif
