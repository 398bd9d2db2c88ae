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
#include <string>
#include <vector>

#include "diskimage/bytesource.h"

namespace d88 {

// The fixed sizes of the format: a disk header, the track table within it,
// and the header of a sector record.
inline constexpr int kDiskHeaderSize = 0x2B0;
inline constexpr int kTrackTableOffset = 0x20;
inline constexpr int kTrackEntrySize = 4;
inline constexpr int kTrackTableEntries = 164;
inline constexpr int kSectorHeaderSize = 16;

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
static_assert(sizeof(SectorId) == 4, "a SectorId is its four bytes, as a track stores them");

// Where a sector lies: a track index and the ID a run asks for there.
struct SectorAddress {
    int track;
    int c;
    int h;
    int r;
    int n;
};

// The values of the state bytes that the programs tell apart.
inline constexpr std::uint8_t kHighDensity = 0x01;
inline constexpr std::uint8_t kSingleDensity = 0x40;
inline constexpr std::uint8_t kDeletedMark = 0x10;
// The controller's statuses: deleted data, which is no error, and the
// errors.
inline constexpr std::uint8_t kDeletedDataStatus = 0x10;
inline constexpr std::uint8_t kIdCrcError = 0xA0;
inline constexpr std::uint8_t kDataCrcError = 0xB0;
inline constexpr std::uint8_t kNoAddressMark = 0xE0;
inline constexpr std::uint8_t kNoDataMark = 0xF0;

// What a sector header stores of how the sector was read when the disk was
// imaged, each byte as stored: the density (0x00 double, 0x01 high, 0x40
// single), the deleted-data mark (0x10 when set) and the controller's status
// (0x00 when the read went well). A state is plain when the sector was read
// as a sound one is: in double or high density, the density of the media,
// with no mark and a status of 0.
struct SectorState {
    std::uint8_t density;
    std::uint8_t deletedMark;
    std::uint8_t status;
    bool plain() const {
        return (density == 0x00 || density == kHighDensity) && deletedMark == 0 && status == 0;
    }
};

// One thing that a state which is not plain stores: an error status, the
// status of deleted data, a deleted-data mark, or a density other than the
// media's, with the byte's value.
struct StateKind {
    enum class Byte { kStatus, kDeletedMark, kDensity };
    Byte byte;
    std::uint8_t value;
    bool operator==(const StateKind& other) const {
        return byte == other.byte && value == other.value;
    }
    // Errors before marks, then densities; by value within each.
    bool operator<(const StateKind& other) const;
};

// The kinds of what `state` stores, in StateKind's order, none when it is
// plain. A sector whose mark and status both say that it is deleted has one
// kind, its mark.
std::vector<StateKind> stateKinds(const SectorState& state);

// A sector that a run took bytes from whose stored state is not plain.
struct FlaggedSector {
    SectorAddress at;
    SectorState state;
};

// How many of some flagged sectors store one kind, and the first of them.
struct KindCount {
    StateKind kind;
    int sectors = 0;
    SectorAddress first{};
};

// The kinds that `flagged` store, in StateKind's order, each with its count
// and its first sector in the order of `flagged`.
std::vector<KindCount> countKinds(const std::vector<FlaggedSector>& flagged);

// The media types that a disk header names.
inline constexpr int kMedia2D = 0x00;
inline constexpr int kMedia2DD = 0x10;
inline constexpr int kMedia2HD = 0x20;
inline constexpr int kMedia1D = 0x30;
inline constexpr int kMedia1DD = 0x40;
inline constexpr int kMediaTypes[] = {kMedia2D, kMedia2DD, kMedia2HD, kMedia1D, kMedia1DD};

// The words for the state bytes and the media type as a D88 image stores
// them, for every program to say them alike: a controller's status such as
// "data CRC error" (0x10 "deleted data", 0xA0 "ID CRC error", 0xB0 "data CRC
// error", 0xE0 "no address mark", 0xF0 "no data mark"), a density "double"
// (0x00) or "single" (0x40), each null for a value that has none; and a
// media type "2D", "2DD", "2HD", "1D", "1DD", or "unknown".
const char* statusName(int status);
const char* densityName(int density);
const char* mediaName(int mediaType);

// One sector record as stored: its ID, the sector count its header claims for
// the track, the number of data bytes that follow the header, and its state.
struct SectorRecord {
    SectorId id;
    int sectorCount;
    int dataSize;
    SectorState state;
};

// What a read delivered.
struct ReadResult {
    // The bytes that the read counts as read: a sector's, as many as were
    // asked of it, or a run's whole chunks. The forms of readSector and
    // readRun with the address as five numbers return this alone.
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
    // The sectors that put at least one byte of the file into the buffer and
    // whose state is not plain, the first of them, and its state. The sector
    // that ends a run short counts when it gave bytes.
    int flaggedSectors = 0;
    SectorAddress firstFlagged{};
    SectorState firstFlaggedState{};
    // For a sector, whether the search came upon a record of its ID, whatever
    // data it holds (a record of no bytes is found where a missing one is
    // not), and that record's stored state.
    bool found = false;
    SectorState state{};
    // For a run, the sector where its whole sectors stop: the first one
    // missing, short or cut short, or after a whole run, the one after its
    // last.
    SectorAddress stoppedAt{};
};

// What a listing of IDs delivered: the bytes written, 4 (sizeof(SectorId))
// per ID, and the errno of a read of the file that failed during the call, 0
// when none did. A failed read ends the listing, as the end of the file does,
// but is no end of the file.
struct IdList {
    int bytes = 0;
    int error = 0;
};

// What a listing of records delivered: the records written, and the errno of
// a read of the file that failed during the call, 0 when none did. A failed
// read ends the listing, as the end of the file does, but is no end of the
// file.
struct RecordList {
    int records = 0;
    int error = 0;
};

// The text of an error that the reader reports (an errno value), as the
// programs print it. EFBIG, which no read of a file gives, is the reader's own
// for a stream longer than kMaxStreamBytes.
std::string errorText(int error);

// The reader's window on its file, which the library keeps to itself.
class Window;

class D88Image {
public:
    static constexpr int kMaxDisks = 64;
    static constexpr int kNameLength = 16;
    // The record numbers that a track runs through until setSectorRange says
    // otherwise.
    static constexpr int kDefaultFirstSector = 1;
    static constexpr int kDefaultLastSector = 16;

