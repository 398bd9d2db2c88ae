// SPDX-License-Identifier: MIT
// Unit tests of the reader's runs of sectors: within and across tracks, where
// they end, the sector range they wrap at and their size codes.
#include "d88imagetest.h"

namespace reader_test {
namespace {

TEST_F(D88ImageTest, ReadRunWithinAndAcrossTracks) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(34, 0x00)})));
    struct Case {
        const char* what;
        int track, c, h, r;
        int totalBytes;
        int expected;
        // The bytes expected at the start of the buffer.
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"nothing asked", 0, 0, 0, 1, 0, 0, {}},
        {"negative total", 0, 0, 0, 1, -256, 0, {}},
        {"R 5-10", 0, 0, 0, 5, 1536, 1536, fixture::runData(0, 5, 6)},
        {"part of a third sector", 0, 0, 0, 1, 600, 600, slice(fixture::runData(0, 1, 3), 0, 600)},
        {"head 0 to head 1", 0, 0, 0, 15, 1024, 1024, fixture::runData(0, 15, 4)},
        {"head 1 to the next cylinder", 31, 15, 1, 16, 512, 512, fixture::runData(31, 16, 2)},
        {"three tracks from C 15", 30, 15, 0, 1, 48 * 256, 48 * 256, fixture::runData(30, 1, 48)},
        {"ends with the last track", 33, 16, 1, 15, 1024, 512, fixture::runData(33, 15, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t bufferBytes = 48 * 256 + 64;
        const Read read = readRun({c.track, c.c, c.h, c.r, 1}, c.totalBytes, bufferBytes);
        EXPECT_EQ(read.result.bytes, c.expected);
        EXPECT_TRUE(slice(read.buffer, 0, c.data.size()) == c.data);
        EXPECT_TRUE(allFill(read.buffer, c.data.size()));
    }
}

TEST_F(D88ImageTest, ReadRunEndsAtMissingOrShortSector) {
    Disk disk;
    Track track{0, {}};
    for (int r = 1; r <= 16; ++r) {
        if (r == 3) {
            continue;
        }
        // R 6 carries only 100 bytes.
        const std::size_t bytes = r == 6 ? 100 : 256;
        track.sectors.push_back(makeSector(0, 0, r, 1, fixture::sectorData(0, r, bytes)));
    }
    disk.tracks.push_back(track);
    ASSERT_TRUE(load(fixture::image({disk})));

    // R 3 is missing though R 4 and later exist.
    Read read = readRun({0, 0, 0, 1, 1}, 16 * 256, 16 * 256);
    EXPECT_EQ(read.result.bytes, 512);
    EXPECT_TRUE(slice(read.buffer, 0, 512) == fixture::runData(0, 1, 2));
    EXPECT_TRUE(allFill(read.buffer, 512));

    // The short R 6 ends the run, but its bytes stay beyond the count.
    read = readRun({0, 0, 0, 4, 1}, 4 * 256, 4 * 256);
    EXPECT_EQ(read.result.bytes, 512);
    EXPECT_TRUE(slice(read.buffer, 0, 512) == fixture::runData(0, 4, 2));
    EXPECT_EQ(slice(read.buffer, 512, 100), fixture::sectorData(0, 6, 100));
    EXPECT_TRUE(allFill(read.buffer, 612));

    // A chunk no larger than what R 6 holds is whole.
    read = readRun({0, 0, 0, 5, 1}, 256 + 100, 512);
    EXPECT_EQ(read.result.bytes, 356);
    EXPECT_EQ(slice(read.buffer, 256, 100), fixture::sectorData(0, 6, 100));

    // The bytes that the short R 6 gave count as from the file, as those of
    // a sector that the end of the file cuts short do; a missing sector
    // gives none.
    struct Case {
        int r;
        int totalBytes;
        std::array<int, 4> counts;
    };
    for (const Case& c : std::vector<Case>{{1, 16 * 256, {512, 512, 2, 0}},
                                           {4, 4 * 256, {512, 612, 2, 0}},
                                           {6, 256, {0, 100, 0, 0}},
                                           {5, 256 + 100, {356, 356, 2, 0}},
                                           {5, 256 + 101, {256, 356, 1, 0}}}) {
        SCOPED_TRACE(std::to_string(c.r) + ", " + std::to_string(c.totalBytes));
        EXPECT_EQ(counts(readRun({0, 0, 0, c.r, 1}, c.totalBytes, 16 * 256).result), c.counts);
    }
}

