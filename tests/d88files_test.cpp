// SPDX-License-Identifier: MIT
// End-to-end tests of d88files: it runs as a child process in a fresh folder
// on N88-BASIC disks that the fixture writer's builder makes from the file
// system's facts, and its standard output, standard error, exit status and
// the bytes of every file it writes are checked.
//
// They test the d88files built with them, or, when D88FILES_EXE names a
// d88files.exe, that Windows program run by Wine's launcher, which
// D88CUT_WINE names, as for d88cut's tests. The cases that need what only a
// POSIX program can be given skip under Wine.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/d88writer.h"
#include "fixtures/n88writer.h"
#include "gtest/gtest.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
namespace n88 = fixture::n88;
using fixture::Bytes;
using fixture::Disk;
using testing_support::environmentValue;
using testing_support::hasLine;
using testing_support::readFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::toBytes;

const std::string kWindowsTool = environmentValue("D88FILES_EXE");
const bool kUnderWine = !kWindowsTool.empty();
const std::string kTool = kUnderWine ? kWindowsTool : D88FILES_PATH;
const std::string kWine = environmentValue("D88CUT_WINE");
const std::string kImageName = "disk.d88";
const std::string kUtf8 = "LC_ALL=C.UTF-8";
const std::string kPlain = "LC_ALL=C";
const std::string kUsage =
    "Usage: d88files [--json] [--disk N] IMAGE...\n"
    "       d88files --extract [--into DIR] [--disk N] [--raw] IMAGE [NAME...]\n";

constexpr std::size_t kSector = n88::kSectorBytes;
constexpr std::size_t kCluster = n88::kClusterBytes;

// The disk's line of a formatted disk with `files` files of `used` clusters.
std::string diskLine(int index, int files, int used) {
    return "  disk " + std::to_string(index) + ": N88-BASIC (2D), " + std::to_string(files) +
           (files == 1 ? " file, " : " files, ") + std::to_string(157 - used) +
           " of 157 clusters free\n";
}

const std::string kHeader = "    type    attr       bytes  clusters  name\n";

// Readable text of `count` bytes, without the end mark of a text.
Bytes text(std::size_t count, char first = 'A') {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(i % 64 == 63 ? '\n' : first + i % 26);
    }
    return out;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `bytes` with the `count` bytes from `from` on made zero.
Bytes zeroed(Bytes bytes, std::size_t from, std::size_t count) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, 0x00);
    return bytes;
}

// The first `count` bytes of `bytes`.
Bytes head(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// Three files, one of each type, in their clusters:
//   LETTER.TXT, text over clusters 20, 5 and 90 whose last one uses 3
//   sectors (0xC3), its 0x1A 8 bytes into the last sector;
//   GAME.BAS, tokenized BASIC that ends exactly on its second cluster (0xC8),
//   write-protected and encrypted;
//   LOADER, machine code of 2 sectors that loads at 0xC000 and ends at
//   0xC1FF, read after write.
const Bytes kLetter = concat(text(2 * kCluster + 2 * kSector + 8), {0x1A});
const Bytes kGame = text(2 * kCluster, 'a');
const Bytes kLoader = concat({0x00, 0xC0, 0xFF, 0xC1}, text(2 * kSector - 4));

Disk threeFiles() {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, n88::nameField("LETTER", "TXT"), n88::kAscii, {20, 5, 90}, kLetter);
    n88::addFile(disk, 1, n88::nameField("GAME", "BAS"),
                 n88::kBasic | n88::kWriteProtected | n88::kEncrypted, {40, 41}, kGame);
    n88::addFile(disk, 2, n88::nameField("LOADER", ""), n88::kMachine | n88::kReadAfterWrite, {60},
                 kLoader);
    return disk;
}

// What the listing of threeFiles() says under its disk's line.
const std::string kThreeFilesListing =
    kHeader +
    "    ascii   0x00 ---    4864         3  LETTER.TXT  (text 4616 bytes)\n"
    "    basic   0xB0 WP-    4096         2  GAME.BAS\n"
    "    machine 0x41 --R     512         1  LOADER  (load 0xC000, end 0xC1FF)\n";

// The bytes of LETTER.TXT's used sectors: its text, its mark and zeros to
// the end of its 19th sector.
Bytes letterSectors() {
    Bytes bytes = kLetter;
    bytes.resize(19 * kSector, 0x00);
    return bytes;
}

class D88FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kUnderWine && kWine.empty())
            << "D88FILES_EXE names a Windows program: D88CUT_WINE must name Wine's launcher";
    }

    // Runs the program under test: the one built with the tests, or the
    // Windows program under Wine.
    static RunResult runTool(RunOptions options) {
        if (!kUnderWine) {
            return testing_support::run(kTool, options);
        }
        return testing_support::runUnderWine(kWine, kTool, options);
    }

    // Options that run d88files in the test's folder with `args` after the
    // program name.
    RunOptions inFolder(std::vector<std::string> args, const std::string& locale = kUtf8) const {
        RunOptions options;
        options.argv = {"d88files"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.environment = {locale};
        options.workingDirectory = dir.path();
        return options;
    }

    RunResult files(std::vector<std::string> args, const std::string& locale = kUtf8) const {
        return runTool(inFolder(std::move(args), locale));
    }

    // Writes the disks as the image and runs d88files with `args`, then the
    // image's name.
    RunResult onImage(const std::vector<Disk>& disks, std::vector<std::string> args = {}) const {
        dir.write(kImageName, fixture::image(disks));
        args.push_back(kImageName);
        return files(args);
    }

    Bytes file(const std::string& name) const { return readFile(dir.file(name)); }

    // The names in the folder `folder` of the test's folder, sorted.
    std::vector<std::string> namesIn(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.file(folder))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

// ---------------------------------------------------------------------------
// Listing.

TEST_F(D88FilesTest, FormattedEmptyDisk) {
    const RunResult listing = onImage({n88::formattedDisk()});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.err, "");
    EXPECT_EQ(listing.out, "disk.d88: 1 disk\n" + diskLine(0, 0, 0));

    const RunResult json = files({"--json", kImageName});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out,
              R"({"format":1,"files":[{"path":"disk.d88","error":null,"diskCount":1,"disks":[)"
              R"({"index":0,"headerRead":true,"mediaType":0,"fileSystem":{"kind":"n88-basic",)"
              R"("layout":"2D","fatCopy":0,"fatCopiesAgree":true,"clusters":160,)"
              R"("freeClusters":157,"reservedClusters":3,"usedClusters":0,"files":0,)"
              R"("problems":[]},"fileSystemReason":null,"entries":[]}]}]})"
              "\n");

    // Extracting a disk without files writes nothing, and nothing is wrong.
    const RunResult extracted = files({"--extract", kImageName});
    EXPECT_EQ(extracted.status, 0);
    EXPECT_EQ(extracted.out, "");
    EXPECT_EQ(extracted.err, "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{kImageName});
}

