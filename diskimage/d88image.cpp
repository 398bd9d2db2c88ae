// SPDX-License-Identifier: MIT
// The D88 format, as this reader uses it.
//
// A file holds one or more disk images back to back; each starts where the
// previous one ends. A disk image begins with a 688-byte header:
//
//   0x00  16   disk name, 8-bit text, NUL-terminated when shorter than 16
//   0x1B   1   media type
//   0x1C   4   disk size in bytes, counted from the first byte of the header
//   0x20 656   track table: 164 little-endian offsets from the header's first
//              byte; 0 (or one beyond the disk size) means the track is absent
//
// A track is a sequence of sector records with nothing between them. Each
// record is a 16-byte header followed at once by the sector's data:
//
//   0  4   sector ID: C (cylinder), H (head), R (record number), N (size code)
//   4  2   number of sectors in this track
//  14  2   number of data bytes that follow the header
//
// All multi-byte fields are little-endian. Disk sizes and track offsets are
// held as signed 32-bit values, so a field of 2 GiB or more reads as negative:
// a negative track offset marks the track absent, as 0 does, and a negative
// disk size makes every track absent.
// Files of 2 GiB or more lie outside what the reader handles. Positions built
// from the fields are summed in 64 bits, so that no field can overflow them,
// and a position before the start or beyond the end of the file reads
// nothing.
#include "diskimage/d88image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace d88 {

namespace {

constexpr std::size_t kDiskHeaderSize = 0x2B0;
constexpr std::size_t kNameOffset = 0x00;
constexpr std::size_t kMediaTypeOffset = 0x1B;
constexpr std::size_t kDiskSizeOffset = 0x1C;
constexpr std::size_t kTrackTableOffset = 0x20;
constexpr std::size_t kTrackEntrySize = 4;

constexpr std::size_t kSectorHeaderSize = 16;
constexpr std::size_t kCylinderOffset = 0;
constexpr std::size_t kHeadOffset = 1;
constexpr std::size_t kRecordOffset = 2;
constexpr std::size_t kSizeCodeOffset = 3;
constexpr std::size_t kSectorCountOffset = 4;
constexpr std::size_t kDataSizeOffset = 14;

constexpr std::size_t kSectorIdSize = 4;

// The largest sector record: a header and the most data bytes that its
// 16-bit size field tells.
constexpr std::size_t kLargestRecord = kSectorHeaderSize + 0xFFFF;

// 128 << n must stay a positive int.
constexpr int kMaxSizeCode = 23;

std::int32_t readSigned32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(readLe32(bytes));
}

// The place of a value among the four ID bytes, as readLe32 decodes them.
std::int64_t idPart(int value, std::size_t offset) {
    return value < 0 || value > 0xFF ? -1 : std::int64_t{value} << (8 * offset);
}

// A regular file, read where the reader asks.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : file_(file) {}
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

std::size_t MemorySource::read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                               int& /*error*/) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes_.size()) {
        return 0;
    }
    const std::size_t from = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(bytes, bytes_.size() - from);
    std::copy_n(bytes_.data() + from, count, buffer);
    return count;
}

D88Image::~D88Image() { open(nullptr); }

bool D88Image::open(const char* name) {
    if (name == nullptr) {
        return open(std::unique_ptr<ByteSource>());
    }
    open(std::unique_ptr<ByteSource>());
    std::FILE* file = platform::openForReading(name);
    if (file == nullptr) {
        error_ = errno;
        return false;
    }
    return openFile(file);
}

bool D88Image::openFile(std::FILE* file) {
    open(std::unique_ptr<ByteSource>());
    if (platform::isSeekable(file)) {
        return open(std::make_unique<FileSource>(file));
    }
    int error = 0;
    std::vector<std::uint8_t> bytes = readWhole(file, kMaxStreamBytes, error);
    std::fclose(file);
    if (error == 0) {
        return open(std::make_unique<MemorySource>(std::move(bytes)));
    }
    // A stream that fails at its first read is no more an image than a
    // folder. Of one that fails later, or runs too long, no part is read:
    // a part of an image would pass for a whole one.
    if (bytes.empty()) {
        error_ = error;
        errno = error;
        return false;
    }
    open(std::make_unique<MemorySource>(std::vector<std::uint8_t>()));
    error_ = error;
    return true;
}

bool D88Image::open(std::unique_ptr<ByteSource> source) {
    source_ = std::move(source);
    diskCount_ = 0;
    error_ = 0;
    forgetDisk();
    if (!source_) {
        return true;
    }
    // Nothing of an earlier file stays in the window.
    windowBytes_ = 0;
    fileEnd_ = INT64_MAX;
    exact_ = false;
    // A folder opens on POSIX systems, but reading it fails: it is not a file
    // that can be opened as an image. A failure after some bytes is left to
    // the reads that need the bytes.
    callError_ = 0;
    if (bring(0, kDiskHeaderSize, 0) == 0 && callError_ != 0) {
        errno = error_;
        source_.reset();
        return false;
    }
    scanDisks();
    return true;
}

