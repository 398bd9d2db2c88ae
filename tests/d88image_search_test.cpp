// SPDX-License-Identifier: MIT
// Unit tests of the reader's search for one sector: which IDs match, what
// bounds the search, which tracks can be read at all, and how many bytes of
// a read the file held where its end cuts a record.
#include <ostream>

#include "casename.h"
#include "d88imagetest.h"

namespace reader_test {
namespace {

TEST_F(D88ImageTest, ReadSectorCopiesAtMostMaxBytes) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(2, 0x00)})));
    const Bytes data = fixture::sectorData(1, 7);
    struct Case {
        int maxBytes;
        int expected;
    };
    const std::vector<Case> cases = {{256, 256}, {1000, 256}, {255, 255}, {100, 100},
                                     {1, 1},     {0, 0},      {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        const Read read = readSector({1, 0, 1, 7, 1}, c.maxBytes, 1016);
        ASSERT_EQ(read.result.bytes, c.expected);
        const std::size_t copied = static_cast<std::size_t>(c.expected);
        EXPECT_EQ(slice(read.buffer, 0, copied), slice(data, 0, copied));
        EXPECT_TRUE(allFill(read.buffer, copied)) << "bytes beyond the copy were written";
    }
}

// Nothing asked is nothing read: a sector read for 0 bytes counts as no
// whole sector, found or not.
TEST_F(D88ImageTest, ReadOfNoBytesHasNoWholeSector) {
    ASSERT_TRUE(loadMemory(fixture::image({fixture::standardDisk(2, 0x00)})));
    for (const d88::SectorAddress& at :
         {standardSector(0, 1), standardSector(0, 99), standardSector(100, 1)}) {
        SCOPED_TRACE(at.track * 100 + at.r);
        EXPECT_EQ(counts(readSector(at, 0, 16).result), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_EQ(counts(readRun(at, 0, 16).result), (std::array<int, 4>{0, 0, 0, 0}));
    }
}

struct IdCase {
    const char* what;
    int track, c, h, r, n;
    // The data expected, or none for a sector not found.
    Bytes data;
};

void PrintTo(const IdCase& c, std::ostream* out) { *out << c.what; }

std::vector<IdCase> idCases() {
    const std::vector<IdCase> cases = {
        {"first record", 0, 0, 0, 1, 1, pattern(40, 1)},
        {"N differs", 0, 0, 0, 1, 2, {}},
        {"C differs", 0, 1, 0, 1, 1, {}},
        {"H differs", 0, 0, 1, 1, 1, {}},
        {"R differs", 0, 0, 0, 4, 1, {}},
        {"first of two with the same ID", 0, 0, 0, 2, 1, pattern(41, 2)},
        {"size code 2", 0, 0, 0, 3, 2, pattern(43, 4)},
        {"size code 2 asked as 1", 0, 0, 0, 3, 1, {}},
        {"ID bytes of 0x80 and above", 0, 200, 129, 250, 3, pattern(44, 5)},
        {"negative values are not bytes", 0, -56, -127, -6, 3, {}},
        {"values are not cut to a byte", 0, 256, 0, 257, 1, {}},
        {"ID of the following track", 0, 0, 1, 1, 1, {}},
        {"following track itself", 1, 0, 1, 1, 1, pattern(45, 6)},
    };
    return cases;
}

using IdTest = D88ImageCaseTest<IdCase>;

TEST_P(IdTest, ReadSectorMatchesAllFourIdBytes) {
    const IdCase& c = GetParam();
    Disk disk;
    disk.tracks.push_back(Track{0,
                                {
                                    makeSector(0, 0, 1, 1, pattern(40, 1)),
                                    makeSector(0, 0, 2, 1, pattern(41, 2)),
                                    makeSector(0, 0, 2, 1, pattern(42, 3)),
                                    makeSector(0, 0, 3, 2, pattern(43, 4)),
                                    makeSector(200, 129, 250, 3, pattern(44, 5)),
                                }});
    // The next track stored right after: a search must not run into it.
    disk.tracks.push_back(Track{1, {makeSector(0, 1, 1, 1, pattern(45, 6))}});
    ASSERT_TRUE(load(fixture::image({disk})));
    const Read read = readSector({c.track, c.c, c.h, c.r, c.n}, 256, 256);
    EXPECT_EQ(read.result.bytes, static_cast<int>(c.data.size()));
    EXPECT_EQ(slice(read.buffer, 0, c.data.size()), c.data);
    EXPECT_TRUE(allFill(read.buffer, c.data.size()));
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, IdTest, ::testing::ValuesIn(idCases()),
                         testing_support::CaseName());

struct FoundCase {
    const char* what;
    d88::SectorAddress at;
    bool found;
    // The record's stored state, and the bytes it holds.
    std::array<int, 3> state;
    int bytes;
};

void PrintTo(const FoundCase& c, std::ostream* out) { *out << c.what; }

std::vector<FoundCase> foundCases() {
    const std::vector<FoundCase> cases = {
        {"a plain record", {0, 0, 0, 1, 1}, true, {0x00, 0x00, 0x00}, 40},
        {"a record with no data mark and no bytes", {0, 0, 0, 2, 1}, true, {0x00, 0x00, 0xF0}, 0},
        {"an R stored under another N", {0, 0, 0, 3, 1}, false, {}, 0},
        {"the R under its own N", {0, 0, 0, 3, 2}, true, {0x00, 0x00, 0xB0}, 10},
        {"a deleted record in single density of no bytes",
         {0, 0, 0, 4, 1},
         true,
         {0x40, 0x10, 0x00},
         0},
        {"the first of two records of one ID", {0, 0, 0, 5, 1}, true, {0x00, 0x00, 0xA0}, 5},
        {"a record behind a header that claims no sectors", {0, 0, 0, 7, 1}, false, {}, 0},
        {"a missing R", {0, 0, 0, 9, 1}, false, {}, 0},
        {"a missing track", {5, 2, 1, 1, 1}, false, {}, 0},
    };
    return cases;
}

using FoundTest = D88ImageCaseTest<FoundCase>;

// A sector read tells whether the search came upon a record of the ID at
// all, and that record's stored state, whatever data it holds: a record of no
// bytes is found where a missing one is not, and gives no byte to count it
// flagged.
TEST_P(FoundTest, ReadSectorTellsTheRecordItFound) {
    const FoundCase& c = GetParam();
    const auto stated = [](Sector sector, std::uint8_t density, std::uint8_t mark,
                           std::uint8_t status) {
        sector.density = density;
        sector.deletedMark = mark;
        sector.status = status;
        return sector;
    };
    Disk disk;
    disk.tracks.push_back(
        Track{0,
              {
                  makeSector(0, 0, 1, 1, pattern(40, 1)),
                  stated(makeSector(0, 0, 2, 1, {}), 0x00, 0x00, 0xF0),
                  stated(makeSector(0, 0, 3, 2, pattern(10, 3)), 0x00, 0x00, 0xB0),
                  stated(makeSector(0, 0, 4, 1, {}), 0x40, 0x10, 0x00),
                  stated(makeSector(0, 0, 5, 1, pattern(5, 5)), 0x00, 0x00, 0xA0),
                  makeSector(0, 0, 5, 1, pattern(6, 6)),
                  makeSector(0, 0, 6, 1, pattern(7, 7), 0),
                  makeSector(0, 0, 7, 1, pattern(8, 8)),
              }});
    ASSERT_TRUE(load(fixture::image({disk})));
    const Read read = readSector(c.at, 256, 256);
    EXPECT_EQ(read.result.found, c.found);
    const d88::SectorState& state = read.result.state;
    EXPECT_EQ((std::array<int, 3>{state.density, state.deletedMark, state.status}), c.state);
    EXPECT_EQ(counts(read.result), (std::array<int, 4>{c.bytes, c.bytes, 0, 0}));
    const bool flagged = c.bytes > 0 && c.state != std::array<int, 3>{};
    EXPECT_EQ(read.result.flaggedSectors, flagged ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, FoundTest, ::testing::ValuesIn(foundCases()),
                         testing_support::CaseName());

// The sector count of the header just examined bounds the search, and a
// header with a count of 0 ends the track at once, even when its ID matches.
// The listing stops where the number listed equals a header's count.
TEST_F(D88ImageTest, SectorCountsBoundSearchAndListing) {
    struct Case {
        const char* what;
        std::array<int, 4> counts;
        std::array<bool, 4> found;
        int listedBytes;
    };
    const std::vector<Case> cases = {
        {"counts match the records", {4, 4, 4, 4}, {true, true, true, true}, 16},
        {"count below the records", {3, 3, 3, 3}, {true, true, true, false}, 12},
        {"first count 1", {1, 4, 4, 4}, {true, false, false, false}, 4},
        {"later count 1", {4, 1, 4, 4}, {true, true, false, false}, 16},
        {"later count 2", {4, 2, 4, 4}, {true, true, false, false}, 8},
        {"first count 0", {0, 4, 4, 4}, {false, false, false, false}, 0},
        {"later count 0", {4, 0, 4, 4}, {true, false, false, false}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        Track track{0, {}};
        for (int r = 1; r <= 4; ++r) {
            track.sectors.push_back(
                makeSector(0, 0, r, 1, pattern(64, static_cast<unsigned>(r)), c.counts[r - 1]));
        }
        // A fifth record that no count lets the search reach.
        track.sectors.push_back(makeSector(0, 0, 5, 1, pattern(64, 5), 5));
        disk.tracks.push_back(track);
        ASSERT_TRUE(load(fixture::image({disk})));
        for (int r = 1; r <= 5; ++r) {
            SCOPED_TRACE("R " + std::to_string(r));
            const bool found = r <= 4 && c.found[static_cast<std::size_t>(r - 1)];
            const Read read = readSector({0, 0, 0, r, 1}, 256, 256);
            EXPECT_EQ(read.result.bytes, found ? 64 : 0);
            if (found) {
                EXPECT_EQ(slice(read.buffer, 0, 64), pattern(64, static_cast<unsigned>(r)));
            }
        }
        const Listing list = listSectorIds(0, 64, 64);
        EXPECT_EQ(list.result, c.listedBytes);
        for (int i = 0; i < c.listedBytes / 4; ++i) {
            EXPECT_EQ(list.buffer[4 * static_cast<std::size_t>(i) + 2], i + 1) << "entry " << i;
        }
        EXPECT_TRUE(allFill(list.buffer, static_cast<std::size_t>(c.listedBytes)));
    }
}

TEST_F(D88ImageTest, SectorInNoneOfSixteenRecordsIsNotFound) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(2, 0x00)})));
    for (int r : {0, 17, 255}) {
        SCOPED_TRACE(r);
        const Read read = readSector({0, 0, 0, r, 1});
        EXPECT_EQ(read.result.bytes, 0);
        EXPECT_TRUE(allFill(read.buffer, 0));
    }
}

