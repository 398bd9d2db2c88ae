// SPDX-License-Identifier: MIT
// Unit tests of the reader's opening of an image, its scan for disk headers,
// and the selection of a disk: what each open leaves current, and the files
// it lets go.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <tuple>

#include "casename.h"
#include "d88imagetest.h"

namespace reader_test {
namespace {

// Without its window, which lives on the heap, the reader is little more
// than its tables of disks and tracks.
static_assert(sizeof(d88::D88Image) < 256 + sizeof(std::int64_t) * d88::D88Image::kMaxDisks +
                                          sizeof(std::int32_t) * d88::kTrackTableEntries,
              "the reader must stay small enough for the stack");

struct ScanCase {
    const char* what;
    Bytes bytes;
    int diskCount;
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.what; }

std::vector<ScanCase> scanCases() {
    Disk standard = fixture::standardDisk(1, 0x00);
    const std::uint32_t standardSize =
        static_cast<std::uint32_t>(fixture::image({standard}).size());

    Disk second;
    second.name = "SECOND";

    const auto withSize = [](Disk disk, std::int64_t sizeField) {
        disk.sizeField = sizeField;
        return disk;
    };
    // Sizes are signed 32-bit values: from 2 GiB on they step back.
    const std::int64_t fourGiB = std::int64_t{1} << 32;
    const Disk back = withSize(second, fourGiB - standardSize);
    const Disk beforeStart = withSize(second, fourGiB - standardSize - 1);
    const Disk largest = withSize(second, 0x7FFFFFFF);

    Bytes trailing = fixture::image({standard, second});
    trailing.pop_back();

    const std::vector<ScanCase> cases = {
        {"empty file", {}, 0},
        {"687 bytes", Bytes(687, 0), 0},
        {"lone header", fixture::image({Disk{}}), 1},
        {"two disks", fixture::image({standard, second}), 2},
        {"trailing piece of 687 bytes", trailing, 1},
        {"size of 2 GiB - 1 first", fixture::image({withSize(standard, 0x7FFFFFFF), second}), 1},
        // The sum of a later disk's offset and its size is past 2 GiB.
        {"size of 2 GiB - 1 second", fixture::image({standard, largest, second}), 2},
        {"size of -16 first", fixture::image({withSize(standard, 0xFFFFFFF0), second}), 1},
        {"size back to the first disk", fixture::image({standard, back, second}), 64},
        {"size back to before the start", fixture::image({standard, beforeStart, second}), 2},
    };
    return cases;
}

using ScanTest = D88ImageCaseTest<ScanCase>;

TEST_P(ScanTest, ScanCountsWholeDiskHeaders) {
    const ScanCase& c = GetParam();
    ASSERT_TRUE(openImage(c.bytes));
    EXPECT_EQ(reader_.diskCount(), c.diskCount);
    EXPECT_EQ(reader_.selectDisk(c.diskCount - 1), c.diskCount > 0);
    EXPECT_FALSE(reader_.selectDisk(c.diskCount));
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, ScanTest, ::testing::ValuesIn(scanCases()),
                         testing_support::CaseName());

TEST_F(D88ImageTest, LoneHeaderIsDiskWithoutTracks) {
    Disk disk;
    disk.name = "EMPTY";
    const Bytes bytes = fixture::image({disk});
    ASSERT_EQ(bytes.size(), kDiskHeader);
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(reader_.diskCount(), 1);
    EXPECT_STREQ(reader_.diskName(), "EMPTY");
    for (int track = 0; track < d88::kTrackTableEntries; ++track) {
        EXPECT_EQ(readSector({track, track / 2, track % 2, 1, 1}).result.bytes, 0)
            << "track " << track;
    }
    EXPECT_EQ(listSectorIds(0, 64, 64).result, 0);
}

// The second disk's track table counts from its own header, so reading its
// data shows that the scan placed it at the first disk's size.
TEST_F(D88ImageTest, SecondDiskStartsWhereFirstEnds) {
    Disk first = fixture::standardDisk(2, 0x00);
    first.name = "FIRST";
    Disk second;
    second.name = "SECOND";
    second.mediaType = 0x10;
    second.tracks.push_back(Track{0, {makeSector(0, 0, 1, 1, pattern(256, 7))}});
    second.tracks.push_back(Track{5, {makeSector(2, 1, 3, 1, pattern(128, 9))}});
    ASSERT_TRUE(load(fixture::image({first, second})));
    ASSERT_EQ(reader_.diskCount(), 2);

    ASSERT_TRUE(reader_.selectDisk(1));
    EXPECT_STREQ(reader_.diskName(), "SECOND");
    EXPECT_EQ(reader_.mediaType(), 0x10);
    Read read = readSector({0, 0, 0, 1, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), pattern(256, 7));
    read = readSector({5, 2, 1, 3, 1});
    EXPECT_EQ(read.result.bytes, 128);
    EXPECT_EQ(slice(read.buffer, 0, 128), pattern(128, 9));
    // Track 1 exists only on the first disk.
    EXPECT_EQ(readSector({1, 0, 1, 1, 1}).result.bytes, 0);

    ASSERT_TRUE(reader_.selectDisk(0));
    EXPECT_STREQ(reader_.diskName(), "FIRST");
    read = readSector({1, 0, 1, 1, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(1, 1));
}

// The scan takes at most 64 disks, however many headers follow. A disk size of
// 0 leaves the scan on the same header, which then fills every remaining slot;
// the same size makes none of that disk's tracks usable.
TEST_F(D88ImageTest, ScanStopsAtSixtyFourDisks) {
    // Disk i is named Di, has media type i and one readable track.
    const auto numbered = [](int count) {
        std::vector<Disk> disks;
        for (int i = 0; i < count; ++i) {
            Disk disk = fixture::standardDisk(1, static_cast<std::uint8_t>(i));
            disk.name = "D" + std::to_string(i);
            disks.push_back(disk);
        }
        return fixture::image(disks);
    };
    const auto numberedDisk = [](int index) {
        return std::make_tuple("D" + std::to_string(index), index, true);
    };
    Disk first = fixture::standardDisk(1, 0x00);
    first.name = "FIRST";
    Disk zero = fixture::standardDisk(1, 0x20);
    zero.name = "ZERO";
    zero.sizeField = 0;

    struct Case {
        const char* what;
        Bytes bytes;
        // The name, media type and whether track 0 reads, of disk `index`.
        std::function<std::tuple<std::string, int, bool>(int index)> disk;
    };
    const std::vector<Case> cases = {
        {"64 disks", numbered(64), numberedDisk},
        {"65 disks", numbered(65), numberedDisk},
        {"70 disks", numbered(70), numberedDisk},
        {"a disk of size 0 after the first", fixture::image({first, zero}),
         [](int index) {
             return index == 0 ? std::make_tuple(std::string("FIRST"), 0x00, true)
                               : std::make_tuple(std::string("ZERO"), 0x20, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(openImage(c.bytes));
        EXPECT_EQ(reader_.diskCount(), 64);
        for (int index : {0, 1, 2, 62, 63}) {
            SCOPED_TRACE(index);
            const auto [name, mediaType, readable] = c.disk(index);
            ASSERT_TRUE(reader_.selectDisk(index));
            EXPECT_EQ(std::string(reader_.diskName()), name);
            EXPECT_EQ(reader_.mediaType(), mediaType);
            EXPECT_EQ(readSector({0, 0, 0, 1, 1}).result.bytes, readable ? 256 : 0);
            EXPECT_EQ(listSectorIds(0, 64, 64).result, readable ? 64 : 0);
        }
        EXPECT_FALSE(reader_.selectDisk(64));
    }
}

TEST_F(D88ImageTest, ReopenReplacesTheOpenFile) {
    Disk a1 = fixture::standardDisk(1, 0x00);
    a1.name = "A1";
    Disk a2 = a1;
    a2.name = "A2";
    Disk b;
    b.name = "B";
    b.mediaType = 0x30;
    b.tracks.push_back(Track{0, {makeSector(0, 0, 1, 1, pattern(256, 3))}});

    // What the new open leaves current, which is nothing, NothingIsCurrent
    // checks; here the new file's disk is read, not the old one's.
    ASSERT_TRUE(openImage(fixture::image({a1, a2})));
    ASSERT_TRUE(reader_.selectDisk(1));
    ASSERT_TRUE(openImage(fixture::image({b})));
    EXPECT_EQ(reader_.diskCount(), 1);
    ASSERT_TRUE(reader_.selectDisk(0));
    EXPECT_STREQ(reader_.diskName(), "B");
    EXPECT_EQ(reader_.mediaType(), 0x30);
    const Read read = readSector({0, 0, 0, 1, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), pattern(256, 3));
}

// The reader keeps a window of the file and what it learnt of where the file
// ends; a new open must forget both. Each image here is opened after one that
// differs in size.
TEST_F(D88ImageTest, ReopenForgetsTheOldFilesBytesAndEnd) {
    const Bytes small = fixture::image({fixture::standardDisk(1, 0x00)});
    const int largeLast = kTrackBeyondWindow - 1;
    const Bytes large = fixture::image({fixture::standardDisk(largeLast + 1, 0x00)});
    ASSERT_GT(large.size(), kWindow);
    struct Step {
        const char* what;
        Bytes bytes;
        int diskCount;
        // The last track, whose R 16 is read, or -1 for none.
        int lastTrack;
    };
    const std::vector<Step> steps = {
        {"small image", small, 1, 0},
        {"empty file", {}, 0, -1},
        {"small image again", small, 1, 0},
        {"larger image", large, 1, largeLast},
        {"small image after the larger", small, 1, 0},
        {"larger image after the small", large, 1, largeLast},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(openImage(step.bytes));
        EXPECT_EQ(reader_.diskCount(), step.diskCount);
        if (step.lastTrack < 0) {
            continue;
        }
        ASSERT_TRUE(reader_.selectDisk(0));
        const int t = step.lastTrack;
        const Read read = readSector({t, t / 2, t % 2, 16, 1});
        EXPECT_EQ(read.result.bytes, 256);
        EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(t, 16));
        EXPECT_EQ(readSector({t + 1, (t + 1) / 2, (t + 1) % 2, 1, 1}).result.bytes, 0);
    }
}

// POSIX hands out the lowest free descriptor, so a descriptor left open by
// the reader shows up as a higher number for the next file opened.
int lowestFreeDescriptor() {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
    }
    return fd;
}

TEST_F(D88ImageTest, ReleasesFileOnReopenCloseAndDestruction) {
    const std::string path = dir_.write("one.d88", fixture::image({fixture::standardDisk(1, 0)}));
    const int before = lowestFreeDescriptor();
    ASSERT_GE(before, 0);
    {
        auto reader = std::make_unique<d88::D88Image>();
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(reader->open(path.c_str()));
            EXPECT_FALSE(reader->open(dir_.path().c_str()));
        }
        EXPECT_EQ(lowestFreeDescriptor(), before) << "after reopening";
        ASSERT_TRUE(reader->open(path.c_str()));
        ASSERT_TRUE(reader->open(nullptr));
        EXPECT_EQ(lowestFreeDescriptor(), before) << "after open(nullptr)";
        ASSERT_TRUE(reader->open(path.c_str()));
    }
    EXPECT_EQ(lowestFreeDescriptor(), before) << "after destruction";
}

// The files that the cases of NothingIsCurrent open, made for each case: an
// image with two disks, another image, a missing file and a folder.
struct Files {
    std::string two;
    std::string other;
    std::string absent;
    std::string folder;
};

using Reader = d88::D88Image;

// The image with two disks that a case opens, and selects a disk of, first.
Bytes twoDiskImage() {
    Disk first = fixture::standardDisk(1, 0x20);
    first.name = "FIRST";
    Disk second = first;
    second.name = "SECOND";
    Bytes twoDisks = fixture::image({first, second});
    // A negative entry of a table left behind would pass the size of 0.
    putTrackOffset(twoDisks, 0, 100, 0xFFFFFFF0);
    return twoDisks;
}

constexpr int kNone = -1;

struct CurrentCase {
    const char* what;
    // The disk of the image with two disks to open and make current
    // first, or kNone.
    int selectedBefore;
    // The call that brings the reader into the state, if any, and what it
    // returns.
    std::function<bool(Reader&, const Files&)> call;
    bool result;
    int diskCount;
};

void PrintTo(const CurrentCase& c, std::ostream* out) { *out << c.what; }

std::vector<CurrentCase> currentCases() {
    const Bytes twoDisks = twoDiskImage();
    const auto opens = [](std::string Files::*path) {
        return [path](Reader& r, const Files& files) { return r.open((files.*path).c_str()); };
    };
    const auto selects = [](int index) {
        return [index](Reader& r, const Files&) { return r.selectDisk(index); };
    };
    const std::vector<CurrentCase> cases = {
        {"a new reader", kNone, nullptr, true, 0},
        {"opened, no select yet", kNone, opens(&Files::two), true, 2},
        {"opened from memory, no select yet", kNone,
         [twoDisks](Reader& r, const Files&) {
             return r.open(std::make_unique<d88::MemorySource>(twoDisks));
         },
         true, 2},
        {"select of -1 after a select", 0, selects(-1), false, 2},
        {"select of 2 after a select", 0, selects(2), false, 2},
        {"select of 64 after a select", 0, selects(64), false, 2},
        {"another file opened after a select of disk 1", 1, opens(&Files::other), true, 1},
        {"a missing file", kNone, opens(&Files::absent), false, 0},
        // A folder can be opened as a stream on POSIX systems, but is no image.
        {"a folder", kNone, opens(&Files::folder), false, 0},
        // A failed open leaves no file behind, not even the previous one.
        {"a missing file after a select", 0, opens(&Files::absent), false, 0},
        {"a folder after a select", 0, opens(&Files::folder), false, 0},
        {"a source whose first read fails, after a select", 0,
         [twoDisks](Reader& r, const Files&) {
             return r.open(std::make_unique<FailingSource>(twoDisks, 0));
         },
         false, 0},
        {"closed, new reader", kNone, [](Reader& r, const Files&) { return r.open(nullptr); }, true,
         0},
        {"closed after a select", 0, [](Reader& r, const Files&) { return r.open(nullptr); }, true,
         0},
    };
    return cases;
}

using CurrentTest = D88ImageCaseTest<CurrentCase>;

// Before any select, after a failed one, after an open, a failed open or a
// close, no disk is current: no name, media type, place or track table shows,
// and every read finds nothing. Each case starts from a new reader.
TEST_P(CurrentTest, NothingIsCurrent) {
    const CurrentCase& c = GetParam();
    const Files files{dir_.write("two.d88", twoDiskImage()),
                      dir_.write("other.d88", fixture::image({fixture::standardDisk(1, 0x40)})),
                      dir_.file("absent.d88"), dir_.path()};
    auto owned = std::make_unique<Reader>();
    Reader& reader = *owned;
    if (c.selectedBefore != kNone) {
        ASSERT_TRUE(reader.open(files.two.c_str()));
        ASSERT_TRUE(reader.selectDisk(c.selectedBefore));
    }
    if (c.call) {
        ASSERT_EQ(c.call(reader, files), c.result);
    }
    EXPECT_EQ(reader.diskCount(), c.diskCount);
    EXPECT_EQ(reader.mediaType(), -1);
    EXPECT_STREQ(reader.diskName(), "");
    EXPECT_EQ(reader.diskOffset(), -1);
    EXPECT_EQ(reader.diskSize(), 0);
    // A table of a disk that was current is still held, but shows
    // through nothing.
    for (int track : {0, 100}) {
        SCOPED_TRACE("track " + std::to_string(track));
        EXPECT_EQ(reader.trackOffset(track), 0);
        EXPECT_FALSE(reader.trackUsable(track));
        Bytes buffer(512, kFill);
        const d88::SectorAddress at{track, 0, 0, 1, 1};
        EXPECT_EQ(counts(reader.readSector(at, buffer.data(), 256)),
                  (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_EQ(counts(reader.readRun(at, buffer.data(), 512)), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_TRUE(allFill(buffer, 0));
        d88::SectorId ids[16];
        EXPECT_EQ(reader.listSectorIds(track, ids, static_cast<int>(sizeof ids)).bytes, 0);
        d88::SectorRecord records[4];
        EXPECT_EQ(reader.listRecords(track, 4096, records, 4).records, 0);
    }
    EXPECT_FALSE(reader.selectDisk(c.diskCount));
    EXPECT_EQ(reader.selectDisk(0), c.diskCount > 0);
}

INSTANTIATE_TEST_SUITE_P(D88ImageTest, CurrentTest, ::testing::ValuesIn(currentCases()),
                         testing_support::CaseName());

// The place, size field and track table of the current disk, as stored.
TEST_F(D88ImageTest, CurrentDiskPlaceSizeAndTrackTable) {
    Disk first = fixture::standardDisk(2, 0x00);
    Disk second;
    second.tracks.push_back(Track{3, {makeSector(1, 1, 1, 1, pattern(256, 1))}});
    second.sizeField = 0x80000010;
    const std::int64_t firstSize = static_cast<std::int64_t>(fixture::image({first}).size());
    Bytes bytes = fixture::image({first, second});
    putTrackOffset(bytes, 0, 100, 0xFFFFFFF0);
    putTrackOffset(bytes, static_cast<std::size_t>(firstSize), 163, 0xFFFFFFF0);
    ASSERT_TRUE(openImage(bytes));

    ASSERT_TRUE(reader_.selectDisk(0));
    EXPECT_EQ(reader_.diskOffset(), 0);
    EXPECT_EQ(reader_.diskSize(), firstSize);
    EXPECT_EQ(reader_.trackOffset(0), static_cast<std::int32_t>(kDiskHeader));
    EXPECT_EQ(reader_.trackOffset(1), static_cast<std::int32_t>(kDiskHeader + kStandardTrack));
    EXPECT_EQ(reader_.trackOffset(2), 0);
    EXPECT_EQ(reader_.trackOffset(100), -16);
    EXPECT_TRUE(reader_.trackUsable(1));
    EXPECT_FALSE(reader_.trackUsable(2));
    // An offset of 2 GiB or more, negative as held, would point before the
    // disk: the track is absent.
    EXPECT_FALSE(reader_.trackUsable(100));

    ASSERT_TRUE(reader_.selectDisk(1));
    EXPECT_EQ(reader_.diskOffset(), firstSize);
    // Fields of 2 GiB or more read as negative, as the reader holds them.
    EXPECT_EQ(reader_.diskSize(), static_cast<std::int32_t>(0x80000010));
    EXPECT_EQ(reader_.trackOffset(0), 0);
    EXPECT_EQ(reader_.trackOffset(3), static_cast<std::int32_t>(kDiskHeader));
    EXPECT_EQ(reader_.trackOffset(163), -16);
    // A negative size lies below every positive offset.
    EXPECT_FALSE(reader_.trackUsable(3));
    for (int track : {-1, 164}) {
        EXPECT_EQ(reader_.trackOffset(track), 0) << track;
        EXPECT_FALSE(reader_.trackUsable(track)) << track;
    }
}

TEST_F(D88ImageTest, SelectReadsNameAndMediaType) {
    struct Case {
        const char* what;
        std::string name;
        std::uint8_t mediaType;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"four letters then NULs", "ABCD", 0x00, "ABCD"},
        {"sixteen letters, no NUL", "ABCDEFGHIJKLMNOP", 0x10, "ABCDEFGHIJKLMNOP"},
        {"stops at the first NUL", std::string("AB\0CD", 5), 0x20, "AB"},
        {"empty", "", 0x30, ""},
        {"8-bit text and media type", "\xB1\xB2\xB3", 0xFF, "\xB1\xB2\xB3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        disk.name = c.name;
        disk.mediaType = c.mediaType;
        Bytes bytes = fixture::image({disk});
        // The bytes between the name and the media type never join the name.
        for (std::size_t i = 0x10; i < 0x1B; ++i) {
            bytes[i] = 'Q';
        }
        ASSERT_TRUE(load(bytes));
        EXPECT_EQ(std::string(reader_.diskName()), c.expected);
        EXPECT_EQ(reader_.mediaType(), c.mediaType);
    }
}

TEST_F(D88ImageTest, SelectingAnotherDiskReplacesTheName) {
    Disk longName;
    longName.name = "SIXTEEN-LETTERS!";
    longName.mediaType = 0x20;
    Disk shortName;
    shortName.name = "XY";
    ASSERT_TRUE(openImage(fixture::image({longName, shortName})));
    ASSERT_TRUE(reader_.selectDisk(0));
    EXPECT_STREQ(reader_.diskName(), "SIXTEEN-LETTERS!");
    ASSERT_TRUE(reader_.selectDisk(1));
    EXPECT_STREQ(reader_.diskName(), "XY");
    EXPECT_EQ(reader_.mediaType(), 0x00);
}

}  // namespace
}  // namespace reader_test