TEST_F(D88FilesTest, FilesOfEachType) {
    const RunResult listing = onImage({threeFiles()});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.err, "");
    EXPECT_EQ(listing.out, "disk.d88: 1 disk\n" + diskLine(0, 3, 6) + kThreeFilesListing);

    const RunResult json = files({"--json", kImageName});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err, "");
    for (const char* entry : {
             R"({"index":0,"name":"LETTER.TXT","nameBytes":"4c4554544552545854",)"
             R"("attribute":0,"type":"ascii","writeProtected":false,"encrypted":false,)"
             R"("readAfterWrite":false,"firstCluster":20,"clusters":[20,5,90],)"
             R"("lastClusterSectors":3,"size":4864,"textLength":4616,"textEnded":true,)"
             R"("loadAddress":null,"endAddress":null,"sameNameAs":null,"whole":true,)"
             R"("unsoundSectors":[],"problems":[]})",
             R"({"index":1,"name":"GAME.BAS","nameBytes":"47414d452020424153",)"
             R"("attribute":176,"type":"basic","writeProtected":true,"encrypted":true,)"
             R"("readAfterWrite":false,"firstCluster":40,"clusters":[40,41],)"
             R"("lastClusterSectors":8,"size":4096,"textLength":null,"textEnded":null,)"
             R"("loadAddress":null,"endAddress":null,"sameNameAs":null,"whole":true,)"
             R"("unsoundSectors":[],"problems":[]})",
             R"({"index":2,"name":"LOADER","nameBytes":"4c4f41444552202020",)"
             R"("attribute":65,"type":"machine","writeProtected":false,"encrypted":false,)"
             R"("readAfterWrite":true,"firstCluster":60,"clusters":[60],)"
             R"("lastClusterSectors":2,"size":512,"textLength":null,"textEnded":null,)"
             R"("loadAddress":49152,"endAddress":49663,"sameNameAs":null,"whole":true,)"
             R"("unsoundSectors":[],"problems":[]})",
         }) {
        EXPECT_NE(json.out.find(entry), std::string::npos) << entry << "\nin " << json.out;
    }
    EXPECT_NE(json.out.find(R"("freeClusters":151,"reservedClusters":3,"usedClusters":6,)"
                            R"("files":3,)"),
              std::string::npos)
        << json.out;
}

// Deleted entries are passed over, and an entry never used ends the
// directory: the live-looking entries after it are not listed.
TEST_F(D88FilesTest, DirectoryEndsAtItsFirstUnusedEntry) {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, n88::nameField("OLD", "BAS"), n88::kBasic, {7}, text(10));
    n88::putEntryBytes(disk, 0, {n88::kDeleted});
    n88::setFat(disk, 7, n88::kFree);
    n88::addFile(disk, 1, n88::nameField("NEW", "BAS"), n88::kBasic, {8}, text(10));
    n88::addFile(disk, 3, n88::nameField("GHOST", "BAS"), n88::kBasic, {9}, text(10));
    const RunResult listing = onImage({disk});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.out, "disk.d88: 1 disk\n" + diskLine(0, 1, 2) + kHeader +
                               "    basic   0x80 ---     256         1  NEW.BAS\n");
}

// A disk of another file system, or of none, is said to hold no N88-BASIC
// file system, and why: the listing ends with status 1, as extracting does,
// which writes nothing.
TEST_F(D88FilesTest, DiskWithoutTheFileSystemIsSaidWithTheReason) {
    Disk unreserved = n88::formattedDisk();
    for (int cluster : n88::kSystemClusters) {
        n88::setFat(unreserved, cluster, 0x00);
    }
    Disk noSystemTrack = n88::formattedDisk();
    testing_support::removeTrack(noSystemTrack, n88::kSystemTrack);
    Disk otherMedia = n88::formattedDisk();
    otherMedia.mediaType = 0x10;
    const std::string unreservedReason =
        "no copy of the FAT marks the system track reserved (2D: clusters 0x4A and 0x4B)";
    const struct {
        const char* what;
        Disk disk;
        std::string reason;
    } cases[] = {
        {"Disk A", fixture::diskA(), unreservedReason},
        {"a FAT that reserves no system track", unreserved, unreservedReason},
        {"no system track", noSystemTrack,
         "no copy of the FAT is stored whole (2D: track 37 C 18 H 1 R 14-16)"},
        {"a 2DD disk", otherMedia,
         "the media type is 2DD (0x10), and the file system is read off 2D disks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult listing = onImage({c.disk});
        EXPECT_EQ(listing.status, 1);
        EXPECT_EQ(listing.err, "");
        EXPECT_EQ(listing.out,
                  "disk.d88: 1 disk\n  disk 0: no N88-BASIC file system: " + c.reason + "\n");
        const RunResult json = files({"--json", kImageName});
        EXPECT_EQ(json.status, 1);
        EXPECT_NE(json.out.find(R"("fileSystem":null,"fileSystemReason":")"), std::string::npos)
            << json.out;
        const RunResult extracted = files({"--extract", kImageName});
        EXPECT_EQ(extracted.status, 1);
        EXPECT_EQ(extracted.out, "");
        EXPECT_EQ(extracted.err,
                  "d88files: disk.d88: disk 0: no N88-BASIC file system: " + c.reason + "\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{kImageName});
    }
}

// Every disk of a file is listed, or the one chosen.
TEST_F(D88FilesTest, EveryDiskOrTheOneChosen) {
    Disk second = n88::formattedDisk();
    n88::addFile(second, 0, n88::nameField("SECOND", ""), n88::kBasic, {12}, text(100));
    dir.write(kImageName, fixture::image({threeFiles(), fixture::diskA(), second}));
    const std::string diskA =
        "  disk 1: no N88-BASIC file system: no copy of the FAT marks the system track reserved "
        "(2D: clusters 0x4A and 0x4B)\n";
    const std::string secondListing =
        diskLine(2, 1, 1) + kHeader + "    basic   0x80 ---     256         1  SECOND\n";

    const RunResult all = files({kImageName});
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.out, "disk.d88: 3 disks\n" + diskLine(0, 3, 6) + kThreeFilesListing + diskA +
                           secondListing);
    const RunResult chosen = files({"--disk", "2", kImageName});
    EXPECT_EQ(chosen.status, 0);
    EXPECT_EQ(chosen.err, "");
    EXPECT_EQ(chosen.out, "disk.d88: 3 disks\n" + secondListing);
    const RunResult json = files({"--json", "--disk", "2", kImageName});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out.find(R"({"format":1,"files":[{"path":"disk.d88","error":null,)"
                            R"("diskCount":3,"disks":[{"index":2,)"),
              0u)
        << json.out;

    const RunResult missing = files({"--disk", "3", kImageName});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "disk.d88: 3 disks\n");
    EXPECT_EQ(missing.err, "d88files: disk.d88: disk 3: no such disk; the file holds 3 disks\n");
}

