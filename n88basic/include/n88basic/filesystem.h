// SPDX-License-Identifier: MIT
// The file system of N88-BASIC, read off the current disk of a D88 image: its
// directory, each file's cluster chain and sectors with their stored states,
// each file's bytes as far as the disk holds them, and the problems met on
// the way, each with its kind and place. It never prints.
#ifndef N88BASIC_FILESYSTEM_H
#define N88BASIC_FILESYSTEM_H

#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/d88image.h"
#include "n88basic/names.h"

namespace d88::n88basic {

// The FAT copies that a disk keeps.
inline constexpr int kFatCopies = 3;
// The record numbers of a track start at 1.
inline constexpr int kFirstRecord = 1;

// Where a layout of the file system keeps what. Tracks are numbered as the
// D88 track table numbers them, cylinder × heads + head; a cluster is
// `sectorsPerCluster` sectors, and cluster c starts at sector c ×
// sectorsPerCluster counted through the disk from track 0's first record on.
struct Layout {
    const char* name;
    int mediaType;
    int heads;
    int sectorsPerTrack;
    // Every sector is 128 << sizeCode bytes, `sectorBytes`.
    int sizeCode;
    int sectorBytes;
    // The system track, and its cylinder and head.
    int systemTrack;
    int systemCylinder;
    int systemHead;
    // The system track's records: the directory from the first to the last
    // of these, the ID sector, and the FAT copies in order.
    int firstDirectorySector;
    int lastDirectorySector;
    int idSector;
    int fatSectors[kFatCopies];
    int sectorsPerCluster;
    int clusterCount;
    // The clusters that hold the system track, which the FAT copy read must
    // mark reserved.
    int systemClusters[2];
};

inline constexpr Layout kLayouts[] = {
    // 2D: 40 cylinders × 2 heads × 16 sectors of 256 bytes; the system track
    // is cylinder 18, head 1, and clusters are 8 sectors, 0x00-0x9F.
    {"2D", kMedia2D, 2, 16, 1, 256, 37, 18, 1, 1, 12, 13, {14, 15, 16}, 8, 160, {0x4A, 0x4B}},
};

// Whether a disk whose header gives `mediaType` is read in `layout`: the
// type is the layout's, or none that D88 names.
bool readsMediaType(const Layout& layout, int mediaType);

// The tracks and sectors that a layout's clusters fill.
constexpr int sectorCount(const Layout& layout) {
    return layout.clusterCount * layout.sectorsPerCluster;
}
constexpr int trackCount(const Layout& layout) {
    return sectorCount(layout) / layout.sectorsPerTrack;
}
// The FAT: one byte per cluster, at the cluster's number. A value below the
// cluster count links to the next cluster. kFatLastBase + k, for k from 1 to
// the sectors of a cluster, marks the last cluster, of which the file uses k
// sectors; the values of that row up to kFatLastRowEnd mark a last cluster
// too, with a count above a cluster's sectors. Every other value links to no
// cluster: the others up to 0xC0, and 0xD0-0xFD.
inline constexpr std::uint8_t kFatFree = 0xFF;
inline constexpr std::uint8_t kFatReserved = 0xFE;
inline constexpr std::uint8_t kFatLastBase = 0xC0;
inline constexpr std::uint8_t kFatLastRowEnd = 0xCF;

// A directory entry: the name field (names.h), then these; the rest is
// reserved.
inline constexpr int kEntryBytes = 16;
inline constexpr int kNameOffset = 0;
inline constexpr int kExtensionOffset = kNameOffset + kNameBytes;
inline constexpr int kAttributeOffset = 9;
inline constexpr int kFirstClusterOffset = 10;
// An entry's first byte: a deleted entry, and one never used, which ends the
// directory.
inline constexpr std::uint8_t kEntryDeleted = 0x00;
inline constexpr std::uint8_t kEntryUnused = 0xFF;

constexpr int directoryEntryCount(const Layout& layout) {
    return (layout.lastDirectorySector - layout.firstDirectorySector + 1) * layout.sectorBytes /
           kEntryBytes;
}

// The bits of an entry's attribute.
inline constexpr std::uint8_t kAttributeMachine = 0x01;
inline constexpr std::uint8_t kAttributeWriteProtected = 0x10;
// Saved with ",P".
inline constexpr std::uint8_t kAttributeEncrypted = 0x20;
inline constexpr std::uint8_t kAttributeReadAfterWrite = 0x40;
inline constexpr std::uint8_t kAttributeBasic = 0x80;

// An ASCII file ends at its first kTextEnd; a machine-code file starts with
// its load address and its end address, 2 bytes each, little-endian.
inline constexpr std::uint8_t kTextEnd = 0x1A;
inline constexpr int kLoadAddressOffset = 0;
inline constexpr int kEndAddressOffset = 2;
inline constexpr int kMachineHeaderBytes = 4;

enum class FileType { kAscii, kBasic, kMachine };

// Tokenized BASIC when kAttributeBasic is set, whatever else is; else machine
// code when kAttributeMachine is; else ASCII.
FileType typeOf(std::uint8_t attribute);

// Why a disk is read as N88-BASIC or not.
enum class Verdict {
    kN88Basic,
    // No disk is current.
    kNoDisk,
    // The header gives another of kMediaTypes than every layout's.
    kOtherMediaType,
    // No FAT copy is stored whole at its ID: the system track is absent, or
    // its sectors are missing, short or of another size.
    kNoFat,
    // As kNoFat, where a read of the image failed (FileSystem::readError).
    kUnreadable,
    // No copy read whole marks the system track's clusters reserved.
    kSystemTrackNotReserved,
};

// What the image holds of a sector that a file takes bytes from: all of it,
// a part (the rest of it is zero in the file), or nothing (zeros), as when
// no record of its ID is found.
enum class SectorCondition { kWhole, kShort, kMissing };

// A sector that a file takes bytes from, in file order. The file takes all of
// a sector's bytes; `held` of them came from the image.
struct SectorUse {
    SectorAddress at;
    // As stored, when the image held at least one of its bytes; plain
    // otherwise.
    SectorState state;
    SectorCondition condition;
    int held;
    // Where its bytes start in the file.
    std::int64_t offset;
};

enum class ProblemKind {
    // A file's sectors. Stored with an error or a mark (a state not plain):
    // the file holds its bytes as stored. Short or missing: zeros stand for
    // the bytes that the image lacks.
    kSectorFlagged,
    kSectorShort,
    kSectorMissing,
    // A file's chain, which ends at the fault. The FAT value of a cluster
    // that the chain reaches: a value that links to no cluster, or a last
    // cluster's count above its sectors; the file holds that cluster whole.
    kLinkToNoCluster,
    kLastCountTooLarge,
    // A link (a FAT value, or the entry's first cluster) to a cluster that
    // the file holds already, to a free or reserved one, or to one that an
    // earlier file in directory order holds (`otherEntry`), which keeps it;
    // the file ends before it. A first cluster that is no cluster of the
    // layout; the file is empty.
    kCycle,
    kFreeClusterInChain,
    kReservedClusterInChain,
    kSharedCluster,
    kFirstClusterOutOfRange,
    // The disk's. A FAT copy read whole that differs from the one read, at
    // `cluster` first, where it holds `value`.
    kFatCopiesDiffer,
    // A directory or FAT sector stored with an error or a mark, short or
    // missing. The entries of a directory sector read with zeros in place of
    // missing bytes, and those read as deleted entries.
    kDirectorySectorFlagged,
    kDirectorySectorShort,
    kDirectorySectorMissing,
    kFatSectorFlagged,
    kFatSectorShort,
    kFatSectorMissing,
};

// A problem and its place.
struct Problem {
    ProblemKind kind;
    // The directory index of the file it concerns; -1 for the disk's.
    int entry = -1;
    // The bytes of the file that it concerns, [begin, end): a sector's bytes
    // that came from a flagged sector, or that are zeros; for a chain fault,
    // the bytes of the cluster whose FAT value is at fault, which the file
    // holds whole, and an empty range at the file's end when the link at
    // fault is the entry's first cluster.
    std::int64_t begin = 0;
    std::int64_t end = 0;
    // The cluster whose FAT value is at fault, -1 when the link is the
    // entry's; and the value: the FAT byte, or the entry's first cluster.
    int cluster = -1;
    int value = -1;
    // For kSharedCluster, the directory index of the file that keeps it.
    int otherEntry = -1;
    // The sector that stores what is at fault: a file's sector, the FAT copy
    // read (for its values), the entry's directory sector (for its first
    // cluster), or the disk's sector; and its state as stored.
    SectorAddress sector{};
    SectorState state{};
};

// A live entry of the directory and what its file holds.
struct Entry {
    // Its place in the directory, from 0.
    int index = 0;
    NameField nameBytes{};
    std::uint8_t attribute = 0;
    std::uint8_t firstCluster = 0;
    FileType type = FileType::kAscii;
    // The host name (names.h), and when it is renamed because an earlier
    // entry has its name, that entry's directory index; -1 otherwise.
    std::string hostName;
    int sameNameAs = -1;
    // The clusters that the file holds, in chain order, and the sectors of
    // the last of them that it uses: all of them when the chain ends at a
    // fault, and 0 when it holds none.
    std::vector<int> clusters;
    int lastClusterSectors = 0;
    // The bytes of its used sectors.
    std::int64_t size = 0;
    // For an ASCII file, its bytes up to its first kTextEnd, or all of them
    // when none holds it (`textEnded` false); -1 otherwise.
    std::int64_t textLength = -1;
    bool textEnded = false;
    // For a machine-code file of at least kMachineHeaderBytes, its load and
    // end addresses; -1 otherwise.
    int loadAddress = -1;
    int endAddress = -1;
    std::vector<SectorUse> sectors;
    // Its problems: the sectors' in file order, then the chain's fault.
    std::vector<Problem> problems;

