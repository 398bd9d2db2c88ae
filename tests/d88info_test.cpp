// SPDX-License-Identifier: MIT
// End-to-end tests of d88info: it runs as a child process on images built by
// the fixture writer, and its standard output, standard error and exit status
// are checked.
//
// They test the d88info built with them, or, when D88INFO_EXE names a
// d88info.exe, that Windows program run by Wine's launcher, which D88CUT_WINE
// names, as for d88cut's tests. The cases that need what only a POSIX program
// can be given skip under Wine.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/hostile.h"
#include "fixtures/n88writer.h"
#include "gtest/gtest.h"
#include "testsupport.h"

namespace {

using fixture::Bytes;
using fixture::Disk;
using fixture::makeSector;
using fixture::Sector;
using fixture::Track;
using testing_support::environmentValue;
using testing_support::findTrack;
using testing_support::hasLine;
using testing_support::markSector;
using testing_support::removeTrack;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::slice;
using testing_support::TempDir;

const std::string kWindowsTool = environmentValue("D88INFO_EXE");
const bool kUnderWine = !kWindowsTool.empty();
const std::string kTool = kUnderWine ? kWindowsTool : D88INFO_PATH;
const std::string kWine = environmentValue("D88CUT_WINE");
const std::string kImageName = "disk.d88";
const std::string kUtf8 = "LC_ALL=C.UTF-8";
const std::string kPlain = "LC_ALL=C";
const std::string kUsage = "Usage: d88info [--tracks] [--json] FILE...\n";

// The size of a standard disk of 80 tracks, and of its header.
constexpr std::size_t kStandardDiskSize = 348848;
constexpr std::size_t kDiskHeader = fixture::kDiskHeaderSize;

const std::string kCompleteCuts =
    "    d88cut: Disk A recognised\n"
    "      DRIVER1  1024 of  1024 bytes\n"
    "      DRIVER2  1536 of  1536 bytes\n"
    "      MUS00   12288 of 12288 bytes\n"
    "      MUS01   10752 of 10752 bytes\n"
    "      MUS02   11520 of 11520 bytes\n";

class D88InfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kUnderWine && kWine.empty())
            << "D88INFO_EXE names a Windows program: D88CUT_WINE must name Wine's launcher";
    }

    // Runs the program under test: the one built with the tests, or the
    // Windows program under Wine.
    static RunResult runTool(RunOptions options) {
        if (!kUnderWine) {
            return testing_support::run(kTool, options);
        }
        return testing_support::runUnderWine(kWine, kTool, options);
    }

    // Options that run d88info in the test's folder with `args` after the
    // program name.
    RunOptions inFolder(std::vector<std::string> args, const std::string& locale = kUtf8) const {
        RunOptions options;
        options.argv = {"d88info"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.environment = {locale};
        options.workingDirectory = dir.path();
        return options;
    }

    RunResult info(std::vector<std::string> args, const std::string& locale = kUtf8,
                   long fileSizeLimit = 0) {
        RunOptions options = inFolder(std::move(args), locale);
        options.fileSizeLimit = fileSizeLimit;
        return runTool(options);
    }

    // Writes `image` and shows it; the report must come with status 0 and
    // nothing on standard error.
    std::string report(const Bytes& image, std::vector<std::string> options = {},
                       const std::string& locale = kUtf8) {
        dir.write(kImageName, image);
        options.push_back(kImageName);
        const RunResult result = info(options, locale);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        return result.out;
    }

    TempDir dir;
};

// A disk of two tracks with sparse record numbers, mixed size codes and a
// count that claims more records than the track holds, then a bare header.
TEST_F(D88InfoTest, GoldenOutputForSmallImage) {
    Disk disk;
    disk.name = "GOLDEN";
    disk.mediaType = 0x10;
    Track track0{0, {}};
    for (int r : {1, 2, 3, 4, 6, 9, 10, 11, 12, 13, 14, 15, 16}) {
        track0.sectors.push_back(makeSector(0, 0, r, 1, fixture::sectorData(0, r)));
    }
    Track track1{1,
                 {makeSector(0, 1, 1, 2, fixture::sectorData(1, 1, 512), 5),
                  makeSector(0, 1, 2, 2, fixture::sectorData(1, 2, 512), 5),
                  makeSector(0, 1, 3, 3, fixture::sectorData(1, 3, 1024), 5)}};
    disk.tracks = {track0, track1};
    Disk bare;
    bare.mediaType = 0x99;

    EXPECT_EQ(report(fixture::image({disk, bare}), {"--tracks"}),
              "disk.d88: 2 disks\n"
              "  disk 0: offset 0, size 6320, media 2DD (0x10), name \"GOLDEN\"\n"
              "    2 tracks present, 16 sectors, usual size code 1\n"
              "    anomaly: sector count differs from the records found: track 1\n"
              "    d88cut: not Disk A: boot sector bytes 1-17 are "
              "\"rack 0 R 1.\\x13\\x14\\x15\\x16\\x17\\x18\"\n"
              "    track   0: C 0 H 0, 13 sectors, R 1-4,6,9-16, N 1\n"
              "    track   1: C 0 H 1, 3 sectors (headers claim 5), R 1-3, N 2-3\n"
              "  disk 1: offset 6320, size 688, media unknown (0x99), name \"\"\n"
              "    0 tracks present, 0 sectors\n");
}

TEST_F(D88InfoTest, SampleImageIsRecognisedWhole) {
    EXPECT_EQ(report(fixture::image({fixture::diskA()})),
              "disk.d88: 1 disk\n"
              "  disk 0: offset 0, size 348848, media 2D (0x00), name \"DISK A\"\n"
              "    80 tracks present, 1280 sectors, usual size code 1\n" +
                  kCompleteCuts);
}

// What d88cut would make of disk 0: recognised or not and why, and per cut
// the bytes read and the first sector it could not read whole.
TEST_F(D88InfoTest, TellsWhyAndHowFarD88CutWouldCut) {
    struct Case {
        const char* what;
        Disk disk;
        std::vector<std::string> lines;
        std::string locale = kUtf8;
    };
    std::vector<Case> cases;

    Disk noTrack39 = fixture::diskA();
    removeTrack(noTrack39, 39);
    cases.push_back({"track 39 missing",
                     noTrack39,
                     {"    79 tracks present, 1264 sectors, usual size code 1",
                      "      MUS01   10752 of 10752 bytes",
                      "      MUS02    8192 of 11520 bytes, first missing: track 39 C 19 H 1 R 1"}});

    Disk shortSector = fixture::diskA();
    findTrack(shortSector, 30)->sectors[2].data.resize(100);
    cases.push_back(
        {"short sector",
         shortSector,
         {"      DRIVER1   612 of  1024 bytes, first missing: track 30 C 15 H 0 R 3 (short: "
          "100 bytes)",
          "      DRIVER2  1536 of  1536 bytes"}});

    // The search on track 31 stops after the 10 records its headers claim.
    Disk lowCount = fixture::diskA();
    for (Sector& sector : findTrack(lowCount, 31)->sectors) {
        sector.sectorCount = 10;
    }
    cases.push_back(
        {"count below the records",
         lowCount,
         {"    anomaly: sector count differs from the records found: track 31",
          "      MUS00    2560 of 12288 bytes, first missing: track 31 C 15 H 1 R 11"}});

    Disk noCutTracks = fixture::diskA();
    noCutTracks.tracks.resize(1);
    cases.push_back({"only the boot track",
                     noCutTracks,
                     {"      DRIVER1     0 of  1024 bytes, first missing: track 30 C 15 H 0 R 1",
                      "      MUS02       0 of 11520 bytes, first missing: track 37 C 18 H 1 R 1"}});

    Disk noTrack0 = fixture::diskA();
    removeTrack(noTrack0, 0);
    cases.push_back({"no track 0",
                     noTrack0,
                     {"    d88cut: not Disk A: the boot sector (track 0 C 0 H 0 R 1 N 1) is "
                      "missing or empty"}});

    Disk shortBoot = fixture::diskA();
    shortBoot.tracks[0].sectors[0].data.resize(17);
    cases.push_back({"boot sector of 17 bytes",
                     shortBoot,
                     {"    d88cut: not Disk A: the boot sector holds only 17 bytes"}});

    Disk shifted = fixture::diskA();
    Bytes& boot = shifted.tracks[0].sectors[0].data;
    boot.erase(boot.begin());
    boot[17] = 0;
    cases.push_back(
        {"signature at bytes 0-16",
         shifted,
         {"    d88cut: not Disk A: boot sector bytes 1-17 are \"OZU  -NCS-  Sys \\x00\""}});

    // Text from the file reaches a plain ASCII locale escaped, never as raw
    // bytes, every byte of each character; Windows writes it to a pipe in
    // UTF-8, whatever the locale.
    Disk japanese = fixture::diskA();
    const std::string text = "DOZU  -NCS-  \x83\x66\x83\x42";
    std::copy(text.begin(), text.end(), japanese.tracks[0].sectors[0].data.begin() + 1);
    cases.push_back(
        {"signature bytes of Japanese text under a plain locale",
         japanese,
         {"    d88cut: not Disk A: boot sector bytes 1-17 are \"DOZU  -NCS-  " +
          std::string(kUnderWine ? "\xE3\x83\x87\xE3\x82\xA3" : "\\x83\\x66\\x83\\x42") + "\""},
         kUnderWine ? kUtf8 : kPlain});

    // Where the run stops at a record that the imaging tool could not read
    // well, the line names the record and what the image stores of it.
    Disk noDataMark = fixture::diskA();
    findTrack(noDataMark, 30)->sectors[7].data.clear();
    findTrack(noDataMark, 30)->sectors[7].status = 0xF0;
    cases.push_back({"a record with no data mark and no data",
                     noDataMark,
                     {"      DRIVER2   768 of  1536 bytes, first missing: track 30 C 15 H 0 R 8 "
                      "(short: 0 bytes, stored with no data mark (0xF0))"}});
    Disk misread = fixture::diskA();
    findTrack(misread, 34)->sectors[4].r = 0xF5;
    findTrack(misread, 34)->sectors[4].status = 0xA0;
    cases.push_back({"an ID misread under an ID CRC error",
                     misread,
                     {"      MUS01    1024 of 10752 bytes, first missing: track 34 C 17 H 0 R 5; "
                      "a record stored with an ID CRC error (0xA0) as C 17 H 0 R 245 N 1 may be "
                      "it"}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = report(fixture::image({c.disk}), {}, c.locale);
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(hasLine(out, line));
        }
    }
}

