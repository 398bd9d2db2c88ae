// SPDX-License-Identifier: MIT
#include "analysis/analysis.h"

#include <algorithm>
#include <climits>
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
// starts after it, at `nextStart`, 0 when none does, or to the end of the
// disk. The reader's search does not stop at the disk's end, so the last
// track reaches on as far as the sector counts lead it.
TrackListing listTrack(D88Image& image, std::int64_t fileSize, int track, std::int32_t nextStart,
                       RecordBuffer& buffer) {
    const std::int32_t start = image.trackOffset(track);
    const bool last = nextStart == 0;
    const std::int64_t trackBytes = (last ? image.diskSize() : nextStart) - std::int64_t{start};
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

// The distinct sector counts of one track's records: a flag for each of the
// 65,536 counts that a header can claim, so that counting them takes a step
// per record however many there are. It is empty between tracks.
class CountSet {
public:
    // Adds `count`; true when it was not in the set.
    bool insert(int count) {
        std::uint64_t& word = words_[static_cast<std::size_t>(count) >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (count & 63);
        const bool added = (word & bit) == 0;
        word |= bit;
        return added;
    }
    void erase(int count) {
        words_[static_cast<std::size_t>(count) >> 6] &= ~(std::uint64_t{1} << (count & 63));
    }

private:
    std::vector<std::uint64_t> words_ = std::vector<std::uint64_t>(0x10000 / 64);
};

// How many sectors of a disk store each value of the state bytes.
struct StateUse {
    std::int64_t plain = 0;
    // Set at the first sector whose state is not plain: until then the
    // counts of the values are all 0.
    bool flagged = false;
    std::int64_t statuses[256] = {};
    std::int64_t deletedMarks[256] = {};
    std::int64_t densities[256] = {};
};

// The values other than 0 of `use`, ascending.
std::vector<ValueCount> valueCounts(const std::int64_t (&use)[256]) {
    std::vector<ValueCount> counts;
    for (int value = 1; value < 256; ++value) {
        if (use[value] != 0) {
            counts.push_back({value, use[value]});
        }
    }
    return counts;
}

// Takes note of the state of `records` records in their track's report, and
// in `use` `weight` times each.
void noteState(const SectorState& state, int records, TrackReport& report, StateUse& use,
               int weight) {
    const std::int64_t uses = std::int64_t{weight} * records;
    if (state.plain()) {
        use.plain += uses;
        return;
    }
    use.flagged = true;
    if (state.status != 0) {
        report.statuses.insert(state.status);
        use.statuses[state.status] += uses;
        report.withErrors += state.status != kDeletedDataStatus ? records : 0;
    }
    if (state.deletedMark != 0) {
        report.deletedMarks.insert(state.deletedMark);
        use.deletedMarks[state.deletedMark] += uses;
    }
    report.deletedData +=
        state.deletedMark != 0 || state.status == kDeletedDataStatus ? records : 0;
    if (state.density != 0) {
        report.densities.insert(state.density);
        use.densities[state.density] += uses;
        report.singleDensity += records;
    }
}

// True when two records differ at most in R and in their data sizes, which
// the report does not count.
bool sameButR(const SectorRecord& a, const SectorRecord& b) {
    return a.id.c == b.id.c && a.id.h == b.id.h && a.id.n == b.id.n &&
           a.sectorCount == b.sectorCount && a.state.density == b.state.density &&
           a.state.deletedMark == b.state.deletedMark && a.state.status == b.state.status;
}

// The records of a listing with the ID of an earlier one, found by sorting
// their IDs in `ids`, which serves every track.
int duplicateIds(const TrackListing& listing, std::vector<std::uint32_t>& ids) {
    ids.clear();
    for (int i = 0; i < listing.count; ++i) {
        const SectorId& id = listing.records[i].id;
        ids.push_back(std::uint32_t{id.c} << 24 | std::uint32_t{id.h} << 16 |
                      std::uint32_t{id.r} << 8 | id.n);
    }
    std::sort(ids.begin(), ids.end());
    return static_cast<int>(ids.end() - std::unique(ids.begin(), ids.end()));
}

// The report of a listed track. Its records' size codes and states count
// `weight` times in `sizeCodeUse` and `stateUse`, once for each track that
// holds them.
TrackReport analyseTrack(const TrackListing& listing, int track, CountSet& counts,
                         std::int64_t* sizeCodeUse, StateUse& stateUse, int weight,
                         std::vector<std::uint32_t>& ids) {
    TrackReport report;
    report.index = track;
    report.records = listing.count;
    int distinct = 0;
    int onTrack = 0;
    // The records of a track mostly differ in R alone: those that follow one
    // another so count together, and only their Rs one by one.
    for (int i = 0; i < listing.count;) {
        const SectorRecord& record = listing.records[i];
        int end = i;
        do {
            report.recordNumbers.insert(listing.records[end].id.r);
        } while (++end < listing.count && sameButR(listing.records[end], record));
        const int group = end - i;
        report.cylinders.insert(record.id.c);
        report.heads.insert(record.id.h);
        report.sizeCodes.insert(record.id.n);
        sizeCodeUse[record.id.n] += std::int64_t{weight} * group;
        noteState(record.state, group, report, stateUse, weight);
        onTrack += 2 * record.id.c + record.id.h == track ? group : 0;
        const int count = record.sectorCount;
        const bool repeated = i > 0 && count == listing.records[i - 1].sectorCount;
        i = end;
        if (repeated || !counts.insert(count)) {
            continue;
        }
        ++distinct;
        report.largestClaimedCount = std::max(report.largestClaimedCount, count);
        report.claimedCounts.add(count);
    }
    report.moreClaimedCounts = distinct - static_cast<int>(report.claimedCounts.size());
    // The counts that went into the set are those listed, unless there were
    // more: then the records tell them again, where a count differs from the
    // record's before, as it went in.
    if (report.moreClaimedCounts == 0) {
        for (const int count : report.claimedCounts) {
            counts.erase(count);
        }
    } else {
        for (int i = 0; i < listing.count; ++i) {
            const int count = listing.records[i].sectorCount;
            if (i == 0 || count != listing.records[i - 1].sectorCount) {
                counts.erase(count);
            }
        }
    }
    report.idsOffTrack = listing.count - onTrack;
    // Records of the same ID share their R: while no R repeats, no ID does.
    const bool repeatedR = report.recordNumbers.size() < listing.count;
    report.duplicateIds = repeatedR ? duplicateIds(listing, ids) : 0;
    return report;
}

// For each track index, how many of the listing's records have the C and H of
// that track.
void countOnTracks(const TrackListing& listing, int (&onTrack)[kTrackTableEntries]) {
    std::fill(std::begin(onTrack), std::end(onTrack), 0);
    for (int i = 0; i < listing.count; ++i) {
        const SectorId& id = listing.records[i].id;
        if (const int index = 2 * id.c + id.h; index < kTrackTableEntries) {
            ++onTrack[index];
        }
    }
}

void addAnomaly(DiskReport& disk, AnomalyKind kind, std::vector<int> tracks,
                const ByteSet& values = {}) {
    if (!tracks.empty()) {
        disk.anomalies.push_back({kind, std::move(tracks), values});
    }
}

// What the walk of the disks keeps from one disk to the next.
struct Walk {
    D88Image& image;
    std::int64_t fileSize;
    RecordBuffer records;
    CountSet counts;
    std::vector<std::uint32_t> ids;
    // d88cut's recognition and cuts of the image.
    diska::Cutter& cutter;
};

// Reads the cut `cut` of disk 0, which is current, as d88cut reads it, after
// the cuts before it.
void readCut(Walk& walk, const diska::CutEntry& cut, DiskAReport& diskA) {
    CutReport cutReport{&cut, walk.cutter.cut(cut)};
    const diska::CutResult& result = cutReport.result;
    if (result.fromDisk < cut.length) {
        // A sector that gave bytes was found; one that gave none may hold
        // none.
        cutReport.firstIncompleteFound = result.heldOfFirstIncomplete > 0 ||
                                         diska::findsSector(walk.image, result.firstIncomplete);
    }
    diskA.cuts.push_back(cutReport);
}

// Reads the cuts of `diskA` that start on a track before `track`, and have
// not been read, in d88cut's order.
void readCutsBefore(Walk& walk, int track, DiskAReport& diskA) {
    for (std::size_t i = diskA.cuts.size(); i < std::size(diska::cutTable); ++i) {
        const diska::CutEntry& cut = diska::cutTable[i];
        if (cut.track >= track) {
            return;
        }
        readCut(walk, cut, diskA);
    }
}

// The report of disk `index`. When `diskA` is given, disk 0 is Disk A, and
// its cuts are read as the walk passes their first tracks, while the
// reader's window holds them from the listing; their results do not depend
// on when they are read. A disk at the place of an earlier one of `done` has
// that one's report.
DiskReport analyseDisk(Walk& walk, int index, DiskAReport* diskA,
                       const std::vector<DiskReport>& done) {
    D88Image& image = walk.image;
    const std::int64_t fileSize = walk.fileSize;
    DiskReport disk;
    disk.index = index;
    // Disk 0 is current after the recognition; reading its header again
    // would only move the reader's window away from the disk's start.
    const bool current = index == 0 && image.diskOffset() == 0;
    if (!current && !image.selectDisk(index)) {
        disk.error = image.error();
        return disk;
    }
    for (const DiskReport& other : done) {
        if (other.headerRead && other.offset == image.diskOffset()) {
            DiskReport same = other;
            same.index = index;
            return same;
        }
    }
    disk.headerRead = true;
    disk.offset = image.diskOffset();
    disk.size = image.diskSize();
    disk.mediaType = image.mediaType();
    disk.writeProtect = image.writeProtect();
    disk.name = image.diskName();
    std::copy_n(image.diskNameField(), D88Image::kNameLength, disk.nameField.begin());
    disk.nameFillsField = disk.name.size() == D88Image::kNameLength;

    // The boot sector lies at the disk's start, which the reader's window
    // holds now that it has read the header.
    std::uint8_t boot[diska::kBootSectorBytes] = {};
    diska::readBootSector(image, boot);
    disk.carriesSignature = diska::isDiskA(boot);

    disk.tableEntries = tableEntries(image);
    // The present tracks by their starts, and the tracks that share one: the
    // first of them is listed, and the others hold its records.
    struct Start {
        std::int32_t offset;
        int track;
        bool operator<(const Start& other) const {
            return offset != other.offset ? offset < other.offset : track < other.track;
        }
    };
    std::vector<Start> present;
    for (int t = 0; t < kTrackTableEntries; ++t) {
        if (image.trackUsable(t)) {
            present.push_back({image.trackOffset(t), t});
        }
    }
    // Tracks are mostly stored in the table's order.
    if (!std::is_sorted(present.begin(), present.end())) {
        std::sort(present.begin(), present.end());
    }
    int firstOfStart[kTrackTableEntries];
    int tracksOfStart[kTrackTableEntries] = {};
    for (std::size_t i = 0; i < present.size(); ++i) {
        const bool newStart = i == 0 || present[i].offset != present[i - 1].offset;
        const int first = newStart ? present[i].track : firstOfStart[present[i - 1].track];
        firstOfStart[present[i].track] = first;
        ++tracksOfStart[first];
    }
    // Where the next present track after each one starts, 0 for the last.
    std::int32_t nextStart[kTrackTableEntries];
    std::int32_t next = 0;
    for (std::size_t i = present.size(); i-- > 0;) {
        if (i + 1 < present.size() && present[i + 1].offset != present[i].offset) {
            next = present[i + 1].offset;
        }
        nextStart[present[i].track] = next;
    }
    disk.tracks.reserve(present.size());
    // Where each listed track's report is in disk.tracks, and whether its
    // records run past the disk's end.
    std::size_t reportOf[kTrackTableEntries];
    bool listedPastDiskEnd[kTrackTableEntries] = {};
    std::int64_t sizeCodeUse[256] = {};
    StateUse stateUse;
    // Of the tracks that share a start, the records that are not on each;
    // the first of them tells it when it is listed.
    int offTrackOf[kTrackTableEntries] = {};
    int onTrack[kTrackTableEntries];
    std::vector<int> errors;
    std::vector<int> deletedData;
    std::vector<int> singleDensity;
    std::vector<int> offTrack;
    std::vector<int> duplicates;
    ByteSet errorStatuses;
    ByteSet densities;
    std::vector<int> beyondSize;
    std::vector<int> negative;
    std::vector<int> pastFileEnd;
    std::vector<int> pastDiskEnd;
    std::vector<int> countsDisagree;
    for (int t = 0; t < kTrackTableEntries; ++t) {
        if (diskA != nullptr) {
            readCutsBefore(walk, t, *diskA);
        }
        const std::int32_t offset = image.trackOffset(t);
        if (image.trackUsable(t)) {
            const int first = firstOfStart[t];
            if (first == t) {
                const TrackListing listing =
                    listTrack(image, fileSize, t, nextStart[t], walk.records);
                reportOf[t] = disk.tracks.size();
                // A listing that a read error cut short tells nothing of the
                // track's layout, nor of its sectors.
                if (listing.error != 0) {
                    TrackReport unread;
                    unread.index = t;
                    unread.error = listing.error;
                    disk.tracks.push_back(unread);
                } else {
                    disk.tracks.push_back(analyseTrack(listing, t, walk.counts, sizeCodeUse,
                                                       stateUse, tracksOfStart[t], walk.ids));
                    listedPastDiskEnd[t] = listing.pastDiskEnd;
                    // Most tracks have a start of their own; the count of
                    // their records on every track, and the look for others
                    // at it, would cost steps per table entry.
                    if (tracksOfStart[t] > 1) {
                        countOnTracks(listing, onTrack);
                        for (int other = t + 1; other < kTrackTableEntries; ++other) {
                            if (image.trackUsable(other) && firstOfStart[other] == t) {
                                offTrackOf[other] = listing.count - onTrack[other];
                            }
                        }
                    }
                }
            } else {
                TrackReport same = disk.tracks[reportOf[first]];
                same.index = t;
                same.sameRecordsAs = first;
                same.idsOffTrack = offTrackOf[t];
                disk.tracks.push_back(std::move(same));
            }
            const TrackReport& track = disk.tracks.back();
            // An unread track raises no anomaly, and its sectors are unknown.
            if (track.error != 0) {
                continue;
            }
            disk.sectors += track.records;
            if (listedPastDiskEnd[first]) {
                pastDiskEnd.push_back(t);
            }
            if (track.countsDisagree()) {
                countsDisagree.push_back(t);
            }
            if (fileSize >= 0 && disk.offset + offset >= fileSize) {
                pastFileEnd.push_back(t);
            }
            if (track.withErrors > 0) {
                errors.push_back(t);
                track.statuses.forEach([&](int status) {
                    if (status != kDeletedDataStatus) {
                        errorStatuses.insert(static_cast<std::uint8_t>(status));
                    }
                });
            }
            if (track.deletedData > 0) {
                deletedData.push_back(t);
            }
            if (track.singleDensity > 0) {
                singleDensity.push_back(t);
                densities.insert(track.densities);
            }
            if (track.idsOffTrack > 0) {
                offTrack.push_back(t);
            }
            if (track.duplicateIds > 0) {
                duplicates.push_back(t);
            }
        } else if (offset < 0) {
            negative.push_back(t);
        } else if (offset != 0) {
            beyondSize.push_back(t);
        }
    }
    if (diskA != nullptr) {
        readCutsBefore(walk, INT_MAX, *diskA);
    }
    if (disk.sectors > 0) {
        disk.usualSizeCode = static_cast<int>(
            std::max_element(std::begin(sizeCodeUse), std::end(sizeCodeUse)) - sizeCodeUse);
    }
    disk.plainSectors = stateUse.plain;
    if (stateUse.flagged) {
        disk.statusCounts = valueCounts(stateUse.statuses);
        disk.deletedMarkCounts = valueCounts(stateUse.deletedMarks);
        disk.densityCounts = valueCounts(stateUse.densities);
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
        disk.anomalies.push_back({AnomalyKind::kDiskPastFileEnd, pastFileEnd, {}});
    }
    if (disk.size >= 0 && disk.size < kDiskHeaderSize && headerFits(fileSize, diskEnd)) {
        disk.anomalies.push_back({AnomalyKind::kDiskSizeBelowHeader, {}, {}});
    }
    addAnomaly(disk, AnomalyKind::kRecordsPastDiskEnd, pastDiskEnd);
    addAnomaly(disk, AnomalyKind::kCountsDisagree, countsDisagree);
    addAnomaly(disk, AnomalyKind::kSectorErrors, errors, errorStatuses);
    addAnomaly(disk, AnomalyKind::kDeletedData, deletedData);
    addAnomaly(disk, AnomalyKind::kSingleDensity, singleDensity, densities);
    addAnomaly(disk, AnomalyKind::kIdsOffTrack, offTrack);
    addAnomaly(disk, AnomalyKind::kDuplicateIds, duplicates);
    return disk;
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
    // The recognition comes first, as in d88cut, while the reader's window
    // holds the file's start from the scan, and the listing of disk 0 goes on
    // from there, reading the cuts on its way, so that the disk is read once.
    diska::Cutter cutter(image);
    report.diskA.recognition = cutter.diagnose();
    std::copy_n(cutter.bootSector(), diska::kBootSectorBytes, report.diskA.bootSector.begin());
    const bool diskA = report.diskA.recognition.diskA();
    Walk walk{image, fileSize, {}, {}, {}, cutter};
    for (int index = 0; index < image.diskCount(); ++index) {
        DiskReport disk =
            analyseDisk(walk, index, index == 0 && diskA ? &report.diskA : nullptr, report.disks);
        report.disks.push_back(std::move(disk));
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
    // Disk A's cuts are read with its listing; here only when its header
    // could not be read again for it.
    if (diskA && report.diskA.cuts.empty()) {
        if (image.diskOffset() != 0) {
            image.selectDisk(0);
        }
        readCutsBefore(walk, INT_MAX, report.diskA);
    }
    report.readError = image.error();
    return report;
}

}  // namespace d88::analysis