struct UsabilityCase {
    const char* what;
    int track;
    // The disk size to store, or -1 to keep the real one.
    std::int64_t diskSize;
    // A track whose offset to patch, or -1.
    int patchTrack;
    std::uint32_t patchOffset;
    bool usable;
    // Whether track 0, as stored, stays readable.
    bool trackZero;
};

void PrintTo(const UsabilityCase& c, std::ostream* out) { *out << c.what; }

std::vector<UsabilityCase> usabilityCases() {
    const std::uint32_t track1 = static_cast<std::uint32_t>(standardRecordOffset(1));
    const std::vector<UsabilityCase> cases = {
        {"track as stored", 1, -1, -1, 0, true, true},
        {"track index -1", -1, -1, -1, 0, false, true},
        {"track index 164", 164, -1, -1, 0, false, true},
        {"offset 0", 1, -1, 1, 0, false, true},
        {"offset equal to the disk size", 1, track1, -1, 0, true, true},
        {"offset one beyond the disk size", 1, track1 - 1, -1, 0, false, true},
        {"disk size 0", 0, 0, -1, 0, false, false},
        {"offset past the end of the file", 2, 0x7FFFFFFF, 2, 0x100000, false, true},
        {"offset of 2 GiB - 1", 2, 0x7FFFFFFF, 2, 0x7FFFFFFF, false, true},
        {"disk size of 2 GiB", 0, 0x80000000, -1, 0, false, false},
        {"disk size of 4 GiB - 1", 0, 0xFFFFFFFF, -1, 0, false, false},
        // -16 is no larger than the size -1, but lies before the file's start.
        {"offset before the start of the file", 2, 0xFFFFFFFF, 2, 0xFFFFFFF0, false, false},
    };
    return cases;
}

