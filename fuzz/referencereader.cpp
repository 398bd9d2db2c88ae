// SPDX-License-Identifier: MIT
#include "referencereader.h"

#include <algorithm>
#include <cstring>

namespace d88::fuzz {

namespace {

// The disk header: 688 bytes at the start of every disk.
constexpr std::size_t kDiskHeaderSize = 0x2B0;
constexpr std::size_t kNameOffset = 0x00;
constexpr std::size_t kWriteProtectOffset = 0x1A;
constexpr std::size_t kMediaTypeOffset = 0x1B;
constexpr std::size_t kDiskSizeOffset = 0x1C;
// The table fills the rest of the header: (688 - 32) / 4 = 164 entries of four bytes.
constexpr std::size_t kTrackTableOffset = 0x20;
constexpr std::size_t kTrackEntrySize = 4;

// The sector header: 16 bytes ahead of every sector's data.
constexpr std::size_t kSectorHeaderSize = 16;
// The four ID bytes lie together at 0 to 3, in the order C, H, R, N, which lets listSectorIds copy
// them in one piece.
constexpr std::size_t kCylinderOffset = 0;
constexpr std::size_t kHeadOffset = 1;
constexpr std::size_t kRecordOffset = 2;
constexpr std::size_t kSizeCodeOffset = 3;
constexpr std::size_t kSectorCountOffset = 4;
constexpr std::size_t kDensityOffset = 6;
constexpr std::size_t kDeletedMarkOffset = 7;
constexpr std::size_t kStatusOffset = 8;
constexpr std::size_t kDataSizeOffset = 14;
constexpr int kSectorIdSize = 4;

// The largest size code whose 128 << n is a positive int.
constexpr int kMaxSizeCode = 23;

// Sizes and offsets are unsigned in the file and held as signed 32-bit values.
std::int32_t readSigned32(const std::uint8_t* bytes) {
    // Values from 0x80000000 up turn negative, so 0xFFFFFFFF becomes -1. trackUsable refuses such
    // offsets.
    return static_cast<std::int32_t>(readLe32(bytes));
}

}  // namespace

ReferenceReader::ReferenceReader(const std::uint8_t* bytes, std::size_t size)
    : bytes_(bytes), size_(size) {
    // Each disk starts where the one before it ends; only whole headers count.
    std::uint8_t header[kDiskHeaderSize];
    // Held in 64 bits, so that adding up many disk sizes cannot overflow.
    std::int64_t position = 0;
    while (diskCount() < D88Image::kMaxDisks &&
           copy(position, header, kDiskHeaderSize) == kDiskHeaderSize) {
        diskOffsets_.push_back(position);
        // With a first size of 1000, the second header is looked for at 1000. A size of 0 finds
        // the same header again until kMaxDisks ends the scan, and a negative position ends it
        // because copy returns 0.
        position += readSigned32(header + kDiskSizeOffset);
    }
}

// Only readRun depends on this range, through next; readSector looks for whatever R it is given.
void ReferenceReader::setSectorRange(int first, int last) {
    firstSector_ = first;
    lastSector_ = last;
}

// Everything but the track table is reset first, so a refused index leaves no current disk. The
// old table may stay, because trackOffset returns 0 while diskOffset_ is negative.
bool ReferenceReader::selectDisk(int index) {
    diskOffset_ = -1;
    diskSize_ = 0;
    // No stored byte can be -1, so it stays distinct from every real media type.
    mediaType_ = -1;
    writeProtect_ = -1;
    std::memset(diskName_, 0, sizeof diskName_);
    if (index < 0 || index >= diskCount()) {
        return false;
    }
    // The scan found this header whole.
    diskOffset_ = diskOffsets_[static_cast<std::size_t>(index)];
    const std::uint8_t* header = bytes_ + diskOffset_;
    diskSize_ = readSigned32(header + kDiskSizeOffset);
    mediaType_ = header[kMediaTypeOffset];
    writeProtect_ = header[kWriteProtectOffset];
    // A name that fills all kNameLength bytes has no terminator in the header; the zero fill above
    // and the array's extra byte supply it.
    for (int i = 0; i < D88Image::kNameLength && header[kNameOffset + i] != 0; ++i) {
        diskName_[i] = static_cast<char>(header[kNameOffset + i]);
    }
    for (int t = 0; t < kTrackTableEntries; ++t) {
        trackOffsets_[t] = readSigned32(header + kTrackTableOffset + kTrackEntrySize * t);
    }
    return true;
}

std::int32_t ReferenceReader::trackOffset(int track) const {
    if (diskOffset_ < 0 || track < 0 || track >= kTrackTableEntries) {
        return 0;
    }
    return trackOffsets_[track];
}

bool ReferenceReader::trackUsable(int track) const {
    const std::int32_t offset = trackOffset(track);
    // An offset of 0 means that the track is absent. One equal to the disk size still passes, and
    // copy then decides whether a header can be read there.
    return offset > 0 && offset <= diskSize_;
}

// Walks the track's records from the first until the ID matches. `bytes` is what the record
// claims, cut to `maxBytes`, while `fromFile` is what the input really holds, so the two differ
// when the image is cut short.
ReadResult ReferenceReader::readSector(const SectorAddress& at, std::uint8_t* buffer,
                                       int maxBytes) const {
    ReadResult result;
    if (!trackUsable(at.track)) {
        return result;
    }
    std::int64_t position = diskOffset_ + trackOffsets_[at.track];
    for (int examined = 0;;) {
        std::uint8_t header[kSectorHeaderSize];
        if (copy(position, header, kSectorHeaderSize) < kSectorHeaderSize) {
            return result;
        }
        const int sectorCount = readLe16(header + kSectorCountOffset);
        const int dataSize = readLe16(header + kDataSizeOffset);
        if (sectorCount == 0) {
            return result;
        }
        position += kSectorHeaderSize;
        if (header[kCylinderOffset] == at.c && header[kHeadOffset] == at.h &&
            header[kRecordOffset] == at.r && header[kSizeCodeOffset] == at.n) {
            result.found = true;
            result.bytes = std::min(dataSize, maxBytes);
            const std::size_t asked = static_cast<std::size_t>(result.bytes);
            result.fromFile = static_cast<int>(copy(position, buffer, asked));
            // Whole means that the request was filled, not that the record was used up: 128 bytes
            // asked of a 256-byte record count as whole, 256 asked of a 128-byte record do not.
            result.wholeSectors = result.bytes == maxBytes && result.fromFile == maxBytes ? 1 : 0;
            // A sector that gave bytes and stores a state that is not plain: a
            // density other than double (0x00) and high (0x01), which are
            // those of the media, a mark or a status.
            const SectorState state{header[kDensityOffset], header[kDeletedMarkOffset],
                                    header[kStatusOffset]};
            const bool mediaDensity = state.density == 0x00 || state.density == 0x01;
            if (result.fromFile > 0 && (!mediaDensity || (state.deletedMark | state.status) != 0)) {
                result.flaggedSectors = 1;
                result.firstFlagged = at;
                result.firstFlaggedState = state;
            }
            return result;
        }
        position += dataSize;
        // The limit is the count in the record just passed, not the one in the track's first
        // record.
        if (++examined >= sectorCount) {
            return result;
        }
    }
}

// Reads sector after sector until `totalBytes` is reached or a sector gives less than its chunk.
// With n = 1 and 600 bytes asked, the chunks are 256, 256 and 88.
ReadResult ReferenceReader::readRun(const SectorAddress& start, std::uint8_t* buffer,
                                    int totalBytes) const {
    ReadResult run;
    if (start.n < 0 || start.n > kMaxSizeCode) {
        return run;
    }
    const int sectorBytes = 128 << start.n;
    run.stoppedAt = start;
    bool wholeSoFar = true;
    for (SectorAddress at = start; run.bytes < totalBytes; at = next(at)) {
        const int chunk = std::min(sectorBytes, totalBytes - run.bytes);
        const ReadResult got = readSector(at, buffer + run.bytes, chunk);
        run.fromFile += got.fromFile;
        // Must come before the addition below, since a count of 0 is what marks the first flagged
        // sector.
        if (got.flaggedSectors != 0 && run.flaggedSectors == 0) {
            run.firstFlagged = got.firstFlagged;
            run.firstFlaggedState = got.firstFlaggedState;
        }
        run.flaggedSectors += got.flaggedSectors;
        // A short sector ends the run. Its bytes are already in `fromFile`, but `bytes` grows by
        // full chunks only.
        if (got.bytes < chunk) {
            break;
        }
        run.bytes += chunk;
        // Once a chunk is not fully held by the input this stays false, so `wholeSectors` and
        // `stoppedAt` describe the unbroken start of the run even if later sectors are complete.
        wholeSoFar = wholeSoFar && got.fromFile == chunk;
        run.wholeSectors += wholeSoFar ? 1 : 0;
        if (wholeSoFar) {
            run.stoppedAt = next(at);
        }
    }
    return run;
}

SectorAddress ReferenceReader::next(const SectorAddress& at) const {
    SectorAddress next = at;
    // Only equality wraps, so a start beyond the last sector keeps counting up on the same track.
    if (at.r != lastSector_) {
        ++next.r;
        return next;
    }
    ++next.track;
    next.r = firstSector_;
    // Head 0 leads to head 1 of the same cylinder, and head 1 to head 0 of the next: after the
    // last sector of C 3, H 1 comes C 4, H 0.
    next.h = at.h == 0 ? 1 : 0;
    next.c = at.h == 0 ? at.c : at.c + 1;
    return next;
}

int ReferenceReader::listSectorIds(int track, std::uint8_t* buffer, int bufferBytes) const {
    if (!trackUsable(track)) {
        return 0;
    }
    std::int64_t position = diskOffset_ + trackOffsets_[track];
    int written = 0;
    // Only whole IDs are written: a 10-byte buffer takes two of them, 8 bytes.
    for (int entries = 0; written + kSectorIdSize <= bufferBytes;) {
        std::uint8_t header[kSectorHeaderSize];
        if (copy(position, header, kSectorHeaderSize) < kSectorHeaderSize) {
            break;
        }
        const int sectorCount = readLe16(header + kSectorCountOffset);
        // A header that claims no sectors ends the track, as in readSector.
        if (sectorCount == 0) {
            break;
        }
        std::memcpy(buffer + written, header, kSectorIdSize);
        written += kSectorIdSize;
        position += kSectorHeaderSize + readLe16(header + kDataSizeOffset);
        if (++entries == sectorCount) {
            break;
        }
    }
    return written;
}

// Unlike the other walks, this one ignores the sector counts and is bounded by `trackBytes`, so
// records that claim no sectors are listed too.
int ReferenceReader::listRecords(int track, std::int64_t trackBytes, SectorRecord* records,
                                 int maxRecords) const {
    if (!trackUsable(track)) {
        return 0;
    }
    const std::int64_t start = diskOffset_ + trackOffsets_[track];
    std::int64_t used = 0;
    int listed = 0;
    while (listed < maxRecords &&
           used + static_cast<std::int64_t>(kSectorHeaderSize) <= trackBytes) {
        std::uint8_t header[kSectorHeaderSize];
        if (copy(start + used, header, kSectorHeaderSize) < kSectorHeaderSize) {
            break;
        }
        SectorRecord& record = records[listed++];
        record.id = {header[kCylinderOffset], header[kHeadOffset], header[kRecordOffset],
                     header[kSizeCodeOffset]};
        record.sectorCount = readLe16(header + kSectorCountOffset);
        record.dataSize = readLe16(header + kDataSizeOffset);
        record.state = {header[kDensityOffset], header[kDeletedMarkOffset], header[kStatusOffset]};
        used += static_cast<std::int64_t>(kSectorHeaderSize) + record.dataSize;
    }
    return listed;
}

std::size_t ReferenceReader::copy(std::int64_t position, std::uint8_t* out,
                                  std::size_t count) const {
    // The sign is tested before the cast, which would turn a negative position into a huge one.
    // Past this check `size_ - from` is at least 1 and cannot wrap.
    if (position < 0 || static_cast<std::uint64_t>(position) >= size_) {
        return 0;
    }
    const std::size_t from = static_cast<std::size_t>(position);
    const std::size_t held = std::min(count, size_ - from);
    std::memcpy(out, bytes_ + from, held);
    return held;
}

}  // namespace d88::fuzz
