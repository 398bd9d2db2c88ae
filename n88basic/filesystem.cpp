// SPDX-License-Identifier: MIT
// The file system of N88-BASIC, as this reader reads it.
//
// A 2D disk has 40 cylinders of 2 heads with 16 sectors of 256 bytes a
// track. Track 37 (cylinder 18, head 1) is the system track:
//
//   R 1-12   the directory: 192 entries of 16 bytes
//   R 13     the ID sector
//   R 14-16  three copies of the FAT
//
// The disk is cut into 160 clusters of 8 sectors, 0x00-0x9F: cluster c is
// track c / 2, R (c % 2) × 8 + 1 to + 8, so that the system track is
// clusters 0x4A and 0x4B. The FAT holds one byte per cluster, at the
// cluster's number:
//
//   0x00-0x9F  the next cluster of the file
//   0xC1-0xC8  the file's last cluster, of which it uses value − 0xC0 sectors
//   0xFE       reserved: the system track, and mostly cluster 0, the boot
//              sector
//   0xFF       free
//
// A directory entry:
//
//   0   6  the name, padded with spaces
//   6   3  the extension, padded with spaces
//   9   1  the attribute: 0x80 tokenized BASIC, 0x01 machine code, neither
//          ASCII; 0x10 write-protected, 0x20 encrypted, 0x40 read after write
//  10   1  the first cluster
//  11   5  reserved
//
// A first byte of 0x00 marks a deleted entry, and 0xFF one never used, which
// ends the directory. No length is stored: a file is its full clusters and
// the used sectors of its last one. An ASCII file ends at its first 0x1A; a
// machine-code file starts with its load and end addresses.
//
// Other file systems (CP/M, F-BASIC, Hu-BASIC) share the geometry, and many
// disks hold none, so a disk is read as N88-BASIC only when its media type is
// its layout's or none that D88 names, and a FAT copy stored whole at its ID
// marks the system track's clusters reserved.
//
// Every file is read as far as the disk holds it. A sector stored with an
// error or a mark gives its bytes as stored, and a missing or short one gives
// zeros in their place; either is a problem with the file's bytes and the
// sector. A chain ends at its first fault, and one bad FAT byte spoils only
// the chain that meets it. Each cluster goes to the first file in directory
// order whose chain reaches it, so that no two files hold one byte of the
// disk: a chain walk marks the clusters it takes, and stops at one taken
// already, which bounds the walks of the whole directory by the cluster
// count.
#include "n88basic/filesystem.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace d88::n88basic {

namespace {

constexpr bool onSystemTrack(const Layout& layout, int cluster) {
    return cluster * layout.sectorsPerCluster / layout.sectorsPerTrack == layout.systemTrack;
}

// What the reader takes for granted of every layout.
constexpr bool sound(const Layout& layout) {
    bool fits = layout.sectorBytes == 128 << layout.sizeCode &&
                layout.sectorBytes % kEntryBytes == 0 &&
                layout.sectorBytes >= layout.clusterCount &&
                layout.systemTrack == layout.systemCylinder * layout.heads + layout.systemHead &&
                sectorCount(layout) % layout.sectorsPerTrack == 0 &&
                layout.systemTrack < trackCount(layout) &&
                // The links stay below the marks of a last cluster, whose row
                // holds every count of a cluster's sectors; a track's records
                // fit the bits of a listing.
                layout.clusterCount <= kFatLastBase &&
                layout.sectorsPerCluster <= kFatLastRowEnd - kFatLastBase &&
                layout.sectorsPerTrack <= 64 && layout.firstDirectorySector >= kFirstRecord &&
                layout.lastDirectorySector < kFirstRecord + layout.sectorsPerTrack;
    for (int sector : layout.fatSectors) {
        fits = fits && sector >= kFirstRecord && sector < kFirstRecord + layout.sectorsPerTrack;
    }
    for (int cluster : layout.systemClusters) {
        fits = fits && onSystemTrack(layout, cluster);
    }
    return fits;
}

constexpr bool allSound() {
    for (const Layout& layout : kLayouts) {
        if (!sound(layout)) {
            return false;
        }
    }
    return true;
}
static_assert(allSound(), "every layout keeps its system track and FAT where the reader looks");

constexpr int kNoOwner = -1;

// What a read of one sector found: it is read once, into its place in the
// file system's data.
struct Slot {
    bool read = false;
    // A record of the sector's ID is found, whether it holds bytes or not.
    bool found = false;
    int held = 0;
    SectorState state{};
};

// The reading of one disk in one layout.
class Reading {
public:
    Reading(D88Image& image, const Layout& layout, FileSystem& fileSystem)
        : image_(image),
          layout_(layout),
          fs_(fileSystem),
          sectorBytes_(layout.sectorBytes),
          slots_(static_cast<std::size_t>(sectorCount(layout))),
          owners_(static_cast<std::size_t>(layout.clusterCount), kNoOwner),
          systemTrack_(static_cast<std::size_t>(layout.sectorsPerTrack) *
                           static_cast<std::size_t>(sectorBytes_),
                       0) {}

