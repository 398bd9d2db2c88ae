// SPDX-License-Identifier: MIT
// Unit tests of the states that the reader tells as stored: the write-protect
// byte of a disk, and the density, deleted mark and status of each record, in
// listings, sector reads and runs.
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "casename.h"
#include "d88imagetest.h"

namespace reader_test {
namespace {

// The state bytes of a record, and the flags of a read, as values that a
// failed check prints whole.
std::array<int, 3> bytesOf(const d88::SectorState& state) {
    return {state.density, state.deletedMark, state.status};
}

// A read's count of flagged sectors, the first one's address and its state.
std::array<int, 9> flags(const d88::ReadResult& result) {
    const d88::SectorAddress& at = result.firstFlagged;
    const d88::SectorState& state = result.firstFlaggedState;
    return {result.flaggedSectors, at.track,          at.c,        at.h, at.r, at.n,
            state.density,         state.deletedMark, state.status};
}

TEST_F(D88ImageTest, SelectReadsTheWriteProtectByte) {
    for (const std::uint8_t stored : {0x00, 0x10, 0x01, 0xFF}) {
        SCOPED_TRACE(int{stored});
        Disk disk;
        disk.writeProtect = stored;
        ASSERT_TRUE(load(fixture::image({disk, Disk{}})));
        EXPECT_EQ(reader_.writeProtect(), stored);
        ASSERT_TRUE(reader_.selectDisk(1));
        EXPECT_EQ(reader_.writeProtect(), 0x00) << "the second disk's own byte";
        EXPECT_FALSE(reader_.selectDisk(2));
        EXPECT_EQ(reader_.writeProtect(), -1) << "no disk is current";
    }
}

struct StateCase {
    const char* what;
    d88::SectorState state;
    bool flagged;
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.what; }

std::vector<StateCase> stateCases() {
    const std::vector<StateCase> cases = {
        {"plain", {0x00, 0x00, 0x00}, false},
        {"single density", {0x40, 0x00, 0x00}, true},
        {"deleted mark", {0x00, 0x10, 0x00}, true},
        {"status of deleted data", {0x00, 0x00, 0x10}, true},
        {"ID CRC error", {0x00, 0x00, 0xA0}, true},
        {"data CRC error", {0x00, 0x00, 0xB0}, true},
        {"no address mark", {0x00, 0x00, 0xE0}, true},
        {"no data mark", {0x00, 0x00, 0xF0}, true},
        {"unknown status", {0x00, 0x00, 0x01}, true},
        {"high density", {0x01, 0x00, 0x00}, false},
        {"other density byte", {0x02, 0x00, 0x00}, true},
        {"all at once", {0x40, 0x10, 0xB0}, true},
    };
    return cases;
}

using StateTest = D88ImageCaseTest<StateCase>;

TEST_P(StateTest, RecordsAndSectorReadsTellTheStoredState) {
    const StateCase& c = GetParam();
    Disk disk = fixture::standardDisk(2, 0x00);
    Sector& sector = disk.tracks[1].sectors[6];
    sector.density = c.state.density;
    sector.deletedMark = c.state.deletedMark;
    sector.status = c.state.status;
    const Bytes bytes = fixture::image({disk});
    ASSERT_TRUE(load(bytes));

    std::vector<d88::SectorRecord> records(16);
    ASSERT_EQ(reader_.listRecords(1, kStandardTrack, records.data(), 16).records, 16);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bytesOf(records[i].state), bytesOf(i == 6 ? c.state : d88::SectorState{0, 0, 0}));
    }

    // The state changes neither which bytes are read nor how many.
    const Read read = readSector({1, 0, 1, 7, 1});
    EXPECT_EQ(counts(read.result), (std::array<int, 4>{256, 256, 1, 0}));
    EXPECT_EQ(slice(read.buffer, 0, kSectorBytes), fixture::sectorData(1, 7));
    const std::array<int, 9> none{};
    EXPECT_EQ(flags(read.result), c.flagged
                                      ? (std::array<int, 9>{1, 1, 0, 1, 7, 1, c.state.density,
                                                            c.state.deletedMark, c.state.status})
                                      : none);
    EXPECT_EQ(flags(readSector({1, 0, 1, 6, 1}).result), none) << "a plain neighbour";
    EXPECT_EQ(flags(readSector({1, 0, 1, 7, 1}, 0, 16).result), none) << "no bytes asked";
    EXPECT_EQ(flags(readSector({1, 0, 1, 7, 1}, 1, 16).result)[0], c.flagged ? 1 : 0)
        << "one byte asked";

