// SPDX-License-Identifier: MIT
// In-process tests of the N88-BASIC file system: disks built by the fixture
// writer's N88-BASIC builder are opened from memory and read, and the
// directory, each file's chain, sectors and bytes, and every problem and its
// place are checked, as well as the host names.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "diskimage/d88image.h"
#include "failingsource.h"
#include "fixtures/d88writer.h"
#include "fixtures/n88writer.h"
#include "gtest/gtest.h"
#include "n88basic/filesystem.h"
#include "n88basic/names.h"

namespace {

namespace n88 = fixture::n88;
using d88::D88Image;
using d88::n88basic::Contents;
using d88::n88basic::Entry;
using d88::n88basic::FileSystem;
using d88::n88basic::FileType;
using d88::n88basic::NameField;
using d88::n88basic::Problem;
using d88::n88basic::ProblemKind;
using d88::n88basic::SectorCondition;
using d88::n88basic::SectorUse;
using d88::n88basic::Verdict;
using fixture::Bytes;
using fixture::Disk;
using testing_support::FailingSource;

// Builds N88-BASIC disks in memory, damages them in chosen ways and compares what the reader
// reports with values written out by hand. The larger groups are table-driven: a case holds a
// function that builds or spoils a Disk, readDisk or readImage turns that disk into a D88 image
// and reads it, and one parameterised test compares the resulting FileSystem with the case.
// readImage also runs checkInvariants, so a case checks the general rules besides its own values;
// tests that open their own source call it themselves where they want it. Problems are compared as
// ProblemValues tuples. Setup order matters: deleteAll comes before the files are added, and the
// damage comes after them.
constexpr std::int64_t kSector = 256;
// 8 sectors of 256 bytes make 2048 bytes, so the expected byte range of a fault in a file's third
// cluster is 2 * 2048 = 4096 up to 3 * 2048 = 6144.
constexpr std::int64_t kCluster = 8 * kSector;
// The disk's clusters that a formatted disk leaves free: all but the boot
// cluster and the system track's two.
constexpr int kFreeWhenFormatted = n88::kClusters - 3;

// Looks an entry up by its directory index, not by its position in `fs.entries`: deleted entries
// are left out of the list, so the two differ as soon as one precedes a live file. The pointer
// leads into `fs` and is good only while that object lives unchanged; null means that the entry is
// not listed.
const Entry* findEntry(const FileSystem& fs, int index) {
    for (const Entry& entry : fs.entries) {
        if (entry.index == index) {
            return &entry;
        }
    }
    return nullptr;
}

// Gives the directory indexes in listing order, so that one comparison shows both which entries
// were listed and in what order.
std::vector<int> indexes(const FileSystem& fs) {
    std::vector<int> out;
    for (const Entry& entry : fs.entries) {
        out.push_back(entry.index);
    }
    return out;
}

// Marks every entry of the directory deleted, so that it holds no end and
// every entry put on it is read.
void deleteAll(Disk& disk) {
    // Has to run before any file is added, since it overwrites all the entries. A formatted
    // directory ends at its first unused entry, so without this step a file put at entry 20 of an
    // otherwise empty disk would never be reached.
    for (int index = 0; index < n88::kEntries; ++index) {
        n88::putEntryBytes(disk, index, {n88::kDeleted});
    }
}

// The readable text of `count` bytes.
Bytes text(std::size_t count) {
    // The pattern is a newline at each 64th byte and otherwise a letter from A to Z, so the end
    // mark 0x1A cannot occur in it and a text ends only where a test appends the mark. As 64 and
    // 26 do not divide 256, neighbouring sectors differ, and sectors read in the wrong order show
    // up in a comparison.
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(i % 64 == 63 ? '\n' : 'A' + i % 26);
    }
    return out;
}

// `a` is taken by value, so the caller's bytes stay as they are and the copy is extended and
// returned.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `bytes` with zeros after them up to `size`.
Bytes padded(Bytes bytes, std::size_t size) {
    // A size below the current one would cut bytes off instead, so callers pass the length of the
    // used sectors, which is at least that of the contents: 100 bytes in one sector are padded to
    // 256.
    bytes.resize(size, 0x00);
    return bytes;
}

// The bytes that the fixture stores in the used sectors of `clusters`, each
// sector's 256, read off the fixture itself.
Bytes storedBytes(Disk& disk, const std::vector<int>& clusters, int lastSectors) {
    // Walks the clusters in chain order and takes all 8 sectors of each but the last, from which
    // it takes `lastSectors`. No clusters give no bytes. It reads the disk as it is at the call,
    // so a test that goes on to spoil a sector must call it first to get the undamaged contents.
    Bytes out;
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        const int used = k + 1 == clusters.size() ? lastSectors : n88::kClusterSectors;
        for (int s = 0; s < used; ++s) {
            Bytes data =
                n88::sectorAt(disk, n88::clusterTrack(clusters[k]), n88::clusterR(clusters[k], s))
                    .data;
            // A sector that the fixture holds short is filled up with zeros, so each one adds
            // exactly 256 bytes and those after it keep their offsets.
            data.resize(n88::kSectorBytes, 0x00);
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    return out;
}

// Both the expected and the reported problems pass through these names before they are compared,
// so each kind needs a text of its own: two kinds with the same text would count as equal. The
// switch has no default, which lets a compiler warn when a new kind has no case here.
std::string kindName(ProblemKind kind) {
    switch (kind) {
        case ProblemKind::kSectorFlagged:
            return "sector flagged";
        case ProblemKind::kSectorShort:
            return "sector short";
        case ProblemKind::kSectorMissing:
            return "sector missing";
        case ProblemKind::kLinkToNoCluster:
            return "link to no cluster";
        case ProblemKind::kLastCountTooLarge:
            return "last count too large";
        case ProblemKind::kCycle:
            return "cycle";
        case ProblemKind::kFreeClusterInChain:
            return "free cluster in chain";
        case ProblemKind::kReservedClusterInChain:
            return "reserved cluster in chain";
        case ProblemKind::kSharedCluster:
            return "shared cluster";
        case ProblemKind::kFirstClusterOutOfRange:
            return "first cluster out of range";
        case ProblemKind::kFatCopiesDiffer:
            return "FAT copies differ";
        case ProblemKind::kDirectorySectorFlagged:
            return "directory sector flagged";
        case ProblemKind::kDirectorySectorShort:
            return "directory sector short";
        case ProblemKind::kDirectorySectorMissing:
            return "directory sector missing";
        case ProblemKind::kFatSectorFlagged:
            return "FAT sector flagged";
        case ProblemKind::kFatSectorShort:
            return "FAT sector short";
        case ProblemKind::kFatSectorMissing:
            return "FAT sector missing";
    }
    // Reached only by a value that is none of the enumerators above.
    return "?";
}

// A problem as values that a failed check prints whole: kind, entry, byte
// range, cluster, value, other entry, the sector's track and R, and its
// status byte.
using ProblemValues =
    std::tuple<std::string, int, std::int64_t, std::int64_t, int, int, int, int, int, int>;

// The order here must match the expected tuples written out in the cases. The last six fields are
// plain ints, so swapping two of them would still compile. The sector's C, H and N are left out;
// tests that care about them compare them separately.
ProblemValues values(const Problem& p) {
    return {kindName(p.kind), p.entry,      p.begin,        p.end,      p.cluster,
            p.value,          p.otherEntry, p.sector.track, p.sector.r, p.state.status};
}

// Keeps the order of the list, so a comparison of two such vectors also checks the order in which
// problems are reported.
std::vector<ProblemValues> values(const std::vector<Problem>& problems) {
    std::vector<ProblemValues> out;
    for (const Problem& p : problems) {
        out.push_back(values(p));
    }
    return out;
}

// What holds of every reading: the clusters by value add up, no cluster
// goes to two files, and each file's sectors, size, bytes and problems agree
// with one another.
void checkInvariants(const FileSystem& fs) {
    // A disk that is not recognised must give nothing at all: no layout, entries, problems or
    // data. The checks below rely on a layout and a full FAT, so the function returns here.
    if (!fs.recognised()) {
        EXPECT_EQ(fs.layout, nullptr);
        EXPECT_TRUE(fs.entries.empty());
        EXPECT_TRUE(fs.problems.empty());
        EXPECT_TRUE(fs.data.empty());
        return;
    }
    // A fatal assertion leaves only this function, and gtest allows it only in one that returns
    // void. That is why the checks stand apart from readImage, which returns a value; after a
    // failure here the calling test goes on.
    ASSERT_NE(fs.layout, nullptr);
    ASSERT_EQ(fs.fat.size(), static_cast<std::size_t>(n88::kClusters));
    // Used clusters are those that are neither free nor reserved, so clusters with illegal FAT
    // values count as used and the three numbers still add up to the whole disk.
    EXPECT_EQ(fs.usedClusters + fs.freeClusters + fs.reservedClusters, n88::kClusters);
    EXPECT_EQ(fs.freeClusters, std::count(fs.fat.begin(), fs.fat.end(), n88::kFree));
    EXPECT_EQ(fs.reservedClusters, std::count(fs.fat.begin(), fs.fat.end(), n88::kReserved));
    // Clusters 0x4A and 0x4B are 74 and 75, the two halves of track 37, where the FAT and the
    // directory lie. A FAT that does not reserve both is not accepted as one of N88-BASIC, so a
    // recognised disk has them reserved.
    EXPECT_EQ(fs.fat[0x4A], n88::kReserved);
    EXPECT_EQ(fs.fat[0x4B], n88::kReserved);
    EXPECT_LE(fs.entries.size(), static_cast<std::size_t>(n88::kEntries));
    // Declared outside the loop, so a cluster that turns up twice is caught both within one chain
    // and between two files.
    std::set<int> held;
    int previous = -1;
    for (const Entry& entry : fs.entries) {
        SCOPED_TRACE("entry " + std::to_string(entry.index));
        // Directory indexes must rise strictly, which rules out both a repeated entry and a
        // listing out of order. Starting `previous` at -1 lets entry 0 pass.
        EXPECT_GT(entry.index, previous);
        previous = entry.index;
        for (int cluster : entry.clusters) {
            ASSERT_GE(cluster, 0);
            ASSERT_LT(cluster, n88::kClusters);
            EXPECT_TRUE(held.insert(cluster).second) << "cluster " << cluster << " twice";
            EXPECT_NE(fs.fat[static_cast<std::size_t>(cluster)], n88::kFree);
            EXPECT_NE(fs.fat[static_cast<std::size_t>(cluster)], n88::kReserved);
        }
        // Every cluster but the last gives 8 sectors. Three clusters with 3 used in the last give
        // 2 * 8 + 3 = 19 sectors, or 4864 bytes. The empty chain is handled apart because `size()
        // - 1` on an unsigned zero would wrap round to a huge number.
        const std::size_t sectors = entry.clusters.empty()
                                        ? 0
                                        : (entry.clusters.size() - 1) * n88::kClusterSectors +
                                              static_cast<std::size_t>(entry.lastClusterSectors);
        EXPECT_EQ(entry.sectors.size(), sectors);
        EXPECT_EQ(entry.size, static_cast<std::int64_t>(sectors) * kSector);
        for (std::size_t i = 0; i < entry.sectors.size(); ++i) {
            const SectorUse& use = entry.sectors[i];
            EXPECT_EQ(use.offset, static_cast<std::int64_t>(i) * kSector);
            EXPECT_GE(use.held, 0);
            EXPECT_LE(use.held, kSector);
            // Whole means all 256 bytes held, and the reverse. The next check runs one way only: a
            // missing sector holds nothing, but a sector that holds nothing may also be short,
            // when its record is there without data.
            EXPECT_EQ(use.condition == SectorCondition::kWhole, use.held == kSector);
            if (use.condition == SectorCondition::kMissing) {
                EXPECT_EQ(use.held, 0);
            }
        }
        // The file's length comes from its sectors and not from what was read, so a missing sector
        // leaves a gap of zeros and the bytes after it keep their offsets.
        const std::vector<std::uint8_t> bytes = d88::n88basic::fileBytes(fs, entry);
        EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), entry.size);
        for (const SectorUse& use : entry.sectors) {
            EXPECT_TRUE(std::all_of(bytes.begin() + use.offset + use.held,
                                    bytes.begin() + use.offset + kSector,
                                    [](std::uint8_t byte) { return byte == 0; }))
                << "the bytes missing of the sector at " << use.offset << " are zero";
        }
        // Problem ranges are half-open and lie inside the file. An empty range at 0 is allowed: an
        // entry whose first cluster is already at fault has size 0 and still reports a problem.
        for (const Problem& problem : entry.problems) {
            EXPECT_EQ(problem.entry, entry.index);
            EXPECT_LE(0, problem.begin);
            EXPECT_LE(problem.begin, problem.end);
            EXPECT_LE(problem.end, entry.size);
        }
        if (entry.type == FileType::kAscii) {
            EXPECT_GE(entry.textLength, 0);
            EXPECT_LE(entry.textLength, entry.size);
            // The text has ended exactly when the byte at `textLength` is the mark 0x1A. Without a
            // mark `textLength` may equal `size`, so the length is compared first and the index
            // never runs past the bytes.
            EXPECT_EQ(entry.textEnded,
                      entry.textLength < entry.size &&
                          bytes[static_cast<std::size_t>(entry.textLength)] == 0x1A);
        } else {
            EXPECT_EQ(entry.textLength, -1);
        }
    }
    // Problems of the disk itself, such as a damaged FAT copy, belong to no file and carry entry
    // -1; those of a file stand in its own entry's list.
    for (const Problem& problem : fs.problems) {
        EXPECT_EQ(problem.entry, -1);
    }
}

