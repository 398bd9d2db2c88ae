// SPDX-License-Identifier: MIT
// In-process tests of the analysis: images built by the fixture writer are
// opened from memory, and the fields of the report are checked, the layout's
// anomalies, the Disk A verdict and what each cut reads.
#include "analysis/analysis.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "casename.h"
#include "diska/diska.h"
#include "failingsource.h"
#include "fixtures/d88writer.h"
#include "fixtures/hostile.h"
#include "gtest/gtest.h"
#include "testsupport.h"

namespace {

using d88::D88Image;
using d88::SectorAddress;
using d88::analysis::AnomalyKind;
using d88::analysis::FileReport;
using d88::diska::Verdict;
using fixture::Bytes;
using fixture::Disk;
using fixture::makeSector;
using fixture::putTrackOffset;
using fixture::Sector;
using fixture::Track;
using fixture::trackStart;
using testing_support::bootSectorWith;
using testing_support::FailingSource;
using testing_support::findTrack;
using testing_support::removeTrack;
using testing_support::slice;

constexpr std::size_t kRecordHeader = fixture::kSectorHeaderSize;
// One record of a standard disk: header and 256 data bytes.
constexpr std::size_t kStandardRecord = kRecordHeader + 256;

std::vector<int> range(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) {
        numbers.push_back(n);
    }
    return numbers;
}

// The numbers of `parts`, one after the other.
std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> numbers;
    for (const std::vector<int>& part : parts) {
        numbers.insert(numbers.end(), part.begin(), part.end());
    }
    return numbers;
}

const char* kindName(AnomalyKind kind) {
    switch (kind) {
        case AnomalyKind::kShortTrackTable:
            return "short track table";
        case AnomalyKind::kOffsetBeyondDiskSize:
            return "offset beyond the disk size";
        case AnomalyKind::kOffsetNegative:
            return "offset negative";
        case AnomalyKind::kDiskPastFileEnd:
            return "disk past the end of the file";
        case AnomalyKind::kDiskSizeBelowHeader:
            return "disk size below a header";
        case AnomalyKind::kRecordsPastDiskEnd:
            return "records past the disk's end";
        case AnomalyKind::kCountsDisagree:
            return "counts disagree";
        case AnomalyKind::kSectorErrors:
            return "sectors with errors";
        case AnomalyKind::kDeletedData:
            return "deleted data";
        case AnomalyKind::kSingleDensity:
            return "single density";
        case AnomalyKind::kIdsOffTrack:
            return "IDs off the track";
        case AnomalyKind::kDuplicateIds:
            return "duplicate IDs";
    }
    return "?";
}

using AnomalyList = std::vector<std::pair<std::string, std::vector<int>>>;

// A disk's anomalies as values that a failed check prints whole.
AnomalyList anomalies(const d88::analysis::DiskReport& disk) {
    AnomalyList list;
    for (const d88::analysis::Anomaly& anomaly : disk.anomalies) {
        list.emplace_back(kindName(anomaly.kind), anomaly.tracks);
    }
    return list;
}

std::vector<int> values(const d88::analysis::ByteSet& set) {
    std::vector<int> numbers;
    set.forEach([&](int value) { numbers.push_back(value); });
    return numbers;
}

std::vector<int> trackIndexes(const d88::analysis::DiskReport& disk) {
    std::vector<int> indexes;
    for (const d88::analysis::TrackReport& track : disk.tracks) {
        indexes.push_back(track.index);
    }
    return indexes;
}

std::tuple<int, int, int, int, int> address(const SectorAddress& at) {
    return {at.track, at.c, at.h, at.r, at.n};
}

// Where track `t` of fixture::diskA() starts in the file: it has every track.
std::int64_t diskATrack(int t) {
    return static_cast<std::int64_t>(fixture::standardRecordOffset(t));
}

// Opens `bytes` from memory and analyses them, the file being `fileSize`
// bytes long (-1: not known).
FileReport analyseBytes(const Bytes& bytes, std::int64_t fileSize) {
    const auto image = std::make_unique<D88Image>();
    EXPECT_TRUE(image->open(std::make_unique<d88::MemorySource>(bytes)));
    return d88::analysis::analyse(*image, fileSize);
}

FileReport analyseBytes(const Bytes& bytes) {
    return analyseBytes(bytes, static_cast<std::int64_t>(bytes.size()));
}

// Analyses `bytes` served with a bad spot at `failAt`.
FileReport analyseFailing(const Bytes& bytes, std::int64_t failAt) {
    const auto image = std::make_unique<D88Image>();
    EXPECT_TRUE(image->open(std::make_unique<FailingSource>(bytes, failAt)));
    return d88::analysis::analyse(*image, static_cast<std::int64_t>(bytes.size()));
}

// Disk A's signature with its last letter changed.
std::string nearMiss() {
    std::string text = fixture::kDiskASignature;
    text[text.size() - 2] = 't';
    return text;
}

TEST(AnalysisTest, DiskHeaderFieldsAndTracks) {
    Disk first;
    first.name = "FIRST";
    first.mediaType = 0x10;
    Track track0{0, {}};
    for (int r : {1, 2, 3, 4, 6, 9, 10}) {
        track0.sectors.push_back(makeSector(0, 0, r, 1, fixture::sectorData(0, r)));
    }
    Track track3{3,
                 {makeSector(1, 1, 1, 2, fixture::sectorData(3, 1, 512)),
                  makeSector(2, 1, 2, 3, fixture::sectorData(3, 2, 1024)),
                  makeSector(1, 0, 7, 2, fixture::sectorData(3, 7, 512))}};
    first.tracks = {track0, track3};
    Disk second;
    second.mediaType = 0x99;
    const Bytes image = fixture::image({first, second});
    const std::size_t firstSize = image.size() - fixture::kDiskHeaderSize;

    const FileReport report = analyseBytes(image);
    ASSERT_EQ(report.disks.size(), 2u);
    EXPECT_EQ(report.readError, 0);

    const d88::analysis::DiskReport& disk0 = report.disks[0];
    EXPECT_EQ(disk0.index, 0);
    EXPECT_TRUE(disk0.headerRead);
    EXPECT_EQ(disk0.offset, 0);
    EXPECT_EQ(disk0.size, static_cast<std::int32_t>(firstSize));
    EXPECT_EQ(disk0.mediaType, 0x10);
    EXPECT_EQ(disk0.name, "FIRST");
    EXPECT_EQ(disk0.tableEntries, d88::kTrackTableEntries);
    EXPECT_EQ(trackIndexes(disk0), (std::vector<int>{0, 3}));
    EXPECT_EQ(disk0.sectors, 10);
    // Seven records of size code 1, two of 2 and one of 3.
    EXPECT_EQ(disk0.usualSizeCode, 1);
    EXPECT_EQ(disk0.bytesPastFileEnd, 0);
    // Two records of track 3 have the C and H of tracks 5 and 2.
    EXPECT_EQ(anomalies(disk0), (AnomalyList{{"IDs off the track", {3}}}));

    const d88::analysis::TrackReport& t0 = disk0.tracks[0];
    EXPECT_EQ(t0.records, 7);
    EXPECT_EQ(values(t0.cylinders), (std::vector<int>{0}));
    EXPECT_EQ(values(t0.heads), (std::vector<int>{0}));
    EXPECT_EQ(values(t0.recordNumbers), (std::vector<int>{1, 2, 3, 4, 6, 9, 10}));
    EXPECT_EQ(values(t0.sizeCodes), (std::vector<int>{1}));
    EXPECT_EQ(t0.claimedCounts, (std::vector<int>{7}));
    EXPECT_FALSE(t0.countsDisagree());
    const d88::analysis::TrackReport& t3 = disk0.tracks[1];
    EXPECT_EQ(t3.index, 3);
    EXPECT_EQ(t3.records, 3);
    EXPECT_EQ(values(t3.cylinders), (std::vector<int>{1, 2}));
    EXPECT_EQ(values(t3.heads), (std::vector<int>{0, 1}));
    EXPECT_EQ(values(t3.recordNumbers), (std::vector<int>{1, 2, 7}));
    EXPECT_EQ(values(t3.sizeCodes), (std::vector<int>{2, 3}));

    const d88::analysis::DiskReport& disk1 = report.disks[1];
    EXPECT_EQ(disk1.index, 1);
    EXPECT_TRUE(disk1.headerRead);
    EXPECT_EQ(disk1.offset, static_cast<std::int64_t>(firstSize));
    EXPECT_EQ(disk1.size, static_cast<std::int32_t>(fixture::kDiskHeaderSize));
    EXPECT_EQ(disk1.mediaType, 0x99);
    EXPECT_EQ(disk1.name, "");
    EXPECT_TRUE(disk1.tracks.empty());
    EXPECT_EQ(disk1.sectors, 0);
    EXPECT_EQ(disk1.usualSizeCode, -1);
}

// The most used size code; of equally used ones, the smallest.
TEST(AnalysisTest, UsualSizeCode) {
    const struct {
        std::vector<int> sizeCodes;
        int usual;
    } cases[] = {
        {{}, -1}, {{0}, 0}, {{2, 1, 2}, 2}, {{3, 2}, 2}, {{5, 0, 5, 0, 7}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sizeCodes));
        Disk disk;
        Track track{0, {}};
        int r = 1;
        for (int n : c.sizeCodes) {
            track.sectors.push_back(makeSector(0, 0, r++, n, Bytes(16, 0)));
        }
        if (!track.sectors.empty()) {
            disk.tracks = {track};
        }
        const FileReport report = analyseBytes(fixture::image({disk}));
        ASSERT_EQ(report.disks.size(), 1u);
        EXPECT_EQ(report.disks[0].usualSizeCode, c.usual);
    }
}

