// SPDX-License-Identifier: MIT
#include "diskimage/bytesource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace d88 {

namespace {

// A regular file, read where the reader asks.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : file_(file) {
        // The reads go past the stream's buffer, so the only use it could
        // have is the seek that tells the size, which would fill it with the
        // file's last block for nothing.
        std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                     int& error) override {
        return platform::readAt(file_, offset, buffer, bytes, error);
    }

    std::int64_t size() override {
        const long end = std::fseek(file_, 0, SEEK_END) == 0 ? std::ftell(file_) : -1;
        std::clearerr(file_);
        return end;
    }

private:
    std::FILE* file_;
};

// Reads a stream whole. When a read fails, `error` gets its errno (EIO for
// a failure that gives none), and when the stream holds more than `limit`
// bytes, EFBIG; the bytes read until then are returned either way.
std::vector<std::uint8_t> readWhole(std::FILE* file, std::size_t limit, int& error) {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        const std::size_t done = bytes.size();
        // The room doubles, as a vector's does, except that it goes straight
        // to the bound and one chunk beyond, the most a stream can fill: a
        // doubling past the bound would copy the bytes into twice its room.
        if (bytes.capacity() - done < kChunk) {
            std::size_t room = std::max(2 * bytes.capacity(), done + kChunk);
            if (room >= limit) {
                room = limit + kChunk;
            }
            bytes.reserve(room);
        }
        bytes.resize(done + kChunk);
        errno = 0;
        const std::size_t got = std::fread(bytes.data() + done, 1, kChunk, file);
        bytes.resize(done + got);
        if (std::ferror(file) != 0) {
            error = errno != 0 ? errno : EIO;
            return bytes;
        }
        if (bytes.size() > limit) {
            error = EFBIG;
            return bytes;
        }
        if (got < kChunk) {
            return bytes;
        }
    }
}

}  // namespace

std::size_t MemoryView::read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                             int& /*error*/) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= size_) {
        return 0;
    }
    const std::size_t from = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(bytes, size_ - from);
    std::copy_n(bytes_ + from, count, buffer);
    return count;
}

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
    if (platform::isSeekable(file)) {
        return std::make_unique<FileSource>(file);
    }
    std::vector<std::uint8_t> bytes = readWhole(file, kMaxStreamBytes, error);
    std::fclose(file);
    // A stream that fails at its first read is no more an image than a
    // folder.
    if (error != 0 && bytes.empty()) {
        return nullptr;
    }
    return std::make_unique<MemorySource>(error == 0 ? std::move(bytes)
                                                     : std::vector<std::uint8_t>());
}

}  // namespace d88
