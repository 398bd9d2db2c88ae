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
    // The first of them that lie within the disk; the others the reader
    // reads past its end.
    int withinDisk = 0;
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
    listing.withinDisk = within.records;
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
// in `use` `weight` times each. A sector whose mark and status both say that
// it is deleted counts once, by its status.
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
        const bool saidByStatus =
            state.deletedMark == kDeletedMark && state.status == kDeletedDataStatus;
        use.deletedMarks[state.deletedMark] += saidByStatus ? 0 : uses;
    }
    report.deletedData +=
        state.deletedMark != 0 || state.status == kDeletedDataStatus ? records : 0;
    // Double and high density are those of the media.
    if (state.density != 0 && state.density != kHighDensity) {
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
        if (!record.state.plain()) {
            for (int flagged = i; flagged < std::min(end, listing.withinDisk); ++flagged) {
                report.flaggedRecords.push_back(
                    {flagged, listing.records[flagged].id, listing.records[flagged].state});
            }
        }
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

// The track before which the walk of a disk reads its file system: the one
// after the last system track of the layouts.
constexpr int fileSystemRead() {
    int track = 0;
    for (const n88basic::Layout& layout : n88basic::kLayouts) {
        track = std::max(track, layout.systemTrack + 1);
    }
    return track;
}
constexpr int kFileSystemRead = fileSystemRead();
static_assert(kFileSystemRead <= kTrackTableEntries, "the walk comes to every system track");

// What the walk of the disks keeps from one disk to the next.
struct Walk {
    D88Image& image;
    std::int64_t fileSize;
    RecordBuffer records;
    CountSet counts;
    std::vector<std::uint32_t> ids;
};

// Reads the next of d88cut's cuts of disk 0, which is current, after the cuts
// before it, as d88cut reads it.
void readNextCut(diska::Cutter& cutter, DiskAReport& diskA) {
    const diska::Cut cut = cutter.cutNext();
    diskA.cuts.push_back({cut.entry, cut.result});
}

// The layout of a disk's track table, as the reader reads it.
struct TrackPlan {
    // The present tracks, ascending.
    std::vector<int> present;
    // For each present track, the first track of the table that starts where
    // it does, and for each such first track, how many do: the first is
    // listed, and the others hold its records.
    int firstOfStart[kTrackTableEntries] = {};
    int tracksOfStart[kTrackTableEntries] = {};
    // For each present track, where the next present track after it starts,
    // 0 for the last.
    std::int32_t nextStart[kTrackTableEntries] = {};
    // The entries that point beyond the disk size, and those of 2 GiB or
    // more; the reader takes both as absent.
    std::vector<int> beyondSize;
    std::vector<int> negative;
};

TrackPlan planTracks(const D88Image& image) {
    TrackPlan plan;
    // The present tracks by their starts, and the tracks that share one.
    struct Start {
        std::int32_t offset;
        int track;
        bool operator<(const Start& other) const {
            return offset != other.offset ? offset < other.offset : track < other.track;
        }
    };
    std::vector<Start> starts;
    for (int t = 0; t < kTrackTableEntries; ++t) {
        const std::int32_t offset = image.trackOffset(t);
        if (image.trackUsable(t)) {
            plan.present.push_back(t);
            starts.push_back({offset, t});
        } else if (offset < 0) {
            plan.negative.push_back(t);
        } else if (offset != 0) {
            plan.beyondSize.push_back(t);
        }
    }
    // Tracks are mostly stored in the table's order.
    if (!std::is_sorted(starts.begin(), starts.end())) {
        std::sort(starts.begin(), starts.end());
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const bool newStart = i == 0 || starts[i].offset != starts[i - 1].offset;
        const int first = newStart ? starts[i].track : plan.firstOfStart[starts[i - 1].track];
        plan.firstOfStart[starts[i].track] = first;
        ++plan.tracksOfStart[first];
    }
    std::int32_t next = 0;
    for (std::size_t i = starts.size(); i-- > 0;) {
        if (i + 1 < starts.size() && starts[i + 1].offset != starts[i].offset) {
            next = starts[i + 1].offset;
        }
        plan.nextStart[starts[i].track] = next;
    }
    return plan;
}

// A copy of `first`'s report, but for its flagged records, which `first`
// alone lists: however many tracks share its start, they are kept once.
TrackReport sameRecords(TrackReport& first) {
    std::vector<FlaggedRecord> flagged = std::move(first.flaggedRecords);
    TrackReport same = first;
    first.flaggedRecords = std::move(flagged);
    return same;
}

// A copy of `disk`'s report, but for the flagged records of its tracks, which
// `disk` alone lists: however many times the reader reads a disk at its place,
// they are kept once.
DiskReport sameDisk(DiskReport& disk) {
    std::vector<TrackReport> tracks = std::move(disk.tracks);
    DiskReport same = disk;
    disk.tracks = std::move(tracks);
    same.tracks.reserve(disk.tracks.size());
    for (TrackReport& track : disk.tracks) {
        same.tracks.push_back(sameRecords(track));
    }
    return same;
}

// What the walk over one disk's tracks learns besides the tracks' reports.
struct TrackWalk {
    // The listed tracks whose records run past the disk's end.
    bool pastDiskEnd[kTrackTableEntries] = {};
    // How many sectors use each size code and each state, the sectors of a
    // track counted once for each track that holds them.
    std::int64_t sizeCodeUse[256] = {};
    StateUse stateUse;
};

// The report of each present track of the plan, in the table's order, into
// `disk`. `beforeTrack` is called with each track index, present or not,
// before its track is read, and once more with kTrackTableEntries at the end.
template <typename BeforeTrack>
TrackWalk walkTracks(Walk& walk, const TrackPlan& plan, DiskReport& disk, BeforeTrack beforeTrack) {
    TrackWalk learnt;
    // Where each listed track's report is in disk.tracks.
    std::size_t reportOf[kTrackTableEntries];
    // Of the tracks that share a start, the records that are not on each; the
    // first of them tells it when it is listed.
    int offTrackOf[kTrackTableEntries] = {};
    int onTrack[kTrackTableEntries];
    disk.tracks.reserve(plan.present.size());
    std::size_t nextPresent = 0;
    for (int t = 0; t < kTrackTableEntries; ++t) {
        beforeTrack(t);
        if (nextPresent == plan.present.size() || plan.present[nextPresent] != t) {
            continue;
        }
        ++nextPresent;
        const int first = plan.firstOfStart[t];
        if (first != t) {
            TrackReport same = sameRecords(disk.tracks[reportOf[first]]);
            same.index = t;
            same.sameRecordsAs = first;
            same.idsOffTrack = offTrackOf[t];
            disk.tracks.push_back(std::move(same));
            continue;
        }
        const TrackListing listing =
            listTrack(walk.image, walk.fileSize, t, plan.nextStart[t], walk.records);
        reportOf[t] = disk.tracks.size();
        // A listing that a read error cut short tells nothing of the track's
        // layout, nor of its sectors.
        if (listing.error != 0) {
            TrackReport unread;
            unread.index = t;
            unread.error = listing.error;
            disk.tracks.push_back(unread);
            continue;
        }
        disk.tracks.push_back(analyseTrack(listing, t, walk.counts, learnt.sizeCodeUse,
                                           learnt.stateUse, plan.tracksOfStart[t], walk.ids));
        learnt.pastDiskEnd[t] = listing.pastDiskEnd;
        // Most tracks have a start of their own; the count of their records
        // on every track, and the look for others at it, would cost steps per
        // table entry.
        if (plan.tracksOfStart[t] > 1) {
            countOnTracks(listing, onTrack);
            for (int other = t + 1; other < kTrackTableEntries; ++other) {
                if (walk.image.trackUsable(other) && plan.firstOfStart[other] == t) {
                    offTrackOf[other] = listing.count - onTrack[other];
                }
            }
        }
    }
    beforeTrack(kTrackTableEntries);
    return learnt;
}

// What the anomalies of the tracks are told by: a track's report, whether
// its records run past the disk's end, whether it starts past the end of the
// file, and whether it is the usual track 0 of a 2HD disk.
struct TrackFacts {
    const TrackReport& track;
    bool pastDiskEnd;
    bool pastFileEnd;
    bool usualFmTrackZero;
};

// The usual layout of a 2HD disk on PC-98 machines has a track 0 of 26
// records of 128 bytes (size code 0) in single density, before tracks of
// double or high density.
constexpr int kFmTrackZeroRecords = 26;

bool isUsualFmTrackZero(const DiskReport& disk, const TrackReport& track) {
    return disk.mediaType == kMedia2HD && track.index == 0 &&
           track.records == kFmTrackZeroRecords && track.singleDensity == track.records &&
           track.densities.size() == 1 && track.densities.contains(kSingleDensity) &&
           track.sizeCodes.size() == 1 && track.sizeCodes.contains(0);
}

// An anomaly that tracks raise: its kind, whether a track raises it, and the
// values of a track that it names, such as the statuses of its errors (null
// for none).
struct TrackAnomaly {
    AnomalyKind kind;
    bool (*raised)(const TrackFacts& facts);
    void (*values)(const TrackReport& track, ByteSet& values);
};

// In the order of the report, which is that of the kinds.
constexpr TrackAnomaly kTrackAnomalies[] = {
    {AnomalyKind::kDiskPastFileEnd, [](const TrackFacts& f) { return f.pastFileEnd; }, nullptr},
    {AnomalyKind::kRecordsPastDiskEnd, [](const TrackFacts& f) { return f.pastDiskEnd; }, nullptr},
    {AnomalyKind::kCountsDisagree, [](const TrackFacts& f) { return f.track.countsDisagree(); },
     nullptr},
    {AnomalyKind::kSectorErrors, [](const TrackFacts& f) { return f.track.withErrors > 0; },
     [](const TrackReport& track, ByteSet& values) {
         track.statuses.forEach([&](int status) {
             if (status != kDeletedDataStatus) {
                 values.insert(static_cast<std::uint8_t>(status));
             }
         });
     }},
    {AnomalyKind::kDeletedData, [](const TrackFacts& f) { return f.track.deletedData > 0; },
     nullptr},
    {AnomalyKind::kSingleDensity,
     [](const TrackFacts& f) { return f.track.singleDensity > 0 && !f.usualFmTrackZero; },
     [](const TrackReport& track, ByteSet& values) { values.insert(track.densities); }},
    {AnomalyKind::kIdsOffTrack, [](const TrackFacts& f) { return f.track.idsOffTrack > 0; },
     nullptr},
    {AnomalyKind::kDuplicateIds, [](const TrackFacts& f) { return f.track.duplicateIds > 0; },
     nullptr},
};

// The tracks that raise each anomaly of kTrackAnomalies, and the values they
// name.
struct RaisedAnomalies {
    std::vector<int> tracks[std::size(kTrackAnomalies)];
    ByteSet values[std::size(kTrackAnomalies)];
};

RaisedAnomalies raisedAnomalies(const D88Image& image, const DiskReport& disk,
                                const TrackPlan& plan, const TrackWalk& learnt,
                                std::int64_t fileSize) {
    RaisedAnomalies raised;
    for (const TrackReport& track : disk.tracks) {
        // An unread track raises no anomaly.
        if (track.error != 0) {
            continue;
        }
        const std::int64_t start = disk.offset + image.trackOffset(track.index);
        const TrackFacts facts{track, learnt.pastDiskEnd[plan.firstOfStart[track.index]],
                               fileSize >= 0 && start >= fileSize, isUsualFmTrackZero(disk, track)};
        for (std::size_t i = 0; i < std::size(kTrackAnomalies); ++i) {
            if (kTrackAnomalies[i].raised(facts)) {
                raised.tracks[i].push_back(track.index);
                if (kTrackAnomalies[i].values != nullptr) {
                    kTrackAnomalies[i].values(track, raised.values[i]);
                }
            }
        }
    }
    return raised;
}

void addAnomaly(DiskReport& disk, AnomalyKind kind, std::vector<int> tracks,
                const ByteSet& values = {}) {
    if (!tracks.empty()) {
        disk.anomalies.push_back({kind, std::move(tracks), values});
    }
}

// The anomalies of `disk`, in the order of their kinds: those of its track
// table and its size, then those that its tracks raise.
void findAnomalies(const D88Image& image, DiskReport& disk, const TrackPlan& plan,
                   const TrackWalk& learnt, std::int64_t fileSize) {
    if (disk.tableEntries < kTrackTableEntries) {
        std::vector<int> trackBytes;
        for (int t = disk.tableEntries; t < kTrackTableEntries; ++t) {
            trackBytes.push_back(t);
        }
        addAnomaly(disk, AnomalyKind::kShortTrackTable, trackBytes);
    }
    addAnomaly(disk, AnomalyKind::kOffsetBeyondDiskSize, plan.beyondSize);
    addAnomaly(disk, AnomalyKind::kOffsetNegative, plan.negative);
    RaisedAnomalies raised = raisedAnomalies(image, disk, plan, learnt, fileSize);
    for (std::size_t i = 0; i < std::size(kTrackAnomalies); ++i) {
        const AnomalyKind kind = kTrackAnomalies[i].kind;
        // The disk's own: raised by its size, however many tracks start past
        // the end of the file.
        if (kind == AnomalyKind::kDiskPastFileEnd) {
            if (disk.bytesPastFileEnd > 0) {
                disk.anomalies.push_back({kind, std::move(raised.tracks[i]), {}});
            }
            const std::int64_t diskEnd = disk.offset + static_cast<std::uint32_t>(disk.size);
            if (disk.size >= 0 && disk.size < kDiskHeaderSize && headerFits(fileSize, diskEnd)) {
                disk.anomalies.push_back({AnomalyKind::kDiskSizeBelowHeader, {}, {}});
            }
            continue;
        }
        addAnomaly(disk, kind, std::move(raised.tracks[i]), raised.values[i]);
    }
}

// The report of disk `index`. A disk at the place of an earlier one of `done`
// has that one's report, which alone lists the flagged records. `beforeTrack`
// is called with each track index before the walk reads that track, so that
// Disk A's cuts are read while the reader's window holds their tracks.
template <typename BeforeTrack>
DiskReport analyseDisk(Walk& walk, int index, std::vector<DiskReport>& done,
                       BeforeTrack beforeTrack) {
    D88Image& image = walk.image;
    DiskReport disk;
    disk.index = index;
    // Disk 0 is current after the recognition; reading its header again
    // would only move the reader's window away from the disk's start.
    const bool current = index == 0 && image.diskOffset() == 0;
    if (!current && !image.selectDisk(index)) {
        disk.error = image.error();
        return disk;
    }
    for (DiskReport& other : done) {
        if (other.headerRead && other.offset == image.diskOffset()) {
            DiskReport same = sameDisk(other);
            same.index = index;
            same.sameAs = other.index;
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
    const TrackPlan plan = planTracks(image);
    // The file system is read as the walk leaves the system tracks, while the
    // reader's window holds them, and no further: a disk that holds none
    // costs the reads of its FAT sectors alone, and one that holds it those
    // of its system track.
    const TrackWalk learnt = walkTracks(walk, plan, disk, [&](int track) {
        if (track == kFileSystemRead) {
            disk.fileSystem = n88basic::read(image, n88basic::Reach::kDirectory);
        }
        beforeTrack(track);
    });
    // The sectors of a track whose listing failed are not known.
    for (const TrackReport& track : disk.tracks) {
        disk.sectors += track.error == 0 ? track.records : 0;
    }
    if (disk.sectors > 0) {
        disk.usualSizeCode = static_cast<int>(
            std::max_element(std::begin(learnt.sizeCodeUse), std::end(learnt.sizeCodeUse)) -
            learnt.sizeCodeUse);
    }
    disk.plainSectors = learnt.stateUse.plain;
    if (learnt.stateUse.flagged) {
        disk.statusCounts = valueCounts(learnt.stateUse.statuses);
        disk.deletedMarkCounts = valueCounts(learnt.stateUse.deletedMarks);
        disk.densityCounts = valueCounts(learnt.stateUse.densities);
    }
    // The size field counts as the unsigned value that it holds.
    const std::int64_t diskEnd = disk.offset + static_cast<std::uint32_t>(disk.size);
    if (walk.fileSize >= 0 && diskEnd > walk.fileSize) {
        disk.bytesPastFileEnd = diskEnd - walk.fileSize;
    }
    findAnomalies(image, disk, plan, learnt, walk.fileSize);
    return disk;
}

// What lies after the last disk that holds anything, when no disk does.
Trailing trailingBytes(D88Image& image, const std::vector<DiskReport>& disks,
                       std::int64_t fileSize) {
    Trailing trailing;
    if (fileSize < 0 || disks.empty()) {
        return trailing;
    }
    // The disks of size 0 at the end of the list, after one of another size.
    std::size_t firstPhantom = disks.size();
    while (firstPhantom > 1 && disks[firstPhantom - 1].headerRead &&
           disks[firstPhantom - 1].size == 0) {
        --firstPhantom;
    }
    const DiskReport& last = disks[firstPhantom - 1];
    if (!last.headerRead || last.size <= 0) {
        return trailing;
    }
    const std::int64_t end = last.offset + last.size;
    const int phantoms = static_cast<int>(disks.size() - firstPhantom);
    // A whole header after the last disk read is a disk that was not read,
    // which the report names otherwise.
    if (end >= fileSize || (phantoms == 0 && headerFits(fileSize, end))) {
        return trailing;
    }
    trailing.afterDisk = last.index;
    trailing.offset = end;
    trailing.bytes = fileSize - end;
    trailing.phantomDisks = phantoms;
    trailing.zeros = true;
    std::uint8_t chunk[0x10000];
    for (std::int64_t at = end; at < fileSize && trailing.zeros;) {
        const int wanted = static_cast<int>(std::min<std::int64_t>(sizeof chunk, fileSize - at));
        const ReadResult read = image.readFile(at, chunk, wanted);
        trailing.zeros =
            read.error == 0 && read.bytes == wanted &&
            std::all_of(chunk, chunk + read.bytes, [](std::uint8_t b) { return b == 0; });
        at += wanted;
    }
    return trailing;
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
    // Disk A's cuts are read in d88cut's order, each as the walk of disk 0
    // comes to its first track; their results do not depend on when they
    // are read.
    const auto readCutsBefore = [&](int track) {
        for (const diska::CutEntry* next = cutter.nextCut(); next != nullptr && next->track < track;
             next = cutter.nextCut()) {
            readNextCut(cutter, report.diskA);
        }
    };
    Walk walk{image, fileSize, {}, {}, {}};
    for (int index = 0; index < image.diskCount(); ++index) {
        DiskReport disk = analyseDisk(walk, index, report.disks, [&](int track) {
            if (index == 0 && diskA) {
                readCutsBefore(track);
            }
        });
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
    report.trailing = trailingBytes(image, report.disks, fileSize);
    // The cuts that the walk of disk 0 has not read: all of them when its
    // header could not be read again for it, or those beyond its last track.
    if (diskA && cutter.nextCut() != nullptr) {
        if (image.diskOffset() != 0) {
            image.selectDisk(0);
        }
        readCutsBefore(INT_MAX);
    }
    report.readError = image.error();
    return report;
}

}  // namespace d88::analysis
