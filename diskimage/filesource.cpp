// SPDX-License-Identifier: MIT
#include "filesource.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace d88 {

namespace {

// A regular file, read where the reader asks, as far as its size at open:
// a read that would start at or reach past the end costs no call that can
// only bring nothing.
class FileSource : public ByteSource {
public:
    FileSource(std::FILE* file, std::int64_t size) : file_(file), size_(size) {}
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                     int& error) override {
        if (offset < 0 || offset >= size_) {
            return 0;
        }
        const auto left = static_cast<std::uint64_t>(size_ - offset);
        return platform::readAt(file_, offset, buffer, std::min<std::uint64_t>(bytes, left), error);
    }

    std::int64_t size() override { return size_; }

private:
    std::FILE* file_;
    std::int64_t size_;
};

// Reads a stream whole, in chunks that stay where they were read: a block
// that grew with the stream would hold its bytes twice while it moved them.
// `bytes` gets the number of bytes read. When a read fails, `error` gets its
// errno (EIO for a failure that gives none), and when the stream holds more
// than `limit` bytes, EFBIG; what was read until then is returned either way.
std::vector<std::vector<std::uint8_t>> readWhole(std::FILE* file, std::size_t limit,
                                                 std::size_t& bytes, int& error) {
    // Small beside the bound, so that the last chunk's unused room is small
    // beside the stream too, and large enough that the chunks are few.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<std::vector<std::uint8_t>> chunks;
    bytes = 0;
    for (;;) {
        std::vector<std::uint8_t> chunk(kChunk);
        errno = 0;
        const std::size_t got = std::fread(chunk.data(), 1, kChunk, file);
        bytes += got;
        if (std::ferror(file) != 0) {
            error = errno != 0 ? errno : EIO;
            return chunks;
        }
        if (bytes > limit) {
            error = EFBIG;
            return chunks;
        }
        if (got < kChunk) {
            if (got > 0) {
                chunk.resize(got);
                chunk.shrink_to_fit();
                chunks.push_back(std::move(chunk));
            }
            return chunks;
        }
        chunks.push_back(std::move(chunk));
    }
}

}  // namespace

std::unique_ptr<ByteSource> openFileSource(const char* name, int& error) {
    std::FILE* file = platform::openForReading(name);
    if (file == nullptr) {
        error = errno;
        return nullptr;
    }
    return openFileSource(file, error);
}

std::unique_ptr<ByteSource> openFileSource(std::FILE* file, int& error) {
    error = 0;
    if (const std::int64_t size = platform::seekableSize(file); size >= 0) {
        return std::make_unique<FileSource>(file, size);
    }
    std::size_t bytes = 0;
    std::vector<std::vector<std::uint8_t>> chunks = readWhole(file, kMaxStreamBytes, bytes, error);
    std::fclose(file);
    // A stream that fails at its first read is no more an image than a
    // folder.
    if (error != 0 && bytes == 0) {
        return nullptr;
    }
    if (error != 0) {
        chunks.clear();
    }
    return std::make_unique<MemorySource>(std::move(chunks));
}

}  // namespace d88