TEST_F(D88ImageTest, SectorRangeSetsWhereRunsWrap) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(4, 0x00)})));
    const auto sectors = [](std::vector<std::array<int, 2>> list) {
        Bytes out;
        for (const auto& [track, r] : list) {
            const Bytes data = fixture::sectorData(track, r);
            out.insert(out.end(), data.begin(), data.end());
        }
        return out;
    };
    struct Case {
        const char* what;
        int first, last;
        int track, c, h, r;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"R 1-8", 1, 8, 0, 0, 0, 7, sectors({{0, 7}, {0, 8}, {1, 1}, {1, 2}})},
        {"R 3-10", 3, 10, 1, 0, 1, 9, sectors({{1, 9}, {1, 10}, {2, 3}, {2, 4}})},
        {"back to R 1-16", 1, 16, 0, 0, 0, 15, sectors({{0, 15}, {0, 16}, {1, 1}, {1, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_.setSectorRange(c.first, c.last);
        const Read read = readRun({c.track, c.c, c.h, c.r, 1}, 1024, 1024);
        EXPECT_EQ(read.result.bytes, 1024);
        EXPECT_TRUE(read.buffer == c.data);
    }
}

// Each sector of a run contributes 128 << n bytes; size codes whose chunk
// would not be a positive int read nothing.
TEST_F(D88ImageTest, ReadRunSizeCodes) {
    // R 1 and R 2 hold 512 bytes each; a run takes the first 128 << n of each.
    const Bytes r1 = pattern(512, 1);
    const Bytes r2 = pattern(512, 2);
    const auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        int n;
        int totalBytes;
        int expected;
        // The bytes expected at the start of the buffer; the rest stays as
        // it was.
        Bytes data;
    };
    const std::vector<Case> cases = {
        {-1, 256, 0, {}},
        {0, 256, 256, join(slice(r1, 0, 128), slice(r2, 0, 128))},
        {2, 1024, 1024, join(r1, r2)},
        // One chunk of 128 << 23 bytes, cut to the 256 asked.
        {23, 256, 256, slice(r1, 0, 256)},
        {24, 256, 0, {}},
        {255, 256, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Disk disk;
        Track track{0, {}};
        track.sectors.push_back(makeSector(0, 0, 1, c.n, r1));
        track.sectors.push_back(makeSector(0, 0, 2, c.n, r2));
        disk.tracks.push_back(track);
        ASSERT_TRUE(load(fixture::image({disk})));
        const Read read = readRun({0, 0, 0, 1, c.n}, c.totalBytes, 1024 + 16);
        EXPECT_EQ(read.result.bytes, c.expected);
        EXPECT_TRUE(slice(read.buffer, 0, c.data.size()) == c.data);
        EXPECT_TRUE(allFill(read.buffer, c.data.size()));
    }
}

TEST_F(D88ImageTest, NextInRunFollowsTheSectorRange) {
    struct Case {
        const char* what;
        int first, last;
        d88::SectorAddress at;
        d88::SectorAddress next;
    };
    const std::vector<Case> cases = {
        {"next record", 1, 16, {30, 15, 0, 5, 1}, {30, 15, 0, 6, 1}},
        {"head 0 to head 1", 1, 16, {30, 15, 0, 16, 1}, {31, 15, 1, 1, 1}},
        {"head 1 to the next cylinder", 1, 16, {31, 15, 1, 16, 2}, {32, 16, 0, 1, 2}},
        {"R 3-10 wraps after 10", 3, 10, {4, 2, 0, 10, 1}, {5, 2, 1, 3, 1}},
        {"a record past the range counts on", 3, 10, {4, 2, 0, 11, 1}, {4, 2, 0, 12, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_.setSectorRange(c.first, c.last);
        const d88::SectorAddress next = reader_.nextInRun(c.at);
        EXPECT_EQ((std::array<int, 5>{next.track, next.c, next.h, next.r, next.n}),
                  (std::array<int, 5>{c.next.track, c.next.c, c.next.h, c.next.r, c.next.n}));
    }
}

}  // namespace
}  // namespace reader_test
