// Reader for D88 floppy-disk image files.
//
// The reader opens a file, finds the disk images stored in it, makes one of
// them current and reads its sectors by ID. It never prints: every outcome is a
// return value for the caller to report.
#ifndef DISKIMAGE_D88IMAGE_H
#define DISKIMAGE_D88IMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

class D88Image {
public:
    static constexpr int kMaxDisks = 64;
    static constexpr int kTrackCount = 164;
    static constexpr int kNameLength = 16;

    D88Image() = default;
    ~D88Image();
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // Opens the file for reading and scans it for disk headers. Returns false
    // only when the file cannot be opened (a folder cannot); a file holding no
    // disk opens with diskCount() 0. With a null name, closes the file.
    bool open(const char* name);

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

    // Reads consecutive sectors of 128 << n bytes each, from (track, c, h, r)
    // on through the sector range, the other head and the next cylinder, until
    // `totalBytes` are read. Returns the bytes of whole chunks read; the run ends
    // at the first sector that is missing or short.
    int readRun(int track, int c, int h, int r, int n, std::uint8_t* buffer, int totalBytes);

    // Writes the SectorId of every record of `track`, 4 bytes each, in stored
    // order, as many as fit in `bufferBytes`. Returns the bytes written.
    int listSectorIds(int track, std::uint8_t* buffer, int bufferBytes);

    int diskCount() const { return diskCount_; }
    const char* diskName() const { return diskName_; }
    int mediaType() const { return mediaType_; }

private:
    // Reads are served from a fixed window of the file, so that the rescans of
    // a track cost no system calls while the track lies inside it.
    static constexpr std::size_t kWindowBytes = 64 * 1024;

    bool trackUsable(int track) const;
    void forgetDisk();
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
    bool fillWindow(std::int64_t offset);

    std::FILE* file_ = nullptr;
    int diskCount_ = 0;
    int firstSector_ = 1;
    int lastSector_ = 16;
    std::int64_t diskOffsets_[kMaxDisks] = {};
    std::int32_t diskSize_ = 0;
    std::int64_t diskOffset_ = -1;
    std::int32_t trackOffsets_[kTrackCount] = {};
    int mediaType_ = -1;
    char diskName_[kNameLength + 1] = {};

    std::uint8_t window_[kWindowBytes];
    std::int64_t windowStart_ = 0;
    std::size_t windowBytes_ = 0;
    // No byte at or beyond this position is in the file, as far as the reads
    // so far have told.
    std::int64_t fileEnd_ = INT64_MAX;
};

#endif