TEST_F(D88InfoTest, EveryDiskOfAFileIsShown) {
    Disk second = fixture::standardDisk(2, 0x20);
    second.name = "SECOND";
    Disk third;
    third.name = "THIRD";
    third.mediaType = 0x40;
    const std::size_t secondSize = kDiskHeader + 2 * 16 * (16 + 256);
    const std::string out = report(fixture::image({fixture::diskA(), second, third}));
    EXPECT_EQ(out,
              "disk.d88: 3 disks\n"
              "  disk 0: offset 0, size 348848, media 2D (0x00), name \"DISK A\"\n"
              "    80 tracks present, 1280 sectors, usual size code 1\n" +
                  kCompleteCuts + "  disk 1: offset 348848, size " + std::to_string(secondSize) +
                  ", media 2HD (0x20), name \"SECOND\"\n"
                  "    2 tracks present, 32 sectors, usual size code 1\n"
                  "  disk 2: offset " +
                  std::to_string(kStandardDiskSize + secondSize) +
                  ", size 688, media 1DD (0x40), name \"THIRD\"\n"
                  "    0 tracks present, 0 sectors\n");

    // Only disk 0 is d88cut's: Disk A as the second disk is not looked at.
    const std::string later = report(fixture::image({second, fixture::diskA()}));
    EXPECT_TRUE(hasLine(later,
                        "    d88cut: not Disk A: boot sector bytes 1-17 are "
                        "\"rack 0 R 1.\\x13\\x14\\x15\\x16\\x17\\x18\""));
    EXPECT_EQ(later.find("recognised"), std::string::npos) << later;
}

// The disks that hold an N88-BASIC file system say so under their sizes,
// and the JSON names the file system of each disk or why it holds none.
TEST_F(D88InfoTest, FileSystemOfEachDiskIsNamed) {
    Disk n88 = fixture::n88::formattedDisk();
    fixture::n88::addFile(n88, 0, fixture::n88::nameField("GAME", "BAS"), fixture::n88::kBasic,
                          {40, 41}, Bytes(4096, 0x42));
    const std::string text = report(fixture::image({n88, fixture::diskA()}));
    EXPECT_TRUE(hasLine(text, "    file system: N88-BASIC (2D), 1 file, 155 of 157 clusters free"))
        << text;
    EXPECT_EQ(text.find("file system:"), text.rfind("file system:")) << text;
    const std::string json = report(fixture::image({n88, fixture::diskA()}), {"--json"});
    EXPECT_NE(json.find(R"("carriesSignature":false,"fileSystem":{"kind":"n88-basic",)"
                        R"("layout":"2D","fatCopy":0,"fatCopiesAgree":true,"clusters":160,)"
                        R"("freeClusters":155,"reservedClusters":3,"usedClusters":2,"files":1,)"
                        R"("problems":[]},"fileSystemReason":null,"tracks":[)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("carriesSignature":true,"fileSystem":null,)"
                        R"("fileSystemReason":"system-track-not-reserved","tracks":[)"),
              std::string::npos)
        << json;
}

TEST_F(D88InfoTest, MediaTypeNames) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0x00, "2D (0x00)"},      {0x10, "2DD (0x10)"}, {0x20, "2HD (0x20)"},
        {0x30, "1D (0x30)"},      {0x40, "1DD (0x40)"}, {0x01, "unknown (0x01)"},
        {0xFF, "unknown (0xFF)"},
    };
    for (const auto& [type, shown] : cases) {
        SCOPED_TRACE(shown);
        Disk disk;
        disk.mediaType = static_cast<std::uint8_t>(type);
        EXPECT_TRUE(hasLine(report(fixture::image({disk})),
                            "  disk 0: offset 0, size 688, media " + shown + ", name \"\""));
    }
}

// Disk A with a sector of each state, in the cuts and outside them, on a
// write-protected disk: the states are counted and listed, and each cut
// names its first such sector. The status of deleted data is no error, on
// the track's line too.
TEST_F(D88InfoTest, StoredStatesInAndOutsideTheCuts) {
    Disk disk = fixture::diskA();
    disk.writeProtect = 0x10;
    using Mark = testing_support::SectorMark;
    for (const Mark& mark :
         {Mark{35, 3, 0, 0, 0xB0}, Mark{35, 4, 0, 0, 0xA0}, Mark{30, 2, 0, 0x10, 0},
          Mark{31, 1, 0x40, 0, 0}, Mark{0, 2, 0, 0, 0xE0}, Mark{50, 16, 0, 0, 0xF0},
          Mark{60, 1, 0, 0, 0x10}}) {
        markSector(disk, mark);
    }
    const std::string out = report(fixture::image({disk}), {"--tracks"});
    for (const std::string& line : {
             std::string("    note: the disk is write-protected (0x10)"),
             std::string("    sector states: 1273 plain, 1 deleted data (0x10), 1 ID CRC error "
                         "(0xA0), 1 data CRC error (0xB0), 1 with no address mark (0xE0), 1 with "
                         "no data mark (0xF0), 1 with deleted mark 0x10, 1 of density 0x40 "
                         "(single)"),
             std::string("    anomaly: sectors stored with errors (ID CRC error (0xA0), data CRC "
                         "error (0xB0), no address mark (0xE0), no data mark (0xF0)): tracks "
                         "0,35,50"),
             std::string("    anomaly: sectors stored as deleted data: tracks 30,60"),
             std::string("    anomaly: sectors stored in a density other than the disk's, "
                         "density 0x40 (single): track 31"),
             std::string("      DRIVER1  1024 of  1024 bytes, 1 sector stored with a "
                         "deleted-data mark (track 30 C 15 H 0 R 2)"),
             std::string("      DRIVER2  1536 of  1536 bytes"),
             std::string("      MUS00   12288 of 12288 bytes, 1 sector stored in single density "
                         "(track 31 C 15 H 1 R 1)"),
             std::string("      MUS01   10752 of 10752 bytes, 2 sectors stored with errors or "
                         "marks: 1 with an ID CRC error (track 35 C 17 H 1 R 4), 1 with a data "
                         "CRC error (track 35 C 17 H 1 R 3)"),
             std::string("      MUS02   11520 of 11520 bytes"),
             std::string("    track  35: C 17 H 1, 16 sectors, R 1-16, N 1; 2 with errors (ID CRC "
                         "error (0xA0), data CRC error (0xB0)); R 3: data CRC error (0xB0); R 4: "
                         "ID CRC error (0xA0)"),
             std::string(
                 "    track  60: C 30 H 0, 16 sectors, R 1-16, N 1; 1 deleted; R 1: deleted "
                 "data (0x10)"),
         }) {
        EXPECT_TRUE(hasLine(out, line)) << line;
    }
    const std::string json = report(fixture::image({disk}), {"--json"});
    for (const char* part : {
             R"("writeProtect":16,"writeProtected":true,)",
             R"({"name":"MUS01","length":10752,"fromDisk":10752,"complete":true,)"
             R"("firstIncomplete":null,"error":null,"flaggedSectors":2,)"
             R"("firstFlagged":{"track":35,"c":17,"h":1,"r":3,"n":1,"density":0,)"
             R"("deletedMark":0,"status":176,"statusWords":"data CRC error"},)"
             R"("flaggedKinds":[{"byte":"status","value":160,"sectors":1,)"
             R"("first":{"track":35,"c":17,"h":1,"r":4,"n":1}},)"
             R"({"byte":"status","value":176,"sectors":1,)"
             R"("first":{"track":35,"c":17,"h":1,"r":3,"n":1}}]})",
             R"("flaggedRecords":[{"position":2,"c":17,"h":1,"r":3,"n":1,"density":0,)"
             R"("deletedMark":0,"status":176,"statusWords":"data CRC error"},)"
             R"({"position":3,"c":17,"h":1,"r":4,"n":1,"density":0,"deletedMark":0,)"
             R"("status":160,"statusWords":"ID CRC error"}])",
             R"({"kind":"sectors-with-errors","tracks":[0,35,50],"statuses":[160,176,224,240]})",
         }) {
        EXPECT_NE(json.find(part), std::string::npos) << part;
    }
}

