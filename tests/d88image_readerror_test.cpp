// SPDX-License-Identifier: MIT
// Unit tests of the reader's reads that fail: the error is kept and told,
// yet is no end of the file, and the bad bytes spoil only the reads that need
// them, while the image is opened and after.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "casename.h"
#include "d88imagetest.h"

namespace reader_test {
namespace {

using Style = FailingSource::Style;

// The tracks of the image of ReadErrorIsNoEndOfTheFile: one beyond the first
// window, one after it and the last, whose read moves the window away.
constexpr int kBeyond = kTrackBeyondWindow;
constexpr int kAfter = kBeyond + 10;
constexpr int kLast = kFarTrack;

Bytes farImage() { return fixture::image({fixture::standardDisk(kLast + 1, 0x00)}); }

std::int64_t dataOf8(int track) {
    return static_cast<std::int64_t>(standardRecordOffset(track, 8) + kRecordHeader);
}

std::int64_t headerOf8(int track) {
    return static_cast<std::int64_t>(standardRecordOffset(track, 8));
}

struct SpotCase {
    const char* what;
    int track;
    std::int64_t failAt;
    // bytes, fromFile, wholeSectors of R 8 and of the run R 1 to R 8.
    std::array<int, 3> sector;
    std::array<int, 3> run;
    // The records that a listing of the track finds, with the spot and
    // where the file ends at the spot.
    int listed;
    int listedToTheEnd;
};

void PrintTo(const SpotCase& c, std::ostream* out) { *out << c.what; }

std::vector<SpotCase> spotCases() {
    const int beyond = kBeyond;
    // A listing reads the headers alone: a spot in data spoils none of it.
    const std::vector<SpotCase> cases = {
        {"in data, first window", 5, dataOf8(5) + 100, {256, 100, 0}, {2048, 1892, 7}, 16, 8},
        {"in data, beyond the first window",
         beyond,
         dataOf8(beyond) + 100,
         {256, 100, 0},
         {2048, 1892, 7},
         16,
         8},
        {"in a header, first window", 5, headerOf8(5) + 4, {0, 0, 0}, {1792, 1792, 7}, 7, 7},
        {"in a header, beyond the first window",
         beyond,
         headerOf8(beyond) + 4,
         {0, 0, 0},
         {1792, 1792, 7},
         7,
         7},
    };
    return cases;
}

using SpotTest = D88ImageCaseTest<SpotCase>;

// A read of the source that fails is kept and reported, but is no end of the
// file: the bytes before the bad spot read, the bytes after it read, and once
// the source reads again, so does the sector. A file that simply ends at the
// same spot gives the same counts with no error, and nothing after it. The
// spot lies within the first window or beyond it; the window is moved away
// from the start before the spot is set, so that a read meets it.
TEST_P(SpotTest, ReadErrorIsNoEndOfTheFile) {
    const SpotCase& c = GetParam();
    const int after = kAfter;
    const int last = kLast;
    const Bytes bytes = farImage();
    ASSERT_LT(dataOf8(5), static_cast<std::int64_t>(kWindow));
    ASSERT_GT(headerOf8(kBeyond), static_cast<std::int64_t>(kWindow));
    const std::int64_t trackBytes = 16 * static_cast<std::int64_t>(kRecordHeader + kSectorBytes);
    d88::SectorRecord records[16];
    const auto with = [](std::array<int, 3> three, int error) {
        return std::array<int, 4>{three[0], three[1], three[2], error};
    };
    const int t = c.track;
    const std::size_t held = static_cast<std::size_t>(c.sector[1]);
    const std::size_t heldOfRun = static_cast<std::size_t>(c.run[1]);

    FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(selectFirst());
    ASSERT_EQ(readSector({last, last / 2, last % 2, 1, 1}).result.bytes, 256);
    source->failAt = c.failAt;

    Read got = readSector(standardSector(t, 8), 256, 256);
    EXPECT_EQ(counts(got.result), with(c.sector, EIO));
    EXPECT_TRUE(slice(got.buffer, 0, held) == slice(fixture::sectorData(t, 8), 0, held));
    EXPECT_TRUE(allFill(got.buffer, held));
    EXPECT_EQ(reader_.error(), EIO);

    // The sector before the spot; whether its read meets the spot again
    // is the window's affair.
    got = readSector(standardSector(t, 7), 256, 256);
    EXPECT_EQ((std::array<int, 3>{got.result.bytes, got.result.fromFile, got.result.wholeSectors}),
              (std::array<int, 3>{256, 256, 1}));
    EXPECT_EQ(got.buffer, fixture::sectorData(t, 7));

    got = readRun(standardSector(t, 1), 8 * 256, 8 * 256);
    EXPECT_EQ(counts(got.result), with(c.run, EIO));
    EXPECT_TRUE(slice(got.buffer, 0, heldOfRun) == slice(fixture::runData(t, 1, 8), 0, heldOfRun));

    // A listing that the spot cuts short says why.
    const d88::RecordList list = reader_.listRecords(t, trackBytes, records, 16);
    EXPECT_EQ((std::array<int, 2>{list.records, list.error}),
              (std::array<int, 2>{c.listed, c.listed < 16 ? EIO : 0}));

    // A track after the spot.
    got = readSector(standardSector(after, 1), 256, 256);
    EXPECT_EQ(counts(got.result), with({256, 256, 1}, 0));
    EXPECT_EQ(got.buffer, fixture::sectorData(after, 1));

    // The same read asks the source again and fails again.
    const int reads = source->reads;
    EXPECT_EQ(counts(readSector(standardSector(t, 8), 256, 256).result), with(c.sector, EIO));
    EXPECT_GT(source->reads, reads);

    // Once the source reads, the sector is whole; the error stays kept.
    source->failAt = FailingSource::kNowhere;
    got = readSector(standardSector(t, 8), 256, 256);
    EXPECT_EQ(counts(got.result), with({256, 256, 1}, 0));
    EXPECT_EQ(got.buffer, fixture::sectorData(t, 8));
    EXPECT_EQ(reader_.error(), EIO);

    SCOPED_TRACE("a file that ends at the spot");
    ASSERT_TRUE(loadMemory(slice(bytes, 0, static_cast<std::size_t>(c.failAt))));
    EXPECT_EQ(counts(readSector(standardSector(t, 8), 256, 256).result), with(c.sector, 0));
    EXPECT_EQ(counts(readRun(standardSector(t, 1), 8 * 256, 8 * 256).result), with(c.run, 0));
    const d88::RecordList toTheEnd = reader_.listRecords(t, trackBytes, records, 16);
    EXPECT_EQ((std::array<int, 2>{toTheEnd.records, toTheEnd.error}),
              (std::array<int, 2>{c.listedToTheEnd, 0}));
    EXPECT_EQ(counts(readSector(standardSector(after, 1), 256, 256).result), with({0, 0, 0}, 0));
    EXPECT_EQ(reader_.error(), 0);
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, SpotTest, ::testing::ValuesIn(spotCases()),
                         testing_support::CaseName());

// A run goes on past a sector that the spot cuts short, into the next
// track, which lies beyond the spot; the sector still ends the sectors
// that the run read whole.
TEST_F(D88ImageTest, RunGoesOnPastASectorThatAReadErrorCutsShort) {
    const int last = kLast;
    const Bytes bytes = farImage();
    FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(selectFirst());
    ASSERT_EQ(readSector({last, last / 2, last % 2, 1, 1}).result.bytes, 256);
    source->failAt = static_cast<std::int64_t>(standardRecordOffset(9, 16) + kRecordHeader + 100);
    const Read run = readRun(standardSector(9, 15), 4 * 256, 4 * 256);
    EXPECT_EQ(counts(run.result), (std::array<int, 4>{1024, 868, 1, EIO}));
    EXPECT_TRUE(slice(run.buffer, 0, 356) == slice(fixture::runData(9, 15, 4), 0, 356));
    EXPECT_TRUE(allFill(slice(run.buffer, 0, 512), 356));
    EXPECT_TRUE(slice(run.buffer, 512, 512) == fixture::runData(10, 1, 2));
}

// A listing of IDs that a failed read ends keeps the IDs before it and
// reports the read's error, which is no end of the track: once the source
// reads again, so does the listing. Bad bytes in a record's data spoil no
// listing, which reads the headers alone.
TEST_F(D88ImageTest, ListingOfIdsReportsTheReadThatEndedIt) {
    const Bytes bytes = farImage();
    const struct {
        const char* what;
        std::int64_t failAt;
        int bytes;
        int error;
    } cases[] = {
        {"no bad spot", FailingSource::kNowhere, 64, 0},
        {"in R 8's header", headerOf8(kBeyond) + 4, 28, EIO},
        {"in R 8's data", dataOf8(kBeyond) + 100, 64, 0},
        {"in the first header", static_cast<std::int64_t>(standardRecordOffset(kBeyond)), 0, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(selectFirst());
        ASSERT_EQ(readSector({kLast, kLast / 2, kLast % 2, 1, 1}).result.bytes, 256);
        source->failAt = c.failAt;
        const Listing list = listSectorIds(kBeyond, 64, 64);
        EXPECT_EQ(list.result, c.bytes);
        EXPECT_EQ(list.error, c.error);
        EXPECT_EQ(reader_.error(), c.error);
        const auto listedBytes = static_cast<std::size_t>(c.bytes);
        EXPECT_EQ(slice(list.buffer, 0, listedBytes),
                  slice(storedIds(fixture::standardDisk(kBeyond + 1, 0x00).tracks[kBeyond]), 0,
                        listedBytes));
        source->failAt = FailingSource::kNowhere;
        const Listing again = listSectorIds(kBeyond, 64, 64);
        EXPECT_EQ(again.result, 64);
        EXPECT_EQ(again.error, 0);
    }
}

// readFile copies the bytes before a bad spot and reports its error, which is
// no end of the file: the bytes after the spot copy, and so does the spot once
// the source reads it again. The first failure is kept, and the sectors that
// the spot does not touch read as ever.
TEST_F(D88ImageTest, ReadFileReportsTheReadThatFailed) {
    const Bytes bytes = farImage();
    const std::int64_t spot = dataOf8(kBeyond) + 100;
    const struct {
        const char* what;
        Style style;
        std::int64_t offset;
        int bytes;
        int copied;
        int error;
    } cases[] = {
        {"over the spot, short", Style::kShort, spot - 50, 100, 50, EIO},
        {"over the spot, whole", Style::kWhole, spot - 50, 100, 0, EIO},
        {"from the spot on", Style::kShort, spot, 100, 0, EIO},
        {"ending before the spot", Style::kShort, spot - 100, 100, 100, 0},
        {"after the spot", Style::kShort, spot + 1, 100, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(selectFirst());
        ASSERT_EQ(readSector({kLast, kLast / 2, kLast % 2, 1, 1}).result.bytes, 256);
        source->failAt = spot;
        source->style = c.style;
        Bytes buffer(128, kFill);
        const d88::ReadResult read = reader_.readFile(c.offset, buffer.data(), c.bytes);
        EXPECT_EQ(counts(read), (std::array<int, 4>{c.copied, c.copied, 0, c.error}));
        const auto copied = static_cast<std::size_t>(c.copied);
        EXPECT_TRUE(slice(buffer, 0, copied) ==
                    slice(bytes, static_cast<std::size_t>(c.offset), copied));
        EXPECT_TRUE(allFill(buffer, copied));
        EXPECT_EQ(reader_.error(), c.error);

        const Read sector = readSector(standardSector(kBeyond, 7));
        EXPECT_EQ(counts(sector.result), (std::array<int, 4>{256, 256, 1, 0}));
        EXPECT_EQ(slice(sector.buffer, 0, 256), fixture::sectorData(kBeyond, 7));
        source->failAt = FailingSource::kNowhere;
        Bytes again(128, kFill);
        EXPECT_EQ(counts(reader_.readFile(c.offset, again.data(), 100)),
                  (std::array<int, 4>{100, 100, 0, 0}));
        EXPECT_TRUE(slice(again, 0, 100) == slice(bytes, static_cast<std::size_t>(c.offset), 100));
        EXPECT_EQ(reader_.error(), c.error);
    }
}

// The window reads more than a read asks for. A failure that the window's
// refill meets outside the bytes asked for is none of the read's: the bytes
// after a bad spot are read from where they begin, and a read whose bytes all
// came reports no error, as a reader without a window would.
TEST_F(D88ImageTest, FailuresOutsideTheBytesAskedForAreNotTheReads) {
    const Bytes bytes = fixture::image({fixture::standardDisk(kFarTrack + 1, 0x00)});
    // In the data of track 5 R 8.
    const std::int64_t spot =
        static_cast<std::int64_t>(standardRecordOffset(5, 8) + kRecordHeader + 100);
    struct Case {
        const char* what;
        d88::SectorAddress at;
        int bytes;
        bool run;
        std::array<int, 4> counts;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"the sector after the spot",
         standardSector(5, 9),
         256,
         false,
         {256, 256, 1, 0},
         fixture::sectorData(5, 9)},
        {"the last sector of the track",
         standardSector(5, 16),
         256,
         false,
         {256, 256, 1, 0},
         fixture::sectorData(5, 16)},
        {"a run that ends before the spot",
         standardSector(5, 1),
         7 * 256,
         true,
         {7 * 256, 7 * 256, 7, 0},
         fixture::runData(5, 1, 7)},
        {"a run that starts after the spot",
         standardSector(5, 9),
         16 * 256,
         true,
         {16 * 256, 16 * 256, 16, 0},
         fixture::runData(5, 9, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(selectFirst());
        // The window lies elsewhere, so the next read refills it from the
        // track's start, across the spot.
        ASSERT_EQ(readSector({kFarTrack, kFarTrack / 2, kFarTrack % 2, 1, 1}).result.bytes, 256);
        source->failAt = spot;
        const std::size_t size = static_cast<std::size_t>(c.bytes);
        const Read got = c.run ? readRun(c.at, c.bytes, size) : readSector(c.at, c.bytes, size);
        EXPECT_EQ(counts(got.result), c.counts);
        EXPECT_TRUE(got.buffer == c.data);
        EXPECT_EQ(reader_.error(), 0);
    }
}

std::int64_t offsetOf(std::size_t at) { return static_cast<std::int64_t>(at); }

struct BadBlockCase {
    const char* what;
    std::int64_t at;
    std::int64_t length;
};

void PrintTo(const BadBlockCase& c, std::ostream* out) { *out << c.what; }

std::vector<BadBlockCase> badBlockCases() {
    const std::vector<BadBlockCase> cases = {
        {"in a sector's data, inside the first window",
         offsetOf(standardRecordOffset(5, 8) + kRecordHeader + 100), 10},
        {"over a sector's end, the next header and its data",
         offsetOf(standardRecordOffset(20, 3) + kRecordHeader + 200), 100},
        {"across the first window's edge", offsetOf(kWindow) - 8, 16},
        {"the first byte past the first window", offsetOf(kWindow), 1},
        {"in a track's first header, beyond the first window",
         offsetOf(standardRecordOffset(kTrackBeyondWindow, 1)) + 4, 4},
    };
    return cases;
}

using BadBlockTest = D88ImageCaseTest<std::tuple<BadBlockCase, Style>>;

// A medium with a bad block fails every request that touches it; a system
// may also read up to the block and fail the next request. Either way, once
// the window's refill fails, each read asks for its own bytes alone, so that
// the bad bytes spoil only the sectors whose data they hold and the searches
// that must read their headers, on either side of the window's edge. Every
// sector of the tracks around the spot, their listings and every run through
// them are compared with what the bad bytes alone spoil; the window lies far
// away first, so that the first refill spans the spot.
TEST_P(BadBlockTest, BadBlockSpoilsOnlyWhatItCovers) {
    const BadBlockCase& c = std::get<0>(GetParam());
    const Style style = std::get<1>(GetParam());
    const Bytes bytes = fixture::image({fixture::standardDisk(kFarTrack + 1, 0x00)});
    const auto touches = [&c](std::size_t from, std::size_t length) {
        return offsetOf(from) < c.at + c.length && c.at < offsetOf(from + length);
    };
    // The counts of R `r` on `track`, and the bytes it puts into a
    // buffer of kFill.
    const auto expected = [&](int track, int r, Bytes& data) {
        for (int k = 1; k <= r; ++k) {
            if (touches(standardRecordOffset(track, k), kRecordHeader)) {
                return std::array<int, 4>{0, 0, 0, EIO};
            }
        }
        const std::size_t start = standardRecordOffset(track, r) + kRecordHeader;
        const Bytes sector = fixture::sectorData(track, r);
        if (!touches(start, kSectorBytes)) {
            data.insert(data.end(), sector.begin(), sector.end());
            return std::array<int, 4>{256, 256, 1, 0};
        }
        const int held = style == Style::kShort ? static_cast<int>(c.at - offsetOf(start)) : 0;
        data.insert(data.end(), sector.begin(), sector.begin() + held);
        data.resize(data.size() + kSectorBytes - static_cast<std::size_t>(held), kFill);
        return std::array<int, 4>{256, held, 0, EIO};
    };
    const int spotTrack =
        static_cast<int>((static_cast<std::size_t>(c.at) - kDiskHeader) / kStandardTrack);
    const int first = std::max(spotTrack - 8, 0);
    const int last = spotTrack + 2;
    ASSERT_LT(last, kFarTrack) << "the window must lie beyond the tracks read";
    const auto openAway = [&]() {
        FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
        if (source != nullptr && reader_.selectDisk(0) &&
            readSector({kFarTrack, kFarTrack / 2, kFarTrack % 2, 1, 1}).result.bytes == 256) {
            source->failAt = c.at;
            source->failBytes = c.length;
            source->style = style;
            return true;
        }
        return false;
    };

    ASSERT_TRUE(openAway());
    for (int track = first; track <= last; ++track) {
        int listed = 0;
        for (int r = 1; r <= 16; ++r) {
            SCOPED_TRACE("track " + std::to_string(track) + " R " + std::to_string(r));
            Bytes data;
            const std::array<int, 4> want = expected(track, r, data);
            data.resize(kSectorBytes, kFill);
            const Read got = readSector(standardSector(track, r), 256, 256);
            EXPECT_EQ(counts(got.result), want);
            EXPECT_TRUE(got.buffer == data);
            listed += want[0] > 0 ? 4 : 0;
        }
        // A listing reads the headers alone, and stops at the first that the
        // bad bytes spoil, with their error.
        const Listing list = listSectorIds(track, 64, 64);
        EXPECT_EQ(list.result, listed) << "track " << track;
        EXPECT_EQ(list.error, listed < 64 ? EIO : 0) << "track " << track;
    }
    EXPECT_EQ(reader_.error(), EIO);

    // Each run from a track's start on to the end of the last track,
    // with the window far away again.
    for (int from = first; from <= last; ++from) {
        SCOPED_TRACE("run from track " + std::to_string(from));
        std::array<int, 4> want{0, 0, 0, 0};
        Bytes data;
        bool whole = true;
        for (int track = from; track <= last; ++track) {
            for (int r = 1; r <= 16 && want[0] == 256 * (16 * (track - from) + r - 1); ++r) {
                const std::array<int, 4> got = expected(track, r, data);
                want[0] += got[0];
                want[1] += got[1];
                whole = whole && got[2] == 1;
                want[2] += whole ? 1 : 0;
                want[3] = got[3] != 0 ? got[3] : want[3];
            }
        }
        const int total = 256 * 16 * (last - from + 1);
        data.resize(static_cast<std::size_t>(total), kFill);
        ASSERT_TRUE(openAway());
        const Read got = readRun(standardSector(from, 1), total, static_cast<std::size_t>(total));
        EXPECT_EQ(counts(got.result), want);
        EXPECT_TRUE(got.buffer == data);
    }
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, BadBlockTest,
                         ::testing::Combine(::testing::ValuesIn(badBlockCases()),
                                            ::testing::Values(Style::kShort, Style::kWhole)),
                         [](const ::testing::TestParamInfo<BadBlockTest::ParamType>& info) {
                             return testing_support::caseName(
                                 std::string(std::get<0>(info.param).what) +
                                 (std::get<1>(info.param) == Style::kShort ? ", short"
                                                                           : ", whole"));
                         });

// The first failed read is kept until the next open: later reads that
// succeed report no error of their own and leave it, and a second, different
// failure is reported by its own read but does not replace it. Any open,
// even of nothing, starts afresh; a failed one keeps its own reason.
TEST_F(D88ImageTest, FirstReadErrorIsKeptUntilTheNextOpen) {
    const Bytes bytes = fixture::image({fixture::standardDisk(kFarTrack + 1, 0x00)});
    const std::string file = dir_.write("again.d88", bytes);
    const std::string absent = dir_.file("absent.d88");
    const std::int64_t firstSpot =
        static_cast<std::int64_t>(standardRecordOffset(5, 8) + kRecordHeader + 100);
    const std::int64_t secondSpot =
        static_cast<std::int64_t>(standardRecordOffset(20, 8) + kRecordHeader + 100);
    struct Case {
        const char* what;
        std::function<bool(d88::D88Image&)> open;
        bool opened;
        int error;
    };
    const std::vector<Case> cases = {
        {"the same bytes from memory",
         [&](d88::D88Image& r) { return r.open(std::make_unique<d88::MemorySource>(bytes)); }, true,
         0},
        {"the same bytes from a file", [&](d88::D88Image& r) { return r.open(file.c_str()); }, true,
         0},
        {"nothing", [](d88::D88Image& r) { return r.open(nullptr); }, true, 0},
        {"a missing file", [&](d88::D88Image& r) { return r.open(absent.c_str()); }, false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(selectFirst());
        EXPECT_EQ(reader_.error(), 0);
        ASSERT_EQ(readSector({kFarTrack, kFarTrack / 2, kFarTrack % 2, 1, 1}).result.bytes, 256);
        source->failAt = firstSpot;
        EXPECT_EQ(readSector(standardSector(5, 8), 256, 256).result.error, EIO);
        EXPECT_EQ(reader_.error(), EIO);

        // Each form right after a failed read of its own form.
        Read got = readRun(standardSector(30, 1), 32 * 256, 32 * 256);
        EXPECT_EQ(counts(got.result), (std::array<int, 4>{32 * 256, 32 * 256, 32, 0}));
        EXPECT_TRUE(got.buffer == fixture::runData(30, 1, 32));
        EXPECT_EQ(readRun(standardSector(5, 1), 8 * 256, 8 * 256).result.error, EIO);
        got = readSector(standardSector(30, 1), 256, 256);
        EXPECT_EQ(counts(got.result), (std::array<int, 4>{256, 256, 1, 0}));
        EXPECT_EQ(listSectorIds(30, 64, 64).result, 64);
        EXPECT_EQ(reader_.error(), EIO);

        source->failAt = secondSpot;
        source->errorCode = ENXIO;
        EXPECT_EQ(readSector(standardSector(20, 8), 256, 256).result.error, ENXIO);
        EXPECT_EQ(readRun(standardSector(20, 1), 16 * 256, 16 * 256).result.error, ENXIO);
        EXPECT_EQ(reader_.error(), EIO);
        // Neither does a failure met by a listing or a select replace it.
        // The spot lies in R 8's data: the headers after it are read from
        // where they begin, so the listing is whole.
        EXPECT_EQ(listSectorIds(20, 64, 64).result, 64);
        source->failAt = 4;
        EXPECT_FALSE(reader_.selectDisk(0));
        EXPECT_EQ(reader_.error(), EIO);

        EXPECT_EQ(c.open(reader_), c.opened);
        EXPECT_EQ(reader_.error(), c.error);
        if (c.opened && reader_.selectDisk(0)) {
            EXPECT_EQ(counts(readSector(standardSector(5, 8), 256, 256).result),
                      (std::array<int, 4>{256, 256, 1, 0}));
            EXPECT_EQ(reader_.error(), 0);
        }
    }
}

// The first disk of the image of ReadErrorsWhileOpening, which reaches
// beyond the first window, and where the second disk starts, after it.
Disk largeDisk() { return fixture::standardDisk(kTrackBeyondWindow, 0x00); }

std::int64_t secondDiskStart() {
    return static_cast<std::int64_t>(fixture::image({largeDisk()}).size());
}

struct OpeningCase {
    const char* what;
    std::int64_t failAt;
    Style style;
    bool opened;
    int diskCount;
    int error;
};

void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.what; }

std::vector<OpeningCase> openingCases() {
    const std::int64_t second = secondDiskStart();
    const std::vector<OpeningCase> cases = {
        {"first byte", 0, Style::kShort, false, 0, EIO},
        {"first byte, whole", 0, Style::kWhole, false, 0, EIO},
        {"inside the first disk's header", 100, Style::kShort, true, 0, EIO},
        // Nothing of the file can be read.
        {"inside the first disk's header, whole", 100, Style::kWhole, false, 0, EIO},
        {"last byte of the first window", static_cast<std::int64_t>(kWindow) - 1, Style::kShort,
         true, 2, 0},
        {"last byte of the first window, whole", static_cast<std::int64_t>(kWindow) - 1,
         Style::kWhole, true, 2, 0},
        {"inside the second disk's header", second + 8, Style::kShort, true, 1, EIO},
        {"inside the second disk's header, whole", second + 8, Style::kWhole, true, 1, EIO},
        // Between the first window and the second disk, which no read of
        // the scan reaches.
        {"in the first disk's data, beyond the first window",
         static_cast<std::int64_t>(kWindow) + 100, Style::kShort, true, 2, 0},
        {"in the first disk's data, beyond the first window, whole",
         static_cast<std::int64_t>(kWindow) + 100, Style::kWhole, true, 2, 0},
    };
    return cases;
}

using OpeningTest = D88ImageCaseTest<OpeningCase>;

// A first read that fails before it brings a byte makes the open fail, as a
// folder does. A failure further on is the scan's only where the scan needs
// the bytes: then it leaves the disks before it, and is kept; a failure in
// the window's read-ahead past the headers is no read of the scan, even where
// it fails the whole refill.
TEST_P(OpeningTest, ReadErrorsWhileOpening) {
    const OpeningCase& c = GetParam();
    const std::int64_t second = secondDiskStart();
    ASSERT_GT(second, static_cast<std::int64_t>(kWindow) + 100);
    const Bytes bytes = fixture::image({largeDisk(), fixture::standardDisk(1, 0x00)});
    EXPECT_EQ(reader_.open(std::make_unique<FailingSource>(bytes, c.failAt, c.style)), c.opened);
    EXPECT_EQ(reader_.error(), c.error);
    EXPECT_EQ(reader_.diskCount(), c.diskCount);
    EXPECT_EQ(reader_.selectDisk(0), c.diskCount > 0);
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, OpeningTest, ::testing::ValuesIn(openingCases()),
                         testing_support::CaseName());

}  // namespace
}  // namespace reader_test
