// SPDX-License-Identifier: MIT
// Reader for D88 floppy-disk image files.
//
// The reader opens a file, finds the disk images stored in it, makes one of
// them current and reads its sectors by ID. It never prints: every outcome is a
// return value for the caller to report, and a failed read of the file is kept
// in the reader for the caller to ask about.
#ifndef DISKIMAGE_D88IMAGE_H
#define DISKIMAGE_D88IMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace d88 {

// Little-endian decoders, built byte by byte so that the host's byte order
// does not matter.
inline std::uint32_t readLe32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

inline std::uint16_t readLe16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The four ID bytes of a sector header: cylinder, head, record number and size
// code (the sector holds 128 << n bytes nominally).
struct SectorId {
    std::uint8_t c;
    std::uint8_t h;
    std::uint8_t r;
    std::uint8_t n;
};

// Where a sector lies: a track index and the ID a run asks for there.
struct SectorAddress {
    int track;
    int c;
    int h;
    int r;
    int n;
};

// One sector record as stored: its ID, the sector count its header claims for
// the track, and the number of data bytes that follow the header.
struct SectorRecord {
    SectorId id;
    int sectorCount;
    int dataSize;
};

// What a read delivered, beyond the count that the plain call returns.
struct ReadResult {
    // The count that the plain call returns.
    int bytes = 0;
    // How many bytes the file put into the buffer. A sector whose data the
    // end of the file cuts short still counts in full in `bytes`; the bytes
    // that the file lacks are left in the buffer as they were. The sector
    // that ends a run short, whose bytes `bytes` leaves out, counts here with
    // the bytes it gave.
    int fromFile = 0;
    // The sectors, from the first read on, whose bytes (as many as were asked
    // of each, at least one) the file held whole: for a run, the next sector
    // is the first one missing, short or cut short.
    int wholeSectors = 0;
    // The errno of a read of the file that failed during this call, 0 when
    // none did. A failed read delivers nothing, like the end of the file, but
    // is no end of the file.
    int error = 0;
};

// Where the reader's bytes come from: a file, or bytes in memory.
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

// An image held in memory. Reads past its end deliver nothing.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                     int& error) override;
    std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};

class D88Image {
public:
    static constexpr int kMaxDisks = 64;
    static constexpr int kTrackCount = 164;
    static constexpr int kNameLength = 16;
    // A file that cannot be read at any offset, such as a pipe, is read
    // whole into memory at open, up to this many bytes: room for 64 disks of
    // the largest common kind (2HD, about 1.3 MB each) and for much more.
    static constexpr std::size_t kMaxStreamBytes = std::size_t{128} << 20;
    // Reads are served from a fixed window of the file, so that the rescans of
    // a track cost no system calls while the track lies inside it. 128 KiB
    // holds the longest usual track several times over, and reads a 2DD disk
    // in a few refills. Once a refill fails, each read asks the file for its
    // own bytes alone, at most a sector record at a time, so that a bad block
    // fails only the reads of the bytes it covers.
    static constexpr std::size_t kWindowBytes = 128 * 1024;

    D88Image() = default;
    ~D88Image();
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // Opens the file for reading and scans it for disk headers. Returns false
    // only when the file cannot be opened or its first read fails (a folder
    // cannot be read); a file holding no disk opens with diskCount() 0. On
    // Windows the name is UTF-8. With a null name, closes the file.
    //
    // A file that cannot be read at any offset (a pipe, a FIFO, a terminal) is
    // read whole into memory first, and then gives the results that the same
    // bytes give from a regular file. When it holds more than kMaxStreamBytes,
    // or a read fails after the first, none of it is read: the file opens
    // with no disk and error() EFBIG or the read's errno.
    bool open(const char* name);

    // Opens the image in `file`, open for binary reading, as open(name) opens
    // the file of that name; the reader closes it. A caller that must know
    // which file it reads opens it itself.
    bool openFile(std::FILE* file);

    // Opens the image that `source` serves, as open(name) opens a file.
    bool open(std::unique_ptr<ByteSource> source);

    // The errno of the first read of the image that failed since it was
    // opened, or of a failed open; 0 when none has failed. Later reads neither
    // clear nor replace it, and may still succeed where they read other bytes.
    int error() const { return error_; }

    // The size of the open file in bytes, or of the stream read into memory;
    // -1 when no file is open or its size cannot be told.
    std::int64_t fileSize() const { return source_ ? source_->size() : -1; }

    // The record numbers that a track runs through, used by readRun to move on
    // to the next track.
    void setSectorRange(int first, int last);

    // Makes disk `index` (0 = first in the file) current. On failure no disk is
    // current, unless no file is open, which changes nothing.
    bool selectDisk(int index);