// Reads disk `disk` of `image`, and checks what holds of every reading.
FileSystem readImage(const Bytes& image, int disk = 0) {
    // The reader is gone when this function returns, while the tests go on to call fileBytes on
    // the result, so a FileSystem has to hold the file data itself. The disk must be selected
    // before the read, which works on the reader's current disk.
    D88Image reader;
    reader.open(std::make_unique<d88::MemorySource>(image));
    reader.selectDisk(disk);
    FileSystem fs = d88::n88basic::read(reader);
    checkInvariants(fs);
    return fs;
}

// Wraps a single disk into an image, which is then read as disk 0.
FileSystem readDisk(const Disk& disk) { return readImage(fixture::image({disk})); }

// ---------------------------------------------------------------------------
// Files read whole.

struct ExpectedFile {
    // The directory index, which exceeds the position in the list when deleted entries come before
    // the file.
    int index;
    std::string hostName;
    FileType type;
    std::vector<int> clusters;
    int lastClusterSectors;
    // The file's bytes, as its contents were written, zeros after them to
    // the end of its used sectors.
    Bytes bytes;
    // The defaults suit a BASIC file: -1 stands for no text length and no addresses. ASCII cases
    // set the two text fields and machine code cases set the two addresses.
    std::int64_t textLength = -1;
    bool textEnded = false;
    int loadAddress = -1;
    int endAddress = -1;
};

struct ListingCase {
    // The expected files stand in directory order. `usedClusters` is counted from the FAT and not
    // from the listing, so it can exceed what the files hold: where an early end hides three
    // entries, one file is listed and 4 clusters are used.
    std::string name;
    std::function<Disk()> build;
    std::vector<ExpectedFile> files;
    int usedClusters;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in its
// messages. Without it gtest would dump the bytes of the struct, which tell nothing.
void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

std::vector<ListingCase> listingCases() {
    std::vector<ListingCase> cases;
    cases.push_back({"FormattedEmptyDisk", [] { return n88::formattedDisk(); }, {}, 0});

    // Two clusters and 3 sectors of a third, the text ending 8 bytes into
    // the last sector.
    const Bytes ascii = concat(text(2 * n88::kClusterBytes + 2 * n88::kSectorBytes + 8), {0x1A});
    // The text is 2 * 2048 + 2 * 256 + 8 = 4616 bytes and the mark makes it 4617, which needs 19
    // sectors: two full clusters and 3 sectors of the third. The clusters 20, 5 and 90 are out of
    // order on purpose, so the bytes come out right only if the FAT's links are followed.
    // `textLength` is 4616, without the mark.
    cases.push_back({"AsciiOverThreeClustersEndingInC3",
                     [ascii] {
                         Disk disk = n88::formattedDisk();
                         n88::addFile(disk, 0, n88::nameField("LETTER", "TXT"), n88::kAscii,
                                      {20, 5, 90}, ascii);
                         return disk;
                     },
                     {{0,
                       "LETTER.TXT",
                       FileType::kAscii,
                       {20, 5, 90},
                       3,
                       padded(ascii, 19 * n88::kSectorBytes),
                       static_cast<std::int64_t>(ascii.size() - 1),
                       true}},
                     3});

    // Exactly 4096 bytes fill two clusters, so the last cluster must count as 8 used sectors, and
    // no third cluster may be claimed for an empty rest.
    const Bytes basic = text(2 * n88::kClusterBytes);
    cases.push_back(
        {"BasicEndingExactlyOnACluster",
         [basic] {
             Disk disk = n88::formattedDisk();
             n88::addFile(disk, 0, n88::nameField("GAME", "BAS"), n88::kBasic, {40, 41}, basic);
             return disk;
         },
         {{0, "GAME.BAS", FileType::kBasic, {40, 41}, 8, basic}},
         2});

    // The first four bytes are two addresses with the low byte first: 00 C0 gives the load address
    // 0xC000 and FF C1 the end address 0xC1FF. They are part of the stored bytes, so 4 + 508 = 512
    // bytes fill two sectors and fileBytes returns them too.
    const Bytes machine = concat({0x00, 0xC0, 0xFF, 0xC1}, text(2 * n88::kSectorBytes - 4));
    cases.push_back(
        {"MachineCodeWithItsAddresses",
         [machine] {
             Disk disk = n88::formattedDisk();
             n88::addFile(disk, 0, n88::nameField("LOADER", ""), n88::kMachine, {60}, machine);
             return disk;
         },
         {{0, "LOADER", FileType::kMachine, {60}, 2, machine, -1, false, 0xC000, 0xC1FF}},
         1});

    // The attribute's other bits leave the type as it is; BASIC wins over
    // machine code.
    const Bytes small = text(100);
    // The machine code file takes its addresses from the same pattern text, which starts with
    // ABCD: 'A' | 'B' << 8 is 0x4241 and 'C' | 'D' << 8 is 0x4443. File A has neither type bit and
    // so is ASCII; its 100 bytes carry no mark, so its text length is the whole sector, 256.
    cases.push_back(
        {"TypeFromTheAttribute",
         [small] {
             Disk disk = n88::formattedDisk();
             n88::addFile(disk, 0, n88::nameField("P", ""),
                          n88::kBasic | n88::kEncrypted | n88::kWriteProtected, {1}, small);
             n88::addFile(disk, 1, n88::nameField("M", ""), n88::kMachine | n88::kReadAfterWrite,
                          {2}, small);
             n88::addFile(disk, 2, n88::nameField("B", ""), n88::kBasic | n88::kMachine, {3},
                          small);
             n88::addFile(disk, 3, n88::nameField("A", ""), n88::kWriteProtected, {4}, small);
             return disk;
         },
         {{0, "P", FileType::kBasic, {1}, 1, padded(small, 256)},
          {1,
           "M",
           FileType::kMachine,
           {2},
           1,
           padded(small, 256),
           -1,
           false,
           'A' | 'B' << 8,
           'C' | 'D' << 8},
          {2, "B", FileType::kBasic, {3}, 1, padded(small, 256)},
          {3, "A", FileType::kAscii, {4}, 1, padded(small, 256), 256, false}},
         4});

    // Deleting a file takes two steps here, as its entry and its cluster are marked apart. Without
    // the call that frees cluster 7, the disk would count 2 used clusters instead of 1.
    cases.push_back(
        {"DeletedEntryBeforeALiveOne",
         [small] {
             Disk disk = n88::formattedDisk();
             n88::addFile(disk, 0, n88::nameField("OLD", "BAS"), n88::kBasic, {7}, small);
             n88::putEntryBytes(disk, 0, {n88::kDeleted});
             n88::setFat(disk, 7, n88::kFree);
             n88::addFile(disk, 1, n88::nameField("NEW", "BAS"), n88::kBasic, {8}, small);
             return disk;
         },
         {{1, "NEW.BAS", FileType::kBasic, {8}, 1, padded(small, 256)}},
         1});

    // Entry 1 becomes the end of the directory, so entries 2 and 40 are not listed although they
    // are intact. Clusters 7 to 10 are still taken in the FAT, hence the 4 used clusters beside
    // one listed file.
    cases.push_back(
        {"EarlyEndHidesTheEntriesAfterIt",
         [small] {
             Disk disk = n88::formattedDisk();
             n88::addFile(disk, 0, n88::nameField("FIRST", ""), n88::kBasic, {7}, small);
             n88::addFile(disk, 1, n88::nameField("GHOST", ""), n88::kBasic, {8}, small);
             n88::putEntryBytes(disk, 1, {n88::kUnused});
             n88::addFile(disk, 2, n88::nameField("AFTER", ""), n88::kBasic, {9}, small);
             n88::addFile(disk, 40, n88::nameField("LATER", ""), n88::kBasic, {10}, small);
             return disk;
         },
         {{0, "FIRST", FileType::kBasic, {7}, 1, padded(small, 256)}},
         4});

    // The directory's last entry is read, and the deleted ones before it are
    // passed over.
    cases.push_back({"LastEntryOfTheDirectory",
                     [small] {
                         Disk disk = n88::formattedDisk();
                         deleteAll(disk);
                         n88::addFile(disk, n88::kEntries - 1, n88::nameField("END", ""),
                                      n88::kBasic, {0x9F}, small);
                         return disk;
                     },
                     {{n88::kEntries - 1, "END", FileType::kBasic, {0x9F}, 1, padded(small, 256)}},
                     1});

    // A disk whose header names no media type is read by its FAT.
    cases.push_back({"UnknownMediaType",
                     [small] {
                         Disk disk = n88::formattedDisk();
                         disk.mediaType = 0x05;
                         n88::addFile(disk, 0, n88::nameField("X", ""), n88::kBasic, {1}, small);
                         return disk;
                     },
                     {{0, "X", FileType::kBasic, {1}, 1, padded(small, 256)}},
                     1});

    // A text without its mark is its used sectors whole.
    cases.push_back({"AsciiWithoutItsMark",
                     [] {
                         Disk disk = n88::formattedDisk();
                         n88::addFile(disk, 0, n88::nameField("NOTE", ""), n88::kAscii, {1},
                                      text(512));
                         return disk;
                     },
                     {{0, "NOTE", FileType::kAscii, {1}, 2, text(512), 512, false}},
                     1});
    return cases;
}

class ListingTest : public testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, ReadsEveryFileWhole) {
    const ListingCase& c = GetParam();
    const FileSystem fs = readDisk(c.build());
    // Fatal, because the next line follows `fs.layout`, which is null unless the disk was
    // recognised.
    ASSERT_EQ(fs.verdict, Verdict::kN88Basic);
    EXPECT_STREQ(fs.layout->name, "2D");
    EXPECT_EQ(fs.fatCopy, 0);
    EXPECT_TRUE(fs.fatCopiesAgree);
    EXPECT_EQ(fs.readError, 0);
    EXPECT_EQ(values(fs.problems), std::vector<ProblemValues>{});
    EXPECT_EQ(fs.usedClusters, c.usedClusters);
    EXPECT_EQ(fs.reservedClusters, 3);
    EXPECT_EQ(fs.freeClusters, kFreeWhenFormatted - c.usedClusters);
    // Fatal, because the loop below indexes both lists by the same position.
    ASSERT_EQ(fs.entries.size(), c.files.size());
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        const ExpectedFile& want = c.files[i];
        const Entry& got = fs.entries[i];
        SCOPED_TRACE(want.hostName);
        EXPECT_EQ(got.index, want.index);
        EXPECT_EQ(got.hostName, want.hostName);
        EXPECT_EQ(got.sameNameAs, -1);
        EXPECT_EQ(got.type, want.type);
        // `front()` needs at least one cluster, so a file without clusters cannot be put in this
        // table; such entries are covered by the chain fault cases.
        EXPECT_EQ(got.firstCluster, want.clusters.front());
        EXPECT_EQ(got.clusters, want.clusters);
        EXPECT_EQ(got.lastClusterSectors, want.lastClusterSectors);
        EXPECT_EQ(got.size, static_cast<std::int64_t>(want.bytes.size()));
        EXPECT_EQ(got.textLength, want.textLength);
        EXPECT_EQ(got.textEnded, want.textEnded);
        EXPECT_EQ(got.loadAddress, want.loadAddress);
        EXPECT_EQ(got.endAddress, want.endAddress);
        EXPECT_TRUE(got.whole());
        EXPECT_EQ(values(got.problems), std::vector<ProblemValues>{});
        EXPECT_EQ(d88::n88basic::fileBytes(fs, got), want.bytes);
        // As a file is taken off the disk, a text stops at its end mark.
        std::vector<std::uint8_t> taken = want.bytes;
        if (want.textEnded) {
            // Cuts the mark off along with the zeros after it: a text of 4616 bytes in 19 sectors
            // comes out as 4616 bytes, not 4864.
            taken.resize(static_cast<std::size_t>(want.textLength));
        }
        EXPECT_EQ(d88::n88basic::fileBytes(fs, got, Contents::kToTheTextEnd), taken);
        // fileLength works from the entry alone, so a caller can learn the size before fetching
        // any bytes. The two must agree in both modes.
        for (const Contents contents : {Contents::kEverySector, Contents::kToTheTextEnd}) {
            EXPECT_EQ(
                d88::n88basic::fileLength(got, contents),
                static_cast<std::int64_t>(d88::n88basic::fileBytes(fs, got, contents).size()));
        }
        for (const SectorUse& use : got.sectors) {
            EXPECT_EQ(use.condition, SectorCondition::kWhole);
            EXPECT_TRUE(use.state.plain());
            // Tracks are numbered over both sides of the disk: track 37 is cylinder 18, head 1.
            // Size code 1 stands for 256 bytes.
            EXPECT_EQ(use.at.c, use.at.track / 2);
            EXPECT_EQ(use.at.h, use.at.track % 2);
            EXPECT_EQ(use.at.n, 1);
        }
    }
}