// A file with no disk holds no file system.
TEST_F(D88FilesTest, FileWithoutDisks) {
    dir.write(kImageName, {});
    const RunResult listing = files({kImageName});
    EXPECT_EQ(listing.status, 1);
    EXPECT_EQ(listing.out, "disk.d88: 0 disks\n");
    EXPECT_EQ(listing.err, "");
}

// ---------------------------------------------------------------------------
// Faults: each is one warning line when extracting, which names the image,
// the file, its bytes and the sector with its state, and a line of the
// listing; the file is written as far as the disk holds it, and the status
// is 1.

// GAME.BAS, entry 0: tokenized BASIC over the whole clusters 10, 11 and 12,
// which are track 5 (C 2 H 1) R 1-8 and R 9-16 and track 6 (C 3 H 0) R 1-8.
const Bytes kChained = text(3 * kCluster);

Disk chainedFile() {
    Disk disk = n88::formattedDisk();
    n88::addFile(disk, 0, n88::nameField("GAME", "BAS"), n88::kBasic, {10, 11, 12}, kChained);
    return disk;
}

const std::string kFatPlace = " (FAT copy 1, track 37 C 18 H 1 R 14, stored plain)";

struct FaultCase {
    std::string name;
    std::function<void(Disk&)> spoil;
    // The problems: the warnings after "disk 0: ", each naming its file, and
    // the listing's lines of them.
    std::vector<std::string> warnings;
    std::vector<std::string> listed;
    // The kind of the first problem as the JSON names it.
    std::string kind;
    // The files written and their bytes.
    std::map<std::string, Bytes> written;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

std::vector<FaultCase> faultCases() {
    std::vector<FaultCase> cases;
    const std::map<std::string, Bytes> whole = {{"GAME.BAS", kChained}};
    cases.push_back(
        {"SectorWithADataCrcError",
         [](Disk& disk) { n88::markSector(disk, 5, 11, 0xB0); },
         {"GAME.BAS: bytes 2560-2815: track 5 C 2 H 1 R 11 stored with a data CRC error; its "
          "bytes are as the image holds them"},
         {"      problem: bytes 2560-2815: track 5 C 2 H 1 R 11 stored with a data CRC error; "
          "its bytes are as the image holds them"},
         "sector-flagged",
         whole});
    cases.push_back(
        {"SectorWithADeletedMarkInSingleDensity",
         [](Disk& disk) { n88::markSector(disk, 5, 1, 0x00, 0x10, 0x40); },
         {"GAME.BAS: bytes 0-255: track 5 C 2 H 1 R 1 stored with a deleted-data mark and in "
          "single density; its bytes are as the image holds them"},
         {"      problem: bytes 0-255: track 5 C 2 H 1 R 1 stored with a deleted-data mark and "
          "in single density; its bytes are as the image holds them"},
         "sector-flagged",
         whole});
    cases.push_back({"MissingSector",
                     [](Disk& disk) { n88::removeSector(disk, 6, 3); },
                     {"GAME.BAS: bytes 4608-4863: track 6 C 3 H 0 R 3 is missing; zeros stand "
                      "for its bytes"},
                     {"      problem: bytes 4608-4863: track 6 C 3 H 0 R 3 is missing; zeros "
                      "stand for its bytes"},
                     "sector-missing",
                     {{"GAME.BAS", zeroed(kChained, 4608, 256)}}});
    cases.push_back({"ShortSector",
                     [](Disk& disk) { n88::shortenSector(disk, 6, 3, 100); },
                     {"GAME.BAS: bytes 4708-4863: track 6 C 3 H 0 R 3, stored plain, holds only "
                      "100 of its 256 bytes; zeros stand for the rest"},
                     {"      problem: bytes 4708-4863: track 6 C 3 H 0 R 3, stored plain, holds "
                      "only 100 of its 256 bytes; zeros stand for the rest"},
                     "sector-short",
                     {{"GAME.BAS", zeroed(kChained, 4708, 156)}}});
    cases.push_back({"Cycle",
                     [](Disk& disk) { n88::setFat(disk, 12, 10); },
                     {"GAME.BAS: bytes 4096-6143: the FAT links cluster 0x0C to cluster 0x0A, "
                      "which the file holds already; the file ends with cluster 0x0C" +
                      kFatPlace},
                     {"      problem: bytes 4096-6143: the FAT links cluster 0x0C to cluster "
                      "0x0A, which the file holds already; the file ends with cluster 0x0C" +
                      kFatPlace},
                     "cycle",
                     whole});
    cases.push_back({"LinkToNoCluster",
                     [](Disk& disk) { n88::setFat(disk, 11, 0xB5); },
                     {"GAME.BAS: bytes 2048-4095: the FAT links cluster 0x0B to 0xB5, which is no "
                      "cluster; the file ends with cluster 0x0B" +
                      kFatPlace},
                     {"      problem: bytes 2048-4095: the FAT links cluster 0x0B to 0xB5, which "
                      "is no cluster; the file ends with cluster 0x0B" +
                      kFatPlace},
                     "link-to-no-cluster",
                     {{"GAME.BAS", head(kChained, 2 * kCluster)}}});
    cases.push_back({"LastCountAbove8",
                     [](Disk& disk) { n88::setFat(disk, 12, 0xC9); },
                     {"GAME.BAS: bytes 4096-6143: the FAT marks cluster 0x0C as the last, using 9 "
                      "of its 8 sectors (0xC9); the file holds it whole" +
                      kFatPlace},
                     {"      problem: bytes 4096-6143: the FAT marks cluster 0x0C as the last, "
                      "using 9 of its 8 sectors (0xC9); the file holds it whole" +
                      kFatPlace},
                     "last-count-too-large",
                     whole});
    cases.push_back({"FreeClusterInChain",
                     [](Disk& disk) { n88::setFat(disk, 11, 0x30); },
                     {"GAME.BAS: bytes 2048-4095: the FAT links cluster 0x0B to cluster 0x30, "
                      "which is free; the file ends with cluster 0x0B" +
                      kFatPlace},
                     {"      problem: bytes 2048-4095: the FAT links cluster 0x0B to cluster "
                      "0x30, which is free; the file ends with cluster 0x0B" +
                      kFatPlace},
                     "free-cluster-in-chain",
                     {{"GAME.BAS", head(kChained, 2 * kCluster)}}});
    cases.push_back({"ReservedClusterInChain",
                     [](Disk& disk) { n88::setFat(disk, 11, 0x4A); },
                     {"GAME.BAS: bytes 2048-4095: the FAT links cluster 0x0B to cluster 0x4A, "
                      "which is reserved; the file ends with cluster 0x0B" +
                      kFatPlace},
                     {"      problem: bytes 2048-4095: the FAT links cluster 0x0B to cluster "
                      "0x4A, which is reserved; the file ends with cluster 0x0B" +
                      kFatPlace},
                     "reserved-cluster-in-chain",
                     {{"GAME.BAS", head(kChained, 2 * kCluster)}}});
    // OTHER.BAS holds cluster 20, whose FAT value leads into GAME.BAS's
    // cluster 12: the file before it in the directory keeps it.
    const Bytes other = text(kCluster, 'k');
    cases.push_back({"SharedCluster",
                     [other](Disk& disk) {
                         n88::addFile(disk, 1, n88::nameField("OTHER", "BAS"), n88::kBasic, {20},
                                      other);
                         n88::setFat(disk, 20, 12);
                     },
                     {"OTHER.BAS: bytes 0-2047: the FAT links cluster 0x14 to cluster 0x0C, "
                      "which GAME.BAS (entry 0) holds; the file ends with cluster 0x14" +
                      kFatPlace},
                     {"      problem: bytes 0-2047: the FAT links cluster 0x14 to cluster 0x0C, "
                      "which GAME.BAS (entry 0) holds; the file ends with cluster 0x14" +
                      kFatPlace},
                     "shared-cluster",
                     {{"GAME.BAS", kChained}, {"OTHER.BAS", other}}});
    cases.push_back(
        {"FirstClusterOutOfRange",
         [](Disk& disk) { n88::putEntry(disk, 1, n88::nameField("BAD", ""), n88::kBasic, 0xA5); },
         {"BAD: its first cluster is 0xA5, which is no cluster of the disk; the file "
          "is empty (directory, track 37 C 18 H 1 R 1, stored plain)"},
         {"      problem: its first cluster is 0xA5, which is no cluster of the disk; "
          "the file is empty (directory, track 37 C 18 H 1 R 1, stored plain)"},
         "first-cluster-out-of-range",
         {{"GAME.BAS", kChained}, {"BAD", {}}}});
    cases.push_back(
        {"FirstClusterFree",
         [](Disk& disk) { n88::putEntry(disk, 1, n88::nameField("BAD", ""), n88::kBasic, 0x30); },
         {"BAD: its first cluster is 0x30, which is free; the file is empty (directory, track 37 "
          "C 18 H 1 R 1, stored plain)"},
         {"      problem: its first cluster is 0x30, which is free; the file is empty (directory, "
          "track 37 C 18 H 1 R 1, stored plain)"},
         "free-cluster-in-chain",
         {{"GAME.BAS", kChained}, {"BAD", {}}}});
    // The disk's own faults.
    cases.push_back({"FatCopiesDiffer",
                     [](Disk& disk) { n88::setFat(disk, 11, 0x30, n88::kCopy2); },
                     {"FAT copy 2 (track 37 C 18 H 1 R 15, stored plain) differs from copy 1, "
                      "which is read: cluster 0x0B is 0x30 there and 0x0C in the copy read"},
                     {"    problem: FAT copy 2 (track 37 C 18 H 1 R 15, stored plain) differs "
                      "from copy 1, which is read: cluster 0x0B is 0x30 there and 0x0C in the "
                      "copy read"},
                     "fat-copies-differ",
                     whole});
    cases.push_back({"DirectorySectorWithAnError",
                     [](Disk& disk) { n88::markSector(disk, 37, 1, 0xB0); },
                     {"the directory's track 37 C 18 H 1 R 1 stored with a data CRC error; its "
                      "entries are read as the image holds them"},
                     {"    problem: the directory's track 37 C 18 H 1 R 1 stored with a data CRC "
                      "error; its entries are read as the image holds them"},
                     "directory-sector-flagged",
                     whole});
    // The first copy is passed over, and the chains' faults would be placed
    // in the second.
    cases.push_back({"FirstFatCopyWithAnError",
                     [](Disk& disk) { n88::markSector(disk, 37, 14, 0xB0); },
                     {"FAT copy 1, track 37 C 18 H 1 R 14, stored with a data CRC error; copy 2 "
                      "is read"},
                     {"    problem: FAT copy 1, track 37 C 18 H 1 R 14, stored with a data CRC "
                      "error; copy 2 is read"},
                     "fat-sector-flagged",
                     whole});
    cases.push_back({"FatCopyMissing",
                     [](Disk& disk) { n88::removeSector(disk, 37, 16); },
                     {"FAT copy 3, track 37 C 18 H 1 R 16, is missing; copy 1 is read"},
                     {"    problem: FAT copy 3, track 37 C 18 H 1 R 16, is missing; copy 1 is "
                      "read"},
                     "fat-sector-missing",
                     whole});
    // A sector's fault and the chain's in one file: one warning each, the
    // sector's first.
    cases.push_back(
        {"TwoFaultsOfOneFile",
         [](Disk& disk) {
             n88::markSector(disk, 5, 2, 0xA0);
             n88::setFat(disk, 11, 0xD0);
         },
         {"GAME.BAS: bytes 256-511: track 5 C 2 H 1 R 2 stored with an ID CRC error; its bytes "
          "are as the image holds them",
          "GAME.BAS: bytes 2048-4095: the FAT links cluster 0x0B to 0xD0, which is no cluster; "
          "the file ends with cluster 0x0B" +
              kFatPlace},
         {"      problem: bytes 256-511: track 5 C 2 H 1 R 2 stored with an ID CRC error; its "
          "bytes are as the image holds them",
          "      problem: bytes 2048-4095: the FAT links cluster 0x0B to 0xD0, which is no "
          "cluster; the file ends with cluster 0x0B" +
              kFatPlace},
         "sector-flagged",
         {{"GAME.BAS", head(kChained, 2 * kCluster)}}});
    return cases;
}

class FaultTest : public D88FilesTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, IsWarnedOnceWithItsBytesAndSectorAndTheFileSalvaged) {
    const FaultCase& c = GetParam();
    Disk disk = chainedFile();
    c.spoil(disk);
    dir.write(kImageName, fixture::image({disk}));