    // Chooses the FAT copy, and tells whether the disk holds this layout.
    bool recognise();
    // Reads the directory and, for Reach::kFiles, every file, once
    // recognised.
    void readFiles(Reach reach);

private:
    int placeOf(int track, int r) const {
        return track * layout_.sectorsPerTrack + (r - kFirstRecord);
    }
    SectorAddress addressOf(int track, int r) const {
        return {track, track / layout_.heads, track % layout_.heads, r, layout_.sizeCode};
    }
    // Where a sector's bytes are held: the system track's in a buffer of
    // their own, the others in their place in the file system's data.
    std::uint8_t* bytesOf(int track, int r) {
        if (track == layout_.systemTrack) {
            return systemTrack_.data() + static_cast<std::size_t>(r - kFirstRecord) *
                                             static_cast<std::size_t>(sectorBytes_);
        }
        return dataOf(track, r);
    }
    std::uint8_t* dataOf(int track, int r) {
        return fs_.data.data() +
               static_cast<std::size_t>(placeOf(track, r)) * static_cast<std::size_t>(sectorBytes_);
    }
    const std::uint8_t* systemBytes(int r) { return bytesOf(layout_.systemTrack, r); }
    // Reads the sector once, into bytesOf, which holds zeros.
    const Slot& sector(int track, int r);
    SectorCondition conditionOf(const Slot& slot) const {
        return slot.held == sectorBytes_ ? SectorCondition::kWhole
               : slot.found              ? SectorCondition::kShort
                                         : SectorCondition::kMissing;
    }
    bool legal(std::uint8_t value) const {
        return value < layout_.clusterCount ||
               (value > kFatLastBase && value <= kFatLastBase + layout_.sectorsPerCluster) ||
               value == kFatReserved || value == kFatFree;
    }
    bool marksSystemTrack(const std::uint8_t* fat) const {
        return fat[layout_.systemClusters[0]] == kFatReserved &&
               fat[layout_.systemClusters[1]] == kFatReserved;
    }
    // A disk problem of the system track's sector `r`, with the kinds for a
    // flagged, a short and a missing sector.
    void noteSystemSector(int r, ProblemKind flagged, ProblemKind shortened, ProblemKind missing);
    void countClusters();
    void compareCopies();
    void readDirectory();
    // Walks the chain of `entry` and returns its fault, if any, in `fault`.
    bool walk(Entry& entry, Problem& fault);
    // Walks every file's chain and takes its sectors.
    void readChains();
    // Reads the sectors of every file's clusters.
    void readInDiskOrder();
    // Takes what a read of a sector gave into its slot.
    void note(Slot& slot, const ReadResult& got);
    // Reads every sector of the system track, in one pass.
    void readSystemTrack();
    // Gives every entry its host name.
    void nameEntries();
    void takeSectors(Entry& entry);
    // The text's length of an ASCII file, the addresses of a machine-code
    // one.
    void measure(Entry& entry);
    // Places a problem at the system track's sector `r`.
    void placeAt(Problem& problem, int r) {
        problem.sector = addressOf(layout_.systemTrack, r);
        problem.state = sector(layout_.systemTrack, r).state;
    }
    // Makes a chain fault concern the last cluster that `entry` holds.
    void concernLastCluster(Problem& fault, const Entry& entry) const {
        const std::int64_t clusterBytes =
            std::int64_t{layout_.sectorsPerCluster} * std::int64_t{sectorBytes_};
        fault.begin = static_cast<std::int64_t>(entry.clusters.size() - 1) * clusterBytes;
        fault.end = fault.begin + clusterBytes;
    }