    // The reads go through a window of the file that the reader keeps on the
    // heap, so that the object itself stays small.
    D88Image();
    ~D88Image();
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // Opens the file `name` (UTF-8 on Windows) and scans it for disk
    // headers; the file open until now is closed first. A file that can be
    // read at any offset is read where the reader asks. Any other (a pipe, a
    // FIFO, a terminal) is read whole into memory now, in about its own size,
    // and then gives what the same bytes give from a regular file; of one
    // that holds more than kMaxStreamBytes, or whose read fails after the
    // first, nothing is kept, since a part of an image would pass for a whole
    // one.
    //
    // Returns false only when the file cannot be opened or its first read
    // fails (a folder cannot be read); a file holding no disk opens with
    // diskCount() 0, and so does a stream of which nothing is kept, with
    // error() EFBIG or the read's errno. With a null name, closes the file.
    bool open(const char* name);

    // Opens the image in `file`, open for binary reading, as open(name) opens
    // the file of that name; the reader closes it. A caller that must know
    // which file it reads opens it itself.
    bool openFile(std::FILE* file);

    // Opens the image that `source` serves and scans it for disk headers.
    // Returns false when its first read fails; null closes the image.
    bool open(std::unique_ptr<ByteSource> source);

    // The errno of the first read of the image that failed since it was
    // opened, or of a failed open; 0 when none has failed. Later reads neither
    // clear nor replace it, and may still succeed where they read other bytes.
    int error() const;

    // The size of the open file in bytes, or of the stream read into memory;
    // -1 when no file is open or its size cannot be told.
    std::int64_t fileSize() const;

    // Copies up to `bytes` bytes of the file from `offset` on, as they lie,
    // into `buffer`, for a look at what lies outside the disks. Its `bytes`
    // and `fromFile` are the bytes copied, fewer only at the end of the file
    // or when the read fails (`error`).
    ReadResult readFile(std::int64_t offset, std::uint8_t* buffer, int bytes);

    // The record numbers that a track runs through, used by readRun to move on
    // to the next track: kDefaultFirstSector to kDefaultLastSector until set.
    void setSectorRange(int first, int last);

    // Makes disk `index` (0 = first in the file) current. On failure no disk is
    // current, unless no file is open, which changes nothing.
    bool selectDisk(int index);

    // Copies the data of the sector with ID (c, h, r, n) at `at.track` of the
    // current disk into `buffer`, at most `maxBytes` bytes. Its `bytes` are the
    // bytes copied, 0 when the sector is not found.
    ReadResult readSector(const SectorAddress& at, std::uint8_t* buffer, int maxBytes);