struct AnomalyCase {
    const char* what;
    Bytes image;
    std::int64_t fileSize;
    // The disk looked at, and what it is to show.
    std::size_t disk;
    AnomalyList anomalies;
    std::vector<int> tracks;
    std::int64_t bytesPastFileEnd;
};

void PrintTo(const AnomalyCase& c, std::ostream* out) { *out << c.what; }

std::vector<AnomalyCase> anomalyCases() {
    std::vector<AnomalyCase> cases;
    const auto add = [&cases](const char* what, const Bytes& image, AnomalyList expected,
                              std::vector<int> tracks, std::int64_t bytesPastFileEnd = 0,
                              std::int64_t fileSize = -2, std::size_t disk = 0) {
        cases.push_back({what, image,
                         fileSize == -2 ? static_cast<std::int64_t>(image.size()) : fileSize, disk,
                         std::move(expected), std::move(tracks), bytesPastFileEnd});
    };

    const Bytes sound = fixture::image({fixture::standardDisk(4, 0x00)});
    add("a sound disk", sound, {}, range(0, 3));
    add("a sound disk of a file of unknown size", sound, {}, range(0, 3), 0, -1);

    // The tracks start at 0x2A0, where entry 160 would be. The reader takes
    // the entries from there on, the first record's header, as offsets all
    // the same, and so does the listing: the C, H, R and N of entry 160 and
    // the data size in entry 163 point beyond the disk, and entry 161, the
    // sector count of 16, points into the disk header.
    Disk shortTable = fixture::standardDisk(2, 0x00);
    shortTable.trackTableEntries = 160;
    add("a table of 160 entries", fixture::image({shortTable}),
        {{"short track table", range(160, 163)},
         {"offset beyond the disk size", {160, 163}},
         {"counts disagree", {161}},
         {"IDs off the track", {161}},
         {"duplicate IDs", {161}}},
        {0, 1, 161});

    // Track 0 starts at 0x48, the place of entry 10; the entries before it
    // are offsets still. The entries from there on are three records of
    // track 0: the sector count of each is a track inside the disk header,
    // and its data, bytes that count up, are offsets beyond the disk or of
    // 2 GiB and more.
    Disk intoTable = fixture::standardDisk(2, 0x00);
    intoTable.trackTableEntries = 10;
    add("a track that starts at entry 10", fixture::image({intoTable}),
        {{"short track table", range(10, 163)},
         {"offset beyond the disk size", joined({{10},
                                                 range(13, 43),
                                                 range(76, 78),
                                                 range(81, 109),
                                                 range(142, 146),
                                                 range(149, 163)})},
         {"offset negative", joined({range(44, 75), range(110, 141)})},
         {"counts disagree", {11, 79, 147}},
         {"IDs off the track", {11, 79, 147}},
         {"duplicate IDs", {11, 79, 147}}},
        {0, 1, 11, 79, 147});

    Bytes beyond = fixture::image({fixture::standardDisk(6, 0x00)});
    const std::uint32_t beyondSize = static_cast<std::uint32_t>(beyond.size());
    putTrackOffset(beyond, 0, 7, beyondSize + 1);
    putTrackOffset(beyond, 0, 9, 0x100000);
    putTrackOffset(beyond, 0, 10, 0x7FFFFFFF);
    // An offset equal to the disk size is no fault: the track is present,
    // and empty, as the size says.
    putTrackOffset(beyond, 0, 11, beyondSize);
    add("offsets beyond the disk size", beyond, {{"offset beyond the disk size", {7, 9, 10}}},
        {0, 1, 2, 3, 4, 5, 11});

    Bytes negative = fixture::image({fixture::standardDisk(6, 0x00)});
    putTrackOffset(negative, 0, 6, 0x80000000);
    putTrackOffset(negative, 0, 8, 0xFFFFFFFF);
    add("offsets of 2 GiB or more", negative, {{"offset negative", {6, 8}}}, range(0, 5));

    // On a later disk, a negative offset would point at the disk before it;
    // the track is absent rather than that disk's records.
    Bytes later = fixture::image({fixture::standardDisk(2, 0x00), fixture::standardDisk(2, 0x00)});
    const std::size_t secondDisk = later.size() / 2;
    putTrackOffset(later, secondDisk, 5,
                   static_cast<std::uint32_t>(
                       -static_cast<std::int64_t>(secondDisk - fixture::kDiskHeaderSize)));
    add("an offset on disk 1 that points into disk 0", later, {{"offset negative", {5}}},
        range(0, 1), 0, -2, 1);

    // The file ends where track 2 starts: that track lies past its end.
    const Bytes whole = fixture::image({fixture::standardDisk(3, 0x00)});
    const std::size_t track2 = trackStart(whole, 0, 2);
    add("a file that ends where track 2 starts", slice(whole, 0, track2),
        {{"disk past the end of the file", {2}}}, range(0, 2),
        static_cast<std::int64_t>(whole.size() - track2));
    // A track that starts before the end and is cut short by it is no track
    // past the end, though its headers claim more records than it holds.
    add("a file that ends inside track 2", slice(whole, 0, track2 + 100),
        {{"disk past the end of the file", {}}, {"counts disagree", {2}}}, range(0, 2),
        static_cast<std::int64_t>(whole.size() - track2 - 100));
    add("a cut-short file of unknown size", slice(whole, 0, track2), {}, range(0, 2), 0, -1);
    Disk large = fixture::standardDisk(1, 0x00);
    large.sizeField = static_cast<std::int64_t>(fixture::image({large}).size()) + 100;
    add("a size field 100 bytes too large", fixture::image({large}),
        {{"disk past the end of the file", {}}}, {0}, 100);

    Disk counts = fixture::standardDisk(4, 0x00);
    for (Sector& sector : findTrack(counts, 1)->sectors) {
        sector.sectorCount = 20;
    }
    findTrack(counts, 3)->sectors[5].sectorCount = 0;
    add("counts that disagree", fixture::image({counts}), {{"counts disagree", {1, 3}}},
        range(0, 3));

    // The size ends 4 records into track 3; the reader's search goes on by
    // the sector counts, and so does the track's listing.
    const Bytes four = fixture::image({fixture::standardDisk(4, 0x00)});
    Bytes shortSize = four;
    fixture::putLe32(shortSize, fixture::kDiskSizeOffset,
                     static_cast<std::uint32_t>(trackStart(four, 0, 3) + 4 * kStandardRecord));
    add("a size that ends inside the last track", shortSize, {{"records past the disk's end", {3}}},
        range(0, 3));
    // Where the counts end the track within the disk, nothing runs past it.
    Bytes endsInside = shortSize;
    for (std::size_t r = 0; r < 16; ++r) {
        fixture::putLe16(endsInside, trackStart(four, 0, 3) + r * kStandardRecord + 4, 4);
    }
    add("a size that ends where the counts end the last track", endsInside, {}, range(0, 3));

    // A disk size below a header puts the next header inside this one, when
    // the file holds a whole one there.
    Disk tiny;
    tiny.sizeField = 100;
    add("a size of 100 before another disk", fixture::image({tiny, Disk{}}),
        {{"disk size below a header", {}}}, {});
    add("a size of 100 in a file of one header", fixture::image({tiny}), {}, {});
    Disk none;
    none.sizeField = 0;
    add("a size of 0", fixture::image({none}), {{"disk size below a header", {}}}, {});
    Disk bare;
    bare.sizeField = static_cast<std::int64_t>(fixture::kDiskHeaderSize);
    add("a size of one header", fixture::image({bare, bare}), {}, {});

    // The usual layout of a PC-98 2HD disk: track 0 of 26 records of 128
    // bytes in single density (FM), the other tracks in high density. It is
    // a layout, not damage; the same track 0 on a 2D disk, or single density
    // on another track or in another shape, is still an anomaly.
    const auto twoHd = [](std::uint8_t media, int records, int n, int fmTrack) {
        Disk disk = fixture::standardDisk(8, media);
        for (Track& track : disk.tracks) {
            for (Sector& sector : track.sectors) {
                sector.density = d88::kHighDensity;
            }
        }
        Track& zero = *findTrack(disk, 0);
        zero.sectors.clear();
        for (int r = 1; r <= records; ++r) {
            zero.sectors.push_back(makeSector(0, 0, r, n, fixture::sectorData(0, r, 128u << n)));
            zero.sectors.back().density = d88::kSingleDensity;
        }
        if (fmTrack > 0) {
            for (Sector& sector : findTrack(disk, fmTrack)->sectors) {
                sector.density = d88::kSingleDensity;
            }
        }
        return fixture::image({disk});
    };
    add("the usual 2HD layout, an FM track 0 of 26 records of 128 bytes", twoHd(0x20, 26, 0, 0), {},
        range(0, 7));
    add("an FM track 0 of 26 records of 128 bytes on a 2D disk", twoHd(0x00, 26, 0, 0),
        {{"single density", {0}}}, range(0, 7));
    add("an FM track 5 of a 2HD disk", twoHd(0x20, 26, 0, 5), {{"single density", {5}}},
        range(0, 7));
    add("an FM track 0 of 16 records on a 2HD disk", twoHd(0x20, 16, 0, 0),
        {{"single density", {0}}}, range(0, 7));
    add("an FM track 0 of 26 records of 256 bytes on a 2HD disk", twoHd(0x20, 26, 1, 0),
        {{"single density", {0}}}, range(0, 7));
    Bytes mixedZero = twoHd(0x20, 26, 0, 0);
    mixedZero[trackStart(mixedZero, 0, 0) + 6] = 0x00;
    add("an FM track 0 of 2HD with one record in double density", mixedZero,
        {{"single density", {0}}}, range(0, 7));
    Disk high = fixture::standardDisk(4, 0x20);
    for (Track& track : high.tracks) {
        for (Sector& sector : track.sectors) {
            sector.density = d88::kHighDensity;
        }
    }
    add("a disk all in high density", fixture::image({high}), {}, range(0, 3));

    // Every kind on one disk comes in the order of the kinds.
    Disk all = fixture::standardDisk(4, 0x00);
    all.trackTableEntries = 162;
    for (Sector& sector : findTrack(all, 3)->sectors) {
        sector.sectorCount = 1;
    }
    all.sizeField = static_cast<std::int64_t>(fixture::image({all}).size()) + 8;
    Bytes allImage = fixture::image({all});
    putTrackOffset(allImage, 0, 100, 0x100000);
    putTrackOffset(allImage, 0, 101, 0x90000000);
    // Entry 162 is the C, H, R and N of the first record, beyond the disk,
    // and entry 163 its sector count, a track inside the disk header.
    add("every kind at once", allImage,
        {{"short track table", {162, 163}},
         {"offset beyond the disk size", {100, 162}},
         {"offset negative", {101}},
         {"disk past the end of the file", {}},
         {"counts disagree", {3, 163}},
         {"sectors with errors", {163}},
         {"deleted data", {163}},
         {"IDs off the track", {163}},
         {"duplicate IDs", {163}}},
        {0, 1, 2, 3, 163}, 8);

    return cases;
}