using UsabilityTest = D88ImageCaseTest<UsabilityCase>;

// Which tracks can be read at all: the track index must lie in the table and
// the track's offset must be neither 0 nor beyond the disk size. Sizes and
// offsets are signed 32-bit values, so a disk size of 2 GiB or more is
// negative and leaves the disk's tracks at positive offsets unusable. The same
// rule holds for reads, runs and listings.
TEST_P(UsabilityTest, TrackUsability) {
    const UsabilityCase& c = GetParam();
    Bytes bytes = fixture::image({fixture::standardDisk(2, 0x00)});
    if (c.diskSize >= 0) {
        fixture::putLe32(bytes, fixture::kDiskSizeOffset, static_cast<std::uint32_t>(c.diskSize));
    }
    if (c.patchTrack >= 0) {
        putTrackOffset(bytes, 0, c.patchTrack, c.patchOffset);
    }
    ASSERT_TRUE(load(bytes));
    const int c0 = c.track / 2;
    const int h0 = c.track % 2;
    EXPECT_EQ(readSector({c.track, c0, h0, 1, 1}).result.bytes, c.usable ? 256 : 0);
    EXPECT_EQ(readRun({c.track, c0, h0, 1, 1}, 512, 512).result.bytes, c.usable ? 512 : 0);
    EXPECT_EQ(listSectorIds(c.track, 64, 64).result, c.usable ? 64 : 0);
    // A read that found nothing leaves the reader fit for the next one.
    EXPECT_EQ(readSector({0, 0, 0, 1, 1}).result.bytes, c.trackZero ? 256 : 0);
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, UsabilityTest, ::testing::ValuesIn(usabilityCases()),
                         testing_support::CaseName());

