// SPDX-License-Identifier: MIT
#include "diska/diska.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace d88::diska {

namespace {

// The boot track's ID listing starts with room for this many IDs and grows
// when it fills, up to the 65,535 that a sector count lets a search examine.
constexpr int kFirstIds = 64;
constexpr int kMaxIds = 0xFFFF;

// The IDs of a track as far as the reader's searches look, and the errno of
// a read that cut the listing short, 0 when none did.
struct SearchedIds {
    std::vector<SectorId> ids;
    int error = 0;
};

SearchedIds searchedIds(D88Image& image, int track) {
    SearchedIds searched;
    std::vector<SectorId>& ids = searched.ids;
    int listed = 0;
    for (int room = kFirstIds;; room = std::min(room * 2, kMaxIds)) {
        ids.resize(static_cast<std::size_t>(room));
        const int bytes = room * static_cast<int>(sizeof(SectorId));
        const IdList list = image.listSectorIds(track, ids.data(), bytes);
        listed = list.bytes / static_cast<int>(sizeof(SectorId));
        searched.error = list.error;
        // A listing that fills its buffer may have been cut short by it.
        if (list.error != 0 || list.bytes < bytes || room == kMaxIds) {
            break;
        }
    }
    ids.resize(static_cast<std::size_t>(listed));
    return searched;
}

// The first record of a track, among those that the reader's search
// examines, that the imaging tool stored with an ID it could not read.
struct Misread {
    int position = -1;
    SectorRecord record{};
    int error = 0;
};

// A track's records lie within the file, which is smaller than 2 GiB.
constexpr std::int64_t kTrackBound = std::numeric_limits<std::int32_t>::max();

Misread misreadRecord(D88Image& image, int track) {
    Misread misread;
    // The search examines as many records as the first one's header claims.
    SectorRecord first{};
    const RecordList head = image.listRecords(track, kTrackBound, &first, 1);
    if (head.error != 0 || head.records == 0) {
        misread.error = head.error;
        return misread;
    }
    std::vector<SectorRecord> records(static_cast<std::size_t>(std::max(first.sectorCount, 1)));
    const RecordList list =
        image.listRecords(track, kTrackBound, records.data(), static_cast<int>(records.size()));
    misread.error = list.error;
    for (int i = 0; i < list.records; ++i) {
        const std::uint8_t status = records[static_cast<std::size_t>(i)].state.status;
        if (status == kIdCrcError || status == kNoAddressMark) {
            misread.position = i;
            misread.record = records[static_cast<std::size_t>(i)];
            break;
        }
    }
    return misread;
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
    cutsRead_ = 0;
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
    if (recognition.verdict != Verdict::kBootSectorMissing) {
        return recognition;
    }
    const SearchedIds track = searchedIds(image_, kBootSector.track);
    // The look at the boot track could not read it: no more is known of the
    // boot sector than that it cannot be read.
    if (track.error != 0) {
        recognition.verdict = Verdict::kBootSectorUnreadable;
        recognition.boot.error = track.error;
        return recognition;
    }
    for (const SectorId& id : track.ids) {
        if (id.c == kBootSector.c && id.h == kBootSector.h && id.r == kBootSector.r &&
            id.n != kBootSector.n) {
            recognition.foundSizeCode = id.n;
            recognition.verdict = Verdict::kBootSectorOtherSizeCode;
            break;
        }
    }
    return recognition;
}

const CutEntry* Cutter::nextCut() const {
    return cutsRead_ < std::size(cutTable) ? &cutTable[cutsRead_] : nullptr;
}

Cut Cutter::cutNext() {
    Cut cut;
    cut.entry = nextCut();
    if (cut.entry == nullptr) {
        return cut;
    }
    ++cutsRead_;
    const CutEntry& entry = *cut.entry;
    image_.setSectorRange(kFirstSector, kLastSector);
    cutBuffer_.resize(static_cast<std::size_t>(std::max(cutsReach(), kBootSectorBytes)));
    std::uint8_t* const buffer = cutBuffer_.data();
    const SectorAddress start{entry.track, entry.c, entry.h, entry.r, entry.n};
    const int total = entry.skip + entry.length;
    CutResult& result = cut.result;
    const ReadResult run = image_.readRun(start, buffer, total, &result.flagged);
    result.fromDisk = std::max(run.fromFile - entry.skip, 0);
    result.error = run.error;
    const int chunk = 128 << entry.n;
    const int whole = run.wholeSectors * chunk;
    if (whole < total) {
        // The run has put what the file holds of this sector at this very
        // place of the buffer, so reading it again changes nothing there.
        const ReadResult held =
            image_.readSector(run.stoppedAt, buffer + whole, std::min(chunk, total - whole));
        result.firstIncomplete = run.stoppedAt;
        result.heldOfFirstIncomplete = held.fromFile;
        result.firstIncompleteFound = held.found;
        result.firstIncompleteState = held.state;
        if (result.error == 0) {
            result.error = held.error;
        }
        if (!held.found && result.error == 0) {
            const Misread misread = misreadRecord(image_, run.stoppedAt.track);
            result.misreadPosition = misread.position;
            result.misread = misread.record;
            result.error = misread.error;
        }
    }
    result.complete = result.error == 0 && result.fromDisk == entry.length;
    if (result.error == 0) {
        cut.bytes = buffer + entry.skip;
        cut.size = static_cast<std::size_t>(entry.length);
    }
    return cut;
}

}  // namespace d88::diska