    const RunResult listing = files({kImageName});
    EXPECT_EQ(listing.status, 1);
    EXPECT_EQ(listing.err, "");
    for (const std::string& line : c.listed) {
        EXPECT_TRUE(hasLine(listing.out, line));
    }
    const RunResult json = files({"--json", kImageName});
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find(R"("problems":[{"kind":")" + c.kind + "\""), std::string::npos)
        << json.out;

    const RunResult extracted = files({"--extract", "--into", "out", kImageName});
    EXPECT_EQ(extracted.status, 1);
    std::string warnings;
    for (const std::string& warning : c.warnings) {
        warnings += "d88files: disk.d88: warning: disk 0: " + warning + "\n";
    }
    EXPECT_EQ(extracted.err, warnings);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.written) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file("out/" + name), bytes);
        EXPECT_TRUE(hasLine(extracted.out, "out/" + name));
        names.push_back(name);
    }
    EXPECT_EQ(namesIn("out"), names);
}

INSTANTIATE_TEST_SUITE_P(D88Files, FaultTest, ::testing::ValuesIn(faultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------
// Extraction.

// A text is written up to its 0x1A mark, and with --raw every used sector of
// it; the other files are their used sectors. The path of each file written
// is a line of standard output.
TEST_F(D88FilesTest, ExtractsEveryFileByteForByte) {
    dir.write(kImageName, fixture::image({threeFiles()}));
    const RunResult extracted = files({"--extract", kImageName});
    EXPECT_EQ(extracted.status, 0);
    EXPECT_EQ(extracted.err, "");
    EXPECT_EQ(extracted.out, "LETTER.TXT\nGAME.BAS\nLOADER\n");
    EXPECT_EQ(file("LETTER.TXT"), head(kLetter, kLetter.size() - 1));
    EXPECT_EQ(file("GAME.BAS"), kGame);
    EXPECT_EQ(file("LOADER"), kLoader);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"GAME.BAS", "LETTER.TXT", "LOADER", kImageName}));

    const RunResult raw = files({"--extract", "--raw", "--into", "raw", kImageName});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(raw.err, "");
    EXPECT_EQ(raw.out, "raw/LETTER.TXT\nraw/GAME.BAS\nraw/LOADER\n");
    EXPECT_EQ(file("raw/LETTER.TXT"), letterSectors());
    EXPECT_EQ(file("raw/GAME.BAS"), kGame);
    EXPECT_EQ(file("raw/LOADER"), kLoader);
}

