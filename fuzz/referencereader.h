// SPDX-License-Identifier: MIT
// A plain reader of D88 images held in memory, the oracle of the fuzz target.
//
// It follows the reader's documented rules as directly as it can: no window,
// no remembered positions, every search starts again at its track's first
// record, and every byte comes straight from the input. It is meant to be
// obviously right, not fast, so the fuzz target can compare the library with
// it on every input.
#ifndef FUZZ_REFERENCEREADER_H
#define FUZZ_REFERENCEREADER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diskimage/d88image.h"

namespace d88::fuzz {

class ReferenceReader {
public:
    // Scans the `size` bytes at `bytes`, which must outlive the reader, for
    // disk headers as D88Image::open does.
    ReferenceReader(const std::uint8_t* bytes, std::size_t size);

    void setSectorRange(int first, int last);
    int diskCount() const { return static_cast<int>(diskOffsets_.size()); }
    bool selectDisk(int index);

    const char* diskName() const { return diskName_; }
    int mediaType() const { return mediaType_; }
    int writeProtect() const { return writeProtect_; }
    std::int64_t diskOffset() const { return diskOffset_; }
    std::int32_t diskSize() const { return diskSize_; }
    std::int32_t trackOffset(int track) const;
    bool trackUsable(int track) const;

    // As D88Image's operations of the same names; `maxBytes` is not negative.
    ReadResult readSector(const SectorAddress& at, std::uint8_t* buffer, int maxBytes) const;
    ReadResult readRun(const SectorAddress& start, std::uint8_t* buffer, int totalBytes) const;
    int listSectorIds(int track, std::uint8_t* buffer, int bufferBytes) const;
    int listRecords(int track, std::int64_t trackBytes, SectorRecord* records,
                    int maxRecords) const;

private:
    // Copies up to `count` bytes from `position` of the input into `out` and
    // returns how many the input holds there.
    std::size_t copy(std::int64_t position, std::uint8_t* out, std::size_t count) const;
    // The sector that a run reads after `at`.
    SectorAddress next(const SectorAddress& at) const;

    const std::uint8_t* bytes_;
    std::size_t size_;
    int firstSector_ = D88Image::kDefaultFirstSector;
    int lastSector_ = D88Image::kDefaultLastSector;
    std::vector<std::int64_t> diskOffsets_;

    // The current disk; an offset of -1 when there is none.
    std::int64_t diskOffset_ = -1;
    std::int32_t diskSize_ = 0;
    int mediaType_ = -1;
    int writeProtect_ = -1;
    char diskName_[D88Image::kNameLength + 1] = {};
    std::int32_t trackOffsets_[kTrackTableEntries] = {};
};

}  // namespace d88::fuzz

#endif
