// SPDX-License-Identifier: MIT
#include "analysis/analysis.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace d88::analysis {

namespace {

// The track table starts at this offset of a disk header, 4 bytes per entry;
// with all 164 entries it ends where the header does.
constexpr std::int64_t kTrackTableOffset = 0x20;
constexpr std::int64_t kTrackEntrySize = 4;
constexpr std::int64_t kDiskHeaderSize = 0x2B0;

// A count field claims at most 65,535 sectors; one record more than that
// shows a track that no count can describe, so the listing stops there.
constexpr int kMaxRecords = 0x10000;

// Room for the IDs of every record that a track's sector count lets a search
// examine.
constexpr int kMaxIdBytes = 4 * 0xFFFF;

// The number of track table entries that are offsets. A track that starts
// inside the table ends it there: the entries from that point on are the
// bytes of the track's first record. Each entry is judged by the entries
// before it only, since those record bytes, read as offsets, could otherwise
// end the table sooner.
int tableEntries(const D88Image& image) {
    std::int64_t firstTrack = kDiskHeaderSize;
    for (int t = 0; t < D88Image::kTrackCount; ++t) {
        if (kTrackTableOffset + kTrackEntrySize * (t + 1) > firstTrack) {
            return t;
        }
        const std::int32_t offset = image.trackOffset(t);
        if (offset > 0) {
            firstTrack = std::min<std::int64_t>(firstTrack, offset);
        }
    }
    return D88Image::kTrackCount;
}

// The bytes of a present track reach to the next track that starts after it,
// or to the end of the disk.
std::int64_t trackBytes(const D88Image& image, int track, int entries) {
    const std::int32_t start = image.trackOffset(track);
    std::int64_t end = image.diskSize();
    for (int t = 0; t < entries; ++t) {
        const std::int32_t offset = image.trackOffset(t);
        if (image.trackUsable(t) && offset > start) {
            end = std::min<std::int64_t>(end, offset);
        }
    }
    return end - start;
}

TrackReport analyseTrack(D88Image& image, int track, int entries,
                         std::vector<SectorRecord>& records, std::int64_t* sizeCodeUse) {
    TrackReport report;
    report.index = track;
    report.records =
        image.listRecords(track, trackBytes(image, track, entries), records.data(), kMaxRecords);
    for (int i = 0; i < report.records; ++i) {
        const SectorRecord& record = records[static_cast<std::size_t>(i)];
        report.cylinders.insert(record.id.c);
        report.heads.insert(record.id.h);
        report.recordNumbers.insert(record.id.r);
        report.sizeCodes.insert(record.id.n);
        report.claimedCounts.insert(record.sectorCount);
        ++sizeCodeUse[record.id.n];
    }
    return report;
}

void addAnomaly(DiskReport& disk, AnomalyKind kind, std::vector<int> tracks) {
    if (!tracks.empty()) {
        disk.anomalies.push_back({kind, std::move(tracks)});
    }
}

DiskReport analyseDisk(D88Image& image, int index, std::int64_t fileSize,
                       std::vector<SectorRecord>& records) {
    DiskReport disk;
    disk.index = index;
    if (!image.selectDisk(index)) {
        return disk;
    }
    disk.selected = true;
    disk.offset = image.diskOffset();
    disk.size = image.diskSize();
    disk.mediaType = image.mediaType();
    disk.name = image.diskName();
    std::copy_n(image.diskNameField(), D88Image::kNameLength, disk.nameField.begin());
    disk.nameFillsField = disk.name.size() == D88Image::kNameLength;

    disk.tableEntries = tableEntries(image);
    std::int64_t sizeCodeUse[256] = {};
    std::vector<int> beyondSize;
    std::vector<int> negative;
    std::vector<int> pastFileEnd;
    std::vector<int> countsDisagree;
    for (int t = 0; t < disk.tableEntries; ++t) {
        const std::int32_t offset = image.trackOffset(t);
        if (image.trackUsable(t)) {
            disk.tracks.push_back(analyseTrack(image, t, disk.tableEntries, records, sizeCodeUse));
            const TrackReport& track = disk.tracks.back();
            disk.sectors += track.records;
            if (track.countsDisagree()) {
                countsDisagree.push_back(t);
            }
            if (fileSize >= 0 && disk.offset + offset >= fileSize) {
                pastFileEnd.push_back(t);
            }
        } else if (offset < 0) {
            negative.push_back(t);
        } else if (offset != 0) {
            beyondSize.push_back(t);
        }
    }
    if (disk.sectors > 0) {
        disk.usualSizeCode = static_cast<int>(
            std::max_element(std::begin(sizeCodeUse), std::end(sizeCodeUse)) - sizeCodeUse);
    }
    // The size field counts as the unsigned value that it holds.
    const std::int64_t diskEnd = disk.offset + static_cast<std::uint32_t>(disk.size);
    if (fileSize >= 0 && diskEnd > fileSize) {
        disk.bytesPastFileEnd = diskEnd - fileSize;
    }

    if (disk.tableEntries < D88Image::kTrackCount) {
        std::vector<int> skipped;
        for (int t = disk.tableEntries; t < D88Image::kTrackCount; ++t) {
            skipped.push_back(t);
        }
        addAnomaly(disk, AnomalyKind::kShortTrackTable, skipped);
    }
    addAnomaly(disk, AnomalyKind::kOffsetBeyondDiskSize, beyondSize);
    addAnomaly(disk, AnomalyKind::kOffsetNegative, negative);
    if (disk.bytesPastFileEnd > 0) {
        disk.anomalies.push_back({AnomalyKind::kDiskPastFileEnd, pastFileEnd});
    }
    addAnomaly(disk, AnomalyKind::kCountsDisagree, countsDisagree);

    std::uint8_t boot[diska::kBootSectorBytes] = {};
    diska::readBootSector(image, boot);
    disk.carriesSignature = diska::isDiskA(boot);
    return disk;
}

// The size code of a record R 1 of C 0 H 0 on track 0 of the current disk
// with another size code than the boot sector's, as the reader's search sees
// the track; -1 when there is none.
int otherBootSizeCode(D88Image& image) {
    std::vector<std::uint8_t> ids(kMaxIdBytes);
    const int listed = image.listSectorIds(diska::kBootSector.track, ids.data(), kMaxIdBytes);
    for (int at = 0; at + 4 <= listed; at += 4) {
        const std::uint8_t* id = ids.data() + at;
        if (id[0] == diska::kBootSector.c && id[1] == diska::kBootSector.h &&
            id[2] == diska::kBootSector.r && id[3] != diska::kBootSector.n) {
            return id[3];
        }
    }
    return -1;
}

DiskAReport analyseDiskA(D88Image& image) {
    DiskAReport report;
    if (image.diskCount() == 0) {
        return report;
    }
    // The reads are d88cut's own: the boot sector into a buffer that starts
    // zero, every cut into one buffer, one after the other.
    const diska::Recognition recognition = diska::recognise(image, report.bootSector.data());
    report.boot = recognition.boot;
    if (recognition.diskA) {
        report.verdict = Verdict::kRecognised;
        std::vector<std::uint8_t> cutBuffer(diska::kCutBufferBytes);
        for (const diska::CutEntry& cut : diska::cutTable) {
            report.cuts.push_back({&cut, diska::readCut(image, cut, cutBuffer.data())});
        }
    } else if (report.boot.bytes == 0) {
        report.foundSizeCode = otherBootSizeCode(image);
        report.verdict = report.foundSizeCode >= 0 ? Verdict::kBootSectorOtherSizeCode
                                                   : Verdict::kBootSectorMissing;
    } else if (static_cast<std::size_t>(report.boot.bytes) <
               diska::kSignatureStart + diska::kSignatureBytes) {
        report.verdict = Verdict::kBootSectorShort;
    } else {
        report.verdict = Verdict::kOtherContents;
    }
    return report;
}

}  // namespace

bool TrackReport::countsDisagree() const {
    return std::any_of(claimedCounts.begin(), claimedCounts.end(),
                       [&](int count) { return count != records; });
}

FileReport analyse(D88Image& image, std::int64_t fileSize) {
    FileReport report;
    std::vector<SectorRecord> records(kMaxRecords);
    for (int index = 0; index < image.diskCount(); ++index) {
        report.disks.push_back(analyseDisk(image, index, fileSize, records));
    }
    report.diskA = analyseDiskA(image);
    report.readError = image.error();
    return report;
}

bool signatureBytesAreText(const std::uint8_t* bootSector) {
    const std::uint8_t* bytes = bootSector + diska::kSignatureStart;
    const auto printable = std::count_if(bytes, bytes + diska::kSignatureBytes,
                                         [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
    return static_cast<std::size_t>(printable) * 2 > diska::kSignatureBytes;
}

}  // namespace d88::analysis