// The files named, by their host names, and a name that is not there.
TEST_F(D88FilesTest, ExtractsTheFilesNamed) {
    dir.write(kImageName, fixture::image({threeFiles()}));
    const RunResult named =
        files({"--extract", "--into", "out/", kImageName, "LOADER", "GAME.BAS"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, "");
    EXPECT_EQ(named.out, "out/GAME.BAS\nout/LOADER\n");
    EXPECT_EQ(namesIn("out"), (std::vector<std::string>{"GAME.BAS", "LOADER"}));

    const RunResult missing =
        files({"--extract", "--into", "more", kImageName, "NOPE.BAS", "LETTER.TXT", "game.bas"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "more/LETTER.TXT\n");
    EXPECT_EQ(missing.err,
              "d88files: disk.d88: NOPE.BAS: no such file\n"
              "d88files: disk.d88: game.bas: no such file\n");
    EXPECT_EQ(file("more/LETTER.TXT"), head(kLetter, kLetter.size() - 1));
}

// Of a file of several disks, each disk that holds a file system gets a
// folder of its own; --disk takes one disk's files straight into the folder.
TEST_F(D88FilesTest, DisksOfOneFileGoIntoFoldersOfTheirOwn) {
    Disk second = n88::formattedDisk();
    const Bytes other = text(300, 'm');
    n88::addFile(second, 0, n88::nameField("GAME", "BAS"), n88::kBasic, {12}, other);
    dir.write(kImageName, fixture::image({threeFiles(), second}));

    const RunResult both = files({"--extract", "--into", "out", kImageName, "GAME.BAS"});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.err, "");
    EXPECT_EQ(both.out, "out/disk-0/GAME.BAS\nout/disk-1/GAME.BAS\n");
    EXPECT_EQ(namesIn("out"), (std::vector<std::string>{"disk-0", "disk-1"}));
    EXPECT_EQ(file("out/disk-0/GAME.BAS"), kGame);
    EXPECT_EQ(file("out/disk-1/GAME.BAS"), concat(other, Bytes(2 * kSector - other.size())));

    const RunResult chosen = files({"--extract", "--disk", "1", kImageName});
    EXPECT_EQ(chosen.status, 0);
    EXPECT_EQ(chosen.out, "GAME.BAS\n");
    EXPECT_EQ(file("GAME.BAS"), concat(other, Bytes(2 * kSector - other.size())));

    // A disk without the file system is said, and the other's files go into
    // the folder itself, as they alone have one.
    dir.write("two.d88", fixture::image({fixture::diskA(), threeFiles()}));
    const RunResult withDiskA = files({"--extract", "--into", "alone", "two.d88", "LOADER"});
    EXPECT_EQ(withDiskA.status, 1);
    EXPECT_EQ(withDiskA.out, "alone/LOADER\n");
    EXPECT_EQ(withDiskA.err,
              "d88files: two.d88: disk 0: no N88-BASIC file system: no copy of the FAT marks "
              "the system track reserved (2D: clusters 0x4A and 0x4B)\n");
    const RunResult noSuchDisk = files({"--extract", "--disk", "2", "two.d88"});
    EXPECT_EQ(noSuchDisk.status, 1);
    EXPECT_EQ(noSuchDisk.out, "");
    EXPECT_EQ(noSuchDisk.err, "d88files: two.d88: disk 2: no such disk; the file holds 2 disks\n");
}

// Names land as their host names: katakana as the machine shows them, the
// bytes and characters that a host refuses escaped, so that no file goes
// outside the folder, and a second entry of one name apart from the first,
// with a warning.
TEST_F(D88FilesTest, NamesLandAsTheirEscapedHostNames) {
    Disk disk = n88::formattedDisk();
    const Bytes a = text(10, 'a');
    const Bytes b = text(10, 'b');
    const Bytes c = text(10, 'c');
    const Bytes d = text(10, 'd');
    // ｱｲｳ.BAS
    n88::addFile(disk, 0, {0xB1, 0xB2, 0xB3, 0x20, 0x20, 0x20, 'B', 'A', 'S'}, n88::kBasic, {1}, a);
    n88::addFile(disk, 1, n88::nameField("../X", "BAS"), n88::kBasic, {2}, b);
    n88::addFile(disk, 2, n88::nameField("CON", ""), n88::kBasic, {3}, c);
    n88::addFile(disk, 3, {0xB1, 0xB2, 0xB3, 0x20, 0x20, 0x20, 'B', 'A', 'S'}, n88::kBasic, {4}, d);
    dir.write(kImageName, fixture::image({disk}));
    const std::string katakana = "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3";

    const RunResult listing = files({kImageName});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.out, "disk.d88: 1 disk\n" + diskLine(0, 4, 4) + kHeader +
                               "    basic   0x80 ---     256         1  " + katakana +
                               ".BAS\n"
                               "    basic   0x80 ---     256         1  %2E%2E%2FX.BAS\n"
                               "    basic   0x80 ---     256         1  %43ON\n"
                               "    basic   0x80 ---     256         1  " +
                               katakana + "%%2.BAS  (renamed: entry 0 has its name, " + katakana +
                               ".BAS)\n");
    // A locale without the katakana shows their bytes escaped; on Windows a
    // file or a pipe gets UTF-8 whatever the locale.
    if (!kUnderWine) {
        const RunResult plain = files({kImageName}, kPlain);
        EXPECT_TRUE(hasLine(plain.out,
                            "    basic   0x80 ---     256         1  "
                            "\\xef\\xbd\\xb1\\xef\\xbd\\xb2\\xef\\xbd\\xb3.BAS"))
            << plain.out;
    }

    const RunResult extracted = files({"--extract", "--into", "out", kImageName});
    EXPECT_EQ(extracted.status, 0);
    EXPECT_EQ(extracted.err, "d88files: disk.d88: warning: disk 0: " + katakana +
                                 "%%2.BAS: renamed: entry 0 has its name, " + katakana + ".BAS\n");
    EXPECT_EQ(namesIn("out"), (std::vector<std::string>{"%2E%2E%2FX.BAS", "%43ON",
                                                        katakana + "%%2.BAS", katakana + ".BAS"}));
    EXPECT_EQ(file("out/" + katakana + ".BAS"), concat(a, Bytes(kSector - a.size())));
    EXPECT_EQ(file("out/%2E%2E%2FX.BAS"), concat(b, Bytes(kSector - b.size())));
    EXPECT_EQ(file("out/" + katakana + "%%2.BAS"), concat(d, Bytes(kSector - d.size())));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{kImageName, "out"}));
    // The host name is the name to ask for.
    const RunResult asked = files({"--extract", "--into", "asked", kImageName, "%43ON"});
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.out, "asked/%43ON\n");
}