void D88Image::scanDisks() {
    // Only whole headers count; the scan does not check that a disk's size
    // reaches past its own header, so a size of 0 finds the same header again.
    std::int64_t position = 0;
    std::uint8_t header[kDiskHeaderSize];
    while (diskCount_ < kMaxDisks &&
           readAt(position, header, kDiskHeaderSize, position) == kDiskHeaderSize) {
        diskOffsets_[diskCount_++] = position;
        position += readSigned32(header + kDiskSizeOffset);
    }
}

void D88Image::setSectorRange(int first, int last) {
    firstSector_ = first;
    lastSector_ = last;
}

bool D88Image::selectDisk(int index) {
    if (!source_) {
        return false;
    }
    forgetDisk();
    if (index < 0 || index >= diskCount_) {
        return false;
    }
    std::uint8_t header[kDiskHeaderSize];
    const std::int64_t offset = diskOffsets_[index];
    if (readAt(offset, header, kDiskHeaderSize, offset) != kDiskHeaderSize) {
        return false;
    }
    diskOffset_ = offset;
    for (int t = 0; t < kTrackCount; ++t) {
        trackOffsets_[t] = readSigned32(header + kTrackTableOffset +
                                        kTrackEntrySize * static_cast<std::size_t>(t));
    }
    mediaType_ = header[kMediaTypeOffset];
    diskSize_ = readSigned32(header + kDiskSizeOffset);
    const std::uint8_t* name = header + kNameOffset;
    std::copy_n(name, kNameLength, diskNameField_);
    for (int i = 0; i < kNameLength && name[i] != 0; ++i) {
        diskName_[i] = static_cast<char>(name[i]);
    }
    return true;
}

int D88Image::readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                         int maxBytes) {
    return readSector(SectorAddress{track, c, h, r, n}, buffer, maxBytes).bytes;
}

ReadResult D88Image::readSector(const SectorAddress& at, std::uint8_t* buffer, int maxBytes) {
    callError_ = 0;
    ReadResult result = findSector(searchOf(at), at.r, buffer, maxBytes);
    result.wholeSectors =
        maxBytes > 0 && result.bytes == maxBytes && result.fromFile == maxBytes ? 1 : 0;
    result.error = callError_;
    return result;
}

D88Image::TrackSearch D88Image::searchOf(const SectorAddress& at) const {
    TrackSearch search;
    search.track = at.track;
    if (trackUsable(at.track)) {
        search.start = diskOffset_ + trackOffsets_[at.track];
    }
    const std::int64_t c = idPart(at.c, kCylinderOffset);
    const std::int64_t h = idPart(at.h, kHeadOffset);
    const std::int64_t n = idPart(at.n, kSizeCodeOffset);
    search.id = c < 0 || h < 0 || n < 0 ? -1 : c | h | n;
    return search;
}

ReadResult D88Image::findSector(const TrackSearch& search, int r, std::uint8_t* buffer,
                                int maxBytes) {
    if (search.start < 0 || maxBytes < 0) {
        return {};
    }
    const std::int64_t trackStart = search.start;
    const std::int64_t record = idPart(r, kRecordOffset);
    // -1, which no header gives, when a part of the ID is not a byte.
    const std::int64_t id = search.id < 0 || record < 0 ? -1 : search.id | record;
    // Every call starts again at the track's first record; the first record
    // whose ID matches wins, and the count in the header just examined bounds
    // the search.
    std::int64_t position = trackStart;
    for (unsigned examined = 0;;) {
        if (bring(position, kSectorHeaderSize, trackStart) < kSectorHeaderSize) {
            return {};
        }
        // The headers that lie wholly in the window are examined there, by
        // their place in it; the first that does not brings the window along.
        const std::size_t lastHeader = windowBytes_ - kSectorHeaderSize;
        std::size_t from = static_cast<std::size_t>(position - windowStart_);
        while (from <= lastHeader) {
            // While the records keep the data size of this one, the next
            // header's place is known before its size field is loaded, so the
            // loads of successive headers overlap instead of each waiting for
            // the one before it.
            const unsigned dataSize = readLe16(window_ + from + kDataSizeOffset);
            const std::size_t step = kSectorHeaderSize + dataSize;
            for (; from <= lastHeader && readLe16(window_ + from + kDataSizeOffset) == dataSize;
                 from += step) {
                const std::uint8_t* header = window_ + from;
                const unsigned sectorCount = readLe16(header + kSectorCountOffset);
                // A header that claims no sectors ends the search unmatched,
                // as the count test below does for it.
                if (readLe32(header) == id && sectorCount != 0) {
                    return copyData(from + kSectorHeaderSize, static_cast<int>(dataSize), buffer,
                                    maxBytes, trackStart);
                }
                if (++examined >= sectorCount) {
                    return {};
                }
            }
        }
        position = windowStart_ + static_cast<std::int64_t>(from);
    }
}

