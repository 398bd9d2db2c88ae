// SPDX-License-Identifier: MIT
// In-process tests of the Cutter, d88cut's procedure on an image: the
// recognition of Disk A, the cuts and where each one ends. Images built by the
// fixture writer are opened from memory or from a file, whole, cut short or
// served with a bad spot.
#include "diska/diska.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "failingsource.h"
#include "fixtures/d88writer.h"
#include "gtest/gtest.h"
#include "testsupport.h"

namespace {

using d88::D88Image;
using d88::SectorAddress;
using d88::diska::Verdict;
using fixture::Bytes;
using fixture::Disk;
using fixture::makeSector;
using fixture::trackStart;
using testing_support::bootSectorWith;
using testing_support::FailingSource;
using testing_support::findTrack;
using testing_support::removeTrack;
using testing_support::slice;
using testing_support::TempDir;

constexpr std::size_t kDiskHeader = fixture::kDiskHeaderSize;
constexpr std::size_t kRecordHeader = fixture::kSectorHeaderSize;
constexpr std::size_t kSectorBytes = 256;
// One record of a standard disk: header and 256 data bytes.
constexpr std::size_t kStandardRecord = kRecordHeader + kSectorBytes;
constexpr std::size_t kStandardTrack = 16 * kStandardRecord;

std::tuple<int, int, int, int, int> address(const SectorAddress& at) {
    return {at.track, at.c, at.h, at.r, at.n};
}

// d88cut's recognition rests on the bytes that the boot sector's read
// brought, whatever the staging buffer held: each image is recognised by a
// Cutter that has recognised Disk A before, so that its buffer holds the
// signature, and by a fresh one, and both give the same verdict. A read that
// fails after the signature came through leaves the disk Disk A, with the
// error for the run to report.
TEST(DiskATest, CutterRecognisesWhatTheFileGave) {
    struct Case {
        const char* what;
        Bytes image;
        // Where the image's bad spot is, FailingSource::kNowhere for none.
        std::int64_t failAt;
        Verdict verdict;
        int fromFile;
        int errorAfterSignature;
    };
    const Bytes signature = bootSectorWith(fixture::kDiskASignature);
    const Bytes whole = fixture::image({fixture::smallDiskA()});
    const auto bootData = static_cast<std::int64_t>(trackStart(whole, 0, 0) + kRecordHeader);
    Disk bootOnly = fixture::smallDiskA();
    bootOnly.tracks.resize(1);
    bootOnly.tracks[0].sectors.resize(1);
    const Bytes bootOnlyImage = fixture::image({bootOnly});
    const std::size_t bootOnlyData = trackStart(bootOnlyImage, 0, 0) + kRecordHeader;
    Disk noTrack0 = fixture::smallDiskA();
    removeTrack(noTrack0, 0);
    Disk shortBoot = fixture::smallDiskA();
    shortBoot.tracks[0].sectors[0].data = slice(signature, 0, 17);

    const std::int64_t nowhere = FailingSource::kNowhere;
    const Case cases[] = {
        {"Disk A", whole, nowhere, Verdict::kRecognised, 256, 0},
        {"an empty file", {}, nowhere, Verdict::kNoDisk, 0, 0},
        {"no track 0", fixture::image({noTrack0}), nowhere, Verdict::kBootSectorMissing, 0, 0},
        {"a boot sector of 17 bytes", fixture::image({shortBoot}), nowhere,
         Verdict::kBootSectorShort, 17, 0},
        // The sector counts in full, but the file holds only its first 10
        // bytes.
        {"a boot sector that the end of the file cuts short",
         slice(bootOnlyImage, 0, bootOnlyData + 10), nowhere, Verdict::kOtherContents, 10, 0},
        {"a read that fails inside the signature", whole, bootData + 10,
         Verdict::kBootSectorUnreadable, 10, 0},
        {"a read that fails after the signature", whole, bootData + 18, Verdict::kRecognised, 18,
         EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D88Image reader;
        d88::diska::Cutter used(reader);
        ASSERT_TRUE(reader.open(std::make_unique<d88::MemorySource>(whole)));
        ASSERT_TRUE(used.recognise().diskA());
        const auto check = [&](d88::diska::Cutter& cutter) {
            ASSERT_TRUE(reader.open(std::make_unique<FailingSource>(c.image, c.failAt)));
            const d88::diska::Recognition recognition = cutter.recognise();
            EXPECT_EQ(recognition.verdict, c.verdict);
            EXPECT_EQ(recognition.boot.fromFile, c.fromFile);
            EXPECT_EQ(recognition.errorAfterSignature(), c.errorAfterSignature);
        };
        {
            SCOPED_TRACE("after Disk A");
            check(used);
        }
        {
            SCOPED_TRACE("fresh");
            d88::diska::Cutter fresh(reader);
            check(fresh);
        }
    }
}

// A cut that ends short reads its first incomplete sector again to tell how
// much of it the file holds. When that read fails though the run's did not,
// the cut has the re-read's error. Track 30 holds two records of 64 KiB
// between R 2 and R 4, so that the run's search for the missing R 3 moves
// the reader's window past the track's start, and the re-read must read the
// start again: the bad spot there fails only that read.
TEST(DiskATest, CutHasTheErrorOfItsReRead) {
    Disk disk = fixture::smallDiskA();
    auto& track30 = findTrack(disk, 30)->sectors;
    track30.erase(track30.begin() + 2);
    const Bytes large(0xFFFF, 0x5A);
    track30.insert(track30.begin() + 2,
                   {makeSector(15, 0, 0x80, 1, large), makeSector(15, 0, 0x81, 1, large)});
    const Bytes image = fixture::image({disk});
    const std::int64_t badSpot = static_cast<std::int64_t>(trackStart(image, 0, 30));
    const d88::diska::CutEntry& driver1 = d88::diska::cutTable[0];
    const SectorAddress start{driver1.track, driver1.c, driver1.h, driver1.r, driver1.n};

    // Opens the image with the spot armed once the disk is current, as it is
    // when the cuts are read.
    const auto openArmed = [&](D88Image& reader) {
        auto source = std::make_unique<FailingSource>(image, FailingSource::kNowhere);
        FailingSource& spot = *source;
        ASSERT_TRUE(reader.open(std::move(source)));
        ASSERT_TRUE(reader.selectDisk(0));
        spot.failAt = badSpot;
    };
    std::vector<std::uint8_t> buffer(d88::diska::kCutBufferBytes);
    {
        // The run alone reads the track cleanly and stops at R 3.
        D88Image reader;
        openArmed(reader);
        const d88::ReadResult run = reader.readRun(start, buffer.data(), driver1.length);
        ASSERT_EQ(run.error, 0);
        ASSERT_EQ(run.wholeSectors, 2);
    }
    D88Image reader;
    openArmed(reader);
    d88::diska::Cutter cutter(reader);
    ASSERT_EQ(cutter.nextCut(), &driver1);
    const d88::diska::Cut read = cutter.cutNext();
    const d88::diska::CutResult& cut = read.result;
    EXPECT_EQ(cut.error, EIO);
    // A cut whose read failed has no bytes to write.
    EXPECT_EQ(read.bytes, nullptr);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(cut.fromDisk, 512);
    EXPECT_EQ(address(cut.firstIncomplete), address({30, 15, 0, 3, 1}));
    EXPECT_EQ(cut.heldOfFirstIncomplete, 0);
    EXPECT_EQ(reader.error(), EIO);
}

// A read of a cut that fails, on a medium that a retry gets through, leaves
// the cut incomplete, though every byte of it came in the end. Track 30 lies
// beyond the reader's first window; the window's read-ahead from its start
// meets the bad spot in R 2's data first, and leaves the failure to the reads
// that need those bytes. The read of R 2 then brings the bytes before the
// spot and fails, and the next read brings the rest.
TEST(DiskATest, CutWhoseReadFailedStaysIncompleteThoughItsBytesCame) {
    const Bytes image = fixture::image({fixture::diskA()});
    const auto r2Data =
        static_cast<std::int64_t>(fixture::standardRecordOffset(30, 2) + kRecordHeader);
    auto source = std::make_unique<FailingSource>(image, r2Data + 100);
    source->failures = 2;
    D88Image reader;
    ASSERT_TRUE(reader.open(std::move(source)));
    d88::diska::Cutter cutter(reader);
    ASSERT_TRUE(cutter.recognise().diskA());
    const d88::diska::Cut read = cutter.cutNext();
    ASSERT_EQ(read.entry, &d88::diska::cutTable[0]);
    const d88::diska::CutResult& cut = read.result;
    ASSERT_EQ(cut.fromDisk, read.entry->length);
    EXPECT_EQ(cut.error, EIO);
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(read.bytes, nullptr);
    EXPECT_EQ(reader.error(), EIO);
}

// The last sector of each cut, as the table of cuts describes it, is the one
// whose loss the run notices: without it the cut stops there, and without
// the sector after it the cut is whole.
TEST(DiskATest, EachCutEndsAtItsLastSector) {
    const struct {
        const char* cut;
        SectorAddress last;
    } cases[] = {
        {"DRIVER1", {30, 15, 0, 4, 1}}, {"DRIVER2", {30, 15, 0, 10, 1}},
        {"MUS00", {33, 16, 1, 16, 1}},  {"MUS01", {36, 18, 0, 10, 1}},
        {"MUS02", {39, 19, 1, 13, 1}},
    };
    ASSERT_EQ(std::size(cases), std::size(d88::diska::cutTable));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const d88::diska::CutEntry& cut = d88::diska::cutTable[i];
        SCOPED_TRACE(cut.name);
        ASSERT_STREQ(cut.name, cases[i].cut);
        const SectorAddress last = d88::diska::lastSectorOf(cut);
        EXPECT_EQ(address(last), address(cases[i].last));
        const auto cutWithout = [&](int r) {
            Disk disk = fixture::smallDiskA();
            auto& sectors = findTrack(disk, last.track)->sectors;
            sectors.erase(sectors.begin() + (r - d88::diska::kFirstSector));
            D88Image reader;
            EXPECT_TRUE(reader.open(std::make_unique<d88::MemorySource>(fixture::image({disk}))));
            d88::diska::Cutter cutter(reader);
            EXPECT_TRUE(cutter.recognise().diskA());
            d88::diska::CutResult result;
            cutter.cutAll([&](const d88::diska::Cut& read) {
                if (read.entry == &cut) {
                    result = read.result;
                }
            });
            return result;
        };
        const d88::diska::CutResult without = cutWithout(last.r);
        EXPECT_FALSE(without.complete);
        EXPECT_EQ(address(without.firstIncomplete), address(last));
        if (last.r < d88::diska::kLastSector) {
            EXPECT_TRUE(cutWithout(last.r + 1).complete);
        }
    }
}

// What a cut read, with its stop and its flagged sectors as values that a
// failed check prints whole.
std::array<int, 3> bytesOf(const d88::SectorState& state) {
    return {state.density, state.deletedMark, state.status};
}

std::array<int, 4> idOf(const d88::SectorId& id) { return {id.c, id.h, id.r, id.n}; }

using FlaggedList = std::vector<std::pair<std::tuple<int, int, int, int, int>, std::array<int, 3>>>;

FlaggedList flaggedOf(const std::vector<d88::FlaggedSector>& flagged) {
    FlaggedList list;
    for (const d88::FlaggedSector& sector : flagged) {
        list.emplace_back(address(sector.at), bytesOf(sector.state));
    }
    return list;
}

// The cut of `image` named `name`, read as d88cut reads the table.
d88::diska::CutResult cutOf(const Bytes& image, const char* name) {
    D88Image reader;
    EXPECT_TRUE(reader.open(std::make_unique<d88::MemorySource>(image)));
    d88::diska::Cutter cutter(reader);
    EXPECT_TRUE(cutter.recognise().diskA());
    d88::diska::CutResult result;
    cutter.cutAll([&](const d88::diska::Cut& read) {
        if (std::string(read.entry->name) == name) {
            result = read.result;
        }
    });
    return result;
}

// A cut that stops short names where: the record stored there, found though
// it holds no bytes, with its state, or, where the sector is missing, the
// first record of the track that the imaging tool stored with an ID it could
// not read (an ID CRC error or no address mark), among those that the search
// examines, which may be the sector under a misread ID.
TEST(DiskATest, CutNamesTheRecordItStoppedAt) {
    struct Case {
        const char* what;
        const char* cut;
        void (*change)(Disk&);
        int fromDisk;
        SectorAddress stop;
        bool found;
        std::array<int, 3> state;
        int held;
        int misreadPosition;
        std::array<int, 4> misreadId;
        std::array<int, 3> misreadState;
        FlaggedList flagged;
    };
    const Case cases[] = {
        {"a record with no data mark and no data",
         "DRIVER2",
         [](Disk& disk) {
             fixture::Sector& r8 = findTrack(disk, 30)->sectors[7];
             r8.data.clear();
             r8.status = d88::kNoDataMark;
         },
         3 * 256,
         {30, 15, 0, 8, 1},
         true,
         {0x00, 0x00, 0xF0},
         0,
         -1,
         {},
         {},
         {}},
        // A record that gives bytes is among the cut's flagged sectors, the
        // one that ends the run too.
        {"a record with a data CRC error and 100 bytes",
         "DRIVER1",
         [](Disk& disk) {
             fixture::Sector& r3 = findTrack(disk, 30)->sectors[2];
             r3.data.resize(100);
             r3.status = d88::kDataCrcError;
         },
         2 * 256 + 100,
         {30, 15, 0, 3, 1},
         true,
         {0x00, 0x00, 0xB0},
         100,
         -1,
         {},
         {},
         {{{30, 15, 0, 3, 1}, {0x00, 0x00, 0xB0}}}},
        {"a plain record of 100 bytes",
         "DRIVER1",
         [](Disk& disk) { findTrack(disk, 30)->sectors[2].data.resize(100); },
         2 * 256 + 100,
         {30, 15, 0, 3, 1},
         true,
         {0x00, 0x00, 0x00},
         100,
         -1,
         {},
         {},
         {}},
        {"a missing sector whose ID was misread under an ID CRC error",
         "MUS01",
         [](Disk& disk) {
             fixture::Sector& r5 = findTrack(disk, 34)->sectors[4];
             r5.r = 0xF5;
             r5.status = d88::kIdCrcError;
         },
         4 * 256,
         {34, 17, 0, 5, 1},
         false,
         {},
         0,
         4,
         {17, 0, 0xF5, 1},
         {0x00, 0x00, 0xA0},
         {}},
        {"a missing sector and a record with no address mark",
         "MUS01",
         [](Disk& disk) {
             fixture::Sector& r5 = findTrack(disk, 34)->sectors[4];
             r5.c = 0;
             r5.r = 0;
             r5.n = 0;
             r5.data.clear();
             r5.status = d88::kNoAddressMark;
         },
         4 * 256,
         {34, 17, 0, 5, 1},
         false,
         {},
         0,
         4,
         {0, 0, 0, 0},
         {0x00, 0x00, 0xE0},
         {}},
        {"the first of two misread records",
         "MUS01",
         [](Disk& disk) {
             for (const int i : {4, 5}) {
                 fixture::Sector& sector =
                     findTrack(disk, 34)->sectors[static_cast<std::size_t>(i)];
                 sector.r = static_cast<std::uint8_t>(0xF0 + i + 1);
                 sector.status = i == 4 ? d88::kNoAddressMark : d88::kIdCrcError;
             }
         },
         4 * 256,
         {34, 17, 0, 5, 1},
         false,
         {},
         0,
         4,
         {17, 0, 0xF5, 1},
         {0x00, 0x00, 0xE0},
         {}},
        // A record whose ID is another's but that the imaging tool read well
        // is no misread one.
        {"a missing sector and a plain record of another R",
         "MUS01",
         [](Disk& disk) { findTrack(disk, 34)->sectors[4].r = 0x55; },
         4 * 256,
         {34, 17, 0, 5, 1},
         false,
         {},
         0,
         -1,
         {},
         {},
         {}},
        // The records claim 15 sectors: the search examines no more, and
        // neither does the look for a misread one, though a 16th is stored.
        {"a misread record beyond the records that the search examines",
         "MUS01",
         [](Disk& disk) {
             std::vector<fixture::Sector>& track = findTrack(disk, 34)->sectors;
             fixture::Sector misread = track[4];
             misread.r = 0xF5;
             misread.status = d88::kIdCrcError;
             track.erase(track.begin() + 4);
             track.push_back(misread);
             for (fixture::Sector& sector : track) {
                 sector.sectorCount = 15;
             }
         },
         4 * 256,
         {34, 17, 0, 5, 1},
         false,
         {},
         0,
         -1,
         {},
         {},
         {}},
        {"a missing track",
         "MUS01",
         [](Disk& disk) { removeTrack(disk, 34); },
         0,
         {34, 17, 0, 1, 1},
         false,
         {},
         0,
         -1,
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = fixture::smallDiskA();
        c.change(disk);
        const d88::diska::CutResult result = cutOf(fixture::image({disk}), c.cut);
        EXPECT_FALSE(result.complete);
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(result.fromDisk, c.fromDisk);
        EXPECT_EQ(address(result.firstIncomplete), address(c.stop));
        EXPECT_EQ(result.firstIncompleteFound, c.found);
        EXPECT_EQ(bytesOf(result.firstIncompleteState), c.state);
        EXPECT_EQ(result.heldOfFirstIncomplete, c.held);
        EXPECT_EQ(result.misreadPosition, c.misreadPosition);
        if (c.misreadPosition >= 0) {
            EXPECT_EQ(idOf(result.misread.id), c.misreadId);
            EXPECT_EQ(bytesOf(result.misread.state), c.misreadState);
        }
        EXPECT_EQ(flaggedOf(result.flagged), c.flagged);
    }
}

// Each cut lists the flagged sectors that it took bytes from, each once, in
// the order of its run, whatever the order in which they were marked; the
// sectors of other cuts are theirs.
TEST(DiskATest, CutListsItsFlaggedSectorsInRunOrder) {
    Disk disk = fixture::smallDiskA();
    using Mark = testing_support::SectorMark;
    for (const Mark& mark : {Mark{33, 1, 0x40, 0x00, 0x00}, Mark{31, 9, 0x00, 0x00, 0xB0},
                             Mark{32, 4, 0x00, 0x10, 0x00}, Mark{31, 16, 0x00, 0x10, 0x10},
                             Mark{30, 10, 0x00, 0x00, 0xA0}, Mark{0, 1, 0x00, 0x00, 0xB0}}) {
        testing_support::markSector(disk, mark);
    }
    const Bytes image = fixture::image({disk});
    const FlaggedList none;
    EXPECT_EQ(flaggedOf(cutOf(image, "DRIVER1").flagged), none);
    EXPECT_EQ(flaggedOf(cutOf(image, "DRIVER2").flagged),
              (FlaggedList{{{30, 15, 0, 10, 1}, {0x00, 0x00, 0xA0}}}));
    EXPECT_EQ(flaggedOf(cutOf(image, "MUS00").flagged),
              (FlaggedList{{{31, 15, 1, 9, 1}, {0x00, 0x00, 0xB0}},
                           {{31, 15, 1, 16, 1}, {0x00, 0x10, 0x10}},
                           {{32, 16, 0, 4, 1}, {0x00, 0x10, 0x00}},
                           {{33, 16, 1, 1, 1}, {0x40, 0x00, 0x00}}}));
    EXPECT_EQ(flaggedOf(cutOf(image, "MUS01").flagged), none);
    EXPECT_EQ(flaggedOf(cutOf(image, "MUS02").flagged), none);
}

// Every prefix of a small Disk A, from the whole image down to nothing, read
// the way d88cut reads it: the boot sector, then every cut into a buffer of
// the tool's size. A sector counts once its whole header lies in the file, so
// the count of each read is known for every prefix; the whole image gives
// every cut whole.
TEST(DiskATest, EveryPrefixOfDiskAReadsAsFarAsItReaches) {
    TempDir dir;
    D88Image reader;
    const Bytes image = fixture::image({fixture::smallDiskA()});
    const std::string path = dir.write("prefix.d88", image);
    // The image holds track 0, then tracks 30 to 39.
    const auto headerEnd = [](int track, int r) {
        const std::size_t stored = track == 0 ? 0 : static_cast<std::size_t>(track - 29);
        return kDiskHeader + stored * kStandardTrack +
               static_cast<std::size_t>(r - 1) * kStandardRecord + kRecordHeader;
    };
    const std::size_t signatureEnd =
        headerEnd(0, 1) + d88::diska::kSignatureStart + d88::diska::kSignatureBytes;

    std::vector<std::uint8_t> buffer(d88::diska::kCutBufferBytes);
    // One Cutter for every prefix: the boot sector of a longer prefix, left
    // in its buffer, must not pass for this one's.
    d88::diska::Cutter cutter(reader);
    for (std::size_t length = image.size() + 1; length-- > 0;) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
        ASSERT_TRUE(reader.open(path.c_str()));
        const d88::diska::Recognition recognition = cutter.recognise();
        ASSERT_EQ(recognition.boot.bytes,
                  length >= headerEnd(0, 1) ? d88::diska::kBootSectorBytes : 0)
            << length;
        ASSERT_EQ(recognition.diskA(), length >= signatureEnd) << length;
        for (const d88::diska::CutEntry& cut : d88::diska::cutTable) {
            const int total = cut.skip + cut.length;
            // Each cut runs through whole tracks stored one after the other;
            // a sector whose header is whole counts, and of its data the
            // bytes before the end of the prefix.
            std::size_t sectors = 0;
            int fromFile = 0;
            for (std::size_t data = headerEnd(cut.track, cut.r);
                 static_cast<int>(sectors * kSectorBytes) < total && data <= length;
                 ++sectors, data += kStandardRecord) {
                fromFile += static_cast<int>(std::min(length - data, kSectorBytes));
            }
            const int expected = static_cast<int>(sectors * kSectorBytes);
            const int got =
                reader.readRun({cut.track, cut.c, cut.h, cut.r, cut.n}, buffer.data(), total).bytes;
            ASSERT_EQ(got, expected) << cut.name << " of a prefix of " << length;
            const d88::diska::Cut read = cutter.cutNext();
            ASSERT_EQ(read.entry, &cut);
            ASSERT_EQ(read.result.fromDisk, fromFile) << cut.name << " of a prefix of " << length;
            ASSERT_EQ(read.result.error, 0);
            if (length == image.size()) {
                EXPECT_TRUE(Bytes(read.bytes, read.bytes + total) ==
                            fixture::runData(cut.track, cut.r, static_cast<int>(sectors)))
                    << cut.name;
            }
        }
    }
}

}  // namespace