// gtest requires each generated name to be unique and to hold no blanks or punctuation, so the
// case names are written as single words.
INSTANTIATE_TEST_SUITE_P(N88Basic, ListingTest, testing::ValuesIn(listingCases()),
                         [](const testing::TestParamInfo<ListingCase>& info) {
                             return info.param.name;
                         });

// The sectors of a file in the order of its chain, each with its address.
TEST(N88BasicSectorsTest, FollowTheChainThroughTheClusters) {
    Disk disk = n88::formattedDisk();
    // Nine sectors take one full cluster and one sector of a second. The higher cluster comes
    // first in the chain, so sorting by cluster number would give another order. An odd cluster is
    // the second half of its track: 0x21 is 33, so track 16 from R 9.
    n88::addFile(disk, 0, n88::nameField("TWO", ""), n88::kBasic, {0x21, 0x10}, text(9 * 256));
    const FileSystem fs = readDisk(disk);
    ASSERT_EQ(fs.entries.size(), 1u);
    const std::vector<SectorUse>& sectors = fs.entries[0].sectors;
    ASSERT_EQ(sectors.size(), 9u);
    // Cluster 0x21 is track 16, R 9-16; cluster 0x10 is track 8, R 1-8.
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(std::make_tuple(sectors[s].at.track, sectors[s].at.c, sectors[s].at.h,
                                  sectors[s].at.r, sectors[s].at.n),
                  std::make_tuple(16, 8, 0, 9 + s, 1));
    }
    EXPECT_EQ(
        std::make_tuple(sectors[8].at.track, sectors[8].at.c, sectors[8].at.h, sectors[8].at.r),
        std::make_tuple(8, 4, 0, 1));
}

// The file system of the current disk, which need not be the first.
TEST(N88BasicDiskTest, ReadsTheCurrentDisk) {
    Disk second = n88::formattedDisk();
    n88::addFile(second, 0, n88::nameField("SECOND", ""), n88::kBasic, {12}, text(10));
    // The first disk holds another layout and the second a valid one, so a reader that always took
    // disk 0 would fail here. Index 2 lies past the last disk and must give kNoDisk.
    const Bytes image = fixture::image({fixture::diskA(), second});
    EXPECT_EQ(readImage(image, 0).verdict, Verdict::kSystemTrackNotReserved);
    const FileSystem fs = readImage(image, 1);
    ASSERT_EQ(fs.verdict, Verdict::kN88Basic);
    EXPECT_EQ(indexes(fs), std::vector<int>{0});
    EXPECT_EQ(readImage(image, 2).verdict, Verdict::kNoDisk);
}

// ---------------------------------------------------------------------------
// Chain faults: the file ends at the fault, and keeps what it held.

struct ChainCase {
    std::string name;
    std::function<void(Disk&)> spoil;
    // The entry looked at, what it holds and its fault.
    int entry;
    // The clusters the file keeps. When the list is empty the entry's own first cluster is at
    // fault: `cluster` is then -1, the byte range is 0 to 0 and `sectorR` names a directory
    // sector. Otherwise `cluster` is the last one kept, `value` is its FAT value and the range
    // covers that cluster.
    std::vector<int> clusters;
    ProblemKind kind;
    int cluster;
    int value;
    // The entry that already holds the cluster, for the two cases of sharing; -1 in the others.
    int otherEntry;
    std::int64_t begin;
    std::int64_t end;
    // The sector that stores the fault: a FAT copy's R, or the entry's
    // directory sector's.
    int sectorR;
};

void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

// A chain 10 -> 11 -> 12 whose last FAT value is `value`, as entry 0.
std::function<void(Disk&)> chainEndingIn(std::uint8_t value) {
    // addFile writes the chain's FAT values itself, so the value under test has to be set after
    // it. The text fills all three clusters, so every sector the file is expected to keep has
    // contents to compare.
    return [value](Disk& disk) {
        n88::addFile(disk, 0, n88::nameField("CHAIN", ""), n88::kBasic, {10, 11, 12},
                     text(3 * n88::kClusterBytes));
        n88::setFat(disk, 12, value);
    };
}

// Entry `index` with first cluster `first`, whose FAT value is left alone.
std::function<void(Disk&)> entryAt(int index, std::uint8_t first) {
    // Writes the directory entry and leaves the FAT as it is, so on a formatted disk the entry
    // points at a free cluster unless a case sets that cluster's value as well.
    return [index, first](Disk& disk) {
        n88::putEntry(disk, index, n88::nameField("BAD", ""), n88::kBasic, first);
    };
}