    // Copies the data of the sector with ID (c, h, r, n) on `track` of the
    // current disk into `buffer`, at most `maxBytes` bytes. Returns the number of
    // bytes copied, 0 when the sector is not found.
    int readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer, int maxBytes);
    ReadResult readSector(const SectorAddress& at, std::uint8_t* buffer, int maxBytes);

    // Reads consecutive sectors of 128 << n bytes each, from (track, c, h, r)
    // on through the sector range, the other head and the next cylinder, until
    // `totalBytes` are read. Returns the bytes of whole chunks read; the run ends
    // at the first sector that is missing or short.
    int readRun(int track, int c, int h, int r, int n, std::uint8_t* buffer, int totalBytes);
    ReadResult readRun(const SectorAddress& start, std::uint8_t* buffer, int totalBytes);

    // The sector that a run reads after `at`: the next record number, or past
    // the sector range the first one on the next track, which is the other
    // head, and after head 1 the next cylinder.
    SectorAddress nextInRun(const SectorAddress& at) const;

    // Writes the SectorId of every record of `track`, 4 bytes each, in stored
    // order, as many as fit in `bufferBytes`. Returns the bytes written.
    int listSectorIds(int track, std::uint8_t* buffer, int bufferBytes);

    // Writes the records stored on `track` within `trackBytes` bytes of its
    // start, in stored order, at most `maxRecords`. Unlike readSector and
    // listSectorIds it does not heed the sector counts: it takes every record
    // whose header lies whole within those bytes and within the file. Returns
    // the records written.
    int listRecords(int track, std::int64_t trackBytes, SectorRecord* records, int maxRecords);

    // True when the reads look for sectors on `track` of the current disk at
    // all: its table entry is positive and not beyond the disk size. An entry
    // of 2 GiB or more, negative as held, would point before the disk.
    // Whether the file holds anything there is another matter.
    bool trackUsable(int track) const;

    int diskCount() const { return diskCount_; }
    const char* diskName() const { return diskName_; }
    // The 16 bytes of the current disk's name field as stored, with whatever
    // follows a NUL; all zero when no disk is current.
    const std::uint8_t* diskNameField() const { return diskNameField_; }
    int mediaType() const { return mediaType_; }
    // The current disk's place in the file, -1 when no disk is current, and its
    // size field as the reader holds it, 0 when none is.
    std::int64_t diskOffset() const { return diskOffset_; }
    std::int32_t diskSize() const { return diskSize_; }
    // The current disk's track table entry for `track`; 0 outside the table or
    // when no disk is current.
    std::int32_t trackOffset(int track) const {
        return diskOffset_ >= 0 && track >= 0 && track < kTrackCount ? trackOffsets_[track] : 0;
    }

private:
    // What the searches of one track share: its index, its start in the file
    // (-1 when it is not usable), and the C, H and N of the ID sought, as
    // readLe32 decodes the ID bytes, with R 0 (-1 when one is not a byte).
    struct TrackSearch {
        int track = -1;
        std::int64_t start = -1;
        std::int64_t id = -1;
    };

    void forgetDisk();
    TrackSearch searchOf(const SectorAddress& at) const;
    // readSector of R `r` without the bookkeeping of a call: the bytes and how
    // many of them the file held.
    ReadResult findSector(const TrackSearch& search, int r, std::uint8_t* buffer, int maxBytes);
    // Copies the data of the record found, `dataSize` bytes at `from` in the
    // window, into `buffer`, at most `maxBytes`.
    ReadResult copyData(std::size_t from, int dataSize, std::uint8_t* buffer, int maxBytes,
                        std::int64_t trackStart);
    // Copies `bytes` bytes from `offset` of the file into `buffer` through the
    // window and returns how many the file holds. A refill starts the window
    // at `trackStart` when the bytes lie within one window of it.
    std::size_t readAt(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                       std::int64_t trackStart);
    // Makes the window hold the bytes from `offset` on and returns how many of
    // the `bytes` it holds: fewer only where the file or the window ends.
    std::size_t bring(std::int64_t offset, std::size_t bytes, std::int64_t trackStart);
    // The part of bring that reads the file.
    std::size_t bringFromFile(std::int64_t offset, std::size_t bytes, std::int64_t trackStart);
    // Fills the window with up to `bytes` bytes from `offset` of the source.
    // Returns 0, or the errno of a failed read, after which the window holds
    // the bytes before the failure.
    int fillWindow(std::int64_t offset, std::size_t bytes);
    bool windowHolds(std::int64_t offset, std::size_t bytes) const;
    // The scan of the disk headers, once the first window is filled.
    void scanDisks();

    std::unique_ptr<ByteSource> source_;
    int error_ = 0;
    // The errno of a failed read during the operation in progress.
    int callError_ = 0;
    int diskCount_ = 0;
    int firstSector_ = 1;
    int lastSector_ = 16;
    std::int64_t diskOffsets_[kMaxDisks] = {};
    std::int32_t diskSize_ = 0;
    std::int64_t diskOffset_ = -1;
    std::int32_t trackOffsets_[kTrackCount] = {};
    int mediaType_ = -1;
    char diskName_[kNameLength + 1] = {};
    std::uint8_t diskNameField_[kNameLength] = {};

    std::uint8_t window_[kWindowBytes];
    std::int64_t windowStart_ = 0;
    std::size_t windowBytes_ = 0;
    // No byte at or beyond this position is in the file, as far as the reads
    // so far have told.
    std::int64_t fileEnd_ = INT64_MAX;
    // Set once a refill has failed: the window then holds only the bytes that
    // each read asks for.
    bool exact_ = false;
};

}  // namespace d88

#endif