// Mixed damage, as a worn dump holds it: a deleted sector, stored with both
// the mark and the status, and then ten data CRC errors. The states line
// counts the deleted sector once, the cut's line each kind, errors first, and
// the JSON the same per kind beside the first sector; --tracks names the
// records of each state.
TEST_F(D88InfoTest, MixedDamageIsCountedByKind) {
    Disk disk = fixture::diskA();
    markSector(disk, {31, 1, 0, 0x10, 0x10});
    for (int r = 1; r <= 10; ++r) {
        markSector(disk, {32, r, 0, 0, 0xB0});
    }
    const std::string out = report(fixture::image({disk}), {"--tracks"});
    for (const std::string& line : {
             std::string("    sector states: 1269 plain, 1 deleted data (0x10), 10 data CRC "
                         "errors (0xB0)"),
             std::string("      MUS00   12288 of 12288 bytes, 11 sectors stored with errors or "
                         "marks: 10 with a data CRC error (first: track 32 C 16 H 0 R 1), 1 with "
                         "a deleted-data mark (track 31 C 15 H 1 R 1)"),
             std::string("    track  31: C 15 H 1, 16 sectors, R 1-16, N 1; 1 deleted; R 1: "
                         "deleted data (0x10), deleted mark 0x10"),
             std::string("    track  32: C 16 H 0, 16 sectors, R 1-16, N 1; 10 with errors (data "
                         "CRC error (0xB0)); R 1-10: data CRC error (0xB0)"),
         }) {
        EXPECT_TRUE(hasLine(out, line)) << line;
    }
    const std::string json = report(fixture::image({disk}), {"--json"});
    for (const char* part : {
             R"("sectorStates":{"plain":1269,"statuses":[{"value":16,"words":"deleted data",)"
             R"("sectors":1},{"value":176,"words":"data CRC error","sectors":10}],)"
             R"("deletedMarks":[],"densities":[]})",
             R"("flaggedSectors":11,"firstFlagged":{"track":31,"c":15,"h":1,"r":1,"n":1,)"
             R"("density":0,"deletedMark":16,"status":16,"statusWords":"deleted data"},)"
             R"("flaggedKinds":[{"byte":"status","value":176,"sectors":10,)"
             R"("first":{"track":32,"c":16,"h":0,"r":1,"n":1}},)"
             R"({"byte":"deletedMark","value":16,"sectors":1,)"
             R"("first":{"track":31,"c":15,"h":1,"r":1,"n":1}}]})",
         }) {
        EXPECT_NE(json.find(part), std::string::npos) << part;
    }
}

// What lies after the last disk that holds anything is said once. 1 KiB of
// zeros, which the reader reads as 63 disks of size 0, is one note in the
// text, whose count of disks leaves them out; the JSON lists the 64 disks as
// the reader reads them and says what the bytes are. Bytes too few for a
// header, which the reader passes over, are said too.
TEST_F(D88InfoTest, BytesAfterTheLastDiskAreSaidOnce) {
    const Bytes disk = fixture::image({fixture::diskA()});
    const auto then = [&disk](const Bytes& after) {
        Bytes image = disk;
        image.insert(image.end(), after.begin(), after.end());
        return image;
    };
    const std::string head = "disk.d88: 1 disk\n";
    const std::string disk0 =
        "  disk 0: offset 0, size 348848, media 2D (0x00), name \"DISK A\"\n"
        "    80 tracks present, 1280 sectors, usual size code 1\n" +
        kCompleteCuts;
    EXPECT_EQ(report(then(Bytes(1024, 0))),
              head + "  note: 1,024 bytes of zeros after disk 0, which hold no disk\n" + disk0);
    EXPECT_EQ(report(then(Bytes(300, 0x55))),
              head + "  note: 300 bytes after disk 0, too few for a disk header\n" + disk0);
    EXPECT_EQ(report(disk), head + disk0);

    const std::string json = report(then(Bytes(1024, 0)), {"--json"});
    std::size_t disks = 0;
    for (std::size_t at = json.find(R"("headerRead":true)"); at != std::string::npos;
         at = json.find(R"("headerRead":true)", at + 1)) {
        ++disks;
    }
    EXPECT_EQ(disks, 64u);
    EXPECT_NE(json.find(R"({"index":63,"headerRead":true,"sameAs":1,"offset":348848,"size":0,)"),
              std::string::npos);
    EXPECT_NE(json.find(R"("trailing":{"afterDisk":0,"offset":348848,"bytes":1024,"zeros":true,)"
                        R"("phantomDisks":63},)"),
              std::string::npos);
    EXPECT_NE(report(then(Bytes(300, 0x55)), {"--json"})
                  .find(R"("trailing":{"afterDisk":0,"offset":348848,"bytes":300,"zeros":false,)"
                        R"("phantomDisks":0},)"),
              std::string::npos);
}

// A table of 160 entries: the tracks start at 0x2A0, so the last four entries
// hold the first record's header, not offsets.
// The entries from the first track's start on are its bytes, which the
// reader takes as offsets: entry 161, the sector count of 16, is a track
// inside the disk header that holds two records there.
TEST_F(D88InfoTest, ShortTrackTableIsSaidAndItsTailReadAsTheReaderReadsIt) {
    Disk disk = fixture::diskA();
    disk.trackTableEntries = 160;
    const std::string out = report(fixture::image({disk}));
    EXPECT_EQ(out,
              "disk.d88: 1 disk\n"
              "  disk 0: offset 0, size 348832, media 2D (0x00), name \"DISK A\"\n"
              "    81 tracks present, 1282 sectors, usual size code 1\n"
              "    sector states: 1281 plain, 1 with status 0x35, 1 with deleted mark 0xA0\n"
              "    anomaly: the first track starts inside the track table: entries 160-163 are "
              "its bytes, which the reader takes as offsets\n"
              "    anomaly: track offset beyond the disk size: tracks 160,163\n"
              "    anomaly: sector count differs from the records found: track 161\n"
              "    anomaly: sectors stored with errors (status 0x35): track 161\n"
              "    anomaly: sectors stored as deleted data: track 161\n"
              "    anomaly: sector IDs whose C and H are not the track's (2C+H): track 161\n" +
                  kCompleteCuts);
}

// Two tracks, and tracks 5 and 6 at the places of tracks 0 and 1.
Bytes sharedStarts() {
    Bytes image = fixture::image({fixture::standardDisk(2, 0x00)});
    for (int track : {0, 1}) {
        fixture::putTrackOffset(image, 0, track + 5,
                                static_cast<std::uint32_t>(fixture::trackStart(image, 0, track)));
    }
    return image;
}

// A track whose records claim 17 falling counts, and one whose records claim
// 20 counts that rise by 3.
Bytes manyClaimedCounts() {
    Disk disk;
    Track falling{0, {}};
    for (int count = 17; count >= 1; --count) {
        falling.sectors.push_back(makeSector(0, 0, 1, 0, {}, count));
    }
    Track rising{1, {}};
    for (int count = 1; count <= 58; count += 3) {
        rising.sectors.push_back(makeSector(0, 0, 1, 0, {}, count));
    }
    disk.tracks = {falling, rising};
    return fixture::image({disk});
}