// A disk that starts after another and whose size and track offset are both
// just under 2 GiB: their sum lies past 2 GiB and past the end of the file,
// so the track reads nothing.
TEST_F(D88ImageTest, TrackPositionPastTwoGibibytes) {
    Disk first = fixture::standardDisk(1, 0x00);
    Disk second = fixture::standardDisk(1, 0x00);
    second.sizeField = 0x7FFFFFFF;
    const std::size_t secondStart = fixture::image({first}).size();
    Bytes bytes = fixture::image({first, second});
    putTrackOffset(bytes, secondStart, 1, 0x7FFFFFFF);
    ASSERT_TRUE(openImage(bytes));
    ASSERT_TRUE(reader_.selectDisk(1));
    EXPECT_EQ(readSector({1, 0, 1, 1, 1}).result.bytes, 0);
    EXPECT_EQ(listSectorIds(1, 64, 64).result, 0);
    EXPECT_EQ(readRun({1, 0, 1, 1, 1}, 256, 256).result.bytes, 0);
    const Read read = readSector({0, 0, 0, 1, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(0, 1));
}

// A track offset of 2 GiB or more is negative as held and makes the track
// absent, on any disk: on a disk after the first it would otherwise lead back
// into an earlier disk's records, and on the first before the file. The other
// tracks of the disk read as before.
TEST_F(D88ImageTest, NegativeTrackOffsetsAreAbsent) {
    const Disk standard = fixture::standardDisk(2, 0x00);
    const std::size_t secondStart = fixture::image({standard}).size();
    // Back from disk 1's header to disk 0's track 0, whose IDs are looked for.
    const std::uint32_t toFirstDisk = static_cast<std::uint32_t>(standardRecordOffset(0)) -
                                      static_cast<std::uint32_t>(secondStart);
    struct Case {
        const char* what;
        int disk;
        std::uint32_t offset;
    };
    const std::vector<Case> cases = {
        {"disk 1, back to disk 0's track 0", 1, toFirstDisk},
        {"disk 1, back into disk 0's last record", 1, 0xFFFFFFF0},
        {"disk 1, 2 GiB", 1, 0x80000000},
        {"disk 0, before the file", 0, 0xFFFFFFF0},
        {"disk 0, 2 GiB", 0, 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = fixture::image({standard, standard});
        putTrackOffset(bytes, c.disk == 0 ? 0 : secondStart, 1, c.offset);
        ASSERT_TRUE(openMemory(bytes));
        ASSERT_TRUE(reader_.selectDisk(c.disk));
        EXPECT_EQ(reader_.trackOffset(1), static_cast<std::int32_t>(c.offset));
        EXPECT_FALSE(reader_.trackUsable(1));
        const d88::SectorAddress firstDiskId{1, 0, 0, 1, 1};
        const Read read = readSector(firstDiskId, 256, 256);
        EXPECT_EQ(counts(read.result), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_TRUE(allFill(read.buffer, 0));
        EXPECT_EQ(readSector({1, 0, 1, 1, 1}).result.bytes, 0);
        EXPECT_EQ(counts(readRun(firstDiskId, 512, 512).result), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_EQ(listSectorIds(1, 64, 64).result, 0);
        d88::SectorRecord records[4];
        EXPECT_EQ(reader_.listRecords(1, 4096, records, 4).records, 0);

        const Read track0 = readSector({0, 0, 0, 16, 1});
        EXPECT_EQ(track0.result.bytes, 256);
        EXPECT_EQ(slice(track0.buffer, 0, 256), fixture::sectorData(0, 16));
    }
}

// Data that runs past the end of the file still counts in full; the bytes the
// file lacks stay in the buffer as they were. The file is larger than the
// reader's window, so the reads after it move the window back.
TEST_F(D88ImageTest, DataCutShortByEndOfFile) {
    const int last = kTrackBeyondWindow - 1;
    Bytes bytes = fixture::image({fixture::standardDisk(last + 1, 0x00)});
    ASSERT_GT(standardRecordOffset(last, 16), kWindow);
    bytes.resize(bytes.size() - 156);
    ASSERT_TRUE(load(bytes));
    const Bytes data = fixture::sectorData(last, 16);

    Read read = readSector({last, last / 2, last % 2, 16, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 100), slice(data, 0, 100));
    EXPECT_TRUE(allFill(read.buffer, 100));

    read = readSector({last, last / 2, last % 2, 16, 1}, 50, 256);
    EXPECT_EQ(read.result.bytes, 50);
    EXPECT_EQ(slice(read.buffer, 0, 50), slice(data, 0, 50));

    for (int track : {0, last / 2, last}) {
        SCOPED_TRACE(track);
        read = readSector({track, track / 2, track % 2, 1, 1});
        EXPECT_EQ(read.result.bytes, 256);
        EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(track, 1));
        read = readSector({last, last / 2, last % 2, 16, 1});
        EXPECT_EQ(read.result.bytes, 256);
        EXPECT_EQ(slice(read.buffer, 0, 100), slice(data, 0, 100));
    }
}

// A header cut short by the end of the file is no record, even when its ID
// bytes are all there.
TEST_F(D88ImageTest, HeaderCutShortByEndOfFile) {
    Bytes bytes = fixture::image({fixture::standardDisk(1, 0x00)});
    bytes.resize(standardRecordOffset(0) + 2 * kStandardRecord + 8);
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(readSector({0, 0, 0, 3, 1}).result.bytes, 0);
    EXPECT_EQ(readSector({0, 0, 0, 4, 1}).result.bytes, 0);
    const Read read = readSector({0, 0, 0, 2, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(0, 2));
    const Listing list = listSectorIds(0, 64, 64);
    EXPECT_EQ(list.result, 8);
    EXPECT_EQ(slice(list.buffer, 0, 8), (Bytes{0, 0, 1, 1, 0, 0, 2, 1}));
}

// The last track of the image of ProvenanceAtTheEndOfTheFile, whose R 1 to
// R 5 are read, and the image, whose prefixes the cases read.
constexpr int kProvenanceTrack = kTrackBeyondWindow - 1;

Bytes provenanceImage() {
    return fixture::image({fixture::standardDisk(kProvenanceTrack + 1, 0x00)});
}

struct ProvenanceCase {
    const char* what;
    std::size_t length;
    // A run of R 1 to R 5, or else a read of R 5 alone.
    bool run;
    int asked;
    // bytes, fromFile, wholeSectors.
    std::array<int, 3> expected;
};

void PrintTo(const ProvenanceCase& c, std::ostream* out) { *out << c.what; }

std::vector<ProvenanceCase> provenanceCases() {
    const int t = kProvenanceTrack;
    const Bytes whole = provenanceImage();
    // R 5 of track t, in full and its header and data.
    const std::size_t header = standardRecordOffset(t, 5);
    const std::size_t data = header + kRecordHeader;
    const std::vector<ProvenanceCase> cases = {
        {"whole file", whole.size(), false, 256, {256, 256, 1}},
        {"ends with R 5's data", data + 256, false, 256, {256, 256, 1}},
        {"ends 100 bytes into R 5's data", data + 100, false, 256, {256, 100, 0}},
        {"ends with R 5's header", data, false, 256, {256, 0, 0}},
        {"ends inside R 5's header", header + 8, false, 256, {0, 0, 0}},
        {"ends before R 5's header", header, false, 256, {0, 0, 0}},
        {"50 asked of the 100 held", data + 100, false, 50, {50, 50, 1}},
        {"150 asked of the 100 held", data + 100, false, 150, {150, 100, 0}},
        // The sector holds 256 bytes: asking for more finds it short.
        {"more asked than the sector holds", whole.size(), false, 300, {256, 256, 0}},
        {"whole run", whole.size(), true, 1280, {1280, 1280, 5}},
        {"run whose last sector is cut short", data + 100, true, 1280, {1280, 1124, 4}},
        {"run whose last header is cut", header + 8, true, 1280, {1024, 1024, 4}},
        {"run whose last chunk the file holds", data + 100, true, 1124, {1124, 1124, 5}},
        {"run whose last chunk the file does not hold", data + 100, true, 1200, {1200, 1124, 4}},
        {"run whose third sector is cut short",
         standardRecordOffset(t, 3) + kRecordHeader + 100,
         true,
         1280,
         {768, 612, 2}},
    };
    return cases;
}

using ProvenanceTest = D88ImageCaseTest<ProvenanceCase>;

// Where the end of the file cuts a record, the reads tell how many of the
// bytes they count the file held. A sector whose header the end cuts is not
// found; one whose data it cuts counts in full, and the bytes the file lacks
// stay in the buffer as they were. The records lie beyond the first window.
TEST_P(ProvenanceTest, ProvenanceAtTheEndOfTheFile) {
    const ProvenanceCase& c = GetParam();
    const int t = kProvenanceTrack;
    const Bytes whole = provenanceImage();
    ASSERT_GT(standardRecordOffset(t), kWindow);
    const Bytes run = fixture::runData(t, 1, 5);
    const Bytes sector = fixture::sectorData(t, 5);
    ASSERT_TRUE(loadMemory(slice(whole, 0, c.length)));
    const d88::SectorAddress at = standardSector(t, c.run ? 1 : 5);
    const Read got = c.run ? readRun(at, c.asked, 1300) : readSector(at, c.asked, 1300);
    EXPECT_EQ(counts(got.result),
              (std::array<int, 4>{c.expected[0], c.expected[1], c.expected[2], 0}));
    const std::size_t held = static_cast<std::size_t>(c.expected[1]);
    EXPECT_TRUE(slice(got.buffer, 0, held) == slice(c.run ? run : sector, 0, held));
    EXPECT_TRUE(allFill(got.buffer, held));
    EXPECT_EQ(reader_.error(), 0);
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, ProvenanceTest, ::testing::ValuesIn(provenanceCases()),
                         testing_support::CaseName());

struct PlainCase {
    const char* what;
    Bytes image;
    bool run;
    d88::SectorAddress at;
    int asked;
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.what; }

std::vector<PlainCase> plainCases() {
    const int t = 3;
    const Bytes whole = fixture::image({fixture::standardDisk(t + 1, 0x00)});
    // Ends 100 bytes into the data of R 5 of the last track.
    const Bytes cut = slice(whole, 0, standardRecordOffset(t, 5) + kRecordHeader + 100);
    const std::vector<PlainCase> cases = {
        {"sector found", whole, false, standardSector(1, 7), 256},
        {"fewer bytes asked", whole, false, standardSector(1, 7), 100},
        {"none asked", whole, false, standardSector(1, 7), 0},
        {"negative bound", whole, false, standardSector(1, 7), -1},
        {"sector missing", whole, false, standardSector(1, 17), 256},
        {"ID beyond a byte", whole, false, {1, 0, 256, 7, 1}, 256},
        {"absent track", whole, false, standardSector(t + 1, 1), 256},
        {"data cut short", cut, false, standardSector(t, 5), 256},
        {"run across tracks", whole, true, standardSector(0, 15), 4 * 256},
        {"run off the last track", whole, true, standardSector(t, 15), 4 * 256},
        {"run cut short", cut, true, standardSector(t, 1), 8 * 256},
        {"run of a size code too large", whole, true, {0, 0, 0, 1, 24}, 256},
    };
    return cases;
}

using PlainTest = D88ImageCaseTest<PlainCase>;

// The forms that take the address as five numbers give the rich forms'
// `bytes` and leave the same bytes in the buffer, found or not, whole or cut
// short.
TEST_P(PlainTest, PlainFormsAgreeWithTheRichOnes) {
    const PlainCase& c = GetParam();
    ASSERT_TRUE(loadMemory(c.image));
    const d88::SectorAddress& at = c.at;
    const Read rich =
        c.run ? readRun(at, c.asked, 8 * 256 + 16) : readSector(at, c.asked, 8 * 256 + 16);
    Bytes buffer(8 * 256 + 16, kFill);
    const int plain =
        c.run ? reader_.readRun(at.track, at.c, at.h, at.r, at.n, buffer.data(), c.asked)
              : reader_.readSector(at.track, at.c, at.h, at.r, at.n, buffer.data(), c.asked);
    EXPECT_EQ(plain, rich.result.bytes);
    EXPECT_TRUE(buffer == rich.buffer);
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, PlainTest, ::testing::ValuesIn(plainCases()),
                         testing_support::CaseName());

}  // namespace
// The sectors of many IDs read in one pass are those that reads of one ID
// at a time find, with the same results, on tracks where the search's rules
// matter: IDs twice, a count that ends the search early, a header that
// claims none, records of no bytes or cut short by the end of the file, and
// a track past the end of the file.
TEST_F(D88ImageTest, ReadSectorsInOnePassFindWhatReadSectorFinds) {
    Disk disk = fixture::standardDisk(6, 0x00);
    Track& twice = *testing_support::findTrack(disk, 1);
    twice.sectors[5].r = 3;
    twice.sectors[5].data = Bytes(256, 0xAB);
    twice.sectors[9].status = 0xB0;
    twice.sectors[10].data.clear();
    twice.sectors[10].status = 0xF0;
    for (Sector& sector : testing_support::findTrack(disk, 2)->sectors) {
        sector.sectorCount = 8;
    }
    testing_support::findTrack(disk, 3)->sectors[4].sectorCount = 0;
    testing_support::findTrack(disk, 4)->sectors[0].n = 2;
    Bytes image = fixture::image({disk});
    // Track 5 is cut short by the end of the file, inside R 9's data.
    image.resize(fixture::standardRecordOffset(5, 9) + 16 + 100);
    std::vector<d88::SectorId> ids;
    for (int c = 0; c <= 2; ++c) {
        for (int h = 0; h <= 1; ++h) {
            for (int r = 0; r <= 17; ++r) {
                ids.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                               static_cast<std::uint8_t>(r), 1});
            }
        }
    }
    ids.push_back({0, 0, 1, 2});
    ids.push_back({0, 1, 3, 1});
    ASSERT_TRUE(loadMemory(image));
    for (const bool aside : {false, true}) {
        for (int track = 0; track <= 6; ++track) {
            SCOPED_TRACE("track " + std::to_string(track) + (aside ? ", read aside" : ""));
            const int maxBytes = 200;
            std::vector<Bytes> buffers(ids.size(), Bytes(300, kFill));
            std::vector<std::uint8_t*> places;
            for (Bytes& buffer : buffers) {
                places.push_back(buffer.data());
            }
            std::vector<d88::ReadResult> results(ids.size());
            reader_.readSectors(track, ids.data(), static_cast<int>(ids.size()), places.data(),
                                maxBytes, results.data(), aside);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const d88::SectorId& id = ids[i];
                SCOPED_TRACE("C " + std::to_string(id.c) + " H " + std::to_string(id.h) + " R " +
                             std::to_string(id.r) + " N " + std::to_string(id.n));
                const Read one = readSector({track, id.c, id.h, id.r, id.n}, maxBytes, 300);
                const d88::ReadResult& got = results[i];
                EXPECT_EQ(counts(got), counts(one.result));
                EXPECT_EQ(got.found, one.result.found);
                EXPECT_EQ(
                    (std::array<int, 3>{got.state.density, got.state.deletedMark,
                                        got.state.status}),
                    (std::array<int, 3>{one.result.state.density, one.result.state.deletedMark,
                                        one.result.state.status}));
                EXPECT_EQ(got.flaggedSectors, one.result.flaggedSectors);
                EXPECT_EQ(got.error, one.result.error);
                EXPECT_TRUE(buffers[i] == one.buffer);
            }
        }
    }
}