std::vector<ChainCase> chainCases() {
    std::vector<ChainCase> cases;
    // The chain 10, 11, 12 leads back to 10. Each cluster is kept once and the fault lies on the
    // link that closes the ring: cluster 12 with value 10, for bytes 4096 to 6144 of the file. FAT
    // faults are placed at R 14, the first copy.
    cases.push_back({"Cycle",
                     chainEndingIn(10),
                     0,
                     {10, 11, 12},
                     ProblemKind::kCycle,
                     12,
                     10,
                     -1,
                     2 * kCluster,
                     3 * kCluster,
                     14});
    cases.push_back({"CycleOntoItself",
                     chainEndingIn(12),
                     0,
                     {10, 11, 12},
                     ProblemKind::kCycle,
                     12,
                     12,
                     -1,
                     2 * kCluster,
                     3 * kCluster,
                     14});
    // The disk's clusters end at 0x9F, so 0xA0 is the first number past them. 0xC0 would mean a
    // last cluster with no used sector and is treated as no valid link, not as an empty end.
    for (int value : {0xA0, 0xB5, 0xC0, 0xD0, 0xFD}) {
        char name[32];
        std::snprintf(name, sizeof name, "LinkToNoCluster%02X", value);
        cases.push_back({name,
                         chainEndingIn(static_cast<std::uint8_t>(value)),
                         0,
                         {10, 11, 12},
                         ProblemKind::kLinkToNoCluster,
                         12,
                         value,
                         -1,
                         2 * kCluster,
                         3 * kCluster,
                         14});
    }
    // The low part of these values counts the used sectors of the last cluster, which has 8. 0xC8
    // is the highest valid one, so 0xC9 is the first value too large.
    for (int value : {0xC9, 0xCF}) {
        char name[32];
        std::snprintf(name, sizeof name, "LastCountAbove8%02X", value);
        cases.push_back({name,
                         chainEndingIn(static_cast<std::uint8_t>(value)),
                         0,
                         {10, 11, 12},
                         ProblemKind::kLastCountTooLarge,
                         12,
                         value,
                         -1,
                         2 * kCluster,
                         3 * kCluster,
                         14});
    }
    // Cluster 11 now points to 30, which nothing uses. The file keeps 10 and 11, and the fault
    // names 11, where the bad link is stored, with 30 as its value. Cluster 12 is left without a
    // file.
    cases.push_back({"FreeClusterInChain",
                     [](Disk& disk) {
                         chainEndingIn(n88::last(8))(disk);
                         n88::setFat(disk, 11, 30);
                     },
                     0,
                     {10, 11},
                     ProblemKind::kFreeClusterInChain,
                     11,
                     30,
                     -1,
                     kCluster,
                     2 * kCluster,
                     14});
    // The very first link leads into the system track, so the file keeps only cluster 10 and the
    // fault covers bytes 0 to 2048.
    cases.push_back({"SystemTrackInChain",
                     [](Disk& disk) {
                         chainEndingIn(n88::last(8))(disk);
                         n88::setFat(disk, 10, 0x4B);
                     },
                     0,
                     {10},
                     ProblemKind::kReservedClusterInChain,
                     10,
                     0x4B,
                     -1,
                     0,
                     kCluster,
                     14});
    // A FAT value of 0 is a link to cluster 0, the boot cluster, which is reserved like the system
    // track's two.
    cases.push_back({"BootClusterInChain",
                     [](Disk& disk) {
                         chainEndingIn(n88::last(8))(disk);
                         n88::setFat(disk, 11, 0);
                     },
                     0,
                     {10, 11},
                     ProblemKind::kReservedClusterInChain,
                     11,
                     0,
                     -1,
                     kCluster,
                     2 * kCluster,
                     14});
    // Entry 1's chain 20 -> 11 runs into entry 0's, which keeps cluster 11.
    cases.push_back({"SharedCluster",
                     [](Disk& disk) {
                         chainEndingIn(n88::last(8))(disk);
                         n88::addFile(disk, 1, n88::nameField("OTHER", ""), n88::kBasic, {20},
                                      text(100));
                         n88::setFat(disk, 20, 11);
                     },
                     1,
                     {20},
                     ProblemKind::kSharedCluster,
                     20,
                     11,
                     0,
                     0,
                     kCluster,
                     14});
    // Entry 17 starts at cluster 12, the end of entry 0's chain. Entries are taken in directory
    // order, so entry 0 keeps the cluster and entry 17 holds nothing. A directory sector holds 16
    // entries, which puts entry 17 in the second one: 17 / 16 + 1 = 2.
    cases.push_back({"SharedFirstCluster",
                     [](Disk& disk) {
                         chainEndingIn(n88::last(8))(disk);
                         entryAt(17, 12)(disk);
                     },
                     17,
                     {},
                     ProblemKind::kSharedCluster,
                     -1,
                     12,
                     0,
                     0,
                     0,
                     2});
    for (int value : {0xA0, 0xFF}) {
        char name[32];
        std::snprintf(name, sizeof name, "FirstClusterOutOfRange%02X", value);
        cases.push_back({name,
                         entryAt(20, static_cast<std::uint8_t>(value)),
                         20,
                         {},
                         ProblemKind::kFirstClusterOutOfRange,
                         -1,
                         value,
                         -1,
                         0,
                         0,
                         2});
    }
    // Entry 191 is the last one and lies in directory sector 191 / 16 + 1 = 12, so this case also
    // checks the far end of that calculation.
    cases.push_back({"FreeFirstCluster",
                     entryAt(191, 30),
                     191,
                     {},
                     ProblemKind::kFreeClusterInChain,
                     -1,
                     30,
                     -1,
                     0,
                     0,
                     12});
    cases.push_back({"ReservedFirstCluster",
                     entryAt(0, 0x4A),
                     0,
                     {},
                     ProblemKind::kReservedClusterInChain,
                     -1,
                     0x4A,
                     -1,
                     0,
                     0,
                     1});
    // The first cluster itself is valid and only its FAT value is not. The file therefore keeps
    // cluster 30, unlike the cases above where the directory entry points nowhere useful.
    cases.push_back({"IllegalValueOfTheFirstCluster",
                     [](Disk& disk) {
                         entryAt(0, 30)(disk);
                         n88::setFat(disk, 30, 0xB0);
                     },
                     0,
                     {30},
                     ProblemKind::kLinkToNoCluster,
                     30,
                     0xB0,
                     -1,
                     0,
                     kCluster,
                     14});
    return cases;
}

class ChainFaultTest : public testing::TestWithParam<ChainCase> {};

TEST_P(ChainFaultTest, EndsTheFileAtTheFault) {
    const ChainCase& c = GetParam();
    // The order counts: deleteAll would wipe the entries that `spoil` adds, and without it the
    // read would stop before entries 17, 20 and 191.
    Disk disk = n88::formattedDisk();
    deleteAll(disk);
    c.spoil(disk);
    const FileSystem fs = readDisk(disk);
    ASSERT_EQ(fs.verdict, Verdict::kN88Basic);
    EXPECT_EQ(values(fs.problems), std::vector<ProblemValues>{});
    // Looked up by directory index, since the entry under test need not be the first one listed.
    const Entry* entry = findEntry(fs, c.entry);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->clusters, c.clusters);
    // A file that ends at a fault holds its last cluster whole.
    EXPECT_EQ(entry->lastClusterSectors, c.clusters.empty() ? 0 : 8);
    // Exactly one problem is expected, so a fault that is also reported under a second kind fails
    // here. Track 37 is the system track, which holds both the FAT copies and the directory.
    EXPECT_EQ(values(entry->problems),
              (std::vector<ProblemValues>{{kindName(c.kind), c.entry, c.begin, c.end, c.cluster,
                                           c.value, c.otherEntry, 37, c.sectorR, 0}}));
    // The bytes up to the fault must come back, with the last kept cluster whole. In the shared
    // cluster case the file was written with 100 bytes, but its sector count was lost with the
    // overwritten FAT value, so all 8 sectors count.
    EXPECT_EQ(d88::n88basic::fileBytes(fs, *entry),
              storedBytes(disk, c.clusters, n88::kClusterSectors));
    // The file that keeps a shared cluster is whole.
    if (c.otherEntry >= 0) {
        const Entry* keeper = findEntry(fs, c.otherEntry);
        ASSERT_NE(keeper, nullptr);
        EXPECT_TRUE(keeper->whole());
        EXPECT_EQ(keeper->clusters, (std::vector<int>{10, 11, 12}));
    }
}

INSTANTIATE_TEST_SUITE_P(N88Basic, ChainFaultTest, testing::ValuesIn(chainCases()),
                         [](const testing::TestParamInfo<ChainCase>& info) {
                             return info.param.name;
                         });

// A fault of a chain that a FAT copy stored with an error gives places in
// that sector, with its state.
TEST(N88BasicChainTest, PlacesTheFaultInTheFatCopyRead) {
    Disk disk = n88::formattedDisk();
    chainEndingIn(0xB0)(disk);
    // All three copies get the error status, so no clean copy is left to turn to and the first one
    // is read. The 0xB0 given here is a sector status; the 0xB0 in the chain above is a FAT value
    // that names no cluster. The problem must carry both, each in its own field.
    for (int r : n88::kFatR) {
        n88::markSector(disk, n88::kSystemTrack, r, 0xB0);
    }
    const FileSystem fs = readDisk(disk);
    ASSERT_EQ(fs.entries.size(), 1u);
    ASSERT_EQ(fs.entries[0].problems.size(), 1u);
    const Problem& fault = fs.entries[0].problems[0];
    EXPECT_EQ(fault.kind, ProblemKind::kLinkToNoCluster);
    EXPECT_EQ(std::make_tuple(fault.sector.track, fault.sector.c, fault.sector.h, fault.sector.r,
                              fault.sector.n, fault.state.status),
              std::make_tuple(37, 18, 1, 14, 1, 0xB0));
}

// ---------------------------------------------------------------------------
// Faults of the disk: its FAT copies and its directory sectors.

struct DiskCase {
    std::string name;
    std::function<void(Disk&)> spoil;
    // Which copy was read, counted from 0, so copy 0 is R 14 and copy 2 is R 16.
    int fatCopy;
    // Says whether the copies that could be compared hold the same values. A copy that is flagged
    // but equal leaves it true, and a missing or short copy is not compared.
    bool copiesAgree;
    std::vector<ProblemValues> problems;
    // The entries listed, of the two files that every case's disk holds at
    // entries 0 and 20.
    std::vector<int> entries;
};

void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

// Problems of the disk have no entry, no byte range and no other entry, and they all lie on track
// 37. `cluster` and `value` are given only where copies differ, and hold the first cluster that
// differs and the value in the copy named.
ProblemValues diskProblem(ProblemKind kind, int r, int status, int cluster = -1, int value = -1) {
    return {kindName(kind), -1, 0, 0, cluster, value, -1, 37, r, status};
}

std::vector<DiskCase> diskCases() {
    std::vector<DiskCase> cases;
    // The third copy differs at clusters 60 and 61 but gives a single problem, for the first of
    // them. The two files still list, since copy 1 is sound and is the one read.
    cases.push_back({"FatCopiesDiffer",
                     [](Disk& disk) {
                         n88::setFat(disk, 50, 0x33, n88::kCopy2);
                         n88::setFat(disk, 60, 0x00, n88::kCopy3);
                         n88::setFat(disk, 61, 0x00, n88::kCopy3);
                     },
                     0,
                     false,
                     {diskProblem(ProblemKind::kFatCopiesDiffer, 15, 0, 50, 0x33),
                      diskProblem(ProblemKind::kFatCopiesDiffer, 16, 0, 60, 0x00)},
                     {0, 20}});
    // An illegal value makes the reader pass over copy 1 for copy 2. The difference is then
    // reported against the copy that was not read: R 14, cluster 50, value 0xB0.
    cases.push_back({"FirstCopyWithAnIllegalValue",
                     [](Disk& disk) { n88::setFat(disk, 50, 0xB0, n88::kCopy1); },
                     1,
                     false,
                     {diskProblem(ProblemKind::kFatCopiesDiffer, 14, 0, 50, 0xB0)},
                     {0, 20}});
    // 0xFF, the value of a free cluster, stands at 0x4B in copy 1 alone. That copy does not
    // reserve the system track, so the next one is used and the disk is still recognised.
    cases.push_back({"FirstCopyNotReservingTheSystemTrack",
                     [](Disk& disk) { n88::setFat(disk, 0x4B, n88::kFree, n88::kCopy1); },
                     1,
                     false,
                     {diskProblem(ProblemKind::kFatCopiesDiffer, 14, 0, 0x4B, 0xFF)},
                     {0, 20}});
    // Where every copy holds an illegal value the first is read, and only a
    // chain that meets the value ends there.
    cases.push_back({"EveryCopyWithAnIllegalValue",
                     [](Disk& disk) { n88::setFat(disk, 50, 0xB0); },
                     0,
                     true,
                     {},
                     {0, 20}});
    // The bytes of copy 1 are intact and equal to the others, so the copies agree; the error
    // status alone is reason enough to prefer copy 2.
    cases.push_back({"FirstCopyStoredWithAnError",
                     [](Disk& disk) { n88::markSector(disk, n88::kSystemTrack, 14, 0xB0); },
                     1,
                     true,
                     {diskProblem(ProblemKind::kFatSectorFlagged, 14, 0xB0)},
                     {0, 20}});
    // With no better copy left the reader falls back to the first, and each copy's flag is
    // reported in the order of R.
    cases.push_back({"EveryCopyStoredWithAnError",
                     [](Disk& disk) {
                         for (int r : n88::kFatR) {
                             n88::markSector(disk, n88::kSystemTrack, r, 0xA0);
                         }
                     },
                     0,
                     true,
                     {diskProblem(ProblemKind::kFatSectorFlagged, 14, 0xA0),
                      diskProblem(ProblemKind::kFatSectorFlagged, 15, 0xA0),
                      diskProblem(ProblemKind::kFatSectorFlagged, 16, 0xA0)},
                     {0, 20}});
    cases.push_back({"FirstCopyMissing",
                     [](Disk& disk) { n88::removeSector(disk, n88::kSystemTrack, 14); },
                     1,
                     true,
                     {diskProblem(ProblemKind::kFatSectorMissing, 14, 0)},
                     {0, 20}});
    // A copy cut short is not read, though it differs from the others.
    cases.push_back({"SecondCopyShort",
                     [](Disk& disk) {
                         n88::setFat(disk, 50, 0x33, n88::kCopy2);
                         // The value at cluster 50 differs and lies within the 100 bytes kept, so
                         // a reader that compared short copies would report a difference. What is
                         // expected instead is the two conditions of the sector: flagged, for its
                         // deleted mark, and short.
                         n88::shortenSector(disk, n88::kSystemTrack, 15, 100);
                         n88::markSector(disk, n88::kSystemTrack, 15, 0x00, 0x10);
                     },
                     0,
                     true,
                     {diskProblem(ProblemKind::kFatSectorFlagged, 15, 0),
                      diskProblem(ProblemKind::kFatSectorShort, 15, 0)},
                     {0, 20}});
    cases.push_back({"DirectorySectorStoredWithAnError",
                     [](Disk& disk) { n88::markSector(disk, n88::kSystemTrack, 2, 0xB0); },
                     0,
                     true,
                     {diskProblem(ProblemKind::kDirectorySectorFlagged, 2, 0xB0)},
                     {0, 20}});
    cases.push_back({"DirectorySectorOfSingleDensity",
                     [](Disk& disk) { n88::markSector(disk, n88::kSystemTrack, 12, 0, 0, 0x40); },
                     0,
                     true,
                     {diskProblem(ProblemKind::kDirectorySectorFlagged, 12, 0)},
                     {0, 20}});
    // The entries of a missing sector read as deleted: the directory goes on.
    cases.push_back({"DirectorySectorMissing",
                     [](Disk& disk) { n88::removeSector(disk, n88::kSystemTrack, 1); },
                     0,
                     true,
                     {diskProblem(ProblemKind::kDirectorySectorMissing, 1, 0)},
                     {20}});
    // Entry 0 lies within the 40 bytes held, and entry 3 beyond them, in zeros.
    cases.push_back({"DirectorySectorShort",
                     [](Disk& disk) {
                         n88::addFile(disk, 3, n88::nameField("THREE", ""), n88::kBasic, {40},
                                      text(10));
                         // Entries take 16 bytes each, so 40 bytes hold entries 0 and 1 and half
                         // of entry 2. Entry 3 begins at byte 48 and reads as zeros, which is a
                         // deleted entry and not the end, so entry 20 in the next sector is still
                         // listed.
                         n88::shortenSector(disk, n88::kSystemTrack, 1, 40);
                     },
                     0,
                     true,
                     {diskProblem(ProblemKind::kDirectorySectorShort, 1, 0)},
                     {0, 20}});
    // A record of the sector's ID without data is there, though it gives
    // nothing.
    cases.push_back({"DirectorySectorWithoutData",
                     [](Disk& disk) { n88::shortenSector(disk, n88::kSystemTrack, 2, 0); },
                     0,
                     true,
                     {diskProblem(ProblemKind::kDirectorySectorShort, 2, 0)},
                     {0}});
    return cases;
}