    // The file is whole and every byte of it came from a plain sector.
    bool whole() const { return problems.empty(); }
};

struct FileSystem {
    Verdict verdict = Verdict::kNoDisk;
    // The layout read, null unless the verdict is kN88Basic.
    const Layout* layout = nullptr;
    // The FAT copy read, from 0: the first stored plain and read whole whose
    // every value is legal (a link to a cluster, a last cluster's count up to
    // a cluster's sectors, reserved or free), or else the first read whole;
    // either marks the system track's clusters reserved.
    int fatCopy = -1;
    // Every other copy read whole holds the same values.
    bool fatCopiesAgree = false;
    // The copy's values, one per cluster.
    std::vector<std::uint8_t> fat;
    // The copy's clusters by value: free, reserved, and used (every other
    // value), which add up to the cluster count.
    int freeClusters = 0;
    int reservedClusters = 0;
    int usedClusters = 0;
    // The live entries in directory order, up to the first entry never used.
    std::vector<Entry> entries;
    // The disk's problems: the directory sectors', the FAT sectors', then
    // the copies that differ.
    std::vector<Problem> problems;
    // The errno of a read of the image that failed, 0 when none did; what the
    // read did not deliver counts as missing.
    int readError = 0;
    // The sectors read, sectorBytes each, in the layout's order (track, then
    // record): the bytes that the image holds of each, zeros for what it
    // lacks and for the sectors not read. Empty for Reach::kDirectory.
    std::vector<std::uint8_t> data;