// A track read aside leaves the window where it was: the reads of the disk's
// start that follow take nothing more from the file. A failure in the bytes
// looked at ahead of those asked for is not the read's, which gets its
// sectors whole.
TEST_F(D88ImageTest, ReadSectorsAsideKeepTheWindow) {
    const Bytes image = fixture::image({fixture::standardDisk(80, 0x00)});
    // Past track 40's 16 records, within the bytes looked at ahead.
    const std::size_t badSpot = fixture::standardRecordOffset(41, 5);
    FailingSource* source = openFailing(image, static_cast<std::int64_t>(badSpot));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(reader_.selectDisk(0));
    ASSERT_EQ(readSector(standardSector(0, 1), 256, 256).result.bytes, 256);
    std::vector<d88::SectorId> ids;
    std::vector<Bytes> buffers(16, Bytes(256));
    std::vector<std::uint8_t*> places;
    for (int r = 1; r <= 16; ++r) {
        ids.push_back({20, 0, static_cast<std::uint8_t>(r), 1});
        places.push_back(buffers[static_cast<std::size_t>(r - 1)].data());
    }
    std::vector<d88::ReadResult> results(16);
    reader_.readSectors(40, ids.data(), 16, places.data(), 256, results.data(), true);
    for (int r = 1; r <= 16; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(results[static_cast<std::size_t>(r - 1)].bytes, 256);
        EXPECT_EQ(results[static_cast<std::size_t>(r - 1)].error, 0);
        EXPECT_TRUE(buffers[static_cast<std::size_t>(r - 1)] == fixture::sectorData(40, r));
    }
    EXPECT_EQ(reader_.error(), 0);
    const int readsAfter = source->reads;
    for (int r = 1; r <= 16; ++r) {
        EXPECT_EQ(readSector(standardSector(1, r), 256, 256).result.bytes, 256);
    }
    EXPECT_EQ(source->reads, readsAfter);
}