class AnomalyTest : public ::testing::TestWithParam<AnomalyCase> {};

// Each fault of the layout, with the tracks concerned, in a fixed order; a
// sound disk has none.
TEST_P(AnomalyTest, Anomalies) {
    const AnomalyCase& c = GetParam();
    const FileReport report = analyseBytes(c.image, c.fileSize);
    ASSERT_GT(report.disks.size(), c.disk);
    const d88::analysis::DiskReport& disk = report.disks[c.disk];
    EXPECT_EQ(anomalies(disk), c.anomalies);
    EXPECT_EQ(trackIndexes(disk), c.tracks);
    EXPECT_EQ(disk.bytesPastFileEnd, c.bytesPastFileEnd);
    // A short table ends where its first skipped entry would be.
    const bool tableShort = !c.anomalies.empty() && c.anomalies[0].first == "short track table";
    EXPECT_EQ(disk.tableEntries,
              tableShort ? c.anomalies[0].second.front() : d88::kTrackTableEntries);
    EXPECT_EQ(report.readError, 0);
}

INSTANTIATE_TEST_SUITE_P(AnalysisTest, AnomalyTest, ::testing::ValuesIn(anomalyCases()),
                         testing_support::CaseName());

// R `r` of track `track` of a standard disk.
Sector& sectorOf(Disk& disk, int track, int r) {
    return findTrack(disk, track)->sectors[static_cast<std::size_t>(r - 1)];
}

using Counts = std::vector<std::pair<int, std::int64_t>>;

struct StateCase {
    const char* what;
    void (*change)(Disk&);
    AnomalyList anomalies;
    // The values of the first anomaly.
    std::vector<int> values;
    std::int64_t plain;
    Counts statuses;
    Counts deletedMarks;
    Counts densities;
    // Track 1's errors, deleted data, other densities, IDs off the track
    // and duplicate IDs.
    std::array<int, 5> track1;
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.what; }

std::vector<StateCase> stateCases() {
    const std::vector<StateCase> cases = {
        {"plain", [](Disk&) {}, {}, {}, 64, {}, {}, {}, {}},
        {"errors, and the status of deleted data",
         [](Disk& disk) {
             sectorOf(disk, 1, 3).status = 0xB0;
             sectorOf(disk, 1, 4).status = 0xB0;
             sectorOf(disk, 2, 1).status = 0xA0;
             sectorOf(disk, 2, 5).status = 0x10;
             sectorOf(disk, 3, 9).status = 0x01;
         },
         {{"sectors with errors", {1, 2, 3}}, {"deleted data", {2}}},
         {0x01, 0xA0, 0xB0},
         59,
         {{0x01, 1}, {0x10, 1}, {0xA0, 1}, {0xB0, 2}},
         {},
         {},
         {2, 0, 0, 0, 0}},
        // Deleted data is no error, though a status tells it.
        {"the status of deleted data alone",
         [](Disk& disk) { sectorOf(disk, 1, 5).status = 0x10; },
         {{"deleted data", {1}}},
         {},
         63,
         {{0x10, 1}},
         {},
         {},
         {0, 1, 0, 0, 0}},
        {"deleted marks",
         [](Disk& disk) {
             sectorOf(disk, 1, 16).deletedMark = 0x10;
             sectorOf(disk, 3, 2).deletedMark = 0x01;
         },
         {{"deleted data", {1, 3}}},
         {},
         62,
         {},
         {{0x01, 1}, {0x10, 1}},
         {},
         {0, 1, 0, 0, 0}},
        {"single density",
         [](Disk& disk) {
             for (Sector& each : findTrack(disk, 1)->sectors) {
                 each.density = 0x40;
             }
             sectorOf(disk, 0, 1).density = 0x03;
         },
         {{"single density", {0, 1}}},
         {0x03, 0x40},
         47,
         {},
         {},
         {{0x03, 1}, {0x40, 16}},
         {0, 0, 16, 0, 0}},
        // High density is the media's, as double is: a disk stored all in it,
        // or a sector, is plain.
        {"high density",
         [](Disk& disk) {
             for (Track& track : disk.tracks) {
                 for (Sector& each : track.sectors) {
                     each.density = 0x01;
                 }
             }
         },
         {},
         {},
         64,
         {},
         {},
         {},
         {0, 0, 0, 0, 0}},
        // Most tools store a deleted sector with both the mark and the status:
        // it counts once, by its status.
        {"deleted data marked and told by the status",
         [](Disk& disk) {
             sectorOf(disk, 1, 5).deletedMark = 0x10;
             sectorOf(disk, 1, 5).status = 0x10;
             sectorOf(disk, 2, 6).deletedMark = 0x10;
         },
         {{"deleted data", {1, 2}}},
         {},
         62,
         {{0x10, 1}},
         {{0x10, 1}},
         {},
         {0, 1, 0, 0, 0}},
        {"IDs off the track and twice in it",
         [](Disk& disk) {
             sectorOf(disk, 1, 2).c = 5;
             sectorOf(disk, 1, 7).h = 0;
             sectorOf(disk, 1, 9).r = 8;
             sectorOf(disk, 2, 4).r = 3;
         },
         {{"IDs off the track", {1}}, {"duplicate IDs", {1, 2}}},
         {},
         64,
         {},
         {},
         {},
         {0, 0, 0, 2, 1}},
    };
    return cases;
}

class StateTest : public ::testing::TestWithParam<StateCase> {};

// The stored states and IDs of the records: the disk's counts by value, each
// track's counts, and the anomalies with their tracks and values.
TEST_P(StateTest, SectorStatesAndIds) {
    const StateCase& c = GetParam();
    const auto counts = [](const std::vector<d88::analysis::ValueCount>& got) {
        Counts list;
        for (const d88::analysis::ValueCount& count : got) {
            list.emplace_back(count.value, count.sectors);
        }
        return list;
    };
    Disk disk = fixture::standardDisk(4, 0x00);
    c.change(disk);
    const FileReport report = analyseBytes(fixture::image({disk}));
    ASSERT_EQ(report.disks.size(), 1u);
    const d88::analysis::DiskReport& got = report.disks[0];
    EXPECT_EQ(anomalies(got), c.anomalies);
    if (!got.anomalies.empty()) {
        EXPECT_EQ(values(got.anomalies[0].values), c.values);
    }
    EXPECT_EQ(got.sectors, 64);
    EXPECT_EQ(got.plainSectors, c.plain);
    EXPECT_EQ(counts(got.statusCounts), c.statuses);
    EXPECT_EQ(counts(got.deletedMarkCounts), c.deletedMarks);
    EXPECT_EQ(counts(got.densityCounts), c.densities);
    const d88::analysis::TrackReport& t1 = got.tracks[1];
    EXPECT_EQ((std::array<int, 5>{t1.withErrors, t1.deletedData, t1.singleDensity, t1.idsOffTrack,
                                  t1.duplicateIds}),
              c.track1);
}

INSTANTIATE_TEST_SUITE_P(AnalysisTest, StateTest, ::testing::ValuesIn(stateCases()),
                         testing_support::CaseName());

// A track that starts where an earlier one starts holds that one's records:
// its report refers to it and holds the same figures, and its records count
// again in the disk's sectors, size codes and states, as the reader finds
// them there.
TEST(AnalysisTest, TracksThatShareAStartReferToTheFirst) {
    Disk disk = fixture::standardDisk(3, 0x00);
    for (Sector& sector : findTrack(disk, 2)->sectors) {
        sector.n = 2;
        sector.sectorCount = 20;
    }
    sectorOf(disk, 0, 1).status = 0xB0;
    Bytes image = fixture::image({disk});
    // Tracks 5, 6 and 8 start where track 2 does, track 7 where track 0 does.
    for (const auto& [track, at] : {std::pair{5, 2}, {6, 2}, {7, 0}, {8, 2}}) {
        putTrackOffset(image, 0, track, static_cast<std::uint32_t>(trackStart(image, 0, at)));
    }
    const FileReport report = analyseBytes(image);
    ASSERT_EQ(report.disks.size(), 1u);
    const d88::analysis::DiskReport& got = report.disks[0];
    EXPECT_EQ(trackIndexes(got), (std::vector<int>{0, 1, 2, 5, 6, 7, 8}));
    std::vector<int> same;
    for (const d88::analysis::TrackReport& track : got.tracks) {
        same.push_back(track.sameRecordsAs);
    }
    EXPECT_EQ(same, (std::vector<int>{-1, -1, -1, 2, 2, 0, 2}));
    const d88::analysis::TrackReport& t6 = got.tracks[4];
    EXPECT_EQ(t6.index, 6);
    EXPECT_EQ(t6.records, 16);
    EXPECT_EQ(values(t6.recordNumbers), range(1, 16));
    EXPECT_EQ(values(t6.sizeCodes), (std::vector<int>{2}));
    EXPECT_EQ(t6.claimedCounts, (std::vector<int>{20}));
    EXPECT_EQ(got.sectors, 7 * 16);
    // 64 records of size code 2 against 48 of 1.
    EXPECT_EQ(got.usualSizeCode, 2);
    // Track 0's R 1, which track 7 holds too, has an error.
    EXPECT_EQ(got.plainSectors, 7 * 16 - 2);
    ASSERT_EQ(got.statusCounts.size(), 1u);
    EXPECT_EQ(got.statusCounts[0].value, 0xB0);
    EXPECT_EQ(got.statusCounts[0].sectors, 2);
    // Only track 2's own records have its C and H.
    EXPECT_EQ(anomalies(got), (AnomalyList{{"counts disagree", {2, 5, 6, 8}},
                                           {"sectors with errors", {0, 7}},
                                           {"IDs off the track", {5, 6, 7, 8}}}));
}