    bool recognised() const { return verdict == Verdict::kN88Basic; }
};

// How far a read goes: the whole file system, or the system track alone,
// for a summary of the disk.
enum class Reach {
    // Every file's chain, sectors, size, text length, addresses and problems.
    kFiles,
    // The verdict, the layout, the FAT and its counts, the disk's problems
    // and the live entries with their names, attributes and types; nothing
    // of their files: no clusters, sectors, sizes or problems.
    kDirectory,
};

// Reads the file system of the current disk of `image`. Reads each sector
// that it needs at most once: the system track's directory and FAT sectors
// and, for Reach::kFiles, the sectors of the files' clusters. A chain walk
// takes at most as many steps as there are clusters, and the directory at
// most its entries.
FileSystem read(D88Image& image, Reach reach = Reach::kFiles);

// One disk of an image and its file system.
struct DiskFileSystem {
    int index = 0;
    // False when its header could not be read (`error`); it holds nothing
    // then.
    bool headerRead = false;
    int error = 0;
    // The media type of its header.
    int mediaType = -1;
    FileSystem fileSystem;
};

// The file system of every disk of `image`, in the order of the disks, or of
// disk `chosen` alone when it is not -1. A disk at the place of an earlier
// one, where a size of 0 or a negative one leads the reader back, is that
// disk again: it is read once. Without `keepData`, each file system's data
// is let go once it is read, for a caller that takes no file's bytes.
std::vector<DiskFileSystem> readDisks(D88Image& image, int chosen, bool keepData);

// What of a file is taken: every used sector of it, `size` bytes, or, as a
// file is taken off the disk, an ASCII file up to its end mark.
enum class Contents { kEverySector, kToTheTextEnd };

// The bytes of `entry`'s file, salvaged: each sector's bytes as stored, zeros
// where the image lacks them (`entry.sectors` tells which), as far as
// `contents` says.
std::vector<std::uint8_t> fileBytes(const FileSystem& fileSystem, const Entry& entry,
                                    Contents contents = Contents::kEverySector);

// How many bytes fileBytes gives for `entry` with `contents`, without taking
// them.
std::int64_t fileLength(const Entry& entry, Contents contents);

}  // namespace d88::n88basic

#endif