    D88Image& image_;
    const Layout& layout_;
    FileSystem& fs_;
    const int sectorBytes_;
    std::vector<Slot> slots_;
    // The directory index of the file that holds each cluster.
    std::vector<int> owners_;
    // The system track's sectors: the data of the whole disk is made only
    // for a read of the files of a disk that holds the file system, so that
    // one that holds none costs the reads of its FAT sectors alone.
    std::vector<std::uint8_t> systemTrack_;
};

const Slot& Reading::sector(int track, int r) {
    Slot& slot = slots_[static_cast<std::size_t>(placeOf(track, r))];
    if (!slot.read) {
        slot.read = true;
        // The buffer's bytes are zero, so that where the file lacks bytes of
        // the sector its place stays zero.
        note(slot, image_.readSector(addressOf(track, r), bytesOf(track, r), sectorBytes_));
    }
    return slot;
}

void Reading::note(Slot& slot, const ReadResult& got) {
    slot.held = got.fromFile;
    slot.state = got.flaggedSectors != 0 ? got.firstFlaggedState : SectorState{};
    slot.found = got.found;
    if (got.error != 0 && fs_.readError == 0) {
        fs_.readError = got.error;
    }
}

void Reading::readSystemTrack() {
    // Read aside, so that the reader's window keeps the disk's start, where
    // the files are read from next.
    const int track = layout_.systemTrack;
    const int perTrack = layout_.sectorsPerTrack;
    std::vector<SectorId> ids;
    std::vector<std::uint8_t*> buffers;
    for (int r = kFirstRecord; r < kFirstRecord + perTrack; ++r) {
        const SectorAddress at = addressOf(track, r);
        ids.push_back({static_cast<std::uint8_t>(at.c), static_cast<std::uint8_t>(at.h),
                       static_cast<std::uint8_t>(at.r), static_cast<std::uint8_t>(at.n)});
        buffers.push_back(bytesOf(track, r));
    }
    std::vector<ReadResult> results(ids.size());
    image_.readSectors(track, ids.data(), perTrack, buffers.data(), sectorBytes_, results.data(),
                       true);
    for (int r = kFirstRecord; r < kFirstRecord + perTrack; ++r) {
        Slot& slot = slots_[static_cast<std::size_t>(placeOf(track, r))];
        slot.read = true;
        note(slot, results[static_cast<std::size_t>(r - kFirstRecord)]);
    }
}

bool Reading::recognise() {
    readSystemTrack();
    int firstWhole = -1;
    int firstMarking = -1;
    for (int copy = 0; copy < kFatCopies; ++copy) {
        const int r = layout_.fatSectors[copy];
        const Slot& slot = sector(layout_.systemTrack, r);
        const std::uint8_t* fat = systemBytes(r);
        if (slot.held != sectorBytes_) {
            continue;
        }
        firstWhole = firstWhole < 0 ? copy : firstWhole;
        if (!marksSystemTrack(fat)) {
            continue;
        }
        firstMarking = firstMarking < 0 ? copy : firstMarking;
        if (fs_.fatCopy < 0 && slot.state.plain() &&
            std::all_of(fat, fat + layout_.clusterCount,
                        [&](std::uint8_t value) { return legal(value); })) {
            fs_.fatCopy = copy;
        }
    }
    if (firstMarking < 0) {
        fs_.verdict = firstWhole >= 0      ? Verdict::kSystemTrackNotReserved
                      : fs_.readError != 0 ? Verdict::kUnreadable
                                           : Verdict::kNoFat;
        return false;
    }
    if (fs_.fatCopy < 0) {
        fs_.fatCopy = firstMarking;
    }
    fs_.verdict = Verdict::kN88Basic;
    fs_.layout = &layout_;
    const std::uint8_t* fat = systemBytes(layout_.fatSectors[fs_.fatCopy]);
    fs_.fat.assign(fat, fat + layout_.clusterCount);
    return true;
}

void Reading::noteSystemSector(int r, ProblemKind flagged, ProblemKind shortened,
                               ProblemKind missing) {
    const Slot& slot = sector(layout_.systemTrack, r);
    Problem problem;
    problem.sector = addressOf(layout_.systemTrack, r);
    problem.state = slot.state;
    const SectorCondition condition = conditionOf(slot);
    if (condition == SectorCondition::kMissing) {
        problem.kind = missing;
        fs_.problems.push_back(problem);
        return;
    }
    if (!slot.state.plain()) {
        problem.kind = flagged;
        fs_.problems.push_back(problem);
    }
    if (condition == SectorCondition::kShort) {
        problem.kind = shortened;
        fs_.problems.push_back(problem);
    }
}

void Reading::countClusters() {
    for (std::uint8_t value : fs_.fat) {
        if (value == kFatFree) {
            ++fs_.freeClusters;
        } else if (value == kFatReserved) {
            ++fs_.reservedClusters;
        } else {
            ++fs_.usedClusters;
        }
    }
}

void Reading::compareCopies() {
    fs_.fatCopiesAgree = true;
    for (int copy = 0; copy < kFatCopies; ++copy) {
        const int r = layout_.fatSectors[copy];
        if (copy == fs_.fatCopy || sector(layout_.systemTrack, r).held != sectorBytes_) {
            continue;
        }
        const std::uint8_t* values = bytesOf(layout_.systemTrack, r);
        const auto differs = std::mismatch(fs_.fat.begin(), fs_.fat.end(), values);
        if (differs.first == fs_.fat.end()) {
            continue;
        }
        fs_.fatCopiesAgree = false;
        Problem problem;
        problem.kind = ProblemKind::kFatCopiesDiffer;
        problem.cluster = static_cast<int>(differs.first - fs_.fat.begin());
        problem.value = *differs.second;
        placeAt(problem, r);
        fs_.problems.push_back(problem);
    }
}

void Reading::readDirectory() {
    const int perSector = sectorBytes_ / kEntryBytes;
    const int entries = directoryEntryCount(layout_);
    for (int index = 0; index < entries; ++index) {
        const std::uint8_t* bytes =
            bytesOf(layout_.systemTrack, layout_.firstDirectorySector + index / perSector) +
            index % perSector * kEntryBytes;
        if (bytes[kNameOffset] == kEntryUnused) {
            break;
        }
        if (bytes[kNameOffset] == kEntryDeleted) {
            continue;
        }
        Entry entry;
        entry.index = index;
        std::copy_n(bytes + kNameOffset, kNameFieldBytes, entry.nameBytes.begin());
        entry.attribute = bytes[kAttributeOffset];
        entry.firstCluster = bytes[kFirstClusterOffset];
        entry.type = typeOf(entry.attribute);
        fs_.entries.push_back(std::move(entry));
    }
}

bool Reading::walk(Entry& entry, Problem& fault) {
    const int clusters = layout_.clusterCount;
    const int perCluster = layout_.sectorsPerCluster;
    fault.entry = entry.index;
    // The cluster whose FAT value links to `next`; -1 while it is the entry's
    // first cluster.
    int from = -1;
    int next = entry.firstCluster;
    if (next >= clusters) {
        fault.kind = ProblemKind::kFirstClusterOutOfRange;
    } else {
        // Each turn takes a cluster that no file holds yet, or ends: the walk
        // takes at most the cluster count of turns.
        for (;;) {
            const int owner = owners_[static_cast<std::size_t>(next)];
            const std::uint8_t value = fs_.fat[static_cast<std::size_t>(next)];
            if (owner == entry.index) {
                fault.kind = ProblemKind::kCycle;
            } else if (owner != kNoOwner) {
                fault.kind = ProblemKind::kSharedCluster;
                fault.otherEntry = owner;
            } else if (value == kFatFree) {
                fault.kind = ProblemKind::kFreeClusterInChain;
            } else if (value == kFatReserved) {
                fault.kind = ProblemKind::kReservedClusterInChain;
            } else {
                owners_[static_cast<std::size_t>(next)] = entry.index;
                entry.clusters.push_back(next);
                if (value < clusters) {
                    from = next;
                    next = value;
                    continue;
                }
                if (value > kFatLastBase && value <= kFatLastBase + perCluster) {
                    entry.lastClusterSectors = value - kFatLastBase;
                    return false;
                }
                // The cluster's own value is at fault: the file keeps all of
                // it, as it cannot tell how much it uses.
                entry.lastClusterSectors = perCluster;
                fault.kind = value > kFatLastBase && value <= kFatLastRowEnd
                                 ? ProblemKind::kLastCountTooLarge
                                 : ProblemKind::kLinkToNoCluster;
                fault.cluster = next;
                fault.value = value;
                concernLastCluster(fault, entry);
                placeAt(fault, layout_.fatSectors[fs_.fatCopy]);
                return true;
            }
            break;
        }
    }
    // The link to `next` is at fault, and the file ends before it.
    fault.value = next;
    if (from < 0) {
        placeAt(fault, layout_.firstDirectorySector + entry.index / (sectorBytes_ / kEntryBytes));
        return true;
    }
    entry.lastClusterSectors = perCluster;
    fault.cluster = from;
    concernLastCluster(fault, entry);
    placeAt(fault, layout_.fatSectors[fs_.fatCopy]);
    return true;
}

void Reading::takeSectors(Entry& entry) {
    const int perCluster = layout_.sectorsPerCluster;
    std::int64_t offset = 0;
    if (!entry.clusters.empty()) {
        entry.sectors.reserve((entry.clusters.size() - 1) * static_cast<std::size_t>(perCluster) +
                              static_cast<std::size_t>(entry.lastClusterSectors));
    }
    for (std::size_t k = 0; k < entry.clusters.size(); ++k) {
        const int used = k + 1 == entry.clusters.size() ? entry.lastClusterSectors : perCluster;
        for (int s = 0; s < used; ++s) {
            const int place = entry.clusters[k] * perCluster + s;
            const int track = place / layout_.sectorsPerTrack;
            const int r = place % layout_.sectorsPerTrack + kFirstRecord;
            const Slot& slot = sector(track, r);
            const SectorUse use{addressOf(track, r), slot.state, conditionOf(slot), slot.held,
                                offset};
            entry.sectors.push_back(use);
            Problem problem;
            problem.entry = entry.index;
            problem.sector = use.at;
            problem.state = use.state;
            problem.begin = offset;
            problem.end = offset + sectorBytes_;
            if (use.condition == SectorCondition::kMissing) {
                problem.kind = ProblemKind::kSectorMissing;
                entry.problems.push_back(problem);
            } else {
                if (!use.state.plain()) {
                    problem.kind = ProblemKind::kSectorFlagged;
                    problem.end = offset + use.held;
                    entry.problems.push_back(problem);
                }
                if (use.condition == SectorCondition::kShort) {
                    problem.kind = ProblemKind::kSectorShort;
                    problem.begin = offset + use.held;
                    problem.end = offset + sectorBytes_;
                    entry.problems.push_back(problem);
                }
            }
            offset += sectorBytes_;
        }
    }
    entry.size = offset;
}

void Reading::measure(Entry& entry) {
    if (entry.type == FileType::kAscii) {
        entry.textLength = 0;
        for (const SectorUse& use : entry.sectors) {
            const std::uint8_t* bytes = bytesOf(use.at.track, use.at.r);
            const void* mark = std::memchr(bytes, kTextEnd, static_cast<std::size_t>(sectorBytes_));
            const std::uint8_t* end =
                mark != nullptr ? static_cast<const std::uint8_t*>(mark) : bytes + sectorBytes_;
            entry.textLength += end - bytes;
            if (end != bytes + sectorBytes_) {
                entry.textEnded = true;
                break;
            }
        }
    } else if (entry.type == FileType::kMachine && entry.size >= kMachineHeaderBytes) {
        static_assert(kMachineHeaderBytes <= 128, "the header lies in the first sector");
        const SectorAddress& first = entry.sectors.front().at;
        const std::uint8_t* bytes = bytesOf(first.track, first.r);
        entry.loadAddress = readLe16(bytes + kLoadAddressOffset);
        entry.endAddress = readLe16(bytes + kEndAddressOffset);
    }
}

void Reading::readInDiskOrder() {
    const int perCluster = layout_.sectorsPerCluster;
    const int perTrack = layout_.sectorsPerTrack;
    std::vector<bool> wanted(slots_.size());
    for (const Entry& entry : fs_.entries) {
        for (std::size_t k = 0; k < entry.clusters.size(); ++k) {
            const int used = k + 1 == entry.clusters.size() ? entry.lastClusterSectors : perCluster;
            for (int s = 0; s < used; ++s) {
                wanted[static_cast<std::size_t>(entry.clusters[k] * perCluster + s)] = true;
            }
        }
    }
    // The tracks in the disk's order, so that the reader's window, which
    // holds the disk's start, moves on through it once. The sectors that a search
    // finds depend on the place where their track starts alone, so the
    // wanted sectors of every track that starts at one place are read in one
    // pass over its records: however many tracks point at one long track,
    // its records are read once.
    const int tracks = trackCount(layout_);
    // The tracks by the place where they start, each track alone where it is
    // not usable; in the disk's order among those of one place.
    std::vector<std::pair<std::int64_t, int>> places;
    places.reserve(static_cast<std::size_t>(tracks));
    for (int t = 0; t < tracks; ++t) {
        places.emplace_back(image_.trackUsable(t) ? image_.trackOffset(t) : -1 - t, t);
    }
    std::sort(places.begin(), places.end());
    // Each track's place among them, and the groups in the order of their
    // first tracks.
    std::vector<std::size_t> placeOfTrack(static_cast<std::size_t>(tracks));
    for (std::size_t i = 0; i < places.size(); ++i) {
        placeOfTrack[static_cast<std::size_t>(places[i].second)] = i;
    }
    std::vector<SectorId> ids;
    std::vector<std::uint8_t*> buffers;
    std::vector<int> slotsRead;
    std::vector<ReadResult> results;
    for (int track = 0; track < tracks; ++track) {
        const std::size_t first = placeOfTrack[static_cast<std::size_t>(track)];
        // A later track of a place was read with the first of it.
        if (first > 0 && places[first - 1].first == places[first].first) {
            continue;
        }
        ids.clear();
        buffers.clear();
        slotsRead.clear();
        for (std::size_t i = first; i < places.size() && places[i].first == places[first].first;
             ++i) {
            const int t = places[i].second;
            for (int r = kFirstRecord; r < kFirstRecord + perTrack; ++r) {
                const int place = placeOf(t, r);
                Slot& slot = slots_[static_cast<std::size_t>(place)];
                if (!wanted[static_cast<std::size_t>(place)] || slot.read) {
                    continue;
                }
                slot.read = true;
                const SectorAddress at = addressOf(t, r);
                ids.push_back({static_cast<std::uint8_t>(at.c), static_cast<std::uint8_t>(at.h),
                               static_cast<std::uint8_t>(at.r), static_cast<std::uint8_t>(at.n)});
                buffers.push_back(bytesOf(t, r));
                slotsRead.push_back(place);
            }
        }
        results.assign(ids.size(), ReadResult{});
        image_.readSectors(track, ids.data(), static_cast<int>(ids.size()), buffers.data(),
                           sectorBytes_, results.data());
        for (std::size_t k = 0; k < ids.size(); ++k) {
            note(slots_[static_cast<std::size_t>(slotsRead[k])], results[k]);
        }
    }
}

void Reading::readFiles(Reach reach) {
    for (int r = layout_.firstDirectorySector; r <= layout_.lastDirectorySector; ++r) {
        noteSystemSector(r, ProblemKind::kDirectorySectorFlagged,
                         ProblemKind::kDirectorySectorShort, ProblemKind::kDirectorySectorMissing);
    }
    for (int r : layout_.fatSectors) {
        noteSystemSector(r, ProblemKind::kFatSectorFlagged, ProblemKind::kFatSectorShort,
                         ProblemKind::kFatSectorMissing);
    }
    compareCopies();
    countClusters();
    readDirectory();
    if (reach == Reach::kFiles) {
        fs_.data.assign(
            static_cast<std::size_t>(sectorCount(layout_)) * static_cast<std::size_t>(sectorBytes_),
            0);
        std::copy(systemTrack_.begin(), systemTrack_.end(),
                  dataOf(layout_.systemTrack, kFirstRecord));
        readChains();
    }
    nameEntries();
}

void Reading::readChains() {
    // The chains first, which the FAT alone tells; then the sectors of the
    // files, read in the order of the disk from the system track on, where
    // the reader's window stands, so that the window moves on through the
    // disk instead of back and forth along the chains.
    std::vector<Problem> faults(fs_.entries.size());
    std::vector<bool> faulted(fs_.entries.size());
    for (std::size_t i = 0; i < fs_.entries.size(); ++i) {
        faulted[i] = walk(fs_.entries[i], faults[i]);
    }
    readInDiskOrder();
    for (std::size_t i = 0; i < fs_.entries.size(); ++i) {
        Entry& entry = fs_.entries[i];
        takeSectors(entry);
        if (faulted[i]) {
            entry.problems.push_back(faults[i]);
        }
        measure(entry);
    }
}

void Reading::nameEntries() {
    std::vector<NameField> fields;
    fields.reserve(fs_.entries.size());
    for (const Entry& entry : fs_.entries) {
        fields.push_back(entry.nameBytes);
    }
    const std::vector<HostName> names = hostNames(fields);
    for (std::size_t i = 0; i < names.size(); ++i) {
        Entry& entry = fs_.entries[i];
        entry.hostName = names[i].name;
        if (names[i].sameNameAs >= 0) {
            entry.sameNameAs = fs_.entries[static_cast<std::size_t>(names[i].sameNameAs)].index;
        }
    }
}

}  // namespace

