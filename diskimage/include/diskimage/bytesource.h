// SPDX-License-Identifier: MIT
// Where the reader's bytes come from: a file read where the reader asks, a
// stream read whole into memory, or bytes that the caller holds.
#ifndef DISKIMAGE_BYTESOURCE_H
#define DISKIMAGE_BYTESOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace d88 {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `bytes` bytes from `offset` on into `buffer` and returns
    // how many it copied. Fewer come only at the end of the source, or when
    // the read fails, which sets `error` to an errno value.
    virtual std::size_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                             int& error) = 0;
    // The number of bytes the source holds, -1 when it cannot tell.
    virtual std::int64_t size() { return -1; }
};

// An image in memory that the caller holds for as long as the source is
// read; nothing is copied. Reads past its end deliver nothing.
class MemoryView : public ByteSource {
public:
    MemoryView(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::size_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                     int& error) override;
    std::int64_t size() override { return static_cast<std::int64_t>(size_); }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
};

// An image held in memory, which the source owns.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), view_(bytes_.data(), bytes_.size()) {}
    // A copy would view the bytes of the original.
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    std::size_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                     int& error) override {
        return view_.read(offset, buffer, bytes, error);
    }
    std::int64_t size() override { return view_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
    MemoryView view_;
};

// A file that cannot be read at any offset, such as a pipe, is read whole
// into memory at open, up to this many bytes: room for 64 disks of the
// largest common kind (2HD, about 1.3 MB each) and for much more.
inline constexpr std::size_t kMaxStreamBytes = std::size_t{128} << 20;

// Opens the file `name` (UTF-8 on Windows) as a source. A file that can be
// read at any offset is read where the reader asks; any other (a pipe, a
// FIFO, a terminal) is read whole into memory now, and then serves the bytes
// that the same file would serve as a regular one.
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
