// SPDX-License-Identifier: MIT
// The one disk that d88cut knows, Disk A: how it is recognised, which runs of
// sectors are cut out of it, and how a cut is read.
#ifndef DISKA_DISKA_H
#define DISKA_DISKA_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diskimage/d88image.h"

namespace d88::diska {

// Disk A's boot sector holds this text at bytes 1 to 17; byte 0 is not part
// of it, nor is the terminating NUL.
inline constexpr char diskASignature[] = "DOZU  -NCS-  Sys ";
inline constexpr std::size_t kSignatureBytes = sizeof diskASignature - 1;
inline constexpr std::size_t kSignatureStart = 1;

// The boot sector: track 0, C 0, H 0, R 1, a 256-byte sector (N 1).
inline constexpr SectorAddress kBootSector{0, 0, 0, 1, 1};
inline constexpr int kBootSectorBytes = 256;

// Every track of Disk A holds records 1 to 16, the range that the reader
// runs through by default.
inline constexpr int kFirstSector = D88Image::kDefaultFirstSector;
inline constexpr int kLastSector = D88Image::kDefaultLastSector;

// The staging buffer that the boot sector and every cut are read into, from
// its start, as d88cut's design has it: 0x50000 bytes. No cut reaches past
// cutsReach(), 12,288 bytes, so a Cutter makes only that many.
inline constexpr int kCutBufferBytes = 0x50000;

// One output file: the run of sectors that starts at (track, c, h, r, n),
// of which `skip` bytes are passed over and the next `length` are written.
struct CutEntry {
    const char* name;
    int track;
    int c;
    int h;
    int r;
    int n;
    int skip;
    int length;
};

inline constexpr CutEntry cutTable[] = {
    {"DRIVER1", 30, 15, 0, 1, 1, 0, 0x400},  // track 30, R 1-4
    {"DRIVER2", 30, 15, 0, 5, 1, 0, 0x600},  // track 30, R 5-10
    {"MUS00", 31, 15, 1, 1, 1, 0, 0x3000},   // tracks 31-33
    {"MUS01", 34, 17, 0, 1, 1, 0, 0x2A00},   // tracks 34-35, track 36 R 1-10
    {"MUS02", 37, 18, 1, 1, 1, 0, 0x2D00},   // tracks 37-38, track 39 R 1-13
};

constexpr bool cutsFitBuffer() {
    for (const CutEntry& cut : cutTable) {
        if (cut.skip < 0 || cut.length < 0 || cut.skip + cut.length > kCutBufferBytes) {
            return false;
        }
    }
    return true;
}
static_assert(cutsFitBuffer(), "every cut must fit the staging buffer");

// The bytes of the staging buffer, from its start, that the cuts' reads
// reach; no read of a cut writes past them.
constexpr int cutsReach() {
    int reach = 0;
    for (const CutEntry& cut : cutTable) {
        reach = cut.skip + cut.length > reach ? cut.skip + cut.length : reach;
    }
    return reach;
}

// The last sector that the run of `cut` reads: as many sectors as its skip
// and length cover, counted on from its first through Disk A's record
// numbers, then the other head, then the next cylinder, as a run steps.
constexpr SectorAddress lastSectorOf(const CutEntry& cut) {
    const int perTrack = kLastSector - kFirstSector + 1;
    const int sectorBytes = 128 << cut.n;
    const int sectors = (cut.skip + cut.length + sectorBytes - 1) / sectorBytes;
    const int place = cut.r - kFirstSector + sectors - 1;
    const int tracks = place / perTrack;
    return {cut.track + tracks, cut.c + (cut.h + tracks) / 2, (cut.h + tracks) % 2,
            kFirstSector + place % perTrack, cut.n};
}

// True when a boot sector read into `bootSector` carries Disk A's signature.
bool isDiskA(const std::uint8_t* bootSector);

// Reads the boot sector of the current disk into `buffer`, which holds
// kBootSectorBytes.
ReadResult readBootSector(D88Image& image, std::uint8_t* buffer);

// Why the first disk of an image is Disk A or not.
enum class Verdict {
    kRecognised,
    // The file holds no disk at all.
    kNoDisk,
    // No sector of the boot sector's ID is found.
    kBootSectorMissing,
    // The read of the boot sector failed (`Recognition::boot.error`).
    kBootSectorUnreadable,
    // Not found, but track 0 holds R 1 of another size code
    // (`Recognition::foundSizeCode`). Only diagnose tells this apart from
    // kBootSectorMissing.
    kBootSectorOtherSizeCode,
    // The boot sector ends before the signature does.
    kBootSectorShort,
    // The boot sector's bytes 1-17 are not the signature.
    kOtherContents,
};

// What the recognition read and found.
struct Recognition {
    Verdict verdict = Verdict::kNoDisk;
    // The read of the boot sector.
    ReadResult boot;
    // With kBootSectorOtherSizeCode, the size code of the R 1 that track 0
    // holds; -1 otherwise.
    int foundSizeCode = -1;