class DiskFaultTest : public testing::TestWithParam<DiskCase> {};

TEST_P(DiskFaultTest, SaysWhatTheDiskLacks) {
    const DiskCase& c = GetParam();
    Disk disk = n88::formattedDisk();
    // Makes the entries between 0 and 20 deleted ones, so the directory does not end at entry 1
    // and the loss of a directory sector shows in the list of entries.
    deleteAll(disk);
    n88::addFile(disk, 0, n88::nameField("ZERO", ""), n88::kBasic, {49, 50}, text(3000));
    n88::addFile(disk, 20, n88::nameField("TWENTY", ""), n88::kBasic, {60, 61}, text(3000));
    c.spoil(disk);
    const FileSystem fs = readDisk(disk);
    ASSERT_EQ(fs.verdict, Verdict::kN88Basic);
    EXPECT_EQ(fs.fatCopy, c.fatCopy);
    EXPECT_EQ(fs.fatCopiesAgree, c.copiesAgree);
    EXPECT_EQ(values(fs.problems), c.problems);
    // The files are only checked for being listed here. Their chains may be affected by a case, as
    // in EveryCopyWithAnIllegalValue, where cluster 50 belongs to the file ZERO.
    EXPECT_EQ(indexes(fs), c.entries);
    for (const Problem& problem : fs.problems) {
        EXPECT_EQ(std::make_tuple(problem.sector.c, problem.sector.h, problem.sector.n),
                  std::make_tuple(18, 1, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(N88Basic, DiskFaultTest, testing::ValuesIn(diskCases()),
                         [](const testing::TestParamInfo<DiskCase>& info) {
                             return info.param.name;
                         });

TEST(N88BasicFatTest, AnIllegalValueIsAFaultOfTheChainThatMeetsItAlone) {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, n88::nameField("MEETS", ""), n88::kBasic, {49, 50}, text(3000));
    n88::addFile(disk, 1, n88::nameField("WHOLE", ""), n88::kBasic, {60, 61}, text(3000));
    // Set in all copies, so the first one is read although it holds illegal values. Cluster 50
    // ends the chain of MEETS; cluster 100 belongs to no file and so gives no problem anywhere.
    n88::setFat(disk, 50, 0xB0);
    n88::setFat(disk, 100, 0xEE);
    const FileSystem fs = readDisk(disk);
    ASSERT_EQ(fs.entries.size(), 2u);
    EXPECT_EQ(values(fs.entries[0].problems),
              (std::vector<ProblemValues>{{kindName(ProblemKind::kLinkToNoCluster), 0, kCluster,
                                           2 * kCluster, 50, 0xB0, -1, 37, 14, 0}}));
    EXPECT_TRUE(fs.entries[1].whole());
    // The clusters of illegal values are neither free nor reserved.
    EXPECT_EQ(fs.usedClusters, 5);
}

// ---------------------------------------------------------------------------
// Faults of a file's sectors: the bytes as stored, or zeros, each named.

struct SectorCase {
    std::string name;
    // Spoils the sector of the file at sector `sector` of its used ones, at
    // `track`, R `r`.
    std::function<void(Disk&, int track, int r)> spoil;
    // Position in the file, from 0 to 18, as the file has 8 + 8 + 3 sectors. Sector 18 is the last
    // and holds the text's end mark at byte 10.
    int sector;
    // The bytes of the sector that the image holds, the rest zero.
    int held;
    // Separate from the status: a sector read with an error is still whole when all its bytes are
    // there.
    SectorCondition condition;
    int status;
    // The problems, each as kind and byte range within the sector.
    std::vector<std::tuple<ProblemKind, int, int>> problems;
};

void PrintTo(const SectorCase& c, std::ostream* out) { *out << c.name; }

std::vector<SectorCase> sectorCases() {
    using K = ProblemKind;
    std::vector<SectorCase> cases;
    cases.push_back({"DataCrcError",
                     [](Disk& disk, int track, int r) { n88::markSector(disk, track, r, 0xB0); },
                     10,
                     256,
                     SectorCondition::kWhole,
                     0xB0,
                     {{K::kSectorFlagged, 0, 256}}});
    cases.push_back(
        {"DeletedData",
         [](Disk& disk, int track, int r) { n88::markSector(disk, track, r, 0x10, 0x10); },
         0,
         256,
         SectorCondition::kWhole,
         0x10,
         {{K::kSectorFlagged, 0, 256}}});
    cases.push_back(
        {"SingleDensity",
         [](Disk& disk, int track, int r) { n88::markSector(disk, track, r, 0x00, 0x00, 0x40); },
         18,
         256,
         SectorCondition::kWhole,
         0x00,
         {{K::kSectorFlagged, 0, 256}}});
    cases.push_back({"Missing",
                     [](Disk& disk, int track, int r) { n88::removeSector(disk, track, r); },
                     9,
                     0,
                     SectorCondition::kMissing,
                     0,
                     {{K::kSectorMissing, 0, 256}}});
    cases.push_back({"Short",
                     [](Disk& disk, int track, int r) { n88::shortenSector(disk, track, r, 100); },
                     18,
                     100,
                     SectorCondition::kShort,
                     0,
                     {{K::kSectorShort, 100, 256}}});
    // The two problems split the sector at byte 100: the bytes held are in doubt because of the
    // error, and the bytes after them are absent. The flagged range stops where the data does, so
    // the ranges do not overlap.
    cases.push_back({"ShortWithAnError",
                     [](Disk& disk, int track, int r) {
                         n88::shortenSector(disk, track, r, 100);
                         n88::markSector(disk, track, r, 0xB0);
                     },
                     3,
                     100,
                     SectorCondition::kShort,
                     0xB0,
                     {{K::kSectorFlagged, 0, 100}, {K::kSectorShort, 100, 256}}});
    // A record without data is short with 0 bytes held, while a removed record is missing. Both
    // give 256 zeros, and only the condition and the problem's kind tell them apart.
    cases.push_back({"WithoutData",
                     [](Disk& disk, int track, int r) { n88::shortenSector(disk, track, r, 0); },
                     7,
                     0,
                     SectorCondition::kShort,
                     0,
                     {{K::kSectorShort, 0, 256}}});
    // A record of the sector's ID with another size code is not the sector.
    cases.push_back({"OtherSizeCode",
                     [](Disk& disk, int track, int r) { n88::sectorAt(disk, track, r).n = 2; },
                     1,
                     0,
                     SectorCondition::kMissing,
                     0,
                     {{K::kSectorMissing, 0, 256}}});
    return cases;
}

class SectorFaultTest : public testing::TestWithParam<SectorCase> {};

TEST_P(SectorFaultTest, NamesEveryByteThatMayBeWrong) {
    const SectorCase& c = GetParam();
    const std::vector<int> clusters = {30, 31, 44};
    Disk disk = n88::formattedDisk();
    const Bytes contents = concat(text(2 * n88::kClusterBytes + 2 * 256 + 10), {0x1A});
    n88::addFile(disk, 0, n88::nameField("HURT", "TXT"), n88::kAscii, clusters, contents);
    // Taken before `spoil`, while all the sectors are still in place. Only the bytes that the case
    // says are lost are then set to zero, so damage to any other sector would show.
    Bytes expected = storedBytes(disk, clusters, 3);
    // Turns the position in the file into a place on the disk. Sector 10 is the third of the
    // second cluster, 31, so track 15, R 11. Sector 18 is the third of cluster 44, so track 22, R
    // 3.
    const int cluster = clusters[static_cast<std::size_t>(c.sector / 8)];
    const int track = n88::clusterTrack(cluster);
    const int r = n88::clusterR(cluster, c.sector % 8);
    c.spoil(disk, track, r);
    const std::size_t at = static_cast<std::size_t>(c.sector) * 256;
    // Clears from the first byte not held to the sector's end. With `held` at 256 the range is
    // empty and the stored bytes are expected unchanged, even for a sector with an error.
    std::fill(expected.begin() + static_cast<std::ptrdiff_t>(at) + c.held,
              expected.begin() + static_cast<std::ptrdiff_t>(at) + 256, 0x00);

    const FileSystem fs = readDisk(disk);
    ASSERT_EQ(fs.entries.size(), 1u);
    const Entry& entry = fs.entries[0];
    EXPECT_EQ(entry.clusters, clusters);
    EXPECT_EQ(entry.size, 19 * kSector);
    EXPECT_EQ(d88::n88basic::fileBytes(fs, entry), expected);
    const SectorUse& use = entry.sectors[static_cast<std::size_t>(c.sector)];
    EXPECT_EQ(std::make_tuple(use.at.track, use.at.r), std::make_tuple(track, r));
    EXPECT_EQ(use.held, c.held);
    EXPECT_EQ(use.condition, c.condition);
    EXPECT_EQ(use.state.status, c.status);
    std::vector<ProblemValues> problems;
    // The ranges in the case count from the start of the sector, those in a Problem from the start
    // of the file, so the sector's offset is added. Cluster, value and other entry stay -1, as
    // they belong to chain faults.
    for (const auto& [kind, begin, end] : c.problems) {
        problems.push_back({kindName(kind), 0, static_cast<std::int64_t>(at) + begin,
                            static_cast<std::int64_t>(at) + end, -1, -1, -1, track, r,
                            c.held > 0 ? c.status : 0});
    }
    EXPECT_EQ(values(entry.problems), problems);
    // The damage must stay confined to its sector; the remaining 18 have to be whole and without
    // any flag.
    for (std::size_t i = 0; i < entry.sectors.size(); ++i) {
        if (i != static_cast<std::size_t>(c.sector)) {
            EXPECT_EQ(entry.sectors[i].condition, SectorCondition::kWhole);
            EXPECT_TRUE(entry.sectors[i].state.plain());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(N88Basic, SectorFaultTest, testing::ValuesIn(sectorCases()),
                         [](const testing::TestParamInfo<SectorCase>& info) {
                             return info.param.name;
                         });

// A CRC error and a missing sector in one file, beside a chain fault: the
// sectors' problems in file order, then the chain's.
TEST(N88BasicSectorsTest, GiveTheSectorsProblemsInOrderAndTheChainsLast) {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, n88::nameField("BOTH", ""), n88::kBasic, {30, 31}, text(4096));
    n88::setFat(disk, 31, 0xF0);
    // Both sectors lie on track 15, which clusters 30 and 31 share. R 3 is file sector 2, bytes
    // 512 to 768. R 12 is the fourth sector of cluster 31, so file sector 11, bytes 2816 to 3072.
    n88::markSector(disk, 15, 3, 0xB0);
    n88::removeSector(disk, 15, 12);
    const FileSystem fs = readDisk(disk);
    ASSERT_EQ(fs.entries.size(), 1u);
    // The chain's fault starts at byte 2048, before the missing sector at 2816, and yet comes
    // last. So the list is not sorted by offset alone.
    EXPECT_EQ(
        values(fs.entries[0].problems),
        (std::vector<ProblemValues>{
            {kindName(ProblemKind::kSectorFlagged), 0, 512, 768, -1, -1, -1, 15, 3, 0xB0},
            {kindName(ProblemKind::kSectorMissing), 0, 2816, 3072, -1, -1, -1, 15, 12, 0},
            {kindName(ProblemKind::kLinkToNoCluster), 0, 2048, 4096, 31, 0xF0, -1, 37, 14, 0}}));
}

// A read of the image that fails is kept, and what it did not deliver is
// missing.
TEST(N88BasicSectorsTest, KeepTheErrorOfAReadThatFails) {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, n88::nameField("FAR", ""), n88::kBasic, {140}, text(256));
    const Bytes image = fixture::image({disk});
    // Cluster 140 is the first half of track 70, so the bad spot starts at the record of the
    // file's only sector. The system track lies before it and reads normally, so the disk is still
    // recognised.
    auto source = std::make_unique<FailingSource>(image, fixture::standardRecordOffset(70, 1),
                                                  FailingSource::Style::kWhole);
    // Each record is a header of 16 bytes and 256 bytes of data, 272 in all, so the spot covers
    // the 16 records of track 70. It has to be set before the source is moved into the reader, as
    // the pointer is empty afterwards.
    source->failBytes = 16 * 272;
    D88Image reader;
    reader.open(std::move(source));
    reader.selectDisk(0);
    const FileSystem fs = d88::n88basic::read(reader);
    checkInvariants(fs);
    ASSERT_EQ(fs.verdict, Verdict::kN88Basic);
    // The error code of the failing source must come through unchanged. It tells a read that
    // failed from an image that simply lacks the sector, for the sector is marked missing in both.
    EXPECT_EQ(fs.readError, EIO);
    ASSERT_EQ(fs.entries.size(), 1u);
    EXPECT_EQ(fs.entries[0].sectors[0].condition, SectorCondition::kMissing);
}

// ---------------------------------------------------------------------------
// Disks that hold no N88-BASIC file system.

struct VerdictCase {
    std::string name;
    std::function<Bytes()> image;
    Verdict verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

// Starts from a valid disk with one file and applies `spoil` last, so the verdict depends on that
// change alone. An empty `spoil` gives the valid disk itself.
Bytes imageOf(const std::function<void(Disk&)>& spoil) {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, n88::nameField("FILE", ""), n88::kBasic, {1}, text(10));
    spoil(disk);
    return fixture::image({disk});
}

std::vector<VerdictCase> verdictCases() {
    std::vector<VerdictCase> cases;
    cases.push_back(
        {"FatWithoutTheSystemTrackReserved",
         [] { return imageOf([](Disk& disk) { n88::setFat(disk, 0x4A, n88::kFree); }); },
         Verdict::kSystemTrackNotReserved});
    cases.push_back({"FatOfAnotherFileSystem",
                     [] {
                         return imageOf([](Disk& disk) {
                             for (int r : n88::kFatR) {
                                 n88::sectorAt(disk, n88::kSystemTrack, r).data.assign(256, 0xE5);
                             }
                         });
                     },
                     Verdict::kSystemTrackNotReserved});
    // One copy that reserves the system track, stored whole, is enough.
    cases.push_back({"OneCopyReservesTheSystemTrack",
                     [] {
                         return imageOf([](Disk& disk) {
                             n88::setFat(disk, 0x4A, 0x00, n88::kCopy1 | n88::kCopy2);
                         });
                     },
                     Verdict::kN88Basic});
    cases.push_back({"DiskA", [] { return fixture::image({fixture::diskA()}); },
                     Verdict::kSystemTrackNotReserved});
    // The FAT on these disks is sound, so the media type in the header alone rules them out. A
    // type that the reader does not know, as in the listing case UnknownMediaType, does not.
    for (const auto& [name, media] :
         std::vector<std::pair<std::string, std::uint8_t>>{{"MediaType2DD", 0x10},
                                                           {"MediaType2HD", 0x20},
                                                           {"MediaType1D", 0x30},
                                                           {"MediaType1DD", 0x40}}) {
        // A copy, because a lambda cannot capture a structured binding in C++17.
        const std::uint8_t type = media;
        cases.push_back({name,
                         [type] { return imageOf([type](Disk& disk) { disk.mediaType = type; }); },
                         Verdict::kOtherMediaType});
    }
    cases.push_back({"NoSystemTrack",
                     [] { return imageOf([](Disk& disk) {
                              n88::keepTracks(disk, {0, 1, 2});
                          }); },
                     Verdict::kNoFat});
    cases.push_back({"FatSectorsMissing",
                     [] {
                         return imageOf([](Disk& disk) {
                             for (int r : n88::kFatR) {
                                 n88::removeSector(disk, n88::kSystemTrack, r);
                             }
                         });
                     },
                     Verdict::kNoFat});
    // The FAT needs one byte for each of 160 clusters, which 255 bytes would hold, but a sector
    // even one byte short of 256 does not serve as a copy.
    cases.push_back({"FatSectorsShort",
                     [] {
                         return imageOf([](Disk& disk) {
                             for (int r : n88::kFatR) {
                                 n88::shortenSector(disk, n88::kSystemTrack, r, 255);
                             }
                         });
                     },
                     Verdict::kNoFat});
    // With size code 2 the records are 512 bytes long and do not count as the FAT's sectors, so
    // the verdict is that there is no FAT, not that the system track is free.
    cases.push_back({"FatSectorsOfAnotherSize",
                     [] {
                         return imageOf([](Disk& disk) {
                             for (int r : n88::kFatR) {
                                 fixture::Sector& sector =
                                     n88::sectorAt(disk, n88::kSystemTrack, r);
                                 sector.n = 2;
                                 sector.data.resize(512, 0xFF);
                             }
                         });
                     },
                     Verdict::kNoFat});
    cases.push_back({"NoDisk", [] { return Bytes{}; }, Verdict::kNoDisk});
    return cases;
}

class VerdictTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTest, TellsWhyTheDiskIsReadOrNot) {
    const FileSystem fs = readImage(GetParam().image());
    EXPECT_EQ(fs.verdict, GetParam().verdict);
    EXPECT_EQ(fs.readError, 0);
    // Only kN88Basic counts as recognised; each other verdict must also leave the result empty,
    // which checkInvariants tests inside readImage.
    EXPECT_EQ(fs.recognised(), GetParam().verdict == Verdict::kN88Basic);
}

INSTANTIATE_TEST_SUITE_P(N88Basic, VerdictTest, testing::ValuesIn(verdictCases()),
                         [](const testing::TestParamInfo<VerdictCase>& info) {
                             return info.param.name;
                         });

TEST(N88BasicVerdictTest, AFatThatCannotBeReadIsNoEmptyDisk) {
    const Bytes image = imageOf([](Disk&) {});
    // The spot starts at the first FAT copy, R 14, and its 3 * 272 = 816 bytes cover the records
    // of R 14, 15 and 16. If one copy were left readable, the disk would be recognised from it.
    auto source = std::make_unique<FailingSource>(
        image, fixture::standardRecordOffset(n88::kSystemTrack, 14), FailingSource::Style::kWhole);
    source->failBytes = 3 * 272;
    D88Image reader;
    reader.open(std::move(source));
    reader.selectDisk(0);
    const FileSystem fs = d88::n88basic::read(reader);
    checkInvariants(fs);
    // A failing read must not look like kNoFat: that verdict says something about the disk, while
    // this one says only that the image could not be read.
    EXPECT_EQ(fs.verdict, Verdict::kUnreadable);
    EXPECT_EQ(fs.readError, EIO);
}

// ---------------------------------------------------------------------------
// Host names.

NameField field(const Bytes& bytes) {
    // Shorter input is filled up with spaces, the padding of a name field, and longer input is cut
    // to the 9 bytes that the field holds: 6 of the name and 3 of the extension.
    NameField out{};
    std::fill(out.begin(), out.end(), 0x20);
    std::copy_n(bytes.begin(), std::min(bytes.size(), out.size()), out.begin());
    return out;
}

NameField field(const std::string& name, const std::string& extension) {
    return field(n88::nameField(name, extension));
}

struct NameCase {
    std::string name;
    NameField field;
    std::string host;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

std::vector<NameCase> nameCases() {
    // Bytes that have no character, that a host refuses or that would confuse the parts of a name
    // become % and two hex digits. A dot inside a field becomes %2E, so that a plain dot is only
    // the separator, and % itself becomes %25. For a device name the first letter alone is
    // escaped, CON to %43ON, which is enough to make it an ordinary name. A blank name becomes
    // %20, since the host name must not be empty or begin with the separator.
    return {
        {"NameAndExtension", field("PROG", "BAS"), "PROG.BAS"},
        {"BlankExtension", field("PROG", ""), "PROG"},
        {"FullFields", field("ABCDEF", "XYZ"), "ABCDEF.XYZ"},
        {"SpacesWithin", field("A B", "C D"), "A B.C D"},
        {"LeadingSpace", field(" A", " B"), " A. B"},
        {"OtherAsciiKept", field("#$&'()", "~@^"), "#$&'().~@^"},
        {"Katakana", field(Bytes{0xB1, 0xB2, 0xB3, 0x20, 0x20, 0x20, 'B', 'A', 'S'}),
         "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3.BAS"},
        {"KatakanaFromFirstToLast", field(Bytes{0xA1, 0xDF}), "\xEF\xBD\xA1\xEF\xBE\x9F"},
        {"BytesWithoutACharacter",
         field(Bytes{0x00, 0x1F, 0x7F, 0x80, 0xA0, 0xE0, 0xFF, 0x0A, 0x0D}),
         "%00%1F%7F%80%A0%E0.%FF%0A%0D"},
        {"RefusedCharacters", field("A/B\\C:", "*?\""), "A%2FB%5CC%3A.%2A%3F%22"},
        {"MoreRefusedCharacters", field("<>|", ""), "%3C%3E%7C"},
        {"TheEscapeItself", field("100%", "%"), "100%25.%25"},
        {"DotsWithin", field("A.B", "C.D"), "A%2EB.C%2ED"},
        {"Dot", field(".", ""), "%2E"},
        {"DotDot", field("..", ""), "%2E%2E"},
        {"TrailingDot", field("ABC.", ""), "ABC%2E"},
        {"ExtensionOfADot", field("ABC", "."), "ABC.%2E"},
        {"BlankName", field("", ""), "%20"},
        {"BlankNameWithAnExtension", field("", "BAS"), "%20.BAS"},
        {"DeviceName", field("CON", ""), "%43ON"},
        {"DeviceNameInLowerCase", field("nul", "BAS"), "%6Eul.BAS"},
        {"DeviceNameAux", field("AUX", "TXT"), "%41UX.TXT"},
        {"DeviceNamePrn", field("Prn", ""), "%50rn"},
        {"NumberedDeviceName", field("COM1", ""), "%43OM1"},
        {"NumberedDeviceNameLpt", field("lpt9", "X"), "%6Cpt9.X"},
        {"NumberedDeviceNameZero", field("COM0", ""), "%43OM0"},
        {"NoDeviceName", field("CONS", ""), "CONS"},
        {"NoNumberedDeviceName", field("COMX", ""), "COMX"},
        {"NoDeviceNameInTheExtension", field("A", "CON"), "A.CON"},
    };
}

class HostNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(HostNameTest, ShowsTheNameAsTheMachineDoesAndEscapesTheRest) {
    EXPECT_EQ(d88::n88basic::hostName(GetParam().field), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(N88Basic, HostNameTest, testing::ValuesIn(nameCases()),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             return info.param.name;
                         });

// The name field that a host name stands for, as docs/files.md tells how to
// read it back; false when the host name is none that hostName makes.
bool decode(const std::string& host, NameField& out) {
    Bytes bytes;
    std::size_t separator = std::string::npos;
    // Without an increment in the loop head, since the three forms advance by different lengths: 3
    // for an escape, 3 for a katakana character in UTF-8 and 1 for the rest.
    for (std::size_t i = 0; i < host.size();) {
        const unsigned char c = static_cast<unsigned char>(host[i]);
        if (c == '%') {
            // An escape needs two digits after the sign, at i + 1 and i + 2, so a name that stops
            // earlier is refused.
            if (i + 2 >= host.size()) {
                return false;
            }
            bytes.push_back(
                static_cast<std::uint8_t>(std::stoi(host.substr(i + 1, 2), nullptr, 16)));
            i += 3;
        } else if (c == '.') {
            // Dots of the name itself are escaped, so a second plain dot means that hostName did
            // not make this name.
            if (separator != std::string::npos) {
                return false;
            }
            // Remembers how many decoded bytes came before the dot, not where it stands in the
            // host name; the two differ once an escape has been read.
            separator = bytes.size();
            ++i;
        } else if (c == 0xEF) {
            // Joins the bits of a three-byte UTF-8 sequence. For EF BD B1 this gives 0xF000 |
            // 0xF40 | 0x31 = 0xFF71; the half-width forms begin at 0xFF61 for the machine's 0xA1,
            // so the byte is 0xFF71 - 0xFF61 + 0xA1 = 0xB1.
            const int code = (c & 0x0F) << 12 | (host[i + 1] & 0x3F) << 6 | (host[i + 2] & 0x3F);
            bytes.push_back(static_cast<std::uint8_t>(code - 0xFF61 + 0xA1));
            i += 3;
        } else {
            bytes.push_back(c);
            ++i;
        }
    }
    // Without a dot all the bytes are the name and the extension is empty. The length check has to
    // come before the copies below, as longer parts would run over into the other field or past
    // the end.
    const std::size_t nameLength = separator == std::string::npos ? bytes.size() : separator;
    if (nameLength > 6 || bytes.size() - nameLength > 3) {
        return false;
    }
    std::fill(out.begin(), out.end(), 0x20);
    std::copy_n(bytes.begin(), nameLength, out.begin());
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(nameLength), bytes.end(),
              out.begin() + 6);
    return true;
}

// Every byte, at either end of either field, comes back from the host name,
// and the host name holds nothing that a host refuses.
TEST(N88BasicHostNameTest, IsReversibleAndSafeForEveryByte) {
    for (int byte = 0; byte < 256; ++byte) {
        // The first, second and last places of the name and the first and last of the extension.
        // Ends matter because padding is cut off there, and the first place because a name could
        // turn into something special to the host.
        for (const std::size_t place : {0, 1, 5, 6, 8}) {
            NameField original = field("AAAAAA", "BBB");
            original[place] = static_cast<std::uint8_t>(byte);
            const std::string host = d88::n88basic::hostName(original);
            SCOPED_TRACE(host);
            NameField back{};
            ASSERT_TRUE(decode(host, back));
            // A space at a field's end is its padding.
            EXPECT_EQ(back, original);
            // The NUL is added as a separate character, since it would end the string literal.
            // Together with the checks on the last character, this covers names that a host would
            // refuse or silently shorten.
            EXPECT_EQ(host.find_first_of(std::string("/\\:*?\"<>|") + '\0'), std::string::npos);
            EXPECT_NE(host.back(), '.');
            EXPECT_NE(host.back(), ' ');
            for (const char c : host) {
                EXPECT_GE(static_cast<unsigned char>(c), 0x20);
                EXPECT_NE(c, 0x7F);
            }
        }
    }
}

struct SameNameCase {
    std::string name;
    std::vector<NameField> fields;
    std::vector<std::string> hosts;
    // Positions in `fields`, not directory indexes. Each later namesake points to the first one:
    // in ThreeOfOneName both the third and the fourth give 0, not each other.
    std::vector<int> sameNameAs;
};

void PrintTo(const SameNameCase& c, std::ostream* out) { *out << c.name; }

std::vector<SameNameCase> sameNameCases() {
    // A repeated name gets %% and a number from 2 on, placed before the extension. No plain name
    // can contain that, because a % in a field is written as %25: the field A%%2 becomes A%25%252.
    // Names that differ only in case are renamed as well, since some hosts treat them as one file.
    return {
        {"TwoOfOneName",
         {field("PROG", "BAS"), field("PROG", "BAS")},
         {"PROG.BAS", "PROG%%2.BAS"},
         {-1, 0}},
        {"ThreeOfOneName",
         {field("A", ""), field("B", ""), field("A", ""), field("A", "")},
         {"A", "B", "A%%2", "A%%3"},
         {-1, -1, 0, 0}},
        {"NamesThatDifferInCase",
         {field("prog", ""), field("PROG", ""), field("Prog", "")},
         {"prog", "PROG%%2", "Prog%%3"},
         {-1, 0, 0}},
        // A name that looks like a renamed one is escaped, and stays apart.
        {"NameLikeARenamedOne",
         {field("A", ""), field("A", ""), field("A%%2", "")},
         {"A", "A%%2", "A%25%252"},
         {-1, 0, -1}},
        {"SameNameOtherExtension",
         {field("A", "BAS"), field("A", "TXT")},
         {"A.BAS", "A.TXT"},
         {-1, -1}},
    };
}

class SameNameTest : public testing::TestWithParam<SameNameCase> {};

TEST_P(SameNameTest, NeverMakesTwoEntriesOneFile) {
    const SameNameCase& c = GetParam();
    const std::vector<d88::n88basic::HostName> names = d88::n88basic::hostNames(c.fields);
    std::vector<std::string> hosts;
    std::vector<int> sameNameAs;
    std::set<std::string> folded;
    for (const d88::n88basic::HostName& name : names) {
        hosts.push_back(name.name);
        sameNameAs.push_back(name.sameNameAs);
        std::string upper = name.name;
        // Folds the ASCII letters only and leaves the bytes of katakana characters alone.
        // Inserting into the set then fails for two names that a host which ignores case would
        // take for the same file.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; });
        EXPECT_TRUE(folded.insert(upper).second) << name.name;
    }
    EXPECT_EQ(hosts, c.hosts);
    EXPECT_EQ(sameNameAs, c.sameNameAs);
}

INSTANTIATE_TEST_SUITE_P(N88Basic, SameNameTest, testing::ValuesIn(sameNameCases()),
                         [](const testing::TestParamInfo<SameNameCase>& info) {
                             return info.param.name;
                         });

// The directory gives each entry its host name, and an entry renamed for an
// earlier one's name the directory index of that one.
TEST(N88BasicHostNameTest, NamesTheEntriesOfADisk) {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, Bytes{0xCA, 0xDF, 0xC2, 0xB8, 0xDE, 0xDD, 'B', 'A', 'S'}, n88::kBasic,
                 {1}, text(10));
    // The deleted entry 1 makes positions and directory indexes differ, which the last check of
    // this test needs.
    n88::putEntryBytes(disk, 1, {n88::kDeleted});
    n88::addFile(disk, 2, n88::nameField("A/B", ""), n88::kAscii, {2}, text(10));
    n88::addFile(disk, 3, n88::nameField("TWICE", ""), n88::kBasic, {3}, text(10));
    n88::addFile(disk, 4, n88::nameField("TWICE", ""), n88::kBasic, {4}, text(10));
    const FileSystem fs = readDisk(disk);
    ASSERT_EQ(fs.entries.size(), 4u);
    EXPECT_EQ(fs.entries[0].hostName,
              "\xEF\xBE\x8A\xEF\xBE\x9F\xEF\xBE\x82\xEF\xBD\xB8\xEF\xBE\x9E\xEF\xBE\x9D.BAS");
    EXPECT_EQ(fs.entries[0].nameBytes,
              (NameField{0xCA, 0xDF, 0xC2, 0xB8, 0xDE, 0xDD, 'B', 'A', 'S'}));
    EXPECT_EQ(fs.entries[1].hostName, "A%2FB");
    EXPECT_EQ(fs.entries[2].hostName, "TWICE");
    EXPECT_EQ(fs.entries[2].sameNameAs, -1);
    EXPECT_EQ(fs.entries[3].hostName, "TWICE%%2");
    // The first TWICE is at position 2 of the list but at entry 3 of the directory, and the
    // directory index is the one reported.
    EXPECT_EQ(fs.entries[3].sameNameAs, 3);
}

TEST(N88BasicHostNameTest, GivesTheMachinesCharacters) {
    EXPECT_STREQ(d88::n88basic::machineCharacter('A'), "A");
    EXPECT_STREQ(d88::n88basic::machineCharacter(' '), " ");
    EXPECT_STREQ(d88::n88basic::machineCharacter('~'), "~");
    EXPECT_STREQ(d88::n88basic::machineCharacter(0xA1), "\xEF\xBD\xA1");
    // 0xC0 is the first byte whose character has another second byte in UTF-8: 0xC0 - 0xA1 +
    // 0xFF61 is U+FF80, written EF BE 80, while 0xBF still begins with EF BD.
    EXPECT_STREQ(d88::n88basic::machineCharacter(0xC0), "\xEF\xBE\x80");
    EXPECT_STREQ(d88::n88basic::machineCharacter(0xDF), "\xEF\xBE\x9F");
    for (int byte : {0x00, 0x1F, 0x7F, 0x80, 0xA0, 0xE0, 0xFF}) {
        EXPECT_EQ(d88::n88basic::machineCharacter(static_cast<std::uint8_t>(byte)), nullptr)
            << byte;
    }
}

// ---------------------------------------------------------------------------
// Truncation and hostile layouts.

// Every prefix of a small image reads cleanly, and what a prefix holds of a
// file is what the whole image holds there.
TEST(N88BasicTruncationTest, EveryPrefixReadsCleanly) {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, n88::nameField("TEXT", "TXT"), n88::kAscii, {10, 11},
                 concat(text(2500), {0x1A}));
    n88::addFile(disk, 1, n88::nameField("PROG", "BAS"), n88::kBasic, {20}, text(600));
    // Three tracks keep the image small, as it is read once for each of its prefixes. Track 5
    // holds clusters 10 and 11, and track 10 holds cluster 20, so both files stay complete.
    n88::keepTracks(disk, {n88::kSystemTrack, 5, 10});
    // The system track first, so that the prefixes cut into the files' tracks.
    std::rotate(disk.tracks.begin(), disk.tracks.begin() + 2, disk.tracks.end());
    const Bytes image = fixture::image({disk});
    const FileSystem whole = readImage(image);
    ASSERT_EQ(whole.entries.size(), 2u);
    ASSERT_TRUE(whole.entries[0].whole());
    ASSERT_TRUE(whole.entries[1].whole());
    int recognised = 0;
    // Runs from the empty image up to and including the whole one, so cuts fall inside headers,
    // sector records and data alike. readImage checks the invariants at each length.
    for (std::size_t size = 0; size <= image.size(); ++size) {
        SCOPED_TRACE("prefix of " + std::to_string(size) + " bytes");
        const FileSystem fs = readImage(Bytes(image.begin(), image.begin() + size));
        // Stops at the first prefix that fails, since the thousands that follow would likely
        // repeat the same message.
        if (HasFailure()) {
            return;
        }
        recognised += fs.recognised() ? 1 : 0;
        for (const Entry& entry : fs.entries) {
            const Entry* full = findEntry(whole, entry.index);
            // An entry whose chain came out differently has other sectors at the same offsets, so
            // its bytes cannot be compared with those of the whole image.
            if (full == nullptr || full->clusters != entry.clusters) {
                continue;
            }
            const std::vector<std::uint8_t> got = d88::n88basic::fileBytes(fs, entry);
            const std::vector<std::uint8_t> want = d88::n88basic::fileBytes(whole, *full);
            // Only the bytes held are compared; those beyond them are zeros, which checkInvariants
            // has already tested.
            for (const SectorUse& use : entry.sectors) {
                ASSERT_TRUE(std::equal(got.begin() + use.offset,
                                       got.begin() + use.offset + use.held,
                                       want.begin() + use.offset));
            }
        }
    }
    // Without this the test would pass even if no prefix were recognised and the loop over the
    // entries never ran.
    EXPECT_GT(recognised, 0);
}

// 64 disks whose FAT links every free cluster into one cycle, and whose 192
// entries all point into it.
Disk cyclicDisk() {
    Disk disk = n88::formattedDisk();
    // The 157 clusters that are neither boot nor system track. The modulus links the last of them
    // back to the first, which closes the ring.
    const std::vector<int> clusters = n88::freeClusters();
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        n88::setFat(disk, clusters[i],
                    static_cast<std::uint8_t>(clusters[(i + 1) % clusters.size()]));
    }
    // There are 192 entries and 157 clusters, so entry 157 starts at the first cluster again. Only
    // the directory is written here, and the ring in the FAT stays as it is.
    for (int index = 0; index < n88::kEntries; ++index) {
        n88::putEntry(
            disk, index, n88::nameField("CYCLE", ""), n88::kBasic,
            static_cast<std::uint8_t>(clusters[static_cast<std::size_t>(index) % clusters.size()]));
    }
    return disk;
}

// As many sectors read on a disk of one-cluster files, from a directory of
// as many entries, none of them shared.
Disk plainFullDisk() {
    Disk disk = n88::formattedDisk();
    int index = 0;
    // Each of the 157 free clusters becomes a file of its own with 8 used sectors, so a read
    // covers the same 1256 sectors as the cyclic disk, without any fault.
    for (const int c : n88::freeClusters()) {
        n88::putEntry(disk, index++, n88::nameField("PLAIN", ""), n88::kBasic,
                      static_cast<std::uint8_t>(c));
        n88::setFat(disk, c, n88::last(8));
    }
    // The other 35 entries are marked deleted and not unused, so the reader has to pass through
    // the whole directory here too.
    for (; index < n88::kEntries; ++index) {
        n88::putEntryBytes(disk, index, {n88::kDeleted});
    }
    return disk;
}

// The fastest of three readings of every disk of `image`, in seconds; each
// disk lists `entries` entries.
double readingSeconds(const Bytes& image, int disks, std::size_t entries) {
    // Larger than any real measurement, so the first round always replaces it. The minimum is kept
    // because other work on the machine can only make a round slower.
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        D88Image reader;
        // The reader works on the caller's bytes through a pointer and a length, so `image` must
        // stay alive for the whole round, as it does for the length of this call.
        reader.open(std::make_unique<d88::MemoryView>(image.data(), image.size()));
        for (int disk = 0; disk < disks; ++disk) {
            reader.selectDisk(disk);
            // Checks within the timed part that each disk was really read, so that a read which
            // gave up early cannot pass for a fast one.
            EXPECT_EQ(d88::n88basic::read(reader).entries.size(), entries);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

TEST(N88BasicHostileTest, CyclicFatsAndFullDirectoriesCostNoMoreThanPlainDisks) {
    constexpr int kDisks = 64;
    const Disk cyclic = cyclicDisk();
    const FileSystem fs = readDisk(cyclic);
    ASSERT_EQ(fs.entries.size(), 192u);
    // The first entry takes the whole cycle; every other one meets it at once.
    EXPECT_EQ(fs.entries[0].clusters.size(), 157u);
    ASSERT_EQ(fs.entries[0].problems.size(), 1u);
    EXPECT_EQ(fs.entries[0].problems[0].kind, ProblemKind::kCycle);
    // Adds up the work over all the entries: entry 0 takes 157 * 8 = 1256 sectors and the other
    // 191 take none. Each entry has one problem, a cycle for the first and a shared cluster for
    // the rest, which makes 192.
    std::size_t sectors = 0;
    std::size_t problems = 0;
    for (const Entry& entry : fs.entries) {
        sectors += entry.sectors.size();
        problems += entry.problems.size();
        if (entry.index > 0) {
            EXPECT_TRUE(entry.clusters.empty());
            ASSERT_EQ(entry.problems.size(), 1u);
            EXPECT_EQ(entry.problems[0].kind, ProblemKind::kSharedCluster);
            EXPECT_EQ(entry.problems[0].otherEntry, 0);
        }
    }
    // What the result holds is bounded by the disk, not by the directory.
    EXPECT_EQ(sectors, 157u * 8);
    EXPECT_EQ(problems, 192u);

    // Compared with a plain disk timed on the same machine rather than with a fixed limit, so the
    // test does not depend on the machine's speed. The factor 4 and the added 0.05 seconds leave
    // room for noise and are still far below the cost of walking every chain again.
    const double hostile =
        readingSeconds(fixture::image(std::vector<Disk>(kDisks, cyclic)), kDisks, 192);
    const double plain =
        readingSeconds(fixture::image(std::vector<Disk>(kDisks, plainFullDisk())), kDisks, 157);
    // Both read the same sectors once; a walk that followed each entry's
    // chain anew would take some 190 times as long.
    EXPECT_LT(hostile, 4 * plain + 0.05) << hostile << " s against " << plain << " s";
}

// A read of the system track alone tells what the whole read tells of the
// disk and its directory, and nothing of the files, whose sectors it does
// not read.
TEST(N88BasicReachTest, TheDirectoryAloneReadsNoFile) {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, n88::nameField("GAME", "BAS"), n88::kBasic, {10, 11}, text(3000));
    n88::addFile(disk, 1, n88::nameField("GAME", "BAS"), n88::kAscii, {12}, text(10));
    // One copy that differs puts a problem in the disk's list, so that comparing the problems of
    // both reads below has something to compare.
    n88::setFat(disk, 11, 0x30, n88::kCopy2);
    // Has to come before the track is removed in the next step, after which there is no sector
    // left to mark.
    n88::markSector(disk, 5, 3, 0xB0);
    // The files' sectors are gone: a read of them would fail.
    n88::keepTracks(disk, {n88::kSystemTrack});
    const Bytes image = fixture::image({disk});
    D88Image reader;
    reader.open(std::make_unique<d88::MemorySource>(image));
    reader.selectDisk(0);
    const FileSystem summary = d88::n88basic::read(reader, d88::n88basic::Reach::kDirectory);
    // Reads the same image in full with the default reach, as the standard for what the directory
    // read must give.
    const FileSystem whole = readImage(image);
    ASSERT_EQ(summary.verdict, Verdict::kN88Basic);
    EXPECT_EQ(summary.fatCopy, whole.fatCopy);
    EXPECT_EQ(summary.fatCopiesAgree, whole.fatCopiesAgree);
    EXPECT_EQ(summary.fat, whole.fat);
    EXPECT_EQ(summary.usedClusters, whole.usedClusters);
    EXPECT_EQ(summary.freeClusters, whole.freeClusters);
    EXPECT_EQ(values(summary.problems), values(whole.problems));
    ASSERT_EQ(summary.entries.size(), 2u);
    for (std::size_t i = 0; i < summary.entries.size(); ++i) {
        const Entry& entry = summary.entries[i];
        EXPECT_EQ(entry.index, whole.entries[i].index);
        EXPECT_EQ(entry.hostName, whole.entries[i].hostName);
        EXPECT_EQ(entry.sameNameAs, whole.entries[i].sameNameAs);
        EXPECT_EQ(entry.type, whole.entries[i].type);
        // Clusters, sectors, size and file problems all stay empty in a directory read. So an
        // entry without problems says nothing here about whether its file is sound; the full read
        // of the same image finds problems in both files.
        EXPECT_TRUE(entry.clusters.empty());
        EXPECT_TRUE(entry.sectors.empty());
        EXPECT_TRUE(entry.problems.empty());
        EXPECT_EQ(entry.size, 0);
        EXPECT_TRUE(summary.data.empty());
        // The whole read finds the files' sectors missing.
        EXPECT_FALSE(whole.entries[i].problems.empty());
    }
}

}  // namespace