// The folder given is made when it is not there, but not the folders above
// it; a file that takes the name of a folder to be made stops that folder's
// files.
TEST_F(D88FilesTest, FoldersThatCannotBeMadeAreSaid) {
    Disk second = n88::formattedDisk();
    n88::addFile(second, 0, n88::nameField("SECOND", ""), n88::kBasic, {12}, text(10));
    dir.write(kImageName, fixture::image({threeFiles(), second}));
    const RunResult deep = files({"--extract", "--into", "no/such", kImageName});
    EXPECT_EQ(deep.status, 1);
    EXPECT_EQ(deep.out, "");
    EXPECT_EQ(deep.err, "d88files: no/such: cannot make the folder: No such file or directory\n");

    dir.write("taken", toBytes("a file"));
    const RunResult taken = files({"--extract", "--into", "taken", kImageName});
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.err, "d88files: taken: cannot make the folder: File exists\n");

    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    dir.write("out/disk-0", toBytes("a file"));
    const RunResult diskFolder = files({"--extract", "--into", "out", kImageName});
    EXPECT_EQ(diskFolder.status, 1);
    EXPECT_EQ(diskFolder.out, "out/disk-1/SECOND\n");
    EXPECT_EQ(diskFolder.err, "d88files: out/disk-0: cannot make the folder: File exists\n");
}

// A folder that takes a file's name, as d88cut's tests have it, and a
// file-size limit, which stands in for a full disk: the file is said and
// not written, an earlier file of its name stays as it was, and the others
// are written.
TEST_F(D88FilesTest, WriteThatFailsIsSaidAndTheRestIsWritten) {
    dir.write(kImageName, fixture::image({threeFiles()}));
    ASSERT_EQ(::mkdir(dir.file("GAME.BAS").c_str(), 0755), 0);
    const RunResult folder = files({"--extract", kImageName});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.out, "LETTER.TXT\nLOADER\n");
    // Windows refuses to rename over a folder as it refuses any access.
    EXPECT_EQ(folder.err, std::string("d88files: GAME.BAS: cannot write: ") +
                              (kUnderWine ? "Permission denied" : "Is a directory") + "\n");
    EXPECT_EQ(file("LOADER"), kLoader);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"GAME.BAS", "LETTER.TXT", "LOADER", kImageName}));
    if (kUnderWine) {
        return;
    }
    const Bytes earlier = toBytes("the LETTER.TXT of an earlier run");
    dir.write("LETTER.TXT", earlier);
    ASSERT_EQ(::rmdir(dir.file("GAME.BAS").c_str()), 0);
    for (const bool fileSizeSignal : {true, false}) {
        SCOPED_TRACE(fileSizeSignal ? "SIGXFSZ at its default action" : "SIGXFSZ ignored");
        RunOptions options = inFolder({"--extract", kImageName});
        // Room for GAME.BAS and LOADER, not for the text.
        options.fileSizeLimit = 4096;
        options.fileSizeSignal = fileSizeSignal;
        const RunResult limited = runTool(options);
        EXPECT_EQ(limited.signal, 0);
        EXPECT_EQ(limited.status, 1);
        EXPECT_EQ(limited.out, "GAME.BAS\nLOADER\n");
        EXPECT_EQ(limited.err, "d88files: LETTER.TXT: cannot write: File too large\n");
        EXPECT_EQ(file("LETTER.TXT"), earlier);
        EXPECT_EQ(file("GAME.BAS"), kGame);
        EXPECT_EQ(dir.names(),
                  (std::vector<std::string>{"GAME.BAS", "LETTER.TXT", "LOADER", kImageName}));
    }
}

// The image is never replaced by a file of its name, even when it is read
// through standard input.
TEST_F(D88FilesTest, ImageIsNeverReplaced) {
    const Bytes image = fixture::image({threeFiles()});
    dir.write("GAME.BAS", image);
    const RunResult named = files({"--extract", "GAME.BAS"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.out, "LETTER.TXT\nLOADER\n");
    EXPECT_EQ(named.err, "d88files: GAME.BAS: is the image being read; not replaced\n");
    EXPECT_EQ(file("GAME.BAS"), image);
}

// ---------------------------------------------------------------------------
// The conventions of the other programs.

// "-" is standard input, read as any file is, from a pipe as a stream, for
// the listing and for an extraction.
TEST_F(D88FilesTest, StandardInputGivesWhatTheFileGives) {
    Disk spoilt = chainedFile();
    n88::markSector(spoilt, 5, 11, 0xB0);
    const Bytes image = fixture::image({threeFiles(), spoilt});
    dir.write(kImageName, image);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--json"}, {"--disk", "1"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<std::string> fromFileArgs = args;
        fromFileArgs.push_back(kImageName);
        const RunResult fromFile = files(fromFileArgs);
        std::vector<std::string> piped = args;
        piped.push_back("-");
        RunOptions options = inFolder(piped);
        options.input = &image;
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, fromFile.status);
        EXPECT_EQ(result.err, fromFile.err);
        std::string expected = fromFile.out;
        for (std::size_t at; (at = expected.find(kImageName)) != std::string::npos;) {
            expected.replace(at, kImageName.size(), "-");
        }
        EXPECT_EQ(result.out, expected);
    }
    RunOptions options = inFolder({"--extract", "--into", "out", "--", "-"});
    options.input = &image;
    const RunResult extracted = runTool(options);
    EXPECT_EQ(extracted.status, 1);
    EXPECT_EQ(extracted.err,
              "d88files: -: warning: disk 1: GAME.BAS: bytes 2560-2815: track 5 C 2 H 1 R 11 "
              "stored with a data CRC error; its bytes are as the image holds them\n");
    EXPECT_EQ(file("out/disk-0/LETTER.TXT"), head(kLetter, kLetter.size() - 1));
    EXPECT_EQ(file("out/disk-1/GAME.BAS"), kChained);
}