bool readsMediaType(const Layout& layout, int mediaType) {
    return mediaType == layout.mediaType ||
           std::find(std::begin(kMediaTypes), std::end(kMediaTypes), mediaType) ==
               std::end(kMediaTypes);
}

FileType typeOf(std::uint8_t attribute) {
    if ((attribute & kAttributeBasic) != 0) {
        return FileType::kBasic;
    }
    return (attribute & kAttributeMachine) != 0 ? FileType::kMachine : FileType::kAscii;
}

FileSystem read(D88Image& image, Reach reach) {
    FileSystem fileSystem;
    if (image.diskOffset() < 0) {
        return fileSystem;
    }
    Verdict verdict = Verdict::kOtherMediaType;
    for (const Layout& layout : kLayouts) {
        if (!readsMediaType(layout, image.mediaType())) {
            continue;
        }
        fileSystem = FileSystem{};
        Reading reading(image, layout, fileSystem);
        if (reading.recognise()) {
            reading.readFiles(reach);
            return fileSystem;
        }
        verdict = fileSystem.verdict;
    }
    const int readError = fileSystem.readError;
    fileSystem = FileSystem{};
    fileSystem.verdict = verdict;
    fileSystem.readError = readError;
    return fileSystem;
}

std::vector<std::uint8_t> fileBytes(const FileSystem& fileSystem, const Entry& entry,
                                    Contents contents) {
    std::vector<std::uint8_t> bytes;
    if (fileSystem.layout == nullptr) {
        return bytes;
    }
    const Layout& layout = *fileSystem.layout;
    const std::size_t sectorBytes = static_cast<std::size_t>(layout.sectorBytes);
    bytes.reserve(entry.sectors.size() * sectorBytes);
    for (const SectorUse& use : entry.sectors) {
        const std::size_t place = static_cast<std::size_t>(use.at.track) *
                                      static_cast<std::size_t>(layout.sectorsPerTrack) +
                                  static_cast<std::size_t>(use.at.r - kFirstRecord);
        const auto from =
            fileSystem.data.begin() + static_cast<std::ptrdiff_t>(place * sectorBytes);
        bytes.insert(bytes.end(), from, from + static_cast<std::ptrdiff_t>(sectorBytes));
    }
    bytes.resize(static_cast<std::size_t>(fileLength(entry, contents)));
    return bytes;
}

