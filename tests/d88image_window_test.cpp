// SPDX-License-Identifier: MIT
// Unit tests of the reader's window of the file: reads across its edge, from
// a track's start, through tracks far larger than it and far apart.
#include <algorithm>

#include "d88imagetest.h"

namespace reader_test {
namespace {

// After a disk is selected the window starts at the beginning of the file.
// Track 1, stored first, fills it up to kBeforeEdge bytes before its end,
// where track 0 starts; the first record's data is sized so that the second
// header begins `before` bytes ahead of the window's end.
TEST_F(D88ImageTest, HeaderAcrossWindowEdge) {
    for (std::size_t before : {0, 1, 8, 15, 16, 17}) {
        SCOPED_TRACE("header bytes inside the window: " + std::to_string(before));
        const std::size_t firstData = kBeforeEdge - before - kRecordHeader;
        Disk disk;
        disk.tracks.push_back(leadIn(1));
        disk.tracks.push_back(Track{0,
                                    {
                                        makeSector(0, 0, 1, 1, pattern(firstData, 1)),
                                        makeSector(0, 0, 2, 1, pattern(300, 2)),
                                        makeSector(0, 0, 3, 1, pattern(300, 3)),
                                    }});
        const Bytes bytes = fixture::image({disk});
        ASSERT_EQ(slice(bytes, kWindow - before, 4), (Bytes{0, 0, 2, 1}));
        ASSERT_TRUE(load(bytes));
        Read read = readSector({0, 0, 0, 2, 1}, 300, 300);
        EXPECT_EQ(read.result.bytes, 300);
        EXPECT_EQ(read.buffer, pattern(300, 2));
        read = readSector({0, 0, 0, 3, 1}, 300, 300);
        EXPECT_EQ(read.result.bytes, 300);
        EXPECT_EQ(read.buffer, pattern(300, 3));
        ASSERT_TRUE(load(bytes));
        const Listing list = listSectorIds(0, 16, 16);
        EXPECT_EQ(list.result, 12);
        EXPECT_EQ(slice(list.buffer, 0, 12), (Bytes{0, 0, 1, 1, 0, 0, 2, 1, 0, 0, 3, 1}));
    }
}

// A 65,535-byte sector on track 0, which starts kBeforeEdge bytes before the
// end of the first window, behind track 1 stored first: the copy ends just
// before, at or beyond the window's edge.
TEST_F(D88ImageTest, DataAcrossWindowEdge) {
    const Bytes big = pattern(0xFFFF, 4);
    Disk disk;
    disk.tracks.push_back(leadIn(1));
    disk.tracks.push_back(
        Track{0, {makeSector(0, 0, 1, 1, big), makeSector(0, 0, 2, 1, pattern(256, 5))}});
    const Bytes bytes = fixture::image({disk});
    ASSERT_EQ(slice(bytes, kWindow - kBeforeEdge, 4), (Bytes{0, 0, 1, 1}));
    const int inside = static_cast<int>(kBeforeEdge - kRecordHeader);
    for (int maxBytes : {inside - 1, inside, inside + 1, 0xFFFF, 0x20000}) {
        SCOPED_TRACE(maxBytes);
        ASSERT_TRUE(load(bytes));
        const int expected = std::min(maxBytes, 0xFFFF);
        const Read read = readSector({0, 0, 0, 1, 1}, maxBytes, 0x10000);
        EXPECT_EQ(read.result.bytes, expected);
        EXPECT_TRUE(slice(read.buffer, 0, static_cast<std::size_t>(expected)) ==
                    slice(big, 0, static_cast<std::size_t>(expected)));
        EXPECT_TRUE(allFill(read.buffer, static_cast<std::size_t>(expected)));
        const Read after = readSector({0, 0, 0, 2, 1});
        EXPECT_EQ(after.result.bytes, 256);
        EXPECT_EQ(slice(after.buffer, 0, 256), pattern(256, 5));
    }
}

// A search that must refill the window starts it at the track's first record
// when the bytes it wants lie within one window of it, so that the rescans of
// the track are served from memory. Track 1 starts after track 0, inside the
// window left by the disk scan; its R 2 header begins `before` bytes ahead of
// the end of a window that starts at the track, so that for less than 16 the
// header does not fit and the window starts at the header instead. R 1 and,
// as no one record can be as long as the window, records of R 128 on fill the
// track up to R 2.
TEST_F(D88ImageTest, WindowFromTrackStart) {
    const std::size_t trackStart = kDiskHeader + kRecordHeader + 3000;
    const std::size_t firstData = 0x8000;
    for (std::size_t before : {0, 1, 15, 16, 17, 300}) {
        SCOPED_TRACE("bytes between R 2 and the window's end: " + std::to_string(before));
        Disk disk;
        disk.tracks.push_back(Track{0, {makeSector(0, 0, 1, 1, pattern(3000, 1))}});
        Track track{1, {makeSector(0, 1, 1, 1, pattern(firstData, 2))}};
        for (const Sector& sector :
             filler(0, 1, 128, kWindow - before - kRecordHeader - firstData)) {
            track.sectors.push_back(sector);
        }
        track.sectors.push_back(makeSector(0, 1, 2, 1, pattern(300, 3)));
        track.sectors.push_back(makeSector(0, 1, 3, 1, pattern(300, 4)));
        disk.tracks.push_back(track);
        const Bytes bytes = fixture::image({disk});
        ASSERT_EQ(slice(bytes, trackStart, 4), (Bytes{0, 1, 1, 1}));
        ASSERT_EQ(slice(bytes, trackStart + kWindow - before, 4), (Bytes{0, 1, 2, 1}));
        ASSERT_TRUE(load(bytes));
        const int whole = static_cast<int>(firstData);
        struct Step {
            int track, h, r;
            Bytes data;
        };
        const std::vector<Step> steps = {
            {1, 1, 2, pattern(300, 3)},       {1, 1, 3, pattern(300, 4)},
            {1, 1, 1, pattern(firstData, 2)}, {1, 1, 2, pattern(300, 3)},
            {0, 0, 1, pattern(3000, 1)},      {1, 1, 3, pattern(300, 4)},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE("track " + std::to_string(step.track) + " R " + std::to_string(step.r));
            const int size = static_cast<int>(step.data.size());
            const Read read = readSector({step.track, 0, step.h, step.r, 1}, whole, firstData);
            EXPECT_EQ(read.result.bytes, size);
            EXPECT_TRUE(slice(read.buffer, 0, step.data.size()) == step.data);
        }
        const Bytes ids = storedIds(track);
        const Listing list = listSectorIds(1, static_cast<int>(ids.size()) + 16, ids.size() + 16);
        EXPECT_EQ(list.result, static_cast<int>(ids.size()));
        EXPECT_EQ(slice(list.buffer, 0, ids.size()), ids);
    }
}

// A track of 65,519 empty records in front of R 1-16, over a megabyte long:
// every search runs through many windows' worth of headers.
TEST_F(D88ImageTest, TrackFarLargerThanWindow) {
    constexpr int kRecords = 0xFFFF;
    constexpr int kEmpty = kRecords - 16;
    Disk disk;
    Track track{0, {}};
    for (int i = 0; i < kEmpty; ++i) {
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

    Read read = readSector({0, 0, 0, 16, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(0, 16));

    // 16 searches of up to 65,535 headers each, served from the window: each
    // reads the track a window at a time, where a read per header would take
    // a million.
    const int readsBefore = source->reads;
    read = readRun({0, 0, 0, 1, 1}, 16 * 256, 16 * 256);
    EXPECT_EQ(read.result.bytes, 16 * 256);
    EXPECT_TRUE(read.buffer == fixture::runData(0, 1, 16));
    const int windowsOfTheTrack = static_cast<int>(image.size() / kWindow) + 2;
    EXPECT_LE(source->reads - readsBefore, 16 * windowsOfTheTrack);

    const Listing list = listSectorIds(0, 4 * kRecords + 4, 4 * kRecords + 4);
    EXPECT_EQ(list.result, 4 * kRecords);
    EXPECT_EQ(slice(list.buffer, 4 * kEmpty - 4, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    for (int r = 1; r <= 16; ++r) {
        const std::size_t at = 4 * static_cast<std::size_t>(kEmpty + r - 1);
        EXPECT_EQ(slice(list.buffer, at, 4), (Bytes{0, 0, static_cast<std::uint8_t>(r), 1}))
            << "R " << r;
    }
}

// A track's sector count is a 16-bit field, so a search examines at most
// 65,535 headers: a sector stored as the 65,535th record is found, one behind
// 65,535 empty records is not, and the listing stops at the same count.
TEST_F(D88ImageTest, SearchEndsAtLargestSectorCount) {
    constexpr int kMost = 0xFFFF;
    struct Case {
        int emptyRecords;
        int expected;
    };
    for (const Case& c : {Case{kMost - 1, 256}, Case{kMost, 0}}) {
        SCOPED_TRACE("empty records before R 1: " + std::to_string(c.emptyRecords));
        Disk disk;
        Track track{0, {}};
        track.sectors.assign(static_cast<std::size_t>(c.emptyRecords),
                             makeSector(0xFF, 0xFF, 0xFF, 0xFF, {}, kMost));
        track.sectors.push_back(makeSector(0, 0, 1, 1, fixture::sectorData(0, 1), kMost));
        disk.tracks.push_back(track);
        ASSERT_TRUE(load(fixture::image({disk})));

        const Read read = readSector({0, 0, 0, 1, 1});
        EXPECT_EQ(read.result.bytes, c.expected);
        EXPECT_EQ(slice(read.buffer, 0, static_cast<std::size_t>(c.expected)),
                  slice(fixture::sectorData(0, 1), 0, static_cast<std::size_t>(c.expected)));

        const int listBytes = 4 * (kMost + 1);
        const Listing list = listSectorIds(0, listBytes, static_cast<std::size_t>(listBytes));
        EXPECT_EQ(list.result, 4 * kMost);
        const Bytes last = c.expected > 0 ? Bytes{0, 0, 1, 1} : Bytes{0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(slice(list.buffer, 4 * (kMost - 1), 4), last);
        EXPECT_TRUE(allFill(list.buffer, 4 * kMost));
    }
}

// readFile copies the file's bytes as they lie, wherever they are, as many as
// the file holds from the offset on, and leaves the window to the reads of
// sectors and the end of the file where it is: after each copy, made with the
// window elsewhere, the last track, whose data the case may have copied, a
// track far from it and the first track read, and then, with the window at
// the file's start, so do the file's last bytes.
TEST_F(D88ImageTest, ReadFileCopiesTheBytesAsTheyLie) {
    Bytes bytes = fixture::image({fixture::standardDisk(kFarTrack + 1, 0x00)});
    const Bytes tail = pattern(1000, 9);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    const auto size = static_cast<std::int64_t>(bytes.size());
    // The last sector's data starts 256 + 1000 bytes before the end.
    const std::int64_t lastData = size - 1000 - static_cast<std::int64_t>(kSectorBytes);
    const struct {
        const char* what;
        std::int64_t offset;
        int bytes;
        int copied;
    } cases[] = {
        {"the header", 0, 16, 16},
        {"across the first window's edge", static_cast<std::int64_t>(kWindow) - 100, 300, 300},
        {"the last sector's data and what follows to the end", lastData + 10, 2000, 1246},
        {"the last byte", size - 1, 10, 1},
        {"at the end", size, 10, 0},
        {"past the end", size + 100, 10, 0},
        {"a negative offset", -1, 10, 0},
        {"no bytes asked", 100, 0, 0},
        {"a negative count", 100, -5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(load(bytes));
        ASSERT_EQ(readSector(standardSector(kTrackBeyondWindow, 3)).result.bytes, 256);
        Bytes buffer(2016, kFill);
        const d88::ReadResult read = reader_.readFile(c.offset, buffer.data(), c.bytes);
        EXPECT_EQ(counts(read), (std::array<int, 4>{c.copied, c.copied, 0, 0}));
        const auto copied = static_cast<std::size_t>(c.copied);
        if (c.copied > 0) {
            EXPECT_TRUE(slice(buffer, 0, copied) ==
                        slice(bytes, static_cast<std::size_t>(c.offset), copied));
        }
        EXPECT_TRUE(allFill(buffer, copied));
        for (const int track : {kFarTrack, kTrackBeyondWindow, 0}) {
            SCOPED_TRACE(track);
            const Read sector = readSector(standardSector(track, 16));
            EXPECT_EQ(counts(sector.result), (std::array<int, 4>{256, 256, 1, 0}));
            EXPECT_EQ(slice(sector.buffer, 0, 256), fixture::sectorData(track, 16));
        }
        Bytes end(100, kFill);
        EXPECT_EQ(reader_.readFile(size - 100, end.data(), 100).bytes, 100);
        EXPECT_EQ(end, slice(tail, 900, 100));
        EXPECT_EQ(reader_.error(), 0);
    }
    // With no file open there is nothing to copy.
    ASSERT_TRUE(reader_.open(nullptr));
    Bytes buffer(16, kFill);
    EXPECT_EQ(counts(reader_.readFile(0, buffer.data(), 16)), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(allFill(buffer, 0));
}

// Reads that jump far ahead and back again over a disk five times the size of
// the window.
TEST_F(D88ImageTest, ReadsFarApartInAnyOrder) {
    const int tracks = static_cast<int>(5 * kWindow / kStandardTrack) + 1;
    ASSERT_LE(tracks, d88::kTrackTableEntries);
    const int last = tracks - 1;
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(tracks, 0x00)})));
    const int total = tracks * 16 * 256;
    const Read run = readRun({0, 0, 0, 1, 1}, total, static_cast<std::size_t>(total));
    EXPECT_EQ(run.result.bytes, total);
    EXPECT_TRUE(run.buffer == fixture::runData(0, 1, tracks * 16));

    int mismatches = 0;
    for (int track = last; track >= 0; --track) {
        for (int r = 16; r >= 1; --r) {
            const Read read = readSector({track, track / 2, track % 2, r, 1});
            if (read.result.bytes != 256 ||
                slice(read.buffer, 0, 256) != fixture::sectorData(track, r)) {
                if (mismatches++ == 0) {
                    ADD_FAILURE() << "track " << track << " R " << r << " read "
                                  << read.result.bytes;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);

    for (int track : {last, 0, tracks / 2, 1, last - 1}) {
        SCOPED_TRACE(track);
        const Read read = readSector({track, track / 2, track % 2, 9, 1});
        EXPECT_EQ(read.result.bytes, 256);
        EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(track, 9));
    }
}

}  // namespace
}  // namespace reader_test