TEST_F(D88FilesTest, CommandLine) {
    dir.write(kImageName, fixture::image({threeFiles()}));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, 2, "d88files: no image named\n" + kUsage},
        {{"--json"}, 2, "d88files: no image named\n" + kUsage},
        {{"--extract"}, 2, "d88files: no image named\n" + kUsage},
        {{"--bogus", kImageName}, 2, "d88files: unknown option: --bogus\n" + kUsage},
        {{kImageName, "-x"}, 2, "d88files: unknown option: -x\n" + kUsage},
        {{"--json", "--extract", kImageName},
         2,
         "d88files: cannot go with --extract: --json\n" + kUsage},
        {{"--raw", kImageName}, 2, "d88files: goes only with --extract: --raw\n" + kUsage},
        {{"--into", "out", kImageName}, 2, "d88files: goes only with --extract: --into\n" + kUsage},
        {{"--extract", kImageName, "--into"}, 2, "d88files: takes a value: --into\n" + kUsage},
        {{"--extract", "--into", "", kImageName}, 2, "d88files: takes a folder: --into\n" + kUsage},
        {{"--disk", "x", kImageName},
         2,
         "d88files: --disk takes a disk number from 0: x\n" + kUsage},
        {{"--disk", "-1", kImageName},
         2,
         "d88files: --disk takes a disk number from 0: -1\n" + kUsage},
        {{"--disk", "99999999999", kImageName},
         2,
         "d88files: --disk takes a disk number from 0: 99999999999\n" + kUsage},
        // --help and --version come alone, as they do for the other programs.
        {{kImageName, "--help"}, 2, "d88files: takes no other argument: --help\n" + kUsage},
        {{"--version", "--json"}, 2, "d88files: takes no other argument: --version\n" + kUsage},
        // After "--" every argument is an image, or with --extract a name.
        {{"--", "--json"}, 1, "d88files: --json: cannot open: No such file or directory\n"},
        {{"--extract", kImageName, "--", "--raw"}, 1, "d88files: disk.d88: --raw: no such file\n"},
        {{"missing.d88", kImageName},
         1,
         "d88files: missing.d88: cannot open: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult result = files(c.args);
        EXPECT_EQ(result.status, c.status);
        if (c.args.size() != 2 || c.args[0] != "missing.d88") {
            EXPECT_EQ(result.out, "");
        }
        EXPECT_EQ(result.err, c.err);
    }

    const RunResult version = files({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("d88files ") + D88_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    const RunResult help = files({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, kUsage.size(), kUsage), 0) << help.out;
    EXPECT_NE(help.out.find("--extract"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

// An image that cannot be opened is said, and the next one is listed; in the
// JSON it is there with its error, and the messages come after the document.
TEST_F(D88FilesTest, ImageThatCannotBeOpenedIsSaidAndTheNextIsListed) {
    dir.write(kImageName, fixture::image({n88::formattedDisk()}));
    const RunResult listing = files({"missing.d88", kImageName});
    EXPECT_EQ(listing.status, 1);
    EXPECT_EQ(listing.out, "disk.d88: 1 disk\n" + diskLine(0, 0, 0));
    EXPECT_EQ(listing.err, "d88files: missing.d88: cannot open: No such file or directory\n");
    const RunResult json = files({"--json", "missing.d88", kImageName});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out.find(R"({"format":1,"files":[{"path":"missing.d88","error":{)"
                            R"("during":"open","message":"No such file or directory"}},)"
                            R"({"path":"disk.d88","error":null,)"),
              0u)
        << json.out;
    EXPECT_EQ(json.err, listing.err);
    const RunResult folder = files({"--extract", "."});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "d88files: .: cannot open: Is a directory\n");
}

// Printed paths are escaped, so that each stays on its line and cannot drive
// the terminal; the JSON keeps them whole, and their bytes when they are not
// UTF-8.
TEST_F(D88FilesTest, PathsAreEscaped) {
    if (kUnderWine) {
        GTEST_SKIP() << "Windows takes its command line as Unicode";
    }
    const std::string name = "a\nb\x1b[31m\xff.d88";
    dir.write(name, fixture::image({n88::formattedDisk()}));
    const RunResult listing = files({name});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.out, "a\\nb\\x1b[31m\\xff.d88: 1 disk\n" + diskLine(0, 0, 0));
    const RunResult json = files({"--json", name});
    EXPECT_NE(json.out.find(R"("path":"a\nb\u001b[31m)"
                            "\xEF\xBF\xBD"
                            R"(.d88","pathBytes":"610a621b5b33316dff2e643838")"),
              std::string::npos)
        << json.out;
    const RunResult missing = files({"--extract", "--into", "x\ty", name, "\x1b"});
    EXPECT_EQ(missing.err, "d88files: a\\nb\\x1b[31m\\xff.d88: \\x1b: no such file\n");
}

// A standard output that cannot be written is said, and the status is 1.
TEST_F(D88FilesTest, FullStandardOutputIsReported) {
    if (kUnderWine) {
        GTEST_SKIP() << "/dev/full is a Linux device";
    }
    dir.write(kImageName, fixture::image({threeFiles()}));
    for (const std::vector<std::string>& args : {std::vector<std::string>{kImageName},
                                                 {"--json", kImageName},
                                                 {"--extract", kImageName}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunOptions options = inFolder(args);
        options.outputFile = "/dev/full";
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "d88files: cannot write the output: No space left on device\n");
    }
    // The files are written all the same.
    EXPECT_EQ(file("LOADER"), kLoader);
}

// Runs in parallel that share one pipe for both their streams, as `xargs -P`
// runs them, never tear a line: every line that comes out is one that a run
// alone writes, each as many times as the runs write it.
TEST_F(D88FilesTest, ParallelRunsOnOnePipeTearNoLine) {
    if (kUnderWine) {
        GTEST_SKIP() << "the runs share a POSIX pipe";
    }
    Disk disk = chainedFile();
    for (int r = 1; r <= 16; ++r) {
        n88::markSector(disk, 5, r, 0xB0);
    }
    n88::setFat(disk, 12, 0xD5);
    dir.write("worn.d88", fixture::image({disk, threeFiles()}));
    const std::string d88files = "\"" + kTool + "\"";
    testing_support::expectNoTornLines(dir.path(), "mkdir -p r$i; (cd r$i && exec " + d88files +
                                                       " --extract ../worn.d88) & (exec " +
                                                       d88files + " worn.d88 missing.d88) &");
}

// A reader of standard output that has gone ends a listing as it ends cat.
TEST_F(D88FilesTest, ClosedStandardOutputEndsTheListingQuietly) {
    if (kUnderWine) {
        GTEST_SKIP() << "Windows has no SIGPIPE";
    }
    dir.write(kImageName, fixture::image({threeFiles()}));
    RunOptions options = inFolder({kImageName});
    options.closedOutput = true;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.signal, SIGPIPE);
    EXPECT_EQ(result.err, "");
}