    // The sectors of `count` IDs of `track`, each as readSector reads the
    // sector of its ID, at most `maxBytes` of it into `buffers[i]` with its
    // result in `results[i]`, in one pass over the track's records: the work
    // is that of one search, however many IDs are asked for. A caller that
    // reads most sectors of a track takes this, so that tracks of many
    // records cost no more than their size. Read `aside`, the track's first
    // kAsideBytes come past the reader's window unless it holds them, so that
    // the window keeps the bytes it holds for the reads that follow, as the
    // scan of the disk headers keeps the file's start: for a caller that
    // reads a track away from where it reads next, such as a file system's
    // directory before its files.
    void readSectors(int track, const SectorId* ids, int count, std::uint8_t* const* buffers,
                     int maxBytes, ReadResult* results, bool aside = false);
    static constexpr std::size_t kAsideBytes = 16 * 1024;

    // Reads consecutive sectors of 128 << n bytes each, from `start` on through
    // the sector range, the other head and the next cylinder, until
    // `totalBytes` are read. Its `bytes` are those of whole chunks read; the run
    // ends at the first sector that is missing or short. When `flagged` is
    // given, every sector that the result counts among its flagged sectors is
    // added to it, in the run's order.
    ReadResult readRun(const SectorAddress& start, std::uint8_t* buffer, int totalBytes,
                       std::vector<FlaggedSector>* flagged = nullptr);

    // The same reads with the address as five numbers, giving `bytes` alone.
    int readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer, int maxBytes) {
        return readSector(SectorAddress{track, c, h, r, n}, buffer, maxBytes).bytes;
    }
    int readRun(int track, int c, int h, int r, int n, std::uint8_t* buffer, int totalBytes) {
        return readRun(SectorAddress{track, c, h, r, n}, buffer, totalBytes).bytes;
    }

    // The sector that a run reads after `at`: the next record number, or past
    // the sector range the first one on the next track, which is the other
    // head, and after head 1 the next cylinder.
    SectorAddress nextInRun(const SectorAddress& at) const;

    // Fills `ids` with the IDs of the records of `track` in stored order, as
    // far as the searches look: the listing stops once it holds as many IDs as
    // the header just read claims sectors, at a header that claims none, and
    // at the end of the file. Sizes are counted in bytes, 4 (sizeof(SectorId))
    // per ID: at most `bufferBytes` are written, and the result holds the
    // number of bytes written.
    IdList listSectorIds(int track, SectorId* ids, int bufferBytes);

    // Writes the records stored on `track` within `trackBytes` bytes of its
    // start, in stored order, at most `maxRecords`. Unlike readSector and
    // listSectorIds it does not heed the sector counts: it takes every record
    // whose header lies whole within those bytes and within the file.
    RecordList listRecords(int track, std::int64_t trackBytes, SectorRecord* records,
                           int maxRecords);

    // True when the reads look for sectors on `track` of the current disk at
    // all: its table entry is positive and not beyond the disk size. An entry
    // of 2 GiB or more, negative as held, would point before the disk.
    // Whether the file holds anything there is another matter.
    bool trackUsable(int track) const;

    int diskCount() const { return diskCount_; }
    // The current disk's name up to its first NUL, empty when no disk is
    // current.
    const char* diskName() const { return reinterpret_cast<const char*>(diskNameField_); }
    // The 16 bytes of the current disk's name field as stored, with whatever
    // follows a NUL; all zero when no disk is current.
    const std::uint8_t* diskNameField() const { return diskNameField_; }
    int mediaType() const { return mediaType_; }
    // The current disk's write-protect byte as stored (0x10 when the disk is
    // protected), -1 when no disk is current.
    int writeProtect() const { return writeProtect_; }
    // The current disk's place in the file, -1 when no disk is current, and its
    // size field as the reader holds it, 0 when none is.
    std::int64_t diskOffset() const { return diskOffset_; }
    std::int32_t diskSize() const { return diskSize_; }
    // The current disk's track table entry for `track`; 0 outside the table or
    // when no disk is current.
    std::int32_t trackOffset(int track) const {
        return diskOffset_ >= 0 && track >= 0 && track < kTrackTableEntries ? trackOffsets_[track]
                                                                            : 0;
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
    // Opens the source made of a file, with the `error` of its making.
    bool openOpened(std::unique_ptr<ByteSource> source, int error);
    // The scan of the disk headers, once the first window is filled.
    void scanDisks();

    std::unique_ptr<Window> window_;
    int diskCount_ = 0;
    int firstSector_ = kDefaultFirstSector;
    int lastSector_ = kDefaultLastSector;
    std::int64_t diskOffsets_[kMaxDisks] = {};
    std::int32_t diskSize_ = 0;
    std::int64_t diskOffset_ = -1;
    std::int32_t trackOffsets_[kTrackTableEntries] = {};
    int mediaType_ = -1;
    int writeProtect_ = -1;
    // The name field, and a NUL after it that ends the name of a field that
    // holds none.
    std::uint8_t diskNameField_[kNameLength + 1] = {};
};

}  // namespace d88

#endif