ReadResult D88Image::copyData(std::size_t from, int dataSize, std::uint8_t* buffer, int maxBytes,
                              std::int64_t trackStart) {
    ReadResult found;
    found.bytes = std::min(dataSize, maxBytes);
    const std::size_t bytes = static_cast<std::size_t>(found.bytes);
    // The data mostly lies in the window right after its header.
    std::size_t held = bytes;
    if (windowBytes_ - from >= bytes) {
        std::copy_n(window_ + from, bytes, buffer);
    } else {
        held = readAt(windowStart_ + static_cast<std::int64_t>(from), buffer, bytes, trackStart);
    }
    found.fromFile = static_cast<int>(held);
    return found;
}

int D88Image::readRun(int track, int c, int h, int r, int n, std::uint8_t* buffer, int totalBytes) {
    return readRun(SectorAddress{track, c, h, r, n}, buffer, totalBytes).bytes;
}

ReadResult D88Image::readRun(const SectorAddress& start, std::uint8_t* buffer, int totalBytes) {
    ReadResult run;
    if (start.n < 0 || start.n > kMaxSizeCode) {
        return run;
    }
    callError_ = 0;
    int chunk = 128 << start.n;
    SectorAddress at = start;
    // The sectors of a track share its place and the C, H and N of their
    // IDs; the track, and C and H with it, changes only past the last record.
    TrackSearch search = searchOf(at);
    for (int sectors = 0; run.bytes < totalBytes; ++sectors) {
        chunk = std::min(chunk, totalBytes - run.bytes);
        // A missing or short sector ends the run; what it did deliver stays in
        // the buffer beyond the count returned.
        const ReadResult got = findSector(search, at.r, buffer + run.bytes, chunk);
        run.fromFile += got.fromFile;
        if (got.bytes < chunk) {
            break;
        }
        run.bytes += chunk;
        if (run.wholeSectors == sectors && got.fromFile == chunk) {
            ++run.wholeSectors;
        }
        at = nextInRun(at);
        if (at.track != search.track) {
            search = searchOf(at);
        }
    }
    run.error = callError_;
    return run;
}

SectorAddress D88Image::nextInRun(const SectorAddress& at) const {
    SectorAddress next = at;
    if (at.r != lastSector_) {
        ++next.r;
        return next;
    }
    ++next.track;
    next.r = firstSector_;
    if (at.h == 0) {
        next.h = 1;
    } else {
        next.h = 0;
        ++next.c;
    }
    return next;
}

int D88Image::listSectorIds(int track, std::uint8_t* buffer, int bufferBytes) {
    if (!trackUsable(track)) {
        return 0;
    }
    const std::int64_t trackStart = diskOffset_ + trackOffsets_[track];
    std::int64_t position = trackStart;
    int written = 0;
    unsigned entries = 0;
    while (bufferBytes - written >= static_cast<int>(kSectorIdSize)) {
        if (bring(position, kSectorHeaderSize, trackStart) < kSectorHeaderSize) {
            break;
        }
        const std::uint8_t* header = window_ + (position - windowStart_);
        const unsigned sectorCount = readLe16(header + kSectorCountOffset);
        // A header that claims no sectors ends the track, as it does for
        // readSector.
        if (sectorCount == 0) {
            break;
        }
        std::memcpy(buffer + written, header, kSectorIdSize);
        written += static_cast<int>(kSectorIdSize);
        position += kSectorHeaderSize + readLe16(header + kDataSizeOffset);
        if (++entries == sectorCount) {
            break;
        }
    }
    return written;
}

int D88Image::listRecords(int track, std::int64_t trackBytes, SectorRecord* records,
                          int maxRecords) {
    if (!trackUsable(track)) {
        return 0;
    }
    const std::int64_t start = diskOffset_ + trackOffsets_[track];
    std::int64_t used = 0;
    int listed = 0;
    while (listed < maxRecords &&
           trackBytes - used >= static_cast<std::int64_t>(kSectorHeaderSize)) {
        std::uint8_t header[kSectorHeaderSize];
        if (readAt(start + used, header, kSectorHeaderSize, start) < kSectorHeaderSize) {
            break;
        }
        SectorRecord& record = records[listed++];
        record.id = {header[kCylinderOffset], header[kHeadOffset], header[kRecordOffset],
                     header[kSizeCodeOffset]};
        record.sectorCount = readLe16(header + kSectorCountOffset);
        record.dataSize = readLe16(header + kDataSizeOffset);
        used += static_cast<std::int64_t>(kSectorHeaderSize) + record.dataSize;
    }
    return listed;
}