// ---------------------------------------------------------------------------
// Bounded work: the listings of hostile layouts take about the time of a
// plain image of the same size, and well under 128 MiB.

// Lists `hostile` and `plain`, as text and as JSON: the hostile one with
// status 1, within the bounds. Returns the hostile one's text.
std::string expectWorkAsPlain(const TempDir& dir, const Bytes& hostile, const Bytes& plain) {
    constexpr long kMostKiB = 128 * 1024;
    constexpr long kCpuSecondsLimit = 30;
    constexpr double kMostTimesPlain = 10;
    EXPECT_EQ(hostile.size(), plain.size());
    dir.write(kImageName, hostile);
    dir.write("plain.d88", plain);
    std::string text;
    for (const char* option : {"", "--json"}) {
        SCOPED_TRACE(option);
        const auto measured = [&](const std::string& name) {
            RunOptions options;
            options.argv = {"d88files"};
            if (*option != 0) {
                options.argv.push_back(option);
            }
            options.argv.push_back(name);
            options.environment = {kUtf8};
            options.workingDirectory = dir.path();
            options.measured = true;
            options.cpuSecondsLimit = kCpuSecondsLimit;
            return testing_support::run(kTool, options);
        };
        const RunResult plainRun = measured("plain.d88");
        const RunResult result = measured(kImageName);
        EXPECT_EQ(plainRun.status, 0);
        EXPECT_GT(plainRun.cpuSeconds, 0);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "");
        EXPECT_LE(result.out.size(), 4 * hostile.size() + (std::size_t{1} << 20));
        EXPECT_GE(result.cpuSeconds, 0);
        EXPECT_LE(result.cpuSeconds, kMostTimesPlain * plainRun.cpuSeconds)
            << "the plain image took " << plainRun.cpuSeconds << " s";
        EXPECT_GT(result.peakKiB, 0);
        EXPECT_LE(result.peakKiB, kMostKiB);
        if (*option == 0) {
            text = result.out;
        }
    }
    return text;
}

// A disk of whole files, one in every cluster, the rest of the directory
// deleted.
Disk fullDisk() {
    Disk disk = n88::formattedDisk();
    for (int index = 0; index < n88::kEntries; ++index) {
        n88::putEntryBytes(disk, index, {n88::kDeleted});
    }
    const std::vector<int> clusters = n88::freeClusters();
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        n88::addFile(disk, static_cast<int>(i), n88::nameField("P" + std::to_string(i), ""),
                     n88::kAscii, {clusters[i]}, text(kCluster - 1));
    }
    return disk;
}

// 64 disks whose FATs are one cycle through every cluster and whose
// directories are full, every entry starting somewhere in it, so that each
// chain meets a cycle or a cluster of another file, and every entry has a
// problem; against 64 disks of whole files.
TEST_F(D88FilesTest, WorkGrowsWithTheFileNotWithItsChains) {
    if (kUnderWine) {
        GTEST_SKIP() << "the limits are measured on the native program";
    }
    constexpr int kDisks = 64;
    Disk cyclic = n88::formattedDisk();
    const std::vector<int> clusters = n88::freeClusters();
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        n88::setFat(cyclic, clusters[i],
                    static_cast<std::uint8_t>(clusters[(i + 1) % clusters.size()]));
    }
    for (int index = 0; index < n88::kEntries; ++index) {
        n88::putEntry(cyclic, index, n88::nameField("C" + std::to_string(index), ""), n88::kAscii,
                      static_cast<std::uint8_t>(
                          clusters[static_cast<std::size_t>(index) * 7 % clusters.size()]));
    }
    const std::string text =
        expectWorkAsPlain(dir, fixture::image(std::vector<Disk>(kDisks, cyclic)),
                          fixture::image(std::vector<Disk>(kDisks, fullDisk())));
    // Every entry of every disk is listed, with its problem.
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')),
              1 + kDisks * (2 + 2 * n88::kEntries));
}

// 8 disks of whole files whose every track but the system track starts at
// one track of 65,534 records without data that claim as many, so that a
// search for each sector of the files would look at all of them, as the
// reader's search does: 1,256 searches of a disk, each through 1 MiB. The
// plain image holds the same records, where no track starts.
TEST_F(D88FilesTest, WorkGrowsWithTheFileNotWithItsTrackTable) {
    if (kUnderWine) {
        GTEST_SKIP() << "the limits are measured on the native program";
    }
    constexpr int kDisks = 8;
    constexpr int kRecords = 65534;
    // The bytes of the long track, as a disk of it alone holds them.
    Disk holder;
    fixture::Track track{1, {}};
    track.sectors.assign(kRecords, fixture::makeSector(0, 1, 200, 1, {}, kRecords));
    holder.tracks = {track};
    const Bytes held = fixture::image({holder});
    const Bytes longTrack(
        held.begin() + static_cast<std::ptrdiff_t>(fixture::trackStart(held, 0, 1)), held.end());
    const auto disks = [&](bool pointed) {
        Bytes all;
        for (int d = 0; d < kDisks; ++d) {
            Bytes disk = fixture::image({fullDisk()});
            const std::size_t start = disk.size();
            disk.insert(disk.end(), longTrack.begin(), longTrack.end());
            fixture::putLe32(disk, fixture::kDiskSizeOffset,
                             static_cast<std::uint32_t>(disk.size()));
            for (int t = 0; t < n88::kTracks && pointed; ++t) {
                if (t != n88::kSystemTrack) {
                    fixture::putTrackOffset(disk, 0, t, static_cast<std::uint32_t>(start));
                }
            }
            all.insert(all.end(), disk.begin(), disk.end());
        }
        return all;
    };
    const std::string text = expectWorkAsPlain(dir, disks(true), disks(false));
    // Every sector of every file, 8 of each, is missing.
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')),
              1 + kDisks * (2 + 157 * (1 + 8)));
}

}  // namespace