std::int64_t fileLength(const Entry& entry, Contents contents) {
    // A text ends at its mark.
    return contents == Contents::kToTheTextEnd && entry.textEnded ? entry.textLength : entry.size;
}

std::vector<DiskFileSystem> readDisks(D88Image& image, int chosen, bool keepData) {
    std::vector<DiskFileSystem> disks;
    // The place of each disk read, in the order of `disks`; -1 for one whose
    // header could not be read.
    std::vector<std::int64_t> offsets;
    for (int index = 0; index < image.diskCount(); ++index) {
        if (chosen >= 0 && index != chosen) {
            continue;
        }
        DiskFileSystem disk;
        disk.index = index;
        if (!image.selectDisk(index)) {
            disk.error = image.error();
            disks.push_back(std::move(disk));
            offsets.push_back(-1);
            continue;
        }
        disk.headerRead = true;
        disk.mediaType = image.mediaType();
        offsets.push_back(image.diskOffset());
        const auto earlier = std::find(offsets.begin(), offsets.end() - 1, offsets.back());
        if (earlier != offsets.end() - 1) {
            disk.fileSystem = disks[static_cast<std::size_t>(earlier - offsets.begin())].fileSystem;
        } else {
            disk.fileSystem = read(image);
            if (!keepData) {
                disk.fileSystem.data = std::vector<std::uint8_t>();
            }
        }
        disks.push_back(std::move(disk));
    }
    return disks;
}

}  // namespace d88::n88basic
