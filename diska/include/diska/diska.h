// SPDX-License-Identifier: MIT
// The one disk that d88cut knows, Disk A: how it is recognised, which runs of
// sectors are cut out of it, and how a cut is read.
#ifndef DISKA_DISKA_H
#define DISKA_DISKA_H

#include <cstddef>
#include <cstdint>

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

// Every track of Disk A holds records 1 to 16.
inline constexpr int kFirstSector = 1;
inline constexpr int kLastSector = 16;

// The staging buffer that the boot sector and every cut are read into.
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
};

// Makes the first disk of the image current and reads its boot sector into
// `buffer`, which holds kBootSectorBytes: Disk A when it carries the
// signature. A missing disk or boot sector leaves the buffer as it was: an
// image without a disk is never Disk A, and without a boot sector a buffer
// that starts zero never matches. These are all the reads that d88cut makes
// to decide.
Recognition recognise(D88Image& image, std::uint8_t* buffer);

// recognise, and where the boot sector is missing, a look at the IDs of
// track 0 for an R 1 of another size code, which tells the verdict
// kBootSectorOtherSizeCode. The look is a listing of the track that d88cut
// does not make.
Recognition diagnose(D88Image& image, std::uint8_t* buffer);

// What a cut read.
struct CutResult {
    // How many of the cut's `length` bytes came from the disk.
    int fromDisk = 0;
    // When fewer than its length did: the first sector of the run that is
    // missing, short or cut short by the end of the file, and how many of the
    // bytes asked of it the file holds (0 when it is missing).
    SectorAddress firstIncomplete{};
    int heldOfFirstIncomplete = 0;
    // The errno of a read of the image that failed, 0 when none did. The
    // buffer then holds nothing to rely on.
    int error = 0;
};

// True when the reader's search of `at.track` on the current disk comes upon
// a record of at's ID, whatever data it holds: a sector of no bytes is found
// where a missing one is not. It lists the track's IDs, which a cut does not.
bool findsSector(D88Image& image, const SectorAddress& at);

// Reads the run of `cut` from the current disk into `buffer` from its start,
// skip + length bytes, as d88cut cuts it. Where the disk lacks sectors, the
// buffer keeps what it held. Sets the reader's sector range to Disk A's,
// kFirstSector to kLastSector, which it keeps afterwards.
CutResult readCut(D88Image& image, const CutEntry& cut, std::uint8_t* buffer);

}  // namespace d88::diska

#endif
