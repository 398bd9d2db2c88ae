// SPDX-License-Identifier: MIT
#include "diska/diska.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace d88::diska {

namespace {

// The boot track's ID listing starts with room for this many IDs and grows
// when it fills, up to the 65,535 that a sector count lets a search examine.
constexpr int kFirstIds = 64;
constexpr int kMaxIds = 0xFFFF;

// The IDs of `track` of the current disk as far as the reader's searches look.
std::vector<SectorId> searchedIds(D88Image& image, int track) {
    std::vector<SectorId> ids;
    int listed = 0;
    for (int room = kFirstIds;; room = std::min(room * 2, kMaxIds)) {
        ids.resize(static_cast<std::size_t>(room));
        const int bytes = room * static_cast<int>(sizeof(SectorId));
        const int written = image.listSectorIds(track, ids.data(), bytes);
        listed = written / static_cast<int>(sizeof(SectorId));
        // A listing that fills its buffer may have been cut short by it.
        if (written < bytes || room == kMaxIds) {
            break;
        }
    }
    ids.resize(static_cast<std::size_t>(listed));
    return ids;
}

// The size code of a record R 1 of C 0 H 0 on track 0 of the current disk
// with another size code than the boot sector's, as the reader's search sees
// the track; -1 when there is none.
int otherBootSizeCode(D88Image& image) {
    for (const SectorId& id : searchedIds(image, kBootSector.track)) {
        if (id.c == kBootSector.c && id.h == kBootSector.h && id.r == kBootSector.r &&
            id.n != kBootSector.n) {
            return id.n;
        }
    }
    return -1;
}

}  // namespace

bool isDiskA(const std::uint8_t* bootSector) {
    return std::memcmp(bootSector + kSignatureStart, diskASignature, kSignatureBytes) == 0;
}

ReadResult readBootSector(D88Image& image, std::uint8_t* buffer) {
    return image.readSector(kBootSector, buffer, kBootSectorBytes);
}

// The buffer grows at the first cut, which only Disk A gets, zero beyond the
// boot sector's bytes: zeroing it for every image would cost more than
// reading most of them. It grows only as far as the cuts reach, since no
// read goes further, and the rest of the staging buffer would only be
// zeroed for nothing.
Cutter::Cutter(D88Image& image) : image_(image), cutBuffer_(kBootSectorBytes) {}

Recognition Cutter::recognise() {
    Recognition recognition;
    // A disk that cannot be selected has no boot sector to read; the read
    // then finds nothing.
    image_.selectDisk(0);
    recognition.boot = readBootSector(image_, cutBuffer_.data());
    const ReadResult& boot = recognition.boot;
    // Bytes that the file did not give are the buffer's as they were, which
    // say nothing of the disk: the signature counts only when it came
    // through whole.
    const bool signatureRead =
        static_cast<std::size_t>(boot.fromFile) >= kSignatureStart + kSignatureBytes;
    if (image_.diskCount() == 0) {
        recognition.verdict = Verdict::kNoDisk;
    } else if (signatureRead && isDiskA(cutBuffer_.data())) {
        recognition.verdict = Verdict::kRecognised;
    } else if (boot.error != 0) {
        recognition.verdict = Verdict::kBootSectorUnreadable;
    } else if (boot.bytes == 0) {
        recognition.verdict = Verdict::kBootSectorMissing;
    } else if (static_cast<std::size_t>(boot.bytes) < kSignatureStart + kSignatureBytes) {
        recognition.verdict = Verdict::kBootSectorShort;
    } else {
        recognition.verdict = Verdict::kOtherContents;
    }
    return recognition;
}

Recognition Cutter::diagnose() {
    Recognition recognition = recognise();
    if (recognition.verdict == Verdict::kBootSectorMissing) {
        recognition.foundSizeCode = otherBootSizeCode(image_);
        if (recognition.foundSizeCode >= 0) {
            recognition.verdict = Verdict::kBootSectorOtherSizeCode;
        }
    }
    return recognition;
}

bool findsSector(D88Image& image, const SectorAddress& at) {
    const std::vector<SectorId> ids = searchedIds(image, at.track);
    return std::any_of(ids.begin(), ids.end(), [&](const SectorId& id) {
        return id.c == at.c && id.h == at.h && id.r == at.r && id.n == at.n;
    });
}

CutResult Cutter::cut(const CutEntry& entry) {
    image_.setSectorRange(kFirstSector, kLastSector);
    cutBuffer_.resize(static_cast<std::size_t>(std::max(cutsReach(), kBootSectorBytes)));
    std::uint8_t* const buffer = cutBuffer_.data();
    const SectorAddress start{entry.track, entry.c, entry.h, entry.r, entry.n};
    const int total = entry.skip + entry.length;
    const ReadResult run = image_.readRun(start, buffer, total);
    CutResult result;
    result.fromDisk = std::max(run.fromFile - entry.skip, 0);
    result.error = run.error;
    result.flaggedSectors = run.flaggedSectors;
    result.firstFlagged = run.firstFlagged;
    result.firstFlaggedState = run.firstFlaggedState;
    const int chunk = 128 << entry.n;
    const int whole = run.wholeSectors * chunk;
    if (whole < total) {
        // The run has put what the file holds of this sector at this very
        // place of the buffer, so reading it again changes nothing there.
        const ReadResult held =
            image_.readSector(run.stoppedAt, buffer + whole, std::min(chunk, total - whole));
        result.firstIncomplete = run.stoppedAt;
        result.heldOfFirstIncomplete = held.fromFile;
        if (result.error == 0) {
            result.error = held.error;
        }
    }
    result.complete = result.error == 0 && result.fromDisk == entry.length;
    if (result.error == 0) {
        result.bytes = buffer + entry.skip;
        result.size = static_cast<std::size_t>(entry.length);
    }
    return result;
}

}  // namespace d88::diska
