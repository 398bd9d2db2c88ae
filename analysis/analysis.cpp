// SPDX-License-Identifier: MIT
#include "analysis/analysis.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace d88::analysis {

namespace {

// A count field claims at most 65,535 sectors; one record more than that
// shows a track that no count can describe, so the listing stops there.
constexpr int kMaxRecords = 0x10000;

// The number of track table entries before the first track's start. A track
// that starts inside the table ends it there: the entries from that point on
// are the track's bytes, though the reader takes them as offsets. Each entry
// is judged by the entries before it only, since those bytes, read as
// offsets, could otherwise end the table sooner.
int tableEntries(const D88Image& image) {
    std::int64_t firstTrack = kDiskHeaderSize;
    for (int t = 0; t < kTrackTableEntries; ++t) {
        if (kTrackTableOffset + kTrackEntrySize * (t + 1) > firstTrack) {
            return t;
        }
        const std::int32_t offset = image.trackOffset(t);
        if (offset > 0) {
            firstTrack = std::min<std::int64_t>(firstTrack, offset);
        }
    }
    return kTrackTableEntries;
}

// True when the file of `fileSize` bytes holds a whole disk header at
// `position`, where the reader's scan looks for the next disk.
bool headerFits(std::int64_t fileSize, std::int64_t position) {
    return position >= 0 && fileSize >= 0 && position <= fileSize &&
           kDiskHeaderSize <= fileSize - position;
}

// How many of the `count` records a search of their track examines, stopped
// by the sector counts in their headers as the reader's search is; -1 when
// the counts lead it on past the last of them.
int readerReach(const SectorRecord* records, int count) {
    for (int i = 0; i < count; ++i) {
        if (records[i].sectorCount == 0) {
            return i;
        }
        if (i + 1 >= records[i].sectorCount) {
            return i + 1;
        }
    }
    return -1;
}

// Room for the records of one track at a time, as many as the largest track
// so far can hold. It is never cleared: a listing fills what it reports.
class RecordBuffer {
public:
    SectorRecord* room(int records) {
        const auto wanted = static_cast<std::size_t>(records);
        if (wanted > capacity_) {
            records_.reset(new SectorRecord[wanted]);
            capacity_ = wanted;
        }
        return records_.get();
    }

private:
    std::unique_ptr<SectorRecord[]> records_;
    std::size_t capacity_ = 0;
};

// The most records, of 16 bytes at least each, that `trackBytes` from the
// disk's offset `start` hold, as far as the file of `fileSize` bytes (-1: not
// known) holds them.
int recordRoom(const D88Image& image, std::int64_t fileSize, std::int64_t start,
               std::int64_t trackBytes) {
    std::int64_t bytes = trackBytes;
    if (fileSize >= 0) {
        bytes = std::min(bytes, std::max<std::int64_t>(fileSize - image.diskOffset() - start, 0));
    }
    return static_cast<int>(std::min<std::int64_t>(bytes / kSectorHeaderSize, kMaxRecords));
}

struct TrackListing {
    const SectorRecord* records = nullptr;
    int count = 0;
    bool pastDiskEnd = false;
    // The errno of a read that cut the listing short, 0 when none did.
    int error = 0;
};

// The records of a present track. Its bytes reach to the next track that
// starts after it (`starts` are the present tracks' offsets, sorted), or to
// the end of the disk. The reader's search does not stop at the disk's end,
// so the last track reaches on as far as the sector counts lead it.
TrackListing listTrack(D88Image& image, std::int64_t fileSize, int track,
                       const std::vector<std::int32_t>& starts, RecordBuffer& buffer) {
    const std::int32_t start = image.trackOffset(track);
    const auto next = std::upper_bound(starts.begin(), starts.end(), start);
    const bool last = next == starts.end();
    const std::int64_t trackBytes = (last ? image.diskSize() : *next) - std::int64_t{start};
    int room = recordRoom(image, fileSize, start, trackBytes);
    TrackListing listing;
    SectorRecord* records = buffer.room(room);
    listing.records = records;
    const RecordList within = image.listRecords(track, trackBytes, records, room);
    listing.count = within.records;
    listing.error = within.error;
    if (listing.error != 0 || !last || listing.count == kMaxRecords ||
        readerReach(listing.records, listing.count) >= 0) {
        return listing;
    }
    const std::int64_t toFileEnd = INT64_MAX - image.diskOffset() - start;
    room = recordRoom(image, fileSize, start, toFileEnd);
    records = buffer.room(room);
    const RecordList onward = image.listRecords(track, toFileEnd, records, room);
    const int listed = onward.records;
    listing.error = onward.error;
    const int reach = readerReach(records, listed);
    listing.records = records;
    if (const int reached = reach >= 0 ? reach : listed; reached > listing.count) {
        listing.count = reached;
        listing.pastDiskEnd = true;
    }
    return listing;
}

TrackReport analyseTrack(const TrackListing& listing, int track, std::int64_t* sizeCodeUse) {
    TrackReport report;
    report.index = track;
    report.records = listing.count;
    std::vector<int>& counts = report.claimedCounts;
    for (int i = 0; i < listing.count; ++i) {
        const SectorRecord& record = listing.records[i];
        report.cylinders.insert(record.id.c);
        report.heads.insert(record.id.h);
        report.recordNumbers.insert(record.id.r);
        report.sizeCodes.insert(record.id.n);
        // The records of a track mostly claim one count.
        if (counts.empty() || counts.back() != record.sectorCount) {
            const auto at = std::lower_bound(counts.begin(), counts.end(), record.sectorCount);
            if (at == counts.end() || *at != record.sectorCount) {
                counts.insert(at, record.sectorCount);
            }
        }
        ++sizeCodeUse[record.id.n];
    }
    return report;
}

void addAnomaly(DiskReport& disk, AnomalyKind kind, std::vector<int> tracks) {
    if (!tracks.empty()) {
        disk.anomalies.push_back({kind, std::move(tracks)});
    }
}

DiskReport analyseDisk(D88Image& image, int index, std::int64_t fileSize, RecordBuffer& records) {
    DiskReport disk;
    disk.index = index;
    // Disk 0 is current after the recognition; reading its header again
    // would only move the reader's window away from the disk's start.
    const bool current = index == 0 && image.diskOffset() == 0;
    if (!current && !image.selectDisk(index)) {
        disk.error = image.error();
        return disk;
    }
    disk.headerRead = true;
    disk.offset = image.diskOffset();
    disk.size = image.diskSize();
    disk.mediaType = image.mediaType();
    disk.name = image.diskName();
    std::copy_n(image.diskNameField(), D88Image::kNameLength, disk.nameField.begin());
    disk.nameFillsField = disk.name.size() == D88Image::kNameLength;

    // The boot sector lies at the disk's start, which the reader's window
    // holds now that it has read the header.
    std::uint8_t boot[diska::kBootSectorBytes] = {};
    diska::readBootSector(image, boot);
    disk.carriesSignature = diska::isDiskA(boot);

    disk.tableEntries = tableEntries(image);
    std::vector<std::int32_t> starts;
    for (int t = 0; t < kTrackTableEntries; ++t) {
        if (image.trackUsable(t)) {
            starts.push_back(image.trackOffset(t));
        }
    }
    std::sort(starts.begin(), starts.end());
    disk.tracks.reserve(starts.size());
    std::int64_t sizeCodeUse[256] = {};
    std::vector<int> beyondSize;
    std::vector<int> negative;
    std::vector<int> pastFileEnd;
    std::vector<int> pastDiskEnd;
    std::vector<int> countsDisagree;
    for (int t = 0; t < kTrackTableEntries; ++t) {
        const std::int32_t offset = image.trackOffset(t);
        if (image.trackUsable(t)) {
            const TrackListing listing = listTrack(image, fileSize, t, starts, records);
            // A listing that a read error cut short tells nothing of the
            // track's layout, nor of its sectors.
            if (listing.error != 0) {
                TrackReport unread;
                unread.index = t;
                unread.error = listing.error;
                disk.tracks.push_back(unread);
                continue;
            }
            disk.tracks.push_back(analyseTrack(listing, t, sizeCodeUse));
            const TrackReport& track = disk.tracks.back();
            disk.sectors += track.records;
            if (listing.pastDiskEnd) {
                pastDiskEnd.push_back(t);
            }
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

    if (disk.tableEntries < kTrackTableEntries) {
        std::vector<int> trackBytes;
        for (int t = disk.tableEntries; t < kTrackTableEntries; ++t) {
            trackBytes.push_back(t);
        }
        addAnomaly(disk, AnomalyKind::kShortTrackTable, trackBytes);
    }
    addAnomaly(disk, AnomalyKind::kOffsetBeyondDiskSize, beyondSize);
    addAnomaly(disk, AnomalyKind::kOffsetNegative, negative);
    if (disk.bytesPastFileEnd > 0) {
        disk.anomalies.push_back({AnomalyKind::kDiskPastFileEnd, pastFileEnd});
    }
    if (disk.size >= 0 && disk.size < kDiskHeaderSize && headerFits(fileSize, diskEnd)) {
        disk.anomalies.push_back({AnomalyKind::kDiskSizeBelowHeader, {}});
    }
    addAnomaly(disk, AnomalyKind::kRecordsPastDiskEnd, pastDiskEnd);
    addAnomaly(disk, AnomalyKind::kCountsDisagree, countsDisagree);
    return disk;
}

// The cuts of a recognised disk 0, read as d88cut reads them: into one
// buffer, one after the other. What a read leaves in the buffer does not
// change the counts, so the buffer is not cleared.
void readCuts(D88Image& image, DiskAReport& report) {
    if (image.diskOffset() != 0) {
        image.selectDisk(0);
    }
    const std::unique_ptr<std::uint8_t[]> cutBuffer(new std::uint8_t[diska::kCutBufferBytes]);
    for (const diska::CutEntry& cut : diska::cutTable) {
        CutReport cutReport{&cut, diska::readCut(image, cut, cutBuffer.get())};
        const diska::CutResult& result = cutReport.result;
        if (result.fromDisk < cut.length) {
            // A sector that gave bytes was found; one that gave none may
            // hold none.
            cutReport.firstIncompleteFound = result.heldOfFirstIncomplete > 0 ||
                                             diska::findsSector(image, result.firstIncomplete);
        }
        report.cuts.push_back(cutReport);
    }
}

}  // namespace

bool TrackReport::countsDisagree() const {
    return std::any_of(claimedCounts.begin(), claimedCounts.end(),
                       [&](int count) { return count != records; });
}

FileReport analyse(D88Image& image, std::int64_t fileSize) {
    FileReport report;
    // The scan at open is the only read so far: a failure is its own.
    const int scanError = image.error();
    // The recognition comes first, as in d88cut, with a buffer that starts
    // zero as d88cut's does, while the reader's window holds the file's start
    // from the scan, and the listing of disk 0 goes on from there. The cuts
    // come last, so that the start is read once.
    report.diskA.recognition = diska::diagnose(image, report.diskA.bootSector.data());
    RecordBuffer records;
    for (int index = 0; index < image.diskCount(); ++index) {
        report.disks.push_back(analyseDisk(image, index, fileSize, records));
    }
    // Where the scan looked for a disk after the last one it found, the file
    // may hold a whole header: one more than the reader reads, or one that
    // it could not read. More disks than are read lie beyond the 64th: a
    // size of 0 finds its header again, and a negative one leads back into
    // the disks that were read.
    if (!report.disks.empty() && report.disks.back().headerRead) {
        const DiskReport& last = report.disks.back();
        if (headerFits(fileSize, last.offset + last.size)) {
            if (image.diskCount() == D88Image::kMaxDisks) {
                report.moreThanMaxDisks = last.size > 0;
            } else if (scanError != 0) {
                DiskReport unread;
                unread.index = image.diskCount();
                unread.error = scanError;
                report.disks.push_back(unread);
            }
        }
    }
    if (report.diskA.recognition.diskA()) {
        readCuts(image, report.diskA);
    }
    report.readError = image.error();
    return report;
}

}  // namespace d88::analysis
