// SPDX-License-Identifier: MIT
// Unit tests of the reader's listings of a track: its sector IDs and its
// records' headers.
#include <ostream>

#include "casename.h"
#include "d88imagetest.h"

namespace reader_test {
namespace {

// Each listed sector takes four bytes in the order C, H, R, N, and only whole entries may be
// written, so the result is the room rounded down to a multiple of four and capped at the 64 bytes
// of the track's 16 sectors.
TEST_F(D88ImageTest, ListSectorIdsFillsWholeEntries) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(2, 0x00)})));
    Bytes all;
    for (int r = 1; r <= 16; ++r) {
        all.insert(all.end(), {0, 1, static_cast<std::uint8_t>(r), 1});
    }
    struct Case {
        int bufferBytes;
        int expected;
    };
    // Room for 10 bytes holds two entries and gives 8, while 100 gives 64 because the sectors run
    // out first. Less than one entry, zero and a negative size all give 0.
    const std::vector<Case> cases = {{10, 8}, {64, 64}, {100, 64}, {67, 64},
                                     {3, 0},  {4, 4},   {0, 0},    {-4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferBytes);
        const Listing read = listSectorIds(1, c.bufferBytes, 128);
        EXPECT_EQ(read.result, c.expected);
        const std::size_t written = static_cast<std::size_t>(c.expected);
        EXPECT_EQ(slice(read.buffer, 0, written), slice(all, 0, written));
        EXPECT_TRUE(allFill(read.buffer, written));
    }
}

// The R values are deliberately out of order, so a listing that sorted them would fail. C is 4
// although the track's index is 0, which shows that the IDs come from the records and not from the
// track's position.
TEST_F(D88ImageTest, ListSectorIdsKeepsStoredOrder) {
    Disk disk;
    Track track{0, {}};
    Bytes expected;
    for (int r : {1, 9, 2, 10, 3, 11}) {
        track.sectors.push_back(
            makeSector(4, 0, r, 1, pattern(static_cast<std::size_t>(r * 10), 1)));
        expected.insert(expected.end(), {4, 0, static_cast<std::uint8_t>(r), 1});
    }
    // This seventh entry has another N and far more data than the rest, and brings the expected
    // result to 7 * 4 = 28 bytes.
    track.sectors.push_back(makeSector(4, 0, 200, 3, pattern(1000, 2)));
    expected.insert(expected.end(), {4, 0, 200, 3});
    disk.tracks.push_back(track);
    ASSERT_TRUE(load(fixture::image({disk})));
    const Listing read = listSectorIds(0, 64, 64);
    EXPECT_EQ(read.result, 28);
    EXPECT_EQ(slice(read.buffer, 0, 28), expected);
}

// The sector counts that the records of track 0 claim, in the image of the
// cases of ListRecordsTakesEveryWholeHeader.
constexpr std::array<int, 5> kClaimedCounts = {3, 0, 3, 9, 3};

struct RecordCase {
    const char* what;
    Bytes image;
    int track;
    // How many bytes to walk from the track's start. It may be negative, or reach past the track's
    // own records.
    std::int64_t trackBytes;
    int maxRecords;
    int listed;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RecordCase. Without it a failure would not show the case by its description.
void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.what; }

std::vector<RecordCase> recordCases() {
    Disk disk;
    Track track{0, {}};
    for (int r = 1; r <= 5; ++r) {
        // Data sizes grow as 10, 20, 30, 40 and 50 bytes, so each header is found only by adding
        // up the sizes of the records before it.
        track.sectors.push_back(makeSector(0, 1, r, r % 3,
                                           pattern(static_cast<std::size_t>(r * 10), 1),
                                           kClaimedCounts[static_cast<std::size_t>(r - 1)]));
    }
    disk.tracks.push_back(track);
    disk.tracks.push_back(Track{1, {makeSector(0, 1, 9, 1, pattern(64, 2))}});
    Bytes bytes = fixture::image({disk});
    // The records of track 0 take 5 headers and 150 data bytes.
    constexpr std::int64_t kTrack0 = 5 * kRecordHeader + 150;
    // The file ends 8 bytes into track 1's header.
    const Bytes cut = slice(bytes, 0, kDiskHeader + kTrack0 + 8);

    // The fifth header follows four headers and 10 + 20 + 30 + 40 = 100 data bytes. With 15 bytes
    // more it is incomplete and four records are listed; with 16 it counts, though none of its
    // data is within the bytes given.
    const std::vector<RecordCase> cases = {
        {"the track's bytes", bytes, 0, kTrack0, 10, 5},
        {"fifth header one byte short", bytes, 0, 4 * kRecordHeader + 100 + 15, 10, 4},
        {"fifth header whole, its data not", bytes, 0, 4 * kRecordHeader + 100 + 16, 10, 5},
        {"room for two", bytes, 0, kTrack0, 2, 2},
        {"no room", bytes, 0, kTrack0, 0, 0},
        {"no bytes", bytes, 0, 0, 10, 0},
        {"negative bytes", bytes, 0, -1, 10, 0},
        {"on into track 1", bytes, 0, kTrack0 + kRecordHeader + 64, 10, 6},
        {"end of the file", cut, 0, kTrack0 + kRecordHeader + 64, 10, 5},
        {"absent track", bytes, 2, kTrack0, 10, 0},
    };
    return cases;
}

using RecordTest = D88ImageCaseTest<RecordCase>;

// Records as stored, whatever their sector counts claim: the listing ends with
// the bytes given, the end of the file or the room for records.
TEST_P(RecordTest, ListRecordsTakesEveryWholeHeader) {
    const RecordCase& c = GetParam();
    ASSERT_TRUE(load(c.image));
    // Twelve entries exceed the largest maxRecords, 10, and the -1 marks an entry as not written.
    std::vector<d88::SectorRecord> records(
        12, d88::SectorRecord{{0xEE, 0xEE, 0xEE, 0xEE}, -1, -1, {0xEE, 0xEE, 0xEE}});
    EXPECT_EQ(reader_.listRecords(c.track, c.trackBytes, records.data(), c.maxRecords).records,
              c.listed);
    for (int i = 0; i < c.listed; ++i) {
        SCOPED_TRACE(i);
        const d88::SectorRecord& record = records[static_cast<std::size_t>(i)];
        // Indexes 0 to 4 are track 0's records, with R from 1 to 5. Index 5 is reached only when
        // the walk runs on into track 1, whose single record has R 9.
        const int r = i < 5 ? i + 1 : 9;
        EXPECT_EQ((std::array<int, 4>{record.id.c, record.id.h, record.id.r, record.id.n}),
                  (std::array<int, 4>{0, 1, r, i < 5 ? r % 3 : 1}));
        EXPECT_EQ(record.sectorCount, i < 5 ? kClaimedCounts[static_cast<std::size_t>(i)] : 1);
        EXPECT_EQ(record.dataSize, i < 5 ? r * 10 : 64);
    }
    // The entry just after the last one listed must still hold its initial -1, even when nothing
    // is listed.
    EXPECT_EQ(records[static_cast<std::size_t>(c.listed)].sectorCount, -1);
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, RecordTest, ::testing::ValuesIn(recordCases()),
                         testing_support::CaseName());

}  // namespace
}  // namespace reader_test