// One pass serves every ID: 16 sectors behind 65,519 records of no bytes
// take the reads of one search, a window at a time, where a search for each
// would take 16 times as many.
TEST_F(D88ImageTest, ReadSectorsTakeOnePassOverALongTrack) {
    Disk disk;
    Track track{0, {}};
    constexpr int kRecords = 0xFFFF;
    for (int i = 0; i < kRecords - 16; ++i) {
        track.sectors.push_back(makeSector(0xFF, 0xFF, 0xFF, 0xFF, {}, kRecords));
    }
    for (int r = 1; r <= 16; ++r) {
        track.sectors.push_back(makeSector(0, 0, r, 1, fixture::sectorData(0, r), kRecords));
    }
    disk.tracks.push_back(track);
    const Bytes image = fixture::image({disk});
    FailingSource* source = openFailing(image, FailingSource::kNowhere);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(reader_.selectDisk(0));
    std::vector<d88::SectorId> ids;
    std::vector<Bytes> buffers(16, Bytes(256));
    std::vector<std::uint8_t*> places;
    for (int r = 1; r <= 16; ++r) {
        ids.push_back({0, 0, static_cast<std::uint8_t>(r), 1});
        places.push_back(buffers[static_cast<std::size_t>(r - 1)].data());
    }
    std::vector<d88::ReadResult> results(16);
    const int readsBefore = source->reads;
    reader_.readSectors(0, ids.data(), 16, places.data(), 256, results.data());
    const int windowsOfTheTrack = static_cast<int>(image.size() / kWindow) + 2;
    EXPECT_LE(source->reads - readsBefore, 2 * windowsOfTheTrack);
    for (int r = 1; r <= 16; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(results[static_cast<std::size_t>(r - 1)].bytes, 256);
        EXPECT_TRUE(buffers[static_cast<std::size_t>(r - 1)] == fixture::sectorData(0, r));
    }
}

}  // namespace reader_test