TEST_F(D88InfoTest, LayoutAnomalies) {
    struct Case {
        const char* what;
        Bytes image;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases;

    Disk holes = fixture::standardDisk(12, 0x00);
    for (int track : {5, 9, 10, 11}) {
        removeTrack(holes, track);
    }
    Bytes beyond = fixture::image({holes});
    for (int track : {5, 9, 10, 11}) {
        fixture::putTrackOffset(beyond, 0, track, 0x100000);
    }
    cases.push_back({"offsets beyond the disk size",
                     beyond,
                     {"    8 tracks present, 128 sectors, usual size code 1",
                      "    anomaly: track offset beyond the disk size: tracks 5,9-11"}});

    Disk pastEnd = fixture::standardDisk(1, 0x00);
    pastEnd.sizeField = static_cast<std::int64_t>(fixture::image({pastEnd}).size()) + 100;
    cases.push_back({"size past the end of the file",
                     fixture::image({pastEnd}),
                     {"    anomaly: the disk size runs 100 bytes past the end of the file"}});

    Disk counts = fixture::standardDisk(4, 0x00);
    for (Sector& sector : findTrack(counts, 1)->sectors) {
        sector.sectorCount = 20;
    }
    findTrack(counts, 2)->sectors[5].sectorCount = 0;
    cases.push_back({"counts that disagree",
                     fixture::image({counts}),
                     {"    anomaly: sector count differs from the records found: tracks 1-2",
                      "    track   1: C 0 H 1, 16 sectors (headers claim 20), R 1-16, N 1",
                      "    track   2: C 1 H 0, 16 sectors (headers claim 0,16), R 1-16, N 1",
                      "    track   3: C 1 H 1, 16 sectors, R 1-16, N 1"}});

    // A size field of 2 GiB is negative to the reader, which then uses no
    // track at a positive offset.
    Bytes negative = fixture::image({fixture::standardDisk(2, 0x00)});
    fixture::putLe32(negative, fixture::kDiskSizeOffset, 0x80000000);
    cases.push_back(
        {"size of 2 GiB",
         negative,
         {"  disk 0: offset 0, size 2147483648 (read as -2147483648), media 2D (0x00), name \"\"",
          "    0 tracks present, 0 sectors",
          "    anomaly: track offset beyond the disk size: tracks 0-1",
          "    anomaly: the disk size runs " + std::to_string(0x80000000 - negative.size()) +
              " bytes past the end of the file"}});

    // The size ends 4 records into track 39: the reader reads the track
    // whole, and so does MUS02.
    Bytes pastDiskEnd = fixture::image({fixture::diskA()});
    fixture::putLe32(pastDiskEnd, fixture::kDiskSizeOffset,
                     static_cast<std::uint32_t>(fixture::standardRecordOffset(39, 5)));
    cases.push_back({"size that ends inside track 39",
                     pastDiskEnd,
                     {"    anomaly: records run past the disk's end: track 39; d88cut reads them",
                      "      MUS02   11520 of 11520 bytes",
                      "    track  39: C 19 H 1, 16 sectors, R 1-16, N 1"}});

    Disk tiny;
    tiny.sizeField = 100;
    cases.push_back({"size below a header",
                     fixture::image({tiny, Disk{}}),
                     {"  disk 0: offset 0, size 100, media 2D (0x00), name \"\"",
                      "    anomaly: the disk size (100) is smaller than a disk header (688 bytes); "
                      "the next disk is read from inside this one"}});

    cases.push_back(
        {"65 disks",
         fixture::image(std::vector<Disk>(65)),
         {"disk.d88: 64 disks", "  note: the file holds more disks than the 64 that are read"}});

    cases.push_back({"tracks that share a start",
                     sharedStarts(),
                     {"    4 tracks present, 64 sectors, usual size code 1",
                      "    track   0: C 0 H 0, 16 sectors, R 1-16, N 1",
                      "    track   5: the same records as track 0",
                      "    track   6: the same records as track 1"}});

    cases.push_back(
        {"more than 16 counts claimed",
         manyClaimedCounts(),
         {"    track   0: C 0 H 0, 17 sectors (headers claim 1-17), R 1, N 0; 16 duplicate IDs",
          "    track   1: C 0 H 0, 20 sectors (headers claim "
          "1,4,7,10,13,16,19,22,25,28,31,34,37,40,43,46 and 4 more up to 58), R 1, N 0; "
          "20 IDs off the track, 19 duplicate IDs"}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = report(c.image, {"--tracks"});
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(hasLine(out, line));
        }
    }
}

// The records of the shared track and the plain track of one disk: 16 bytes
// each, from the end of the disk header to the end of the file.
constexpr std::size_t kRecordHeader = fixture::kSectorHeaderSize;
constexpr std::size_t kStatusOffset = 8;

// `image` with every record of its one disk stored with a data CRC error.
Bytes flagged(Bytes image) {
    for (std::size_t at = kDiskHeader; at + kRecordHeader <= image.size(); at += kRecordHeader) {
        image[at + kStatusOffset] = 0xB0;
    }
    return image;
}

// `image` with each record of its one disk stored with a state of its own:
// a deleted mark and a status that together count the records.
Bytes manyStates(Bytes image) {
    std::size_t i = 0;
    for (std::size_t at = kDiskHeader; at + kRecordHeader <= image.size();
         at += kRecordHeader, ++i) {
        image[at + kStatusOffset - 1] = static_cast<std::uint8_t>(0x80 | i >> 8);
        image[at + kStatusOffset] = static_cast<std::uint8_t>(i);
    }
    return image;
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// `image`, one disk, and after it a disk header whose size leads the reader
// back to the first, which it then reads again as every second disk.
Bytes readAgain(const Bytes& image) {
    Bytes back = fixture::image({Disk{}});
    fixture::putLe32(back, fixture::kDiskSizeOffset,
                     static_cast<std::uint32_t>(-static_cast<std::int64_t>(image.size())));
    return joined(image, back);
}

// A chain of fixture::chain()'s layout whose tail records, past every disk,
// are stored with a data CRC error.
Bytes flaggedTail(Bytes chain) {
    for (std::size_t at = 64 * 4096; at + kRecordHeader <= chain.size(); at += kRecordHeader) {
        chain[at + kStatusOffset] = 0xB0;
    }
    return chain;
}

// Images whose layout once made the work grow with the layout rather than
// with the file: the tracks of a disk all at one track whose records claim
// falling counts, or rising ones; disks whose tracks share one place; disks
// whose records run on through all the later disks. Each is reported as
// text, with --tracks and as JSON within 128 MiB, writing at most 4 times its
// size and 1 MiB more, and in a CPU time measured against that of a plain
// image of the same size and records (each disk's on one track of its own
// that claims them), run just before it, so that the bound holds in any build
// on a busy machine. The three that share a track take 1 to 1.7 times as long
// as the plain image in Release, Debug and sanitizer builds, and took 94 to
// 3,700 times as long when each table entry listed the shared track again and
// the counts were kept in a sorted vector. The chain reads on 65,536 records
// past each disk's end, as the reader's search does, 54 times the plain
// image's records: it takes 12 to 56 times as long, and took 1,200 times as
// long then.
//
// The same shapes of records stored with errors list each flagged record
// once, in the JSON some 7 times the bytes of its header: a shared track of
// them, a track of as many states as records, a disk that a negative size
// makes the reader read 32 times, and a chain into a tail of them past every
// disk. They may write 8 times their size. The last two wrote 230 and 320
// times their size, in 420 and 840 MiB, when each disk read again and each
// disk's reading on past its end listed the records again, and the track of
// many states took 670 times as long when each record searched the states
// before it.
TEST_F(D88InfoTest, WorkGrowsWithTheFileNotWithItsLayout) {
    if (kUnderWine) {
        GTEST_SKIP() << "the limits are measured on the native program";
    }
    constexpr long kMostKiB = 128 * 1024;
    // A run that goes on far longer is ended.
    constexpr long kCpuSecondsLimit = 30;
    const struct {
        const char* what;
        // The file is `copies` copies of `disks`, back to back, and the plain
        // image as many copies of `plain`.
        Bytes disks;
        Bytes plain;
        int copies;
        // The most times the plain image's CPU time that a run may take.
        double mostTimesPlain;
        // The most times the file's size that a run may write, and 1 MiB.
        std::size_t mostTimesSize = 4;
    } cases[] = {
        {"falling counts, 1 MiB", fixture::fallingCounts(65535, 1), fixture::plainTrack(65535, 1),
         1, 10},
        {"rising counts, 8 MiB", fixture::risingCounts(65535, 1), fixture::plainTrack(65535, 1), 8,
         10},
        {"a shared track, 64 MiB", fixture::sharedTrack(65534, 1), fixture::plainTrack(65534, 1),
         64, 10},
        {"a chain, 1.3 MiB", fixture::chain(), fixture::plainTrack(1237, 64), 1, 250},
        {"a shared track of flagged records, 1 MiB", flagged(fixture::sharedTrack(65534, 1)),
         fixture::plainTrack(65534, 1), 1, 10, 8},
        {"a track of as many states as records, 1 MiB", manyStates(fixture::plainTrack(65535, 1)),
         fixture::plainTrack(65535, 1), 1, 10, 8},
        {"a disk of flagged records read 32 times, 1 MiB",
         readAgain(flagged(fixture::plainTrack(65535, 1))),
         joined(fixture::plainTrack(65535, 1), fixture::image({Disk{}})), 1, 10, 8},
        {"a chain into a tail of flagged records, 1.3 MiB", flaggedTail(fixture::chain()),
         fixture::plainTrack(1237, 64), 1, 250},
    };
    const std::string plainName = "plain.d88";
    const auto write = [this](const std::string& name, const Bytes& bytes, int copies) {
        std::FILE* file = std::fopen(dir.file(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        for (int i = 0; i < copies; ++i) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        }
        ASSERT_EQ(std::fclose(file), 0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.plain.size(), c.disks.size());
        ASSERT_NO_FATAL_FAILURE(write(kImageName, c.disks, c.copies));
        ASSERT_NO_FATAL_FAILURE(write(plainName, c.plain, c.copies));
        const std::size_t size = c.disks.size() * static_cast<std::size_t>(c.copies);
        for (const char* option : {"--tracks", "--json", ""}) {
            SCOPED_TRACE(option);
            const auto measured = [&](const std::string& name) {
                RunOptions options = inFolder(*option != 0 ? std::vector<std::string>{option, name}
                                                           : std::vector<std::string>{name});
                options.measured = true;
                options.cpuSecondsLimit = kCpuSecondsLimit;
                return runTool(options);
            };
            const RunResult plain = measured(plainName);
            const RunResult result = measured(kImageName);
            EXPECT_EQ(plain.status, 0);
            EXPECT_GT(plain.cpuSeconds, 0);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_LE(result.out.size(), c.mostTimesSize * size + (std::size_t{1} << 20));
            EXPECT_GE(result.cpuSeconds, 0);
            EXPECT_LE(result.cpuSeconds, c.mostTimesPlain * plain.cpuSeconds)
                << "the plain image took " << plain.cpuSeconds << " s";
            EXPECT_GT(result.peakKiB, 0);
            EXPECT_LE(result.peakKiB, kMostKiB);
        }
    }
}

// The JSON names the same layouts by their kinds.
TEST_F(D88InfoTest, JsonNamesTheOddLayouts) {
    Disk tiny;
    tiny.sizeField = 100;
    Bytes pastDiskEnd = fixture::image({fixture::standardDisk(4, 0x00)});
    fixture::putLe32(pastDiskEnd, fixture::kDiskSizeOffset,
                     static_cast<std::uint32_t>(fixture::standardRecordOffset(3, 5)));
    Bytes negative = fixture::image({fixture::standardDisk(2, 0x00)});
    fixture::putLe32(negative, fixture::kDiskSizeOffset, 0x80000000);
    const struct {
        const char* what;
        Bytes image;
        std::string json;
    } cases[] = {
        {"65 disks", fixture::image(std::vector<Disk>(65)),
         R"(}],"trailing":null,"notes":[{"kind":"more-than-64-disks"}],"diskA":{)"},
        {"size below a header", fixture::image({tiny, Disk{}}),
         R"("anomalies":[{"kind":"disk-size-below-header","tracks":[]}],)"},
        {"size that ends inside the last track", pastDiskEnd,
         R"("anomalies":[{"kind":"records-past-disk-end","tracks":[3]}],)"},
        // The field is unsigned; the reader takes it as signed.
        {"size of 2 GiB", negative, R"("offset":0,"size":2147483648,"sizeAsRead":-2147483648,)"},
        {"tracks that share a start", sharedStarts(),
         R"(,{"index":5,"error":null,"records":16,"sameRecordsAs":0},)"
         R"({"index":6,"error":null,"records":16,"sameRecordsAs":1}]}],)"},
        {"more than 16 counts claimed", manyClaimedCounts(),
         R"({"index":1,"error":null,"records":20,"cylinders":[0],"heads":[0],)"
         R"("recordNumbers":[1],"sizeCodes":[0],)"
         R"("smallestClaimedCounts":[1,4,7,10,13,16,19,22,25,28,31,34,37,40,43,46],)"
         R"("distinctClaimedCounts":20,"largestClaimedCount":58,"withErrors":0,"deletedData":0,)"
         R"("singleDensity":0,"statuses":[],"deletedMarks":[],"densities":[],"idsOffTrack":20,)"
         R"("duplicateIds":19,"flaggedRecords":[]}]}],)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = report(c.image, {"--json"});
        EXPECT_NE(out.find(c.json), std::string::npos) << out.substr(0, 2000);
    }
}

TEST_F(D88InfoTest, NamesAreDecodedAndEscaped) {
    struct Case {
        const char* what;
        std::string field;
        std::string utf8;
        std::string plain;
        // Windows writes UTF-8 to a pipe, whatever the locale.
        std::string windows;
    };
    // ディスク in Shift_JIS and in UTF-8.
    const std::string disukuSjis = "\x83\x66\x83\x42\x83\x58\x83\x4E";
    const std::string disukuUtf8 = "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF";
    const std::vector<Case> cases = {
        {"16 letters", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP",
         "ABCDEFGHIJKLMNOP"},
        // A locale that cannot show Japanese gets escapes, never raw bytes,
        // for every byte of each character, though the second byte of each
        // pair would be a letter of its own.
        {"8 two-byte characters", disukuSjis + disukuSjis, disukuUtf8 + disukuUtf8,
         "\\x83\\x66\\x83\\x42\\x83\\x58\\x83\\x4e\\x83\\x66\\x83\\x42\\x83\\x58\\x83\\x4e",
         disukuUtf8 + disukuUtf8},
        {"lead byte cut off by the field's end", "FIFTEEN LETTERS\x83", "FIFTEEN LETTERS\\x83",
         "FIFTEEN LETTERS\\x83", "FIFTEEN LETTERS\\x83"},
        {"control character", "A\x1B[2J\\", "A\\x1b[2J\\\\", "A\\x1b[2J\\\\", "A\\x1b[2J\\\\"},
        {"newline", "A\nB\tC", "A\\nB\\tC", "A\\nB\\tC", "A\\nB\\tC"},
        {"quote", "A\"B", "A\\\"B", "A\\\"B", "A\\\"B"},
        // Code page 932 has no format character: the UTF-8 bytes of U+202E
        // and U+200E are a kanji and a half-width katakana or a lead byte.
        {"the bytes of a right-to-left override",
         "RLO\xE2\x80\xAE"
         "B",
         "RLO\xE7\xAA\xB6\xEF\xBD\xAE"
         "B",
         "RLO\\xe2\\x80\\xae"
         "B",
         "RLO\xE7\xAA\xB6\xEF\xBD\xAE"
         "B"},
        {"the bytes of a left-to-right mark", "LRM\xE2\x80\x8E", "LRM\xE7\xAA\xB6\\x8e",
         "LRM\\xe2\\x80\\x8e", "LRM\xE7\xAA\xB6\\x8e"},
    };
    // A locale of ISO-8859-1, which lacks the Japanese characters, shows the
    // names as the plain one does; it is made where localedef can make it.
    const TempDir locales;
    const bool latin1 = !kUnderWine && testing_support::makeLatin1Locale(locales.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        disk.name = c.field;
        Bytes image = fixture::image({disk});
        // The bytes after the field are no part of the name.
        std::memset(&image[0x10], 'Q', 0x1B - 0x10);
        std::vector<std::pair<std::string, std::string>> shown = {{kUtf8, c.utf8},
                                                                  {kPlain, c.plain}};
        if (kUnderWine) {
            shown = {{kUtf8, c.windows}};
        }
        const std::string line = "  disk 0: offset 0, size 688, media 2D (0x00), name \"";
        for (const auto& [locale, name] : shown) {
            SCOPED_TRACE(locale);
            EXPECT_TRUE(hasLine(report(image, {}, locale), line + name + "\""));
        }
        if (latin1) {
            SCOPED_TRACE("ISO-8859-1");
            RunOptions options =
                inFolder({kImageName}, std::string("LC_ALL=") + testing_support::kLatin1Locale);
            options.environment.push_back("LOCPATH=" + locales.path());
            const RunResult result = runTool(options);
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(hasLine(result.out, line + c.plain + "\""));
        }
    }
}

// Every path that d88info prints is escaped, in its report and in its
// messages, so that it stays on one line and cannot drive the terminal; the
// JSON keeps it as it is, escaped as JSON escapes it.
TEST_F(D88InfoTest, PrintedPathsAreEscaped) {
    const struct {
        const char* what;
        std::string name;
        std::string shown;
        std::string json;
        // Windows can take the name on its command line, though not as a
        // file's name.
        bool windowsArgument;
    } cases[] = {
        {"newline", "new\nline.d88", "new\\nline.d88", "new\\nline.d88", true},
        {"escape sequence", "esc\x1b[2J.d88", "esc\\x1b[2J.d88", "esc\\u001b[2J.d88", true},
        {"bytes that are no UTF-8", "bad\xff\xe3.d88", "bad\\xff\\xe3.d88",
         "bad\xEF\xBF\xBD\xEF\xBF\xBD.d88", false},
        {"quote", "quote\"s.d88", "quote\"s.d88", "quote\\\"s.d88", true},
        // Format characters show nothing, yet U+202E prints the rest of the
        // line backwards; the JSON's reader decodes them as any character.
        {"a right-to-left override",
         "rlo\xE2\x80\xAE"
         "88d.txt",
         "rlo\\xe2\\x80\\xae88d.txt",
         "rlo\xE2\x80\xAE"
         "88d.txt",
         true},
        {"a left-to-right mark", "lrm\xE2\x80\x8E.d88", "lrm\\xe2\\x80\\x8e.d88",
         "lrm\xE2\x80\x8E.d88", true},
        {"a four-byte character that is no format character", "smile\xF0\x9F\x98\x80.d88",
         "smile\xF0\x9F\x98\x80.d88", "smile\xF0\x9F\x98\x80.d88", true},
        {"a format character of four bytes", "tag\xF3\xA0\x80\x81.d88",
         "tag\\xf3\\xa0\\x80\\x81.d88", "tag\xF3\xA0\x80\x81.d88", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (kUnderWine && !c.windowsArgument) {
            continue;
        }
        const RunResult option = info({"--" + c.name});
        EXPECT_EQ(option.err, "d88info: unknown option: --" + c.shown + "\n" + kUsage);
        if (kUnderWine) {
            continue;
        }
        dir.write(c.name, fixture::image({Disk{}}));
        const std::string missing = c.name + "-missing";
        const std::string message =
            "d88info: " + c.shown + "-missing: cannot open: No such file or directory\n";
        const RunResult text = info({c.name, missing});
        EXPECT_EQ(text.status, 1);
        EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1), c.shown + ": 1 disk\n");
        EXPECT_EQ(text.err, message);
        const RunResult json = info({"--json", c.name, missing});
        EXPECT_NE(json.out.find(R"({"path":")" + c.json + R"(",)"), std::string::npos) << json.out;
        EXPECT_EQ(json.err, message);
    }
}

// A path in the JSON is the system's bytes, escaped as JSON escapes them;
// what is not UTF-8 becomes U+FFFD, once for each byte that cannot start a
// character and once for each character cut short, and then the path's
// bytes come beside it in hex, so that a script can find the file.
TEST_F(D88InfoTest, JsonKeepsPathsAsTheyAre) {
    if (kUnderWine) {
        GTEST_SKIP() << "Windows takes its command line as Unicode";
    }
    const std::string replaced = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string path;
        std::string json;
        std::string bytes;
    } cases[] = {
        {"control characters", "a\b\f\r\x01\x1f\x7f", "a\\b\\f\\r\\u0001\\u001f\x7f", ""},
        {"a four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", ""},
        {"a lone continuation byte", std::string("a\x80") + "b", "a" + replaced + "b", "618062"},
        {"an overlong form", "\xC0\x80", replaced + replaced, "c080"},
        {"an overlong form of three bytes", "\xE0\x9F\xBF", replaced + replaced + replaced,
         "e09fbf"},
        {"a code point past U+10FFFF", "\xF4\x90\x80\x80",
         replaced + replaced + replaced + replaced, "f4908080"},
        {"a surrogate", "\xED\xA0\x80", replaced + replaced + replaced, "eda080"},
        {"a character cut short by the next", std::string("\xE3\x83") + "a", replaced + "a",
         "e38361"},
        {"a character cut short by the end", "a\xF0\x9F\x98", "a" + replaced, "61f09f98"},
        // Shift_JIS names that decode alike are told apart by their bytes.
        {"Shift_JIS bytes", "\x83\x66.d88", replaced + "f.d88",
         "8366"
         "2e643838"},
        {"other Shift_JIS bytes", "\x84\x66.d88", replaced + "f.d88",
         "8466"
         "2e643838"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = info({"--json", c.path});
        EXPECT_EQ(result.status, 1);
        const std::string bytes = c.bytes.empty() ? "" : R"(,"pathBytes":")" + c.bytes + R"(")";
        EXPECT_EQ(result.out, R"({"format":1,"files":[{"path":")" + c.json + R"(")" + bytes +
                                  R"(,"error":{"during":"open","message":)"
                                  R"("No such file or directory"}}]})"
                                  "\n");
    }
}

TEST_F(D88InfoTest, FileThatCannotBeOpenedIsReportedAndTheNextIsShown) {
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    // A boot sector of 17 bytes must not be judged by what the previous file
    // left in a buffer.
    Disk shortBoot = fixture::diskA();
    shortBoot.tracks[0].sectors[0].data.resize(17);
    dir.write("short.d88", fixture::image({shortBoot}));
    ASSERT_EQ(::mkdir(dir.file("folder.d88").c_str(), 0755), 0);

    const RunResult result = info({"missing.d88", kImageName, "folder.d88", "short.d88"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "d88info: missing.d88: cannot open: No such file or directory\n"
              "d88info: folder.d88: cannot open: Is a directory\n");
    EXPECT_EQ(result.out,
              "disk.d88: 1 disk\n"
              "  disk 0: offset 0, size 348848, media 2D (0x00), name \"DISK A\"\n"
              "    80 tracks present, 1280 sectors, usual size code 1\n" +
                  kCompleteCuts +
                  "short.d88: 1 disk\n"
                  "  disk 0: offset 0, size 348609, media 2D (0x00), name \"DISK A\"\n"
                  "    80 tracks present, 1280 sectors, usual size code 1\n"
                  "    d88cut: not Disk A: the boot sector holds only 17 bytes\n");
}

TEST_F(D88InfoTest, FilesWithoutDisks) {
    dir.write("empty.d88", {});
    dir.write("short.d88", Bytes(kDiskHeader - 1, 0));
    const RunResult result = info({"empty.d88", "short.d88"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "empty.d88: 0 disks\nshort.d88: 0 disks\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(D88InfoTest, CommandLine) {
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, 2, "d88info: no file named\n" + kUsage},
        {{"--tracks"}, 2, "d88info: no file named\n" + kUsage},
        {{"--bogus", kImageName}, 2, "d88info: unknown option: --bogus\n" + kUsage},
        {{kImageName, "-t"}, 2, "d88info: unknown option: -t\n" + kUsage},
        // After "--" every argument names a file.
        {{"--", "--tracks"}, 1, "d88info: --tracks: cannot open: No such file or directory\n"},
        // "-" alone is standard input; a file of that name is reached by a
        // path.
        {{"./-"}, 1, "d88info: ./-: cannot open: No such file or directory\n"},
        // --help and --version come alone, as they do for d88cut.
        {{kImageName, "--help"}, 2, "d88info: takes no other argument: --help\n" + kUsage},
        {{"--help", "extra"}, 2, "d88info: takes no other argument: --help\n" + kUsage},
        {{"--version", "--bogus"}, 2, "d88info: takes no other argument: --version\n" + kUsage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult result = info(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }

    const RunResult version = info({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("d88info ") + D88_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    const RunResult help = info({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, kUsage.size(), kUsage), 0) << help.out;
    EXPECT_NE(help.out.find("--tracks"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

TEST_F(D88InfoTest, FailedOutputIsReported) {
    if (kUnderWine) {
        GTEST_SKIP() << "a file-size limit would bind Wine's server as well as the program";
    }
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    const RunResult result = info({kImageName}, kUtf8, 64);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "d88info: cannot write the output: File too large\n");
}

// A small image of two disks, as text and as JSON: a formatted boot sector,
// a name that fills its field, a count that disagrees and an offset beyond the
// disk size on disk 0; a Shift_JIS name and Disk A's signature on disk 1. The
// count claims one record more than disk 0 holds, so the reader takes disk
// 1's header for it.
Bytes goldenImage() {
    Disk formatted;
    formatted.name = "FORMATTED BY XYZ";
    formatted.mediaType = 0x10;
    formatted.tracks = {{0,
                         {makeSector(0, 0, 1, 1, Bytes(256, 0xE5)),
                          makeSector(0, 0, 2, 1, fixture::sectorData(0, 2, 32), 3)}}};
    Disk carrier;
    // ディスク A
    carrier.name = "\x83\x66\x83\x42\x83\x58\x83\x4E A";
    Bytes boot(256, 0);
    std::memcpy(&boot[1], fixture::kDiskASignature, sizeof fixture::kDiskASignature - 1);
    carrier.tracks = {{0, {makeSector(0, 0, 1, 1, boot)}}};
    Bytes image = fixture::image({formatted, carrier});
    fixture::putTrackOffset(image, 0, 7, 0x100000);
    return image;
}

TEST_F(D88InfoTest, GoldenTextForSmallImage) {
    // The name is in the locale's UTF-8 on POSIX systems, and in UTF-8 in a
    // pipe on Windows.
    const std::string name = "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF A";
    EXPECT_EQ(
        report(goldenImage(), {"--tracks"}),
        "disk.d88: 2 disks\n"
        "  disk 0: offset 0, size 1008, media 2DD (0x10), name \"FORMATTED BY XYZ\"\n"
        "    1 track present, 3 sectors, usual size code 1\n"
        // The record read from disk 1's header stores bytes of its name as
        // its state.
        "    sector states: 2 plain, 1 with status 0x20, 1 with deleted mark 0x4E, 1 of density "
        "0x83\n"
        "    anomaly: track offset beyond the disk size: track 7\n"
        "    anomaly: records run past the disk's end: track 0; d88cut reads them\n"
        "    anomaly: sector count differs from the records found: track 0\n"
        "    anomaly: sectors stored with errors (status 0x20): track 0\n"
        "    anomaly: sectors stored as deleted data: track 0\n"
        "    anomaly: sectors stored in a density other than the disk's, density 0x83: track 0\n"
        "    anomaly: sector IDs whose C and H are not the track's (2C+H): track 0\n"
        "    note: the name fills all 16 bytes with no NUL after it, so it may have been "
        "cut short\n"
        "    d88cut: not Disk A: boot sector bytes 1-17 are e5 e5 e5 e5 e5 e5 e5 e5 e5 e5 "
        "e5 e5 e5 e5 e5 e5 e5\n"
        // That record lies past the disk's end, in disk 1's bytes: it counts
        // among the track's, but is not listed as a flagged record.
        "    track   0: C 0,131 H 0,102, 3 sectors (headers claim 2-3,22659), R 1-2,131, N 1,66; "
        "1 with errors (status 0x20), 1 deleted, 1 of density 0x83, 1 ID off the track\n"
        "  disk 1: offset 1008, size 960, media 2D (0x00), name \"" +
            name +
            "\"\n"
            "    1 track present, 1 sector, usual size code 1\n"
            "    note: disk 1 carries Disk A's signature; d88cut looks only at the first disk\n"
            "    track   0: C 0 H 0, 1 sector, R 1, N 1\n");
}

TEST_F(D88InfoTest, GoldenJsonForSmallImage) {
    EXPECT_EQ(
        report(goldenImage(), {"--json"}),
        R"({"format":1,"files":[{"path":"disk.d88","error":null,"size":1968,"disks":[{"index":0,)"
        R"("headerRead":true,"offset":0,"size":1008,"sizeAsRead":1008,"mediaType":16,)"
        R"("media":"2DD","writeProtect":0,"writeProtected":false,"name":"FORMATTED BY XYZ",)"
        R"("nameBytes":"464f524d41545445442042592058595a","nameFillsField":true,)"
        R"("tableEntries":164,"tracksPresent":1,"sectors":3,"usualSizeCode":1,)"
        R"("bytesPastFileEnd":0,"sectorStates":{"plain":2,"statuses":[{"value":32,"words":null,)"
        R"("sectors":1}],"deletedMarks":[{"value":78,"sectors":1}],"densities":[{"value":131,)"
        R"("words":null,"sectors":1}]},"anomalies":[{"kind":"offset-beyond-disk-size",)"
        R"("tracks":[7]},{"kind":"records-past-disk-end","tracks":[0]},{"kind":"counts-disagree",)"
        R"("tracks":[0]},{"kind":"sectors-with-errors","tracks":[0],"statuses":[32]},)"
        R"({"kind":"deleted-data","tracks":[0]},{"kind":"single-density","tracks":[0],)"
        R"("densities":[131]},{"kind":"ids-off-track","tracks":[0]}],"carriesSignature":false,)"
        R"("fileSystem":null,"fileSystemReason":"other-media-type",)"
        R"("tracks":[{"index":0,"error":null,"records":3,"cylinders":[0,131],"heads":[0,102],)"
        R"("recordNumbers":[1,2,131],"sizeCodes":[1,66],"claimedCounts":[2,3,22659],)"
        R"("withErrors":1,"deletedData":1,"singleDensity":1,"statuses":[32],"deletedMarks":[78],)"
        R"("densities":[131],"idsOffTrack":1,"duplicateIds":0,"flaggedRecords":[]}]},)"
        R"({"index":1,"headerRead":true,)"
        R"("offset":1008,"size":960,"sizeAsRead":960,"mediaType":0,"media":"2D","writeProtect":0,)"
        R"("writeProtected":false,"name":"ディスク A","nameBytes":"836683428358834e2041000000000000",)"
        R"("nameFillsField":false,"tableEntries":164,"tracksPresent":1,"sectors":1,)"
        R"("usualSizeCode":1,"bytesPastFileEnd":0,"sectorStates":{"plain":1,"statuses":[],)"
        R"("deletedMarks":[],"densities":[]},"anomalies":[],"carriesSignature":true,)"
        R"("fileSystem":null,"fileSystemReason":"no-fat",)"
        R"("tracks":[{"index":0,"error":null,"records":1,"cylinders":[0],"heads":[0],)"
        R"("recordNumbers":[1],"sizeCodes":[1],"claimedCounts":[1],"withErrors":0,)"
        R"("deletedData":0,"singleDensity":0,"statuses":[],"deletedMarks":[],"densities":[],)"
        R"("idsOffTrack":0,"duplicateIds":0,"flaggedRecords":[]}]}],"trailing":null,"diskA":{"verdict":"other-contents",)"
        R"("recognised":false,"bootSector":{"bytes":256,"fromFile":256,)"
        R"("signatureBytes":"e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5"},"foundSizeCode":null,)"
        R"("cuts":[]}}]})"
        "\n");
}

// The JSON object of the one file in a document of d88info --json.
std::string onlyFile(const std::string& document) {
    const std::string head = R"({"format":1,"files":[)";
    const std::string tail = "]}\n";
    EXPECT_EQ(document.compare(0, head.size(), head), 0) << document;
    EXPECT_GE(document.size(), head.size() + tail.size());
    EXPECT_EQ(document.compare(document.size() - tail.size(), tail.size(), tail), 0) << document;
    return document.substr(head.size(), document.size() - head.size() - tail.size());
}

// Several files in one document, in the order named: one that cannot be
// opened is there with its error, and the rest are as each is alone.
TEST_F(D88InfoTest, JsonOfSeveralFiles) {
    Disk noTrack39 = fixture::smallDiskA();
    removeTrack(noTrack39, 39);
    dir.write("short.d88", fixture::image({noTrack39}));
    Disk other = fixture::smallDiskA();
    other.tracks[0].sectors[0].data[1] = 'X';
    dir.write("other.d88", fixture::image({other}));
    dir.write("empty.d88", {});
    const std::vector<std::string> names = {"short.d88", "missing.d88", "other.d88", "empty.d88"};

    std::vector<std::string> alone;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const RunResult result = info({"--json", name});
        EXPECT_EQ(result.status, name == "missing.d88" ? 1 : 0);
        alone.push_back(onlyFile(result.out));
    }
    EXPECT_EQ(
        alone[1],
        R"({"path":"missing.d88","error":{"during":"open","message":"No such file or directory"}})");
    EXPECT_NE(
        alone[0].find(
            R"({"name":"MUS01","length":10752,"fromDisk":10752,"complete":true,)"
            R"("firstIncomplete":null,"error":null,"flaggedSectors":0,"firstFlagged":null,"flaggedKinds":[]},)"
            R"({"name":"MUS02","length":11520,"fromDisk":8192,"complete":false,)"
            R"("firstIncomplete":{"track":39,"c":19,"h":1,"r":1,"n":1,"held":0,"missing":true,"state":null,"misread":null},)"
            R"("error":null,"flaggedSectors":0,"firstFlagged":null,"flaggedKinds":[]}]}})"),
        std::string::npos)
        << alone[0];
    EXPECT_NE(alone[0].find(R"("diskA":{"verdict":"recognised","recognised":true,)"),
              std::string::npos);
    EXPECT_NE(alone[2].find(R"("diskA":{"verdict":"other-contents","recognised":false,)"
                            R"("bootSector":{"bytes":256,"fromFile":256,"signatureBytes":")"
                            R"(58)"),
              std::string::npos)
        << alone[2];
    EXPECT_EQ(alone[3], R"({"path":"empty.d88","error":null,"size":0,"disks":[],"trailing":null,)"
                        R"("diskA":{"verdict":"no-disk","recognised":false}})");

    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), names.begin(), names.end());
    const RunResult all = info(args);
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.err, "d88info: missing.d88: cannot open: No such file or directory\n");
    EXPECT_EQ(all.out, R"({"format":1,"files":[)" + alone[0] + "," + alone[1] + "," + alone[2] +
                           "," + alone[3] + "]}\n");
}

// --json takes the place of the text wherever it stands, with or without
// --tracks; the rest of the command line is read as without it.
TEST_F(D88InfoTest, JsonCommandLine) {
    dir.write(kImageName, fixture::image({fixture::smallDiskA()}));
    dir.write("--json", fixture::image({fixture::smallDiskA()}));
    const RunResult plain = info({"--json", kImageName});
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(plain.err, "");
    const std::string file = onlyFile(plain.out);
    EXPECT_NE(file.find(R"("tracks":[{"index":0,)"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--json", "--tracks", kImageName}, 0, plain.out, ""},
        {{"--tracks", kImageName, "--json"}, 0, plain.out, ""},
        {{"--json", "--json", kImageName}, 0, plain.out, ""},
        // After "--", "--json" names a file.
        {{"--json", "--", "--json"},
         0,
         R"({"format":1,"files":[{"path":"--json")" + file.substr(file.find(',')) + "]}\n",
         ""},
        {{"--json"}, 2, "", "d88info: no file named\n" + kUsage},
        {{"--json", "--bogus", kImageName}, 2, "", "d88info: unknown option: --bogus\n" + kUsage},
        {{kImageName, "--json", "-j"}, 2, "", "d88info: unknown option: -j\n" + kUsage},
        {{"--json", kImageName, "--help"},
         2,
         "",
         "d88info: takes no other argument: --help\n" + kUsage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult result = info(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// A standard output that takes nothing gives status 1 and one message with
// the reason, whatever was to be written. A JSON document longer than the
// stream's buffer goes out in one write, which fails inside the print: the
// reason must survive until the message.
TEST_F(D88InfoTest, FullStandardOutputIsReported) {
    if (kUnderWine) {
        GTEST_SKIP() << "/dev/full is a Linux device";
    }
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    dir.write("small.d88", goldenImage());
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"--version"},
        {kImageName},
        {"--tracks", kImageName},
        {"--json", "small.d88"},
        {"--json", kImageName},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunOptions options = inFolder(args);
        options.outputFile = "/dev/full";
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "d88info: cannot write the output: No space left on device\n");
    }
}

// An image that comes through a pipe, as /dev/stdin or as "-", or through a
// FIFO gives what the same bytes give from a file, but for the name; and so
// does "-" on a socket, which cannot be opened again by its name.
TEST_F(D88InfoTest, PipeAndFifoGiveWhatTheFileGives) {
    Disk noTrack39 = fixture::diskA();
    removeTrack(noTrack39, 39);
    Disk other = fixture::diskA();
    other.tracks[0].sectors[0].data[1] = 'X';
    const struct {
        const char* what;
        Bytes image;
    } cases[] = {
        {"Disk A", fixture::image({fixture::diskA()})},
        {"Disk A without track 39", fixture::image({noTrack39})},
        {"not Disk A", fixture::image({other})},
        {"two disks", fixture::image({fixture::standardDisk(3, 0x20), fixture::smallDiskA()})},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(kImageName, c.image);
        const RunResult fromFile = info({"--tracks", kImageName});
        std::remove(dir.file(kImageName).c_str());
        ASSERT_EQ(fromFile.out.compare(0, kImageName.size(), kImageName), 0);

        RunOptions piped = inFolder({"--tracks", "/dev/stdin"});
        piped.input = &c.image;
        RunOptions fifo = inFolder({"--tracks", "image.fifo"});
        fifo.input = &c.image;
        fifo.inputFifos = {dir.file("image.fifo")};
        RunOptions standardInput = inFolder({"--tracks", "-"});
        standardInput.input = &c.image;
        // "-" is standard input after the options' end too.
        RunOptions afterOptions = inFolder({"--tracks", "--", "-"});
        afterOptions.input = &c.image;
        RunOptions socket = inFolder({"--tracks", "-"});
        socket.input = &c.image;
        socket.inputSocket = true;
        std::vector<RunOptions> streams = {standardInput, afterOptions};
        // /dev/stdin, FIFOs and UNIX sockets are POSIX files.
        if (!kUnderWine) {
            streams.insert(streams.end(), {piped, fifo, socket});
        }
        for (const RunOptions& options : streams) {
            SCOPED_TRACE(::testing::PrintToString(options.argv) +
                         (options.inputSocket ? " on a socket" : ""));
            const RunResult result = runTool(options);
            EXPECT_EQ(result.status, fromFile.status);
            EXPECT_EQ(result.out, options.argv.back() + fromFile.out.substr(kImageName.size()));
            EXPECT_EQ(result.err, fromFile.err);
        }
        std::remove(dir.file("image.fifo").c_str());
    }
}

// The size of a stream is what was read of it, so a disk that runs past the
// end of a piped image is said as for a file.
TEST_F(D88InfoTest, PipeOfAnImageCutShortShowsThatTheDiskRunsPastTheEnd) {
    if (kUnderWine) {
        GTEST_SKIP() << "/dev/stdin is a POSIX path";
    }
    const Bytes image = slice(fixture::image({fixture::diskA()}), 0, 150000);
    RunOptions options = inFolder({"/dev/stdin"});
    options.input = &image;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(hasLine(result.out,
                        "    anomaly: the disk size runs 198848 bytes past the end of the file"));
}

TEST_F(D88InfoTest, StreamBeyondTheMemoryBoundIsRefused) {
    if (kUnderWine) {
        GTEST_SKIP() << "/dev/stdin is a POSIX path";
    }
    // Disk A at the start, and more than 128 MiB in all.
    Bytes image = fixture::image({fixture::diskA()});
    image.resize((std::size_t{128} << 20) + 1);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/dev/stdin"},
          std::vector<std::string>{"--json", "/dev/stdin"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunOptions options = inFolder(args);
        options.input = &image;
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "d88info: /dev/stdin: cannot read: a stream is read into memory only up to 128 "
                  "MiB\n");
        // Nothing of it is judged, and the document says why.
        EXPECT_EQ(result.out.find("Disk A recognised"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find(R"("recognised":true)"), std::string::npos) << result.out;
        if (args[0] == "--json") {
            EXPECT_NE(result.out.find(R"("path":"/dev/stdin","error":{"during":"read","message":)"
                                      R"("a stream is read into memory only up to 128 MiB"})"),
                      std::string::npos)
                << result.out;
        } else {
            // No report of a file of which nothing could be read.
            EXPECT_EQ(result.out, "");
        }
    }
}

// A stream is held in about its own size, one file's at a time, and one of
// exactly the bound is read whole.
TEST_F(D88InfoTest, StreamTakesAboutItsOwnSizeInMemory) {
    if (kUnderWine) {
        GTEST_SKIP() << "FIFOs are POSIX files";
    }
    const struct {
        const char* what;
        std::vector<std::string> fifos;
        std::size_t size;
        long peakMib;
    } cases[] = {
        {"two of 120 MiB", {"one.fifo", "two.fifo"}, std::size_t{120} << 20, 140},
        {"128 MiB, the most that is read", {"one.fifo"}, std::size_t{128} << 20, 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.fifos.begin(), c.fifos.end());
        // Disk A at the start of each, zero bytes after it.
        Bytes image = fixture::image({fixture::diskA()});
        image.resize(c.size);
        RunOptions options = inFolder(args);
        options.input = &image;
        for (const std::string& fifo : c.fifos) {
            options.inputFifos.push_back(dir.file(fifo));
        }
        options.measured = true;
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        for (const std::string& fifo : c.fifos) {
            const std::string read =
                R"({"path":")" + fifo + R"(","error":null,"size":)" + std::to_string(c.size) + ",";
            EXPECT_NE(result.out.find(read), std::string::npos) << fifo;
        }
        if (testing_support::kPeakMemoryIsTheProgramsOwn) {
            EXPECT_GT(result.peakKiB, 0);
            EXPECT_LT(result.peakKiB, c.peakMib << 10);
        }
        for (const std::string& fifo : options.inputFifos) {
            std::remove(fifo.c_str());
        }
    }
}

// A reader of standard output that has gone ends d88info as it ends cat, so
// that `d88info *.d88 | head` ends quietly.
TEST_F(D88InfoTest, ClosedStandardOutputEndsTheProgramQuietly) {
    if (kUnderWine) {
        GTEST_SKIP() << "Windows has no SIGPIPE";
    }
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    RunOptions options = inFolder({kImageName});
    options.closedOutput = true;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.signal, SIGPIPE);
    EXPECT_EQ(result.err, "");
}

}  // namespace