// A flagged record as a value that a failed check prints whole: its place on
// the track, its ID and its state.
using Flagged = std::tuple<int, std::array<int, 4>, std::array<int, 3>>;

std::vector<Flagged> flaggedOf(const d88::analysis::TrackReport& track) {
    std::vector<Flagged> list;
    for (const d88::analysis::FlaggedRecord& record : track.flaggedRecords) {
        list.emplace_back(record.position,
                          std::array<int, 4>{record.id.c, record.id.h, record.id.r, record.id.n},
                          std::array<int, 3>{record.state.density, record.state.deletedMark,
                                             record.state.status});
    }
    return list;
}

// How many flagged records the report keeps, over all its disks and tracks.
std::size_t keptFlagged(const FileReport& report) {
    std::size_t kept = 0;
    for (const d88::analysis::DiskReport& disk : report.disks) {
        for (const d88::analysis::TrackReport& track : disk.tracks) {
            kept += track.flaggedRecords.size();
        }
    }
    return kept;
}

// Each track lists its flagged records in stored order, with their places
// among its records, their IDs and their state bytes as stored, a run of
// records of one state one by one. A track that starts where an earlier one
// does lists none, since that one lists them; nor does a disk that the reader
// reads again at an earlier one's place, nor a track for the records it
// reads past the disk's end, which it counts all the same.
TEST(AnalysisTest, FlaggedRecordsAreListedOnceWithTheirPlaces) {
    Disk disk = fixture::standardDisk(4, 0x00);
    using Mark = testing_support::SectorMark;
    for (const Mark& mark : {Mark{1, 3, 0x00, 0x00, 0xB0}, Mark{1, 4, 0x00, 0x00, 0xB0},
                             Mark{1, 7, 0x00, 0x10, 0x10}, Mark{1, 9, 0x40, 0x00, 0x00},
                             Mark{3, 2, 0x00, 0x00, 0xA0}, Mark{3, 16, 0x00, 0x00, 0xE0}}) {
        testing_support::markSector(disk, mark);
    }
    // Track 2 is stored from R 16 down, its first record with no data mark
    // and no data.
    std::vector<Sector>& track2 = findTrack(disk, 2)->sectors;
    std::reverse(track2.begin(), track2.end());
    track2[0].status = 0xF0;
    track2[0].data.clear();
    Bytes image = fixture::image({disk});
    // Track 5 starts where track 1 does; the disk ends 15 records into track
    // 3, so that its R 16 lies past the disk's end.
    putTrackOffset(image, 0, 5, static_cast<std::uint32_t>(trackStart(image, 0, 1)));
    const std::size_t diskSize = trackStart(image, 0, 3) + 15 * kStandardRecord;
    fixture::putLe32(image, fixture::kDiskSizeOffset, static_cast<std::uint32_t>(diskSize));

    const FileReport report = analyseBytes(image);
    ASSERT_EQ(report.disks.size(), 1u);
    const d88::analysis::DiskReport& got = report.disks[0];
    ASSERT_EQ(trackIndexes(got), (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(flaggedOf(got.tracks[0]), std::vector<Flagged>{});
    EXPECT_EQ(flaggedOf(got.tracks[1]),
              (std::vector<Flagged>{{2, {0, 1, 3, 1}, {0x00, 0x00, 0xB0}},
                                    {3, {0, 1, 4, 1}, {0x00, 0x00, 0xB0}},
                                    {6, {0, 1, 7, 1}, {0x00, 0x10, 0x10}},
                                    {8, {0, 1, 9, 1}, {0x40, 0x00, 0x00}}}));
    EXPECT_EQ(flaggedOf(got.tracks[2]), (std::vector<Flagged>{{0, {1, 0, 16, 1}, {0, 0, 0xF0}}}));
    EXPECT_EQ(flaggedOf(got.tracks[3]), (std::vector<Flagged>{{1, {1, 1, 2, 1}, {0, 0, 0xA0}}}));
    EXPECT_EQ(got.tracks[3].records, 16);
    EXPECT_EQ(got.tracks[3].withErrors, 2);
    EXPECT_EQ(got.tracks[4].sameRecordsAs, 1);
    EXPECT_EQ(got.tracks[4].withErrors, 2);
    EXPECT_EQ(flaggedOf(got.tracks[4]), std::vector<Flagged>{});
    EXPECT_EQ(keptFlagged(report), 6u);

    // Disk 1's size leads the reader back to disk 0, which it reads again
    // as disk 2, and so on.
    Bytes again = fixture::image({fixture::standardDisk(2, 0x00)});
    again[trackStart(again, 0, 1) + 8] = 0xB0;
    Bytes back = fixture::image({Disk{}});
    fixture::putLe32(back, fixture::kDiskSizeOffset,
                     static_cast<std::uint32_t>(-static_cast<std::int64_t>(again.size())));
    const auto first = static_cast<std::int64_t>(again.size());
    again.insert(again.end(), back.begin(), back.end());
    const FileReport twice = analyseBytes(again);
    ASSERT_EQ(twice.disks.size(), static_cast<std::size_t>(D88Image::kMaxDisks));
    for (std::size_t d = 0; d < twice.disks.size(); ++d) {
        SCOPED_TRACE("disk " + std::to_string(d));
        const d88::analysis::DiskReport& each = twice.disks[d];
        EXPECT_EQ(each.sameAs, d < 2 ? -1 : static_cast<int>(d % 2));
        EXPECT_EQ(each.offset, d % 2 == 0 ? 0 : first);
        if (d % 2 == 0) {
            ASSERT_EQ(trackIndexes(each), (std::vector<int>{0, 1}));
            EXPECT_EQ(each.tracks[1].withErrors, 1);
            const std::vector<Flagged> listed =
                d == 0 ? std::vector<Flagged>{{0, {0, 1, 1, 1}, {0, 0, 0xB0}}}
                       : std::vector<Flagged>{};
            EXPECT_EQ(flaggedOf(each.tracks[1]), listed);
        }
    }
    EXPECT_EQ(keptFlagged(twice), 1u);
}

// Records that many tracks and disks read, whose sizes and offsets lead the
// reader to them again and again, keep their flagged records once, however
// many times the reader reads them: 164 tracks at one start of 65,000
// records; a disk that a negative size makes the reader read 32 times; and
// 64 disks whose counts lead each on through all the later ones into a tail
// of 65,536 flagged records that lies past every disk.
TEST(AnalysisTest, FlaggedRecordsAreKeptOnceWhateverTheLayoutClaims) {
    // Stores the status of a data CRC error in the `count` records of 16
    // bytes from `from` on.
    const auto flag = [](Bytes bytes, std::size_t from, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes[from + i * kRecordHeader + 8] = d88::kDataCrcError;
        }
        return bytes;
    };
    const std::size_t header = fixture::kDiskHeaderSize;
    Bytes shared = flag(fixture::sharedTrack(65000, 1), header, 65000);
    putTrackOffset(shared, 0, 0, static_cast<std::uint32_t>(header));
    Bytes again = flag(fixture::plainTrack(65000, 1), header, 65000);
    Bytes back = fixture::image({Disk{}});
    fixture::putLe32(back, fixture::kDiskSizeOffset,
                     static_cast<std::uint32_t>(-static_cast<std::int64_t>(again.size())));
    again.insert(again.end(), back.begin(), back.end());
    const Bytes chain = fixture::chain();
    const std::size_t tail = 64 * 4096;
    const struct {
        const char* what;
        Bytes image;
        std::size_t kept;
        // The records with errors that the report counts on its tracks.
        std::int64_t withErrors;
    } cases[] = {
        {"164 tracks at one start", shared, 65000, 164 * 65000},
        {"a disk read 32 times", again, 65000, 32 * 65000},
        {"a chain of 64 disks into a tail", flag(chain, tail, (chain.size() - tail) / 16), 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileReport report = analyseBytes(c.image);
        EXPECT_EQ(keptFlagged(report), c.kept);
        std::int64_t withErrors = 0;
        for (const d88::analysis::DiskReport& disk : report.disks) {
            for (const d88::analysis::TrackReport& track : disk.tracks) {
                withErrors += track.withErrors;
            }
        }
        if (c.withErrors >= 0) {
            EXPECT_EQ(withErrors, c.withErrors);
        } else {
            EXPECT_GT(withErrors, 64 * 65000) << "the reader reads the tail for each disk";
        }
    }
}

// The distinct counts that a track's headers claim are all listed up to 16,
// and beyond that the 16 smallest, with how many more there are and the
// largest.
TEST(AnalysisTest, ClaimedCountsAreListedUpToSixteen) {
    const struct {
        const char* what;
        std::vector<int> counts;
        std::vector<int> listed;
        int more;
        int largest;
    } cases[] = {
        {"one count", {16, 16, 16}, {16}, 0, 16},
        {"16 counts, falling",
         {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         range(1, 16),
         0,
         16},
        {"17 counts, falling, and again",
         {17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 17, 1, 9},
         range(1, 16),
         1,
         17},
        {"20 counts, rising by 3",
         {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 46, 49, 52, 55, 58},
         {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 46},
         4,
         58},
        {"counts of 0 and 65535", {65535, 0, 65535, 0}, {0, 65535}, 0, 65535},
        {"two counts, alternating", {5, 16, 5, 16, 5}, {5, 16}, 0, 16},
        // Counts 32 apart share a 64-bit word of the count set, and counts
        // 64 apart share a bit's place in two words.
        {"counts 32 and 64 apart", {1, 33, 65, 97}, {1, 33, 65, 97}, 0, 97},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        Track track{0, {}};
        for (int count : c.counts) {
            track.sectors.push_back(makeSector(0, 0, 1, 0, Bytes(), count));
        }
        disk.tracks = {track};
        const FileReport report = analyseBytes(fixture::image({disk}));
        ASSERT_EQ(report.disks.size(), 1u);
        ASSERT_EQ(report.disks[0].tracks.size(), 1u);
        const d88::analysis::TrackReport& got = report.disks[0].tracks[0];
        EXPECT_EQ(got.records, static_cast<int>(c.counts.size()));
        EXPECT_EQ(got.claimedCounts, c.listed);
        EXPECT_EQ(got.moreClaimedCounts, c.more);
        EXPECT_EQ(got.largestClaimedCount, c.largest);
    }
}

// A count field claims at most 65,535 sectors, so a track's listing stops
// at 65,536 records, one more than any count describes, however many more
// the track holds.
TEST(AnalysisTest, TrackListingStopsAtTheRecordBound) {
    constexpr int kBound = 0x10000;
    for (const int stored : {kBound - 1, kBound, kBound + 3}) {
        SCOPED_TRACE(stored);
        Disk disk;
        disk.tracks = {Track{0, std::vector<Sector>(static_cast<std::size_t>(stored),
                                                    makeSector(0, 0, 1, 0, Bytes(), 0xFFFF))}};
        const FileReport report = analyseBytes(fixture::image({disk}));
        ASSERT_EQ(report.disks.size(), 1u);
        ASSERT_EQ(report.disks[0].tracks.size(), 1u);
        EXPECT_EQ(report.disks[0].tracks[0].records, std::min(stored, kBound));
        EXPECT_EQ(report.disks[0].sectors, std::min(stored, kBound));
    }
}

TEST(AnalysisTest, ByteSetCountsEachValueOnce) {
    std::vector<int> everyThird;
    for (int value = 1; value < 256; value += 3) {
        everyThird.push_back(value);
    }
    const struct {
        const char* what;
        std::vector<int> inserted;
        int size;
    } cases[] = {
        {"none", {}, 0},
        {"0", {0}, 1},
        {"255", {255}, 1},
        {"one value twice", {7, 7}, 1},
        {"either side of each word's end", {63, 64, 127, 128, 191, 192}, 6},
        {"one word full", range(64, 127), 64},
        {"every value", range(0, 255), 256},
        {"every third", everyThird, 85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d88::analysis::ByteSet set;
        for (const int value : c.inserted) {
            set.insert(static_cast<std::uint8_t>(value));
        }
        EXPECT_EQ(set.size(), c.size);
        EXPECT_EQ(set.empty(), c.size == 0);
    }
}

// When the disk size ends 4 records into track 39, d88cut still reads all of
// MUS02 from that track, and the track's listing holds what it reads.
TEST(AnalysisTest, RecordsPastTheDiskEndAreListedAsTheReaderReadsThem) {
    Bytes image = fixture::image({fixture::diskA()});
    fixture::putLe32(image, fixture::kDiskSizeOffset,
                     static_cast<std::uint32_t>(diskATrack(39)) + 4 * kStandardRecord);
    const FileReport report = analyseBytes(image);
    ASSERT_FALSE(report.disks.empty());
    const d88::analysis::DiskReport& disk = report.disks[0];
    EXPECT_EQ(anomalies(disk), (AnomalyList{{"offset beyond the disk size", range(40, 79)},
                                            {"records past the disk's end", {39}}}));
    ASSERT_EQ(disk.tracks.size(), 40u);
    EXPECT_EQ(disk.tracks.back().records, 16);
    EXPECT_EQ(disk.sectors, 640);
    ASSERT_EQ(report.diskA.recognition.verdict, Verdict::kRecognised);
    for (const d88::analysis::CutReport& cut : report.diskA.cuts) {
        EXPECT_EQ(cut.result.fromDisk, cut.cut->length) << cut.cut->name;
    }
}

// Track 5 points to the place of entry 31, inside the table: the entries
// from there on are taken for its bytes, yet the reader reads them as
// offsets, and so the cuts of tracks 31-39 are whole. The listing takes them
// as the reader does, so that its counts agree with the cuts.
TEST(AnalysisTest, TrackTableFollowsTheReader) {
    Bytes image = fixture::image({fixture::diskA()});
    putTrackOffset(image, 0, 5, d88::kTrackTableOffset + 31 * d88::kTrackEntrySize);
    const FileReport report = analyseBytes(image);
    ASSERT_EQ(report.disks.size(), 1u);
    const d88::analysis::DiskReport& disk = report.disks[0];
    EXPECT_EQ(disk.tableEntries, 31);
    EXPECT_EQ(trackIndexes(disk), range(0, 79));
    // Track 4 reaches on to track 6 now, over the records that track 5 held,
    // and track 5 holds what the table's bytes make of records.
    EXPECT_EQ(anomalies(disk), (AnomalyList{{"short track table", range(31, 163)},
                                            {"counts disagree", {4, 5}},
                                            {"sectors with errors", {5}},
                                            {"deleted data", {5}},
                                            {"single density", {5}},
                                            {"IDs off the track", {4, 5}}}));
    for (const d88::analysis::TrackReport& track : disk.tracks) {
        EXPECT_EQ(track.records, track.index == 4 ? 32 : track.index == 5 ? 2 : 16) << track.index;
    }
    EXPECT_EQ(disk.sectors, 1280 + 2);
    ASSERT_EQ(report.diskA.recognition.verdict, Verdict::kRecognised);
    for (const d88::analysis::CutReport& cut : report.diskA.cuts) {
        EXPECT_EQ(cut.result.fromDisk, cut.cut->length) << cut.cut->name;
    }
}

// The reader reads 64 disks at most; a whole header after them is said.
TEST(AnalysisTest, MoreDisksThanAreRead) {
    const Bytes header = fixture::image({Disk{}});
    // A size of 0 finds the same header again, at the same place, as often
    // as the reader reads disks: no more disks lie beyond.
    Disk zero;
    zero.sizeField = 0;
    const struct {
        const char* what;
        int headers;
        std::size_t extraBytes;
        bool more;
        Disk disk;
    } cases[] = {
        {"64 headers", 64, 0, false, Disk{}},
        {"64 headers and a header cut short", 64, fixture::kDiskHeaderSize - 1, false, Disk{}},
        {"65 headers", 65, 0, true, Disk{}},
        {"70 headers", 70, 0, true, Disk{}},
        {"one header of size 0", 1, 0, false, zero},
        {"two headers of size 0", 2, 0, false, zero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image =
            fixture::image(std::vector<Disk>(static_cast<std::size_t>(c.headers), c.disk));
        image.insert(image.end(), header.begin(),
                     header.begin() + static_cast<std::ptrdiff_t>(c.extraBytes));
        const FileReport report = analyseBytes(image);
        EXPECT_EQ(report.disks.size(), static_cast<std::size_t>(D88Image::kMaxDisks));
        EXPECT_EQ(report.moreThanMaxDisks, c.more);
    }
}

// What lies after the last disk that holds anything, when no disk does: a
// header of size 0, which the reader reads as a disk of nothing again and
// again up to its 64 disks, zeros or not, or bytes too few for a header.
// Bytes that the last disk's size runs to, a whole header after 64 real
// disks, and a file whose only disk is of size 0 leave nothing to say, and
// neither does a file of unknown size.
TEST(AnalysisTest, BytesAfterTheLastDiskThatHoldsAnything) {
    const Bytes disk = fixture::image({fixture::standardDisk(2, 0x00)});
    const std::int64_t end = static_cast<std::int64_t>(disk.size());
    const auto then = [&disk](const Bytes& after) {
        Bytes image = disk;
        image.insert(image.end(), after.begin(), after.end());
        return image;
    };
    // 1 KiB whose header gives a size of 0 and whose other bytes are not 0.
    Bytes named(1024, 0x41);
    std::fill(named.begin() + 0x1A,
              named.begin() + static_cast<std::ptrdiff_t>(fixture::kDiskHeaderSize), 0);
    Bytes holding = then(Bytes(300, 0));
    fixture::putLe32(holding, fixture::kDiskSizeOffset, static_cast<std::uint32_t>(holding.size()));
    Disk zero;
    zero.sizeField = 0;
    const Bytes sixtyFour = fixture::image(std::vector<Disk>(64, Disk{}));
    Bytes sixtyFourAnd300 = sixtyFour;
    sixtyFourAnd300.resize(sixtyFour.size() + 300, 0x55);
    const struct {
        const char* what;
        Bytes image;
        std::int64_t fileSize;
        std::size_t disks;
        // afterDisk, offset, bytes, zeros, phantomDisks.
        std::tuple<int, std::int64_t, std::int64_t, bool, int> trailing;
    } cases[] = {
        {"1 KiB of zeros after a disk", then(Bytes(1024, 0)), -2, 64, {0, end, 1024, true, 63}},
        {"a header of size 0 with other bytes", then(named), -2, 64, {0, end, 1024, false, 63}},
        {"300 bytes", then(Bytes(300, 0x55)), -2, 1, {0, end, 300, false, 0}},
        {"300 zeros", then(Bytes(300, 0)), -2, 1, {0, end, 300, true, 0}},
        {"a zero at the end of a disk", then(Bytes(1, 0)), -2, 1, {0, end, 1, true, 0}},
        {"nothing after the disk", disk, -2, 1, {-1, 0, 0, false, 0}},
        {"zeros that the disk's size holds", holding, -2, 1, {-1, 0, 0, false, 0}},
        {"64 disks that fill the file", sixtyFour, -2, 64, {-1, 0, 0, false, 0}},
        {"64 disks and 300 bytes",
         sixtyFourAnd300,
         -2,
         64,
         {63, static_cast<std::int64_t>(sixtyFour.size()), 300, false, 0}},
        {"65 disks", fixture::image(std::vector<Disk>(65, Disk{})), -2, 64, {-1, 0, 0, false, 0}},
        {"a file of one header of size 0", fixture::image({zero}), -2, 64, {-1, 0, 0, false, 0}},
        {"a file of unknown size", then(Bytes(1024, 0)), -1, 64, {-1, 0, 0, false, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileReport report = analyseBytes(
            c.image, c.fileSize == -2 ? static_cast<std::int64_t>(c.image.size()) : c.fileSize);
        EXPECT_EQ(report.disks.size(), c.disks);
        const d88::analysis::Trailing& got = report.trailing;
        EXPECT_EQ(
            std::make_tuple(got.afterDisk, got.offset, got.bytes, got.zeros, got.phantomDisks),
            c.trailing);
        EXPECT_EQ(report.readError, 0);
    }
}

// Zeros that cannot be read are not said to be zeros.
TEST(AnalysisTest, TrailingBytesThatCannotBeRead) {
    Bytes image = fixture::image({fixture::standardDisk(2, 0x00)});
    const auto end = static_cast<std::int64_t>(image.size());
    image.resize(image.size() + 0x30000, 0);
    const FileReport report = analyseFailing(image, end + 0x20000);
    EXPECT_EQ(report.readError, EIO);
    EXPECT_EQ(report.trailing.afterDisk, 0);
    EXPECT_EQ(report.trailing.bytes, 0x30000);
    EXPECT_EQ(report.trailing.phantomDisks, 63);
    EXPECT_FALSE(report.trailing.zeros);
}

// A failed read names what it hides: a later disk's header that the scan
// could not read is listed with the reason, and a boot sector that cannot be
// read is a verdict of its own.
TEST(AnalysisTest, FailedReadsAreNamed) {
    const Bytes image = fixture::image({fixture::diskA(), fixture::diskA()});
    const std::int64_t disk1 = static_cast<std::int64_t>(image.size() / 2);
    const std::int64_t boot = diskATrack(0);
    const struct {
        const char* what;
        std::int64_t failAt;
        bool disk1Read;
        Verdict verdict;
    } cases[] = {
        {"inside disk 1's header", disk1 + 3, false, Verdict::kRecognised},
        {"inside the boot sector's record header", boot + 3, true, Verdict::kBootSectorUnreadable},
        {"inside the boot sector's data", boot + static_cast<std::int64_t>(kRecordHeader) + 5, true,
         Verdict::kBootSectorUnreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileReport report = analyseFailing(image, c.failAt);
        EXPECT_EQ(report.readError, EIO);
        ASSERT_EQ(report.disks.size(), 2u);
        EXPECT_TRUE(report.disks[0].headerRead);
        EXPECT_EQ(report.disks[1].index, 1);
        EXPECT_EQ(report.disks[1].headerRead, c.disk1Read);
        EXPECT_EQ(report.disks[1].error, c.disk1Read ? 0 : EIO);
        EXPECT_FALSE(report.moreThanMaxDisks);
        EXPECT_EQ(report.diskA.recognition.verdict, c.verdict);
        if (c.verdict == Verdict::kBootSectorUnreadable) {
            EXPECT_EQ(report.diskA.recognition.boot.error, EIO);
        }
    }
}

struct VerdictCase {
    const char* what;
    Bytes image;
    Verdict verdict;
    int bootBytes;
    int foundSizeCode;
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.what; }

std::vector<VerdictCase> verdictCases() {
    std::vector<VerdictCase> cases;
    const auto withBoot = [](std::vector<Sector> sectors) {
        Disk disk = fixture::smallDiskA();
        disk.tracks[0].sectors = std::move(sectors);
        return fixture::image({disk});
    };
    const Bytes signature = bootSectorWith(fixture::kDiskASignature);

    cases.push_back(
        {"Disk A", fixture::image({fixture::smallDiskA()}), Verdict::kRecognised, 256, -1});
    // Byte 0 and bytes 1-17 are all that the recognition needs.
    cases.push_back({"a boot sector of 18 bytes",
                     withBoot({makeSector(0, 0, 1, 1, slice(signature, 0, 18))}),
                     Verdict::kRecognised, 18, -1});
    cases.push_back({"an empty file", {}, Verdict::kNoDisk, 0, -1});
    cases.push_back({"a file shorter than a header", Bytes(fixture::kDiskHeaderSize - 1, 0),
                     Verdict::kNoDisk, 0, -1});

    Disk noTrack0 = fixture::smallDiskA();
    removeTrack(noTrack0, 0);
    cases.push_back({"no track 0", fixture::image({noTrack0}), Verdict::kBootSectorMissing, 0, -1});
    cases.push_back({"a boot sector of no bytes", withBoot({makeSector(0, 0, 1, 1, {})}),
                     Verdict::kBootSectorMissing, 0, -1});
    cases.push_back({"R 1 of C 1", withBoot({makeSector(1, 0, 1, 1, signature)}),
                     Verdict::kBootSectorMissing, 0, -1});
    cases.push_back({"R 1 of C 1 with size code 3",
                     withBoot({makeSector(1, 0, 1, 3, Bytes(1024, 0))}),
                     Verdict::kBootSectorMissing, 0, -1});
    cases.push_back({"R 1 of H 1 with size code 3",
                     withBoot({makeSector(0, 1, 1, 3, Bytes(1024, 0))}),
                     Verdict::kBootSectorMissing, 0, -1});
    // The signature itself, in a sector of 1024 bytes.
    Bytes large = signature;
    large.resize(1024);
    cases.push_back({"R 1 with size code 3", withBoot({makeSector(0, 0, 1, 3, large)}),
                     Verdict::kBootSectorOtherSizeCode, 0, 3});
    cases.push_back({"R 1 with size code 0, after R 2",
                     withBoot({makeSector(0, 0, 2, 1, signature),
                               makeSector(0, 0, 1, 0, slice(signature, 0, 128))}),
                     Verdict::kBootSectorOtherSizeCode, 0, 0});
    // More IDs before it than a first listing of the track takes.
    std::vector<Sector> manyBefore(100, makeSector(0, 0, 2, 1, {}));
    manyBefore.push_back(makeSector(0, 0, 1, 3, large));
    cases.push_back({"R 1 with size code 3, after 100 records", withBoot(manyBefore),
                     Verdict::kBootSectorOtherSizeCode, 0, 3});

    cases.push_back({"a boot sector of 17 bytes",
                     withBoot({makeSector(0, 0, 1, 1, slice(signature, 0, 17))}),
                     Verdict::kBootSectorShort, 17, -1});
    cases.push_back({"a boot sector of 1 byte", withBoot({makeSector(0, 0, 1, 1, {0x44})}),
                     Verdict::kBootSectorShort, 1, -1});
    // Bytes 1-17 are all there, and are not the signature.
    cases.push_back({"a boot sector of 18 bytes of other contents",
                     withBoot({makeSector(0, 0, 1, 1, Bytes(18, 0xE5))}), Verdict::kOtherContents,
                     18, -1});

    cases.push_back({"a near miss of the signature",
                     withBoot({makeSector(0, 0, 1, 1, bootSectorWith(nearMiss()))}),
                     Verdict::kOtherContents, 256, -1});
    cases.push_back({"a formatted sector", withBoot({makeSector(0, 0, 1, 1, Bytes(256, 0xE5))}),
                     Verdict::kOtherContents, 256, -1});
    // A second R 1 of the right size code found first wins over the other
    // size code.
    cases.push_back(
        {"R 1 of size code 3 before R 1 of size code 1",
         withBoot({makeSector(0, 0, 1, 3, Bytes(1024, 0)), makeSector(0, 0, 1, 1, signature)}),
         Verdict::kRecognised, 256, -1});

    return cases;
}

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

// Why disk 0 is Disk A or not, as d88cut would find it.
TEST_P(VerdictTest, DiskAVerdict) {
    const VerdictCase& c = GetParam();
    const FileReport report = analyseBytes(c.image);
    EXPECT_EQ(report.diskA.recognition.verdict, c.verdict);
    EXPECT_EQ(report.diskA.recognition.boot.bytes, c.bootBytes);
    EXPECT_EQ(report.diskA.recognition.foundSizeCode, c.foundSizeCode);
    EXPECT_EQ(report.diskA.cuts.size(), c.verdict == Verdict::kRecognised ? 5u : 0u);
    if (!report.disks.empty()) {
        EXPECT_EQ(report.disks[0].carriesSignature, c.verdict == Verdict::kRecognised);
    }
    // d88cut's recognition alone reads no further than the boot sector,
    // so another size code is a missing boot sector to it.
    D88Image reader;
    ASSERT_TRUE(reader.open(std::make_unique<d88::MemorySource>(c.image)));
    const d88::diska::Recognition recognition = d88::diska::Cutter(reader).recognise();
    EXPECT_EQ(recognition.verdict, c.verdict == Verdict::kBootSectorOtherSizeCode
                                       ? Verdict::kBootSectorMissing
                                       : c.verdict);
    EXPECT_EQ(recognition.foundSizeCode, -1);
}

INSTANTIATE_TEST_SUITE_P(AnalysisTest, VerdictTest, ::testing::ValuesIn(verdictCases()),
                         testing_support::CaseName());

// The bytes of the boot sector that were read are in the report; where the
// sector ends, the rest stays zero.
TEST(AnalysisTest, BootSectorBytesAreKept) {
    Disk formatted = fixture::smallDiskA();
    formatted.tracks[0].sectors[0].data = Bytes(256, 0xE5);
    const FileReport report = analyseBytes(fixture::image({formatted}));
    EXPECT_EQ(Bytes(report.diskA.bootSector.begin(), report.diskA.bootSector.end()),
              Bytes(256, 0xE5));

    Disk shortBoot = fixture::smallDiskA();
    shortBoot.tracks[0].sectors[0].data.resize(10);
    const FileReport shortReport = analyseBytes(fixture::image({shortBoot}));
    Bytes expected = shortBoot.tracks[0].sectors[0].data;
    expected.resize(256, 0);
    EXPECT_EQ(Bytes(shortReport.diskA.bootSector.begin(), shortReport.diskA.bootSector.end()),
              expected);
}

// Only disk 0 is d88cut's; a later disk with the signature is marked, and
// the verdict on disk 0 stays what disk 0 gives.
TEST(AnalysisTest, LaterDiskCarryingTheSignature) {
    Disk noBoot = fixture::smallDiskA();
    removeTrack(noBoot, 0);
    const struct {
        const char* what;
        std::vector<Disk> disks;
        std::vector<bool> carriers;
        Verdict verdict;
    } cases[] = {
        {"another disk, then Disk A",
         {fixture::standardDisk(2, 0x00), fixture::smallDiskA()},
         {false, true},
         Verdict::kOtherContents},
        {"a disk without track 0, then Disk A",
         {noBoot, fixture::standardDisk(1, 0x00), fixture::smallDiskA()},
         {false, false, true},
         Verdict::kBootSectorMissing},
        {"Disk A twice",
         {fixture::smallDiskA(), fixture::smallDiskA()},
         {true, true},
         Verdict::kRecognised},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileReport report = analyseBytes(fixture::image(c.disks));
        std::vector<bool> carriers;
        for (const d88::analysis::DiskReport& disk : report.disks) {
            carriers.push_back(disk.carriesSignature);
        }
        EXPECT_EQ(carriers, c.carriers);
        EXPECT_EQ(report.diskA.recognition.verdict, c.verdict);
    }
}

TEST(AnalysisTest, NameAndItsField) {
    const struct {
        const char* what;
        std::string field;
        std::string name;
        bool fills;
    } cases[] = {
        {"no name", "", "", false},
        {"15 letters", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", false},
        {"16 letters", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", true},
        {"15 letters and a NUL", std::string("ABCDEFGHIJKLMNO\0", 16), "ABCDEFGHIJKLMNO", false},
        // What follows a NUL is no part of the name, but the field keeps it.
        {"bytes after a NUL", std::string("AB\0XYZ\0\x83\x66", 9), "AB", false},
        {"a NUL first", std::string("\0ABCDEFGHIJKLMNO", 16), "", false},
        {"8 Shift_JIS characters", std::string(16, '\x83'), std::string(16, '\x83'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        disk.name = c.field;
        Bytes image = fixture::image({disk});
        // The header's bytes after the field are not the name's.
        std::fill(image.begin() + 0x10, image.begin() + 0x1B, 'Q');
        const FileReport report = analyseBytes(image);
        ASSERT_EQ(report.disks.size(), 1u);
        const d88::analysis::DiskReport& got = report.disks[0];
        EXPECT_EQ(got.name, c.name);
        EXPECT_EQ(got.nameFillsField, c.fills);
        Bytes field(c.field.begin(), c.field.end());
        field.resize(D88Image::kNameLength, 0);
        EXPECT_EQ(Bytes(got.nameField.begin(), got.nameField.end()), field);
    }
}

struct Incomplete {
    const char* cut;
    int fromDisk;
    SectorAddress firstIncomplete;
    int held;
    // The reader finds the sector, short, rather than missing.
    bool found;
};

struct CutCase {
    const char* what;
    Bytes image;
    std::vector<Incomplete> incomplete;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.what; }

std::vector<CutCase> cutCases() {
    std::vector<CutCase> cases;

    const Bytes whole = fixture::image({fixture::smallDiskA()});
    cases.push_back({"Disk A whole", whole, {}});

    Disk noTrack39 = fixture::smallDiskA();
    removeTrack(noTrack39, 39);
    cases.push_back({"track 39 missing",
                     fixture::image({noTrack39}),
                     {{"MUS02", 8192, {39, 19, 1, 1, 1}, 0, false}}});

    Disk noSector = fixture::smallDiskA();
    auto& track30 = findTrack(noSector, 30)->sectors;
    track30.erase(track30.begin() + 2);
    cases.push_back({"R 3 of track 30 missing",
                     fixture::image({noSector}),
                     {{"DRIVER1", 512, {30, 15, 0, 3, 1}, 0, false}}});

    // The R 3 that the track holds has another size code: no sector of R 3's
    // ID is there, so none is found, short or not.
    Disk otherSizeCode = fixture::smallDiskA();
    findTrack(otherSizeCode, 30)->sectors[2].n = 2;
    cases.push_back({"R 3 of track 30 stored with size code 2",
                     fixture::image({otherSizeCode}),
                     {{"DRIVER1", 512, {30, 15, 0, 3, 1}, 0, false}}});

    Disk emptySector = fixture::smallDiskA();
    findTrack(emptySector, 30)->sectors[2].data.clear();
    cases.push_back({"R 3 of track 30 holds no bytes",
                     fixture::image({emptySector}),
                     {{"DRIVER1", 512, {30, 15, 0, 3, 1}, 0, true}}});

    Disk shortSecond = fixture::smallDiskA();
    findTrack(shortSecond, 30)->sectors[1].data.resize(128);
    cases.push_back({"R 2 of track 30 holds 128 bytes",
                     fixture::image({shortSecond}),
                     {{"DRIVER1", 256 + 128, {30, 15, 0, 2, 1}, 128, true}}});

    Disk shortSector = fixture::smallDiskA();
    findTrack(shortSector, 31)->sectors[15].data.resize(100);
    cases.push_back({"R 16 of track 31 holds 100 bytes",
                     fixture::image({shortSector}),
                     {{"MUS00", 15 * 256 + 100, {31, 15, 1, 16, 1}, 100, true}}});

    // A sector longer than 256 bytes gives its first 256, and the run goes on.
    Disk longSector = fixture::smallDiskA();
    findTrack(longSector, 34)->sectors[3].data.resize(300);
    cases.push_back({"R 4 of track 34 holds 300 bytes", fixture::image({longSector}), {}});

    // Two cuts short on one disk, each judged by its own sectors.
    Disk twoShort = fixture::smallDiskA();
    findTrack(twoShort, 30)->sectors[8].data.resize(1);
    removeTrack(twoShort, 36);
    cases.push_back({"R 9 of track 30 short, track 36 missing",
                     fixture::image({twoShort}),
                     {{"DRIVER2", 1024 + 1, {30, 15, 0, 9, 1}, 1, true},
                      {"MUS01", 8192, {36, 18, 0, 1, 1}, 0, false}}});

    // The end of the file comes inside R 13 of track 39, the last sector of
    // MUS02, or before or after it.
    const std::size_t r13 = trackStart(whole, 0, 39) + 12 * kStandardRecord;
    const SectorAddress lastOfMus02{39, 19, 1, 13, 1};
    cases.push_back({"the file ends 56 bytes into R 13's data",
                     slice(whole, 0, r13 + kRecordHeader + 56),
                     {{"MUS02", 11520 - 256 + 56, lastOfMus02, 56, true}}});
    cases.push_back({"the file ends 255 bytes into R 13's data",
                     slice(whole, 0, r13 + kRecordHeader + 255),
                     {{"MUS02", 11520 - 1, lastOfMus02, 255, true}}});
    // A whole header is a sector found, though the file holds none of its
    // data.
    cases.push_back({"the file ends where R 13's data starts",
                     slice(whole, 0, r13 + kRecordHeader),
                     {{"MUS02", 11520 - 256, lastOfMus02, 0, true}}});
    cases.push_back({"the file ends inside R 13's header",
                     slice(whole, 0, r13 + 5),
                     {{"MUS02", 11520 - 256, lastOfMus02, 0, false}}});
    cases.push_back({"the file ends after R 13", slice(whole, 0, r13 + kStandardRecord), {}});

    return cases;
}

class CutResultTest : public ::testing::TestWithParam<CutCase> {};

// What each cut of Disk A reads: all of it, or how far it gets and which
// sector stops it, with the bytes the file holds of that one. The bytes of a
// sector shorter than its chunk count as from the disk, as those of a sector
// cut short by the end of the file do.
TEST_P(CutResultTest, CutResults) {
    const CutCase& c = GetParam();
    const FileReport report = analyseBytes(c.image);
    ASSERT_EQ(report.diskA.recognition.verdict, Verdict::kRecognised);
    ASSERT_EQ(report.diskA.cuts.size(), std::size(d88::diska::cutTable));
    EXPECT_EQ(report.readError, 0);
    for (std::size_t i = 0; i < report.diskA.cuts.size(); ++i) {
        const d88::analysis::CutReport& cut = report.diskA.cuts[i];
        ASSERT_EQ(cut.cut, &d88::diska::cutTable[i]);
        SCOPED_TRACE(cut.cut->name);
        const auto expected = std::find_if(
            c.incomplete.begin(), c.incomplete.end(),
            [&](const Incomplete& e) { return std::strcmp(e.cut, cut.cut->name) == 0; });
        EXPECT_EQ(cut.result.error, 0);
        EXPECT_EQ(cut.result.complete, expected == c.incomplete.end());
        if (expected == c.incomplete.end()) {
            EXPECT_EQ(cut.result.fromDisk, cut.cut->length);
            EXPECT_EQ(cut.result.heldOfFirstIncomplete, 0);
            EXPECT_FALSE(cut.result.firstIncompleteFound);
            continue;
        }
        EXPECT_EQ(cut.result.fromDisk, expected->fromDisk);
        EXPECT_EQ(address(cut.result.firstIncomplete), address(expected->firstIncomplete));
        EXPECT_EQ(cut.result.heldOfFirstIncomplete, expected->held);
        EXPECT_EQ(cut.result.firstIncompleteFound, expected->found);
    }
}

INSTANTIATE_TEST_SUITE_P(AnalysisTest, CutResultTest, ::testing::ValuesIn(cutCases()),
                         testing_support::CaseName());

// The report holds what it tells, not the reader's nor the Cutter's memory:
// read after both are gone, it still names each cut, where the cuts stopped
// and what they took from flagged sectors, and every flagged record of the
// tracks. Under AddressSanitizer a read of what they held fails the test.
TEST(AnalysisTest, ReportOutlivesTheReaderAndTheCutter) {
    Disk disk = fixture::diskA();
    fixture::Sector& r8 = findTrack(disk, 30)->sectors[7];
    r8.data.clear();
    r8.status = d88::kNoDataMark;
    testing_support::markSector(disk, {32, 1, 0x00, 0x00, 0xB0});
    testing_support::markSector(disk, {31, 1, 0x00, 0x10, 0x10});
    const Bytes image = fixture::image({disk});
    FileReport report;
    {
        auto reader = std::make_unique<D88Image>();
        ASSERT_TRUE(reader->open(std::make_unique<d88::MemorySource>(image)));
        report = d88::analysis::analyse(*reader, static_cast<std::int64_t>(image.size()));
    }
    ASSERT_EQ(report.diskA.recognition.verdict, Verdict::kRecognised);
    ASSERT_EQ(report.diskA.cuts.size(), std::size(d88::diska::cutTable));
    for (std::size_t i = 0; i < report.diskA.cuts.size(); ++i) {
        const d88::analysis::CutReport& cut = report.diskA.cuts[i];
        ASSERT_NE(cut.cut, nullptr);
        EXPECT_STREQ(cut.cut->name, d88::diska::cutTable[i].name);
        EXPECT_EQ(cut.cut->length, d88::diska::cutTable[i].length);
        EXPECT_EQ(cut.result.complete, i != 1) << cut.cut->name;
    }
    const d88::diska::CutResult& driver2 = report.diskA.cuts[1].result;
    EXPECT_EQ(address(driver2.firstIncomplete), address({30, 15, 0, 8, 1}));
    EXPECT_TRUE(driver2.firstIncompleteFound);
    EXPECT_EQ(driver2.firstIncompleteState.status, d88::kNoDataMark);
    const d88::diska::CutResult& mus00 = report.diskA.cuts[2].result;
    ASSERT_EQ(mus00.flagged.size(), 2u);
    EXPECT_EQ(address(mus00.flagged[0].at), address({31, 15, 1, 1, 1}));
    EXPECT_EQ(mus00.flagged[0].state.deletedMark, d88::kDeletedMark);
    EXPECT_EQ(address(mus00.flagged[1].at), address({32, 16, 0, 1, 1}));
    EXPECT_EQ(mus00.flagged[1].state.status, d88::kDataCrcError);
    ASSERT_EQ(report.disks.size(), 1u);
    std::vector<std::pair<int, int>> flagged;
    for (const d88::analysis::TrackReport& track : report.disks[0].tracks) {
        for (const d88::analysis::FlaggedRecord& record : track.flaggedRecords) {
            flagged.emplace_back(track.index, record.id.r);
        }
    }
    EXPECT_EQ(flagged, (std::vector<std::pair<int, int>>{{30, 8}, {31, 1}, {32, 1}}));
}

// A read that fails is kept: the cut that needs the bytes at the bad spot has
// the error, and so has the report of the file. The other cuts are whole,
// those read before it too, though the reader's window, filled from their
// track on, may reach the spot: the file delivers every byte they need.
TEST(AnalysisTest, ReadErrorIsKept) {
    const struct {
        const char* what;
        std::int64_t failAt;
        // The cut whose read fails, or null.
        const char* failingCut;
    } cases[] = {
        {"inside R 5 of track 32",
         diskATrack(32) + static_cast<std::int64_t>(4 * kStandardRecord) + 20, "MUS00"},
        {"inside the header of R 1 of track 37", diskATrack(37) + 3, "MUS02"},
        {"inside the first header of track 60, which no cut reads", diskATrack(60) + 3, nullptr},
    };
    const Bytes image = fixture::image({fixture::diskA()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileReport report = analyseFailing(image, c.failAt);
        EXPECT_EQ(report.readError, EIO);
        ASSERT_EQ(report.diskA.recognition.verdict, Verdict::kRecognised);
        ASSERT_EQ(report.diskA.cuts.size(), std::size(d88::diska::cutTable));
        for (const d88::analysis::CutReport& cut : report.diskA.cuts) {
            SCOPED_TRACE(cut.cut->name);
            if (c.failingCut != nullptr && std::strcmp(cut.cut->name, c.failingCut) == 0) {
                EXPECT_EQ(cut.result.error, EIO);
                EXPECT_FALSE(cut.result.complete);
            } else {
                EXPECT_EQ(cut.result.error, 0);
                EXPECT_EQ(cut.result.fromDisk, cut.cut->length);
            }
        }
    }
}

// A read error that cuts the listing of a track short leaves the track
// unknown: it holds no records, raises no anomaly of the layout, and its
// sectors are not counted. A bad spot in a record's data alone spoils no
// listing, which reads the headers.
TEST(AnalysisTest, TracksWhoseListingFails) {
    const Bytes image = fixture::image({fixture::diskA()});
    const std::int64_t record5 = static_cast<std::int64_t>(4 * kStandardRecord);
    const struct {
        const char* what;
        std::int64_t failAt;
        std::int64_t failBytes;
        std::vector<int> unread;
    } cases[] = {
        {"inside the header of R 5 of track 32", diskATrack(32) + record5 + 3, 1, {32}},
        {"over tracks 31-38", diskATrack(31), diskATrack(39) - diskATrack(31), range(31, 38)},
        {"inside the data of R 5 of track 32",
         diskATrack(32) + record5 + static_cast<std::int64_t>(kRecordHeader) + 20,
         1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto source =
            std::make_unique<FailingSource>(image, c.failAt, FailingSource::Style::kWhole);
        source->failBytes = c.failBytes;
        D88Image reader;
        ASSERT_TRUE(reader.open(std::move(source)));
        const FileReport report =
            d88::analysis::analyse(reader, static_cast<std::int64_t>(image.size()));
        EXPECT_EQ(report.readError, EIO);
        ASSERT_EQ(report.disks.size(), 1u);
        const d88::analysis::DiskReport& disk = report.disks[0];
        EXPECT_EQ(disk.tracks.size(), 80u);
        std::vector<int> unread;
        for (const d88::analysis::TrackReport& track : disk.tracks) {
            if (track.error != 0) {
                SCOPED_TRACE(track.index);
                EXPECT_EQ(track.error, EIO);
                EXPECT_EQ(track.records, 0);
                EXPECT_TRUE(track.claimedCounts.empty());
                unread.push_back(track.index);
            }
        }
        EXPECT_EQ(unread, c.unread);
        EXPECT_EQ(disk.sectors, 1280 - 16 * static_cast<std::int64_t>(c.unread.size()));
        EXPECT_EQ(disk.usualSizeCode, 1);
        EXPECT_EQ(anomalies(disk), AnomalyList{});
        EXPECT_EQ(report.diskA.recognition.verdict, Verdict::kRecognised);
    }
}

// A disk whose header was found when the file was opened but cannot be read
// later is listed with nothing known of it.
TEST(AnalysisTest, DiskHeaderThatCannotBeRead) {
    const Bytes image = fixture::image({fixture::diskA(), fixture::diskA()});
    auto source = std::make_unique<FailingSource>(image, INT64_MAX);
    FailingSource& spot = *source;
    D88Image reader;
    ASSERT_TRUE(reader.open(std::move(source)));
    ASSERT_EQ(reader.diskCount(), 2);
    spot.failAt = static_cast<std::int64_t>(image.size() / 2) + 100;

    const FileReport report =
        d88::analysis::analyse(reader, static_cast<std::int64_t>(image.size()));
    EXPECT_EQ(report.readError, EIO);
    ASSERT_EQ(report.disks.size(), 2u);
    EXPECT_TRUE(report.disks[0].headerRead);
    EXPECT_EQ(report.disks[0].sectors, 1280);
    EXPECT_FALSE(report.disks[1].headerRead);
    EXPECT_EQ(report.disks[1].index, 1);
    EXPECT_TRUE(report.disks[1].tracks.empty());
    EXPECT_FALSE(report.disks[1].carriesSignature);
    // Disk 0 is Disk A whole, whatever became of disk 1.
    EXPECT_EQ(report.diskA.recognition.verdict, Verdict::kRecognised);
    for (const d88::analysis::CutReport& cut : report.diskA.cuts) {
        EXPECT_EQ(cut.result.fromDisk, cut.cut->length) << cut.cut->name;
        EXPECT_EQ(cut.result.error, 0) << cut.cut->name;
    }
}

}  // namespace
