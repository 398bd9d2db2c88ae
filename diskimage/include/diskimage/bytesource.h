// SPDX-License-Identifier: MIT
// Where the reader's bytes come from: bytes in memory that the source owns
// or that the caller holds, or any source of the caller's own. The reader
// makes the sources of files itself (D88Image::open).
#ifndef DISKIMAGE_BYTESOURCE_H
#define DISKIMAGE_BYTESOURCE_H

#include <cstddef>
#include <cstdint>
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

// An image held in memory, which the source owns: one block of bytes, or
// the bytes of several blocks one after the other, as a stream is read.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes);
    explicit MemorySource(std::vector<std::vector<std::uint8_t>> chunks);

    std::size_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                     int& error) override;
    std::int64_t size() override;

private:
    std::vector<std::vector<std::uint8_t>> chunks_;
    // Where each chunk ends in the image.
    std::vector<std::size_t> ends_;
};

// A file that cannot be read at any offset, such as a pipe, is read whole
// into memory at open, up to this many bytes: room for 64 disks of the
// largest common kind (2HD, about 1.3 MB each) and for much more.
inline constexpr std::size_t kMaxStreamBytes = std::size_t{128} << 20;

}  // namespace d88

#endif