    bool diskA() const { return verdict == Verdict::kRecognised; }
    // The errno of the boot sector's read when the signature came through but
    // the rest of the boot sector failed, 0 otherwise. The disk is Disk A all
    // the same and is cut, but the run has failed to read its image.
    int errorAfterSignature() const { return diskA() ? boot.error : 0; }
};

// What a cut read.
struct CutResult {
    // How many of the cut's `length` bytes came from the disk.
    int fromDisk = 0;
    // When fewer than its length did: the first sector of the run that is
    // missing, short or cut short by the end of the file, and how many of the
    // bytes asked of it the file holds (0 when it is missing).
    SectorAddress firstIncomplete{};
    int heldOfFirstIncomplete = 0;
    // Whether the reader's search comes upon a record of that sector's ID at
    // all, whatever data it holds (a sector of no bytes is short, not
    // missing), and that record's stored state, such as no data mark.
    bool firstIncompleteFound = false;
    SectorState firstIncompleteState{};
    // When it is not found: the first record of its track that the imaging
    // tool stored with an ID it could not read (an ID CRC error, or no
    // address mark), which may be the sector under an ID misread; its place
    // among the track's records, -1 when the track holds none.
    int misreadPosition = -1;
    SectorRecord misread{};
    // The errno of a read of the image that failed, 0 when none did.
    int error = 0;
    // Every byte of the cut came from the disk, and no read failed.
    bool complete = false;
    // The sectors that the cut took bytes from whose stored state is not
    // plain, in the run's order: the cut holds their bytes as the image
    // stores them.
    std::vector<FlaggedSector> flagged;
};

// One cut as the Cutter reads it: its entry, what it read, and its bytes,
// `size` (the entry's length) of them, as d88cut writes them: what the disk
// gave, and where it gave less, what earlier reads left in the staging
// buffer. The bytes stay valid until the Cutter's next cut, and are empty
// when a read failed, which leaves nothing to rely on: d88cut writes no file
// for such a cut.
struct Cut {
    const CutEntry* entry = nullptr;
    CutResult result;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

// d88cut's procedure on one image: the recognition and then the cuts of
// cutTable, in its order, each read into one staging buffer from its start.
// The buffer is zero when the Cutter is made and never cleared, so that where
// a read falls short the bytes of the reads before it remain, as d88cut
// writes them; the bytes of a cut therefore depend on the cuts before it, and
// the Cutter alone runs the table. A Cutter serves one image: the next one
// takes a Cutter of its own.
class Cutter {
public:
    explicit Cutter(D88Image& image);
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;

    // Makes the first disk of the image current and reads its boot sector:
    // Disk A when the read brings the signature's bytes and they match. The
    // verdict rests on the bytes that the file gave, whatever the buffer held
    // before. These are all the reads that d88cut makes to decide. The cuts
    // start again from the table's first.
    Recognition recognise();

    // recognise, and where the boot sector is missing, a look at the IDs of
    // track 0 for an R 1 of another size code, which tells the verdict
    // kBootSectorOtherSizeCode. The look is a listing of the track that
    // d88cut does not make; where its read fails, the verdict is
    // kBootSectorUnreadable, with the listing's errno.
    Recognition diagnose();

    // The boot sector's kBootSectorBytes as recognise read them; where the
    // sector ends, the buffer's bytes as they were. Valid until the first cut.
    const std::uint8_t* bootSector() const { return cutBuffer_.data(); }

    // The entry of the cut that cutNext reads, null once every cut is read.
    const CutEntry* nextCut() const;

    // Reads the next cut of cutTable from the current disk, skip + length
    // bytes, as d88cut cuts it. Sets the reader's sector range to Disk A's,
    // kFirstSector to kLastSector, which it keeps afterwards. Once every cut
    // is read, it reads nothing and gives a Cut without an entry.
    Cut cutNext();

    // Reads every cut that is left, in the table's order, and hands each to
    // `take`.
    template <typename Take>
    void cutAll(Take take) {
        while (nextCut() != nullptr) {
            take(cutNext());
        }
    }

private:
    D88Image& image_;
    std::vector<std::uint8_t> cutBuffer_;
    std::size_t cutsRead_ = 0;
};

}  // namespace d88::diska

#endif
