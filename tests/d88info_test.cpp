// End-to-end tests of d88info: it runs as a child process on images built by
// the fixture writer, and its standard output, standard error and exit status
// are checked.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testsupport.h"

namespace {

using fixture::Bytes;
using fixture::Disk;
using fixture::makeSector;
using fixture::Sector;
using fixture::Track;
using testing_support::findTrack;
using testing_support::removeTrack;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

const std::string kTool = D88INFO_PATH;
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

void putTrackOffset(Bytes& image, int track, std::uint32_t offset) {
    fixture::putLe32(image, fixture::kTrackTableOffset + 4 * static_cast<std::size_t>(track),
                     offset);
}

// True when `text` holds `line` as a whole line.
::testing::AssertionResult hasLine(const std::string& text, const std::string& line) {
    if (("\n" + text).find("\n" + line + "\n") != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no line \"" << line << "\" in:\n" << text;
}

class D88InfoTest : public ::testing::Test {
protected:
    RunResult info(std::vector<std::string> args, const std::string& locale = kUtf8,
                   long fileSizeLimit = 0) {
        RunOptions options;
        options.argv = {"d88info"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.environment = {locale};
        options.workingDirectory = dir.path();
        options.fileSizeLimit = fileSizeLimit;
        return testing_support::run(kTool, options);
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
         {"      DRIVER1   512 of  1024 bytes, first missing: track 30 C 15 H 0 R 3 (short: "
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

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = report(fixture::image({c.disk}));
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

// A table of 160 entries: the tracks start at 0x2A0, so the last four entries
// hold the first record's header, not offsets.
TEST_F(D88InfoTest, ShortTrackTableIsSaidAndItsTailSkipped) {
    Disk disk = fixture::diskA();
    disk.trackTableEntries = 160;
    const std::string out = report(fixture::image({disk}));
    EXPECT_EQ(out,
              "disk.d88: 1 disk\n"
              "  disk 0: offset 0, size 348832, media 2D (0x00), name \"DISK A\"\n"
              "    80 tracks present, 1280 sectors, usual size code 1\n"
              "    anomaly: the track table holds 160 entries; entries 160-163 are skipped\n" +
                  kCompleteCuts);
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
        putTrackOffset(beyond, track, 0x100000);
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

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = report(c.image, {"--tracks"});
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(hasLine(out, line));
        }
    }
}

TEST_F(D88InfoTest, NamesAreDecodedAndEscaped) {
    struct Case {
        const char* what;
        std::string field;
        std::string utf8;
        std::string plain;
    };
    // ディスク in Shift_JIS and in UTF-8.
    const std::string disukuSjis = "\x83\x66\x83\x42\x83\x58\x83\x4E";
    const std::string disukuUtf8 = "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF";
    const std::vector<Case> cases = {
        {"16 letters", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        // A locale that cannot show Japanese gets escapes, never raw bytes;
        // the second byte of each pair is a letter of its own.
        {"8 two-byte characters", disukuSjis + disukuSjis, disukuUtf8 + disukuUtf8,
         "\\x83f\\x83B\\x83X\\x83N\\x83f\\x83B\\x83X\\x83N"},
        {"lead byte cut off by the field's end", "FIFTEEN LETTERS\x83", "FIFTEEN LETTERS\\x83",
         "FIFTEEN LETTERS\\x83"},
        {"control character", "A\x1B[2J\\", "A\\x1b[2J\\\\", "A\\x1b[2J\\\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        disk.name = c.field;
        Bytes image = fixture::image({disk});
        // The bytes after the field are no part of the name.
        std::memset(&image[0x10], 'Q', 0x1B - 0x10);
        for (const auto& [locale, name] : {std::pair{kUtf8, c.utf8}, std::pair{kPlain, c.plain}}) {
            SCOPED_TRACE(locale);
            EXPECT_TRUE(
                hasLine(report(image, {}, locale),
                        "  disk 0: offset 0, size 688, media 2D (0x00), name \"" + name + "\""));
        }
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
        {{"-"}, 1, "d88info: -: cannot open: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult result = info(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }

    const RunResult version = info({"--version", "--bogus"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("d88info ") + D88_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    const RunResult help = info({kImageName, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, kUsage.size(), kUsage), 0) << help.out;
    EXPECT_NE(help.out.find("--tracks"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

TEST_F(D88InfoTest, FailedOutputIsReported) {
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    const RunResult result = info({kImageName}, kUtf8, 64);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "d88info: cannot write the output: File too large\n");
}

}  // namespace