bool D88Image::trackUsable(int track) const {
    // The table of a disk that is no longer current stays behind, and its
    // negative offsets would pass the size of 0.
    return source_ && diskOffset_ >= 0 && track >= 0 && track < kTrackCount &&
           trackOffsets_[track] > 0 && trackOffsets_[track] <= diskSize_;
}

void D88Image::forgetDisk() {
    diskOffset_ = -1;
    diskSize_ = 0;
    mediaType_ = -1;
    std::memset(diskName_, 0, sizeof diskName_);
    std::memset(diskNameField_, 0, sizeof diskNameField_);
}

std::size_t D88Image::readAt(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                             std::int64_t trackStart) {
    std::size_t done = 0;
    while (done < bytes) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const std::size_t count = bring(at, bytes - done, trackStart);
        if (count == 0) {
            break;
        }
        std::memcpy(buffer + done, window_ + (at - windowStart_), count);
        done += count;
    }
    return done;
}

std::size_t D88Image::bring(std::int64_t offset, std::size_t bytes, std::int64_t trackStart) {
    // A position before the window wraps round to a large distance.
    const std::uint64_t from = static_cast<std::uint64_t>(offset - windowStart_);
    if (from < windowBytes_ && windowBytes_ - from >= bytes) {
        return bytes;
    }
    return bringFromFile(offset, bytes, trackStart);
}

std::size_t D88Image::bringFromFile(std::int64_t offset, std::size_t bytes,
                                    std::int64_t trackStart) {
    if (offset < 0 || offset >= fileEnd_ || bytes == 0) {
        return 0;
    }
    const std::size_t wanted = std::min(bytes, exact_ ? kLargestRecord : kWindowBytes);
    const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(windowBytes_);
    // The window holds enough when it holds the wanted bytes, or all of them
    // that the file has.
    const bool held =
        offset >= windowStart_ && offset < windowEnd &&
        (static_cast<std::uint64_t>(windowEnd - offset) >= wanted || windowEnd >= fileEnd_);
    if (!held) {
        int error = 0;
        if (!exact_) {
            // Every search starts again at its track's first record, so a
            // window that starts there serves every rescan of a track that
            // fits in it. A search on a longer track moves the window on with
            // its reads.
            const bool fromTrack =
                trackStart >= 0 && trackStart <= offset &&
                static_cast<std::uint64_t>(offset - trackStart) <= kWindowBytes - wanted;
            error = fillWindow(fromTrack ? trackStart : offset, kWindowBytes);
            // A medium with a bad block fails every request that touches it,
            // so from now on only the bytes asked for are read: a bad block
            // then spoils no read but those of its own bytes.
            exact_ = error != 0;
        }
        if (exact_ && !windowHolds(offset, wanted)) {
            error = fillWindow(offset, wanted);
        }
        // A failure past the wanted bytes belongs to the window's read-ahead,
        // not to this read.
        if (error != 0 && !windowHolds(offset, wanted)) {
            if (error_ == 0) {
                error_ = error;
            }
            callError_ = error;
        }
    }
    if (offset < windowStart_ ||
        static_cast<std::uint64_t>(offset - windowStart_) >= windowBytes_) {
        return 0;
    }
    return std::min(bytes, windowBytes_ - static_cast<std::size_t>(offset - windowStart_));
}

bool D88Image::windowHolds(std::int64_t offset, std::size_t bytes) const {
    return offset >= windowStart_ &&
           static_cast<std::uint64_t>(offset - windowStart_) < windowBytes_ &&
           windowBytes_ - static_cast<std::size_t>(offset - windowStart_) >= bytes;
}

int D88Image::fillWindow(std::int64_t offset, std::size_t bytes) {
    int error = 0;
    const std::size_t got = source_->read(offset, window_, bytes, error);
    if (error != 0) {
        // The bytes before the failure are real.
        windowStart_ = offset;
        windowBytes_ = got;
        return error;
    }
    if (got < bytes) {
        fileEnd_ = std::min(fileEnd_, offset + static_cast<std::int64_t>(got));
    }
    // A read at or past the end of the file brings nothing and leaves the
    // window as it was: the disk scan's look past the last disk then does not
    // cost the next read of the first disk a refill.
    if (got > 0) {
        windowStart_ = offset;
        windowBytes_ = got;
    }
    return 0;
}

}  // namespace d88