    // A sector whose header the file holds but none of its data gives no
    // bytes and is not flagged; one byte of data is enough.
    const std::size_t data = standardRecordOffset(1, 7) + kRecordHeader;
    ASSERT_TRUE(load(slice(bytes, 0, data)));
    EXPECT_EQ(flags(readSector({1, 0, 1, 7, 1}).result), none);
    ASSERT_TRUE(load(slice(bytes, 0, data + 1)));
    EXPECT_EQ(flags(readSector({1, 0, 1, 7, 1}).result)[0], c.flagged ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, StateTest, ::testing::ValuesIn(stateCases()),
                         testing_support::CaseName());

TEST_F(D88ImageTest, RunsCountTheFlaggedSectorsTheyTakeBytesFrom) {
    // A flagged sector: its track, its R and its state.
    struct Flag {
        int track;
        int r;
        d88::SectorState state;
    };
    struct Case {
        const char* what;
        std::vector<Flag> marked;
        std::array<int, 9> flags;
        // Every flagged sector of the run, in its order.
        std::vector<Flag> listed;
        // Records stored ahead of track 35's own, as the search finds them.
        std::vector<Sector> ahead = {};
        // R 3 of track 34 holds only this many bytes, when not -1.
        int shortR3 = -1;
    };
    const d88::SectorState crc{0x00, 0x00, 0xB0};
    const d88::SectorState deleted{0x00, 0x10, 0x00};
    const d88::SectorState single{0x40, 0x00, 0x00};
    Sector flaggedTwin = makeSector(17, 1, 3, 1, fixture::sectorData(35, 3));
    flaggedTwin.status = 0xE0;
    const d88::SectorState noAddressMark{0x00, 0x00, 0xE0};
    const std::vector<Case> cases = {
        {"all plain", {}, {}, {}},
        {"one data CRC error",
         {{35, 3, crc}},
         {1, 35, 17, 1, 3, 1, 0x00, 0x00, 0xB0},
         {{35, 3, crc}}},
        {"the first of three in run order",
         {{36, 2, single}, {34, 16, deleted}, {35, 1, crc}},
         {3, 34, 17, 0, 16, 1, 0x00, 0x10, 0x00},
         {{34, 16, deleted}, {35, 1, crc}, {36, 2, single}}},
        {"outside the run", {{33, 16, crc}, {36, 11, crc}}, {}, {}},
        {"the last sector of the run",
         {{36, 10, single}},
         {1, 36, 18, 0, 10, 1, 0x40, 0, 0},
         {{36, 10, single}}},
        {"the search takes the plain first of two",
         {},
         {},
         {},
         {makeSector(17, 1, 3, 1, fixture::sectorData(35, 3))}},
        {"the search takes the flagged first of two",
         {},
         {1, 35, 17, 1, 3, 1, 0x00, 0x00, 0xE0},
         {{35, 3, noAddressMark}},
         {flaggedTwin}},
        {"the short sector that ends the run",
         {{34, 3, crc}},
         {1, 34, 17, 0, 3, 1, 0, 0, 0xB0},
         {{34, 3, crc}},
         {},
         100},
    };
    // A flagged sector as a value that a failed check prints whole.
    const auto flagOf = [](int track, int r, const d88::SectorState& state) {
        return std::array<int, 8>{track, track / 2,     track % 2,         r,
                                  1,     state.density, state.deletedMark, state.status};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = fixture::standardDisk(40, 0x00);
        Disk plain = disk;
        for (Disk* each : {&disk, &plain}) {
            std::vector<Sector>& track35 = each->tracks[35].sectors;
            track35.insert(track35.begin(), c.ahead.begin(), c.ahead.end());
            if (c.shortR3 >= 0) {
                each->tracks[34].sectors[2].data.resize(static_cast<std::size_t>(c.shortR3));
            }
        }
        for (const Flag& flag : c.marked) {
            Sector& sector = disk.tracks[static_cast<std::size_t>(flag.track)]
                                 .sectors[static_cast<std::size_t>(flag.r - 1)];
            sector.density = flag.state.density;
            sector.deletedMark = flag.state.deletedMark;
            sector.status = flag.state.status;
        }
        // MUS01's run: tracks 34 and 35, and track 36 R 1-10.
        const d88::SectorAddress start{34, 17, 0, 1, 1};
        constexpr int kTotal = 42 * 256;
        ASSERT_TRUE(load(fixture::image({plain})));
        const Read expected = readRun(start, kTotal, kTotal);
        ASSERT_TRUE(load(fixture::image({disk})));
        const Read read = readRun(start, kTotal, kTotal);
        EXPECT_EQ(flags(read.result), c.flags);
        EXPECT_EQ(counts(read.result), counts(expected.result));
        EXPECT_TRUE(read.buffer == expected.buffer) << "the states changed the bytes read";

        // The list of the flagged sectors is added to what the vector holds,
        // and changes nothing of the read.
        const d88::FlaggedSector before{{99, 1, 2, 3, 4}, {0x05, 0x06, 0x07}};
        std::vector<d88::FlaggedSector> flagged{before};
        Bytes buffer(kTotal, kFill);
        const d88::ReadResult listing = reader_.readRun(start, buffer.data(), kTotal, &flagged);
        EXPECT_EQ(flags(listing), c.flags);
        EXPECT_EQ(counts(listing), counts(expected.result));
        EXPECT_TRUE(buffer == expected.buffer);
        std::vector<std::array<int, 8>> got;
        for (const d88::FlaggedSector& sector : flagged) {
            const d88::SectorAddress& at = sector.at;
            got.push_back({at.track, at.c, at.h, at.r, at.n, sector.state.density,
                           sector.state.deletedMark, sector.state.status});
        }
        std::vector<std::array<int, 8>> want{{99, 1, 2, 3, 4, 0x05, 0x06, 0x07}};
        for (const Flag& flag : c.listed) {
            want.push_back(flagOf(flag.track, flag.r, flag.state));
        }
        EXPECT_EQ(got, want);
    }
}

// A kind of state as a value that a failed check prints whole: its byte
// ("status", "mark" or "density") and its value.
using Kind = std::pair<std::string, int>;

Kind kindOf(const d88::StateKind& kind) {
    switch (kind.byte) {
        case d88::StateKind::Byte::kStatus:
            return {"status", kind.value};
        case d88::StateKind::Byte::kDeletedMark:
            return {"mark", kind.value};
        case d88::StateKind::Byte::kDensity:
            return {"density", kind.value};
    }
    return {"?", kind.value};
}

// What a state stores, kind by kind: an error status before the status of
// deleted data, then the mark, then a density other than double and high. A
// sector whose mark and status both say that it is deleted has one kind, its
// mark; any other pair is said as it is.
TEST(StateKindTest, KindsOfAStateComeErrorsFirst) {
    const struct {
        const char* what;
        d88::SectorState state;
        std::vector<Kind> kinds;
    } cases[] = {
        {"plain", {0x00, 0x00, 0x00}, {}},
        {"high density", {0x01, 0x00, 0x00}, {}},
        {"a data CRC error", {0x00, 0x00, 0xB0}, {{"status", 0xB0}}},
        {"the status of deleted data", {0x00, 0x00, 0x10}, {{"status", 0x10}}},
        {"a deleted mark", {0x00, 0x10, 0x00}, {{"mark", 0x10}}},
        {"deleted by the mark and the status", {0x00, 0x10, 0x10}, {{"mark", 0x10}}},
        {"the status of deleted data and another mark",
         {0x00, 0x01, 0x10},
         {{"status", 0x10}, {"mark", 0x01}}},
        {"a deleted mark and an error", {0x00, 0x10, 0xA0}, {{"status", 0xA0}, {"mark", 0x10}}},
        {"single density", {0x40, 0x00, 0x00}, {{"density", 0x40}}},
        {"another density", {0x02, 0x00, 0x00}, {{"density", 0x02}}},
        {"all three", {0x40, 0x10, 0xB0}, {{"status", 0xB0}, {"mark", 0x10}, {"density", 0x40}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Kind> kinds;
        for (const d88::StateKind& kind : d88::stateKinds(c.state)) {
            kinds.push_back(kindOf(kind));
        }
        EXPECT_EQ(kinds, c.kinds);
    }
}

// Flagged sectors counted by kind: errors by value, then the status of
// deleted data, the marks and the densities, each with its count and the
// first sector in the order given, a deleted sector once.
TEST(StateKindTest, CountsOfKindsComeErrorsFirst) {
    const auto at = [](int r) { return d88::SectorAddress{31, 15, 1, r, 1}; };
    const std::vector<d88::FlaggedSector> flagged = {
        {at(1), {0x00, 0x10, 0x10}}, {at(2), {0x40, 0x00, 0xB0}}, {at(3), {0x00, 0x00, 0xB0}},
        {at(4), {0x00, 0x00, 0x10}}, {at(5), {0x00, 0x00, 0x01}}, {at(6), {0x00, 0x10, 0x00}},
        {at(7), {0x01, 0x00, 0x00}}, {at(8), {0x00, 0x00, 0xB0}}, {at(9), {0x00, 0x02, 0x00}},
    };
    // Each kind, its count and the R of its first sector.
    std::vector<std::tuple<Kind, int, int>> counts;
    for (const d88::KindCount& count : d88::countKinds(flagged)) {
        counts.emplace_back(kindOf(count.kind), count.sectors, count.first.r);
        EXPECT_EQ(count.first.track, 31);
    }
    EXPECT_EQ(counts, (std::vector<std::tuple<Kind, int, int>>{{{"status", 0x01}, 1, 5},
                                                               {{"status", 0xB0}, 3, 2},
                                                               {{"status", 0x10}, 1, 4},
                                                               {{"mark", 0x02}, 1, 9},
                                                               {{"mark", 0x10}, 2, 1},
                                                               {{"density", 0x40}, 1, 2}}));
    EXPECT_TRUE(d88::countKinds({}).empty());
}

}  // namespace
}  // namespace reader_test
