// SPDX-License-Identifier: MIT
// End-to-end tests: d88cut runs as a child process in a fresh folder, and its
// standard output, standard error, exit status and files are checked byte for
// byte.
//
// They test the d88cut built with them, or, when D88CUT_EXE names a
// d88cut.exe, that Windows program run by Wine's launcher, which D88CUT_WINE
// names. The few cases that need what only a POSIX program can be given skip
// under Wine.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testsupport.h"

namespace {

using fixture::Bytes;
using testing_support::environmentValue;
using testing_support::findTrack;
using testing_support::markSector;
using testing_support::readFile;
using testing_support::removeTrack;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::slice;
using testing_support::TempDir;
using testing_support::toBytes;

namespace fs = std::filesystem;

const std::string kWindowsTool = environmentValue("D88CUT_EXE");
const bool kUnderWine = !kWindowsTool.empty();
const std::string kTool = kUnderWine ? kWindowsTool : D88CUT_PATH;
const std::string kWine = environmentValue("D88CUT_WINE");

const std::string kImageName = "disk.d88";

const std::string kUtf8 = "LC_ALL=C.UTF-8";
const std::string kPlain = "LC_ALL=C";

// ファイルをオープンできません.
const std::string kCannotOpenUtf8 =
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x82\xAA\xE3\x83\xBC\xE3\x83"
    "\x97\xE3\x83\xB3\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93.\n";
const std::string kCannotOpenShiftJis =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";
// Disk Aを認識しました.
const std::string kRecognisedUtf8 =
    "Disk A\xE3\x82\x92\xE8\xAA\x8D\xE8\xAD\x98\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F.\n";
const std::string kRecognisedShiftJis =
    "Disk A\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

// The Japanese messages in a file: converted into the tests' UTF-8 locale on
// POSIX systems, Shift_JIS bytes on Windows.
const std::string kRecognised = kUnderWine ? kRecognisedShiftJis : kRecognisedUtf8;
const std::string kCannotOpen = kUnderWine ? kCannotOpenShiftJis : kCannotOpenUtf8;

const std::string kProgress =
    "cutting ... DRIVER1\ncutting ... DRIVER2\ncutting ... MUS00\ncutting ... MUS01\n"
    "cutting ... MUS02\n";

// The five files and the runs of 256-byte sectors they hold.
struct ExpectedCut {
    const char* name;
    int track;
    int r;
    int sectors;
};

const ExpectedCut kCuts[] = {
    {"DRIVER1", 30, 1, 4}, {"DRIVER2", 30, 5, 6}, {"MUS00", 31, 1, 48},
    {"MUS01", 34, 1, 42},  {"MUS02", 37, 1, 45},
};

std::string warning(const char* name, int fromDisk, int length) {
    return "d88cut: disk.d88: warning: " + std::string(name) + ": only " +
           std::to_string(fromDisk) + " of " + std::to_string(length) +
           " bytes were read from the disk; the rest is left over from " + "earlier reads\n";
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The path by which Wine names a program, its root folder being drive Z:.
std::string windowsPath(const std::string& path) {
    std::string windows = "Z:" + fs::absolute(path).string();
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

// What a terminal shows, without its control sequences and carriage returns.
// Wine's console draws with them, and moves the cursor over some spaces.
std::string shownText(const std::string& terminal) {
    std::string text;
    for (std::size_t i = 0; i < terminal.size(); ++i) {
        if (terminal[i] == '\x1b' && i + 1 < terminal.size() && terminal[i + 1] == '[') {
            // A control sequence ends with a byte from @ to ~.
            for (i += 2; i < terminal.size() && (terminal[i] < '@' || terminal[i] > '~'); ++i) {
            }
        } else if (terminal[i] == '\x1b' && i + 1 < terminal.size() && terminal[i + 1] == ']') {
            // An operating system command, such as a window title, ends with BEL.
            for (i += 2; i < terminal.size() && terminal[i] != '\a'; ++i) {
            }
        } else if (terminal[i] != '\r') {
            text += terminal[i];
        }
    }
    return text;
}

class D88CutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kUnderWine && kWine.empty())
            << "D88CUT_EXE names a Windows program: D88CUT_WINE must name Wine's launcher";
    }

    // Runs the program under test, or a copy of it: the one built with the
    // tests, or the Windows program under Wine.
    RunResult runTool(RunOptions options, const std::string& program = kTool) const {
        if (!kUnderWine) {
            return testing_support::run(program, options);
        }
        return testing_support::runUnderWine(kWine, program, options);
    }

    // Options that run d88cut in the test's folder with `args` after the
    // program name.
    RunOptions inFolder(std::vector<std::string> args, const std::string& locale = kUtf8) const {
        RunOptions options;
        options.argv = {"d88cut"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.environment = {locale};
        options.workingDirectory = dir.path();
        return options;
    }

    RunResult cut(std::vector<std::string> args, const std::string& locale = kUtf8,
                  long fileSizeLimit = 0) {
        RunOptions options = inFolder(args, locale);
        options.fileSizeLimit = fileSizeLimit;
        return runTool(options);
    }

    RunResult cutImage(const Bytes& image, const std::string& locale = kUtf8,
                       long fileSizeLimit = 0) {
        dir.write(kImageName, image);
        return cut({kImageName}, locale, fileSizeLimit);
    }

    Bytes file(const std::string& name) const { return readFile(dir.file(name)); }

    void expectNoOutputFiles() const {
        EXPECT_EQ(dir.names(), std::vector<std::string>{kImageName});
    }

    void expectCompleteFiles() const {
        for (const ExpectedCut& expected : kCuts) {
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(file(expected.name),
                      fixture::runData(expected.track, expected.r, expected.sectors));
        }
    }

    // Only the image and the five files: no temporary file was left behind.
    void expectOnlyImageAndFiles() const {
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"DRIVER1", "DRIVER2", "MUS00", "MUS01",
                                                         "MUS02", kImageName}));
    }

    TempDir dir;
};

TEST_F(D88CutTest, RecognisedImageYieldsTheFiveFiles) {
    const RunResult result = cutImage(fixture::image({fixture::diskA()}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kRecognised + kProgress);
    EXPECT_EQ(result.err, "");
    expectCompleteFiles();
    expectOnlyImageAndFiles();
}

TEST_F(D88CutTest, MessagesFollowTheLocaleCharacterSet) {
    if (kUnderWine) {
        GTEST_SKIP() << "the Windows program writes Shift_JIS to a file whatever the locale";
    }
    struct Case {
        std::string locale;
        std::string recognised;
        std::string cannotOpen;
    };
    const Case cases[] = {
        {kUtf8, kRecognisedUtf8, kCannotOpenUtf8},
        {kPlain, kRecognisedShiftJis, kCannotOpenShiftJis},
    };
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const RunResult recognised = cut({kImageName}, c.locale);
        EXPECT_EQ(recognised.out, c.recognised + kProgress);
        const RunResult missing = cut({"missing.d88"}, c.locale);
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out, "");
        EXPECT_EQ(missing.err, c.cannotOpen);
    }
}

// Under a locale whose character set lacks the Japanese characters, every
// byte of each is escaped, though some second bytes are letters of their own.
TEST_F(D88CutTest, MessagesEscapeEveryByteOfWhatTheLocaleLacks) {
    if (kUnderWine) {
        GTEST_SKIP() << "the Windows program writes Shift_JIS to a file whatever the locale";
    }
    const TempDir locales;
    if (!testing_support::makeLatin1Locale(locales.path())) {
        GTEST_SKIP() << "no ISO-8859-1 locale can be made here (localedef or the locale sources "
                        "are missing)";
    }
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    const auto underLatin1 = [&](const std::string& image) {
        RunOptions options =
            inFolder({image}, std::string("LC_ALL=") + testing_support::kLatin1Locale);
        options.environment.push_back("LOCPATH=" + locales.path());
        return runTool(options);
    };
    const RunResult recognised = underLatin1(kImageName);
    EXPECT_EQ(recognised.out,
              "Disk A\\x82\\xf0\\x94\\x46\\x8e\\xaf\\x82\\xb5\\x82\\xdc\\x82\\xb5\\x82\\xbd.\n" +
                  kProgress);
    const RunResult missing = underLatin1("missing.d88");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(
        missing.err,
        "\\x83\\x74\\x83\\x40\\x83\\x43\\x83\\x8b\\x82\\xf0\\x83\\x49\\x81\\x5b\\x83\\x76\\x83"
        "\\x93\\x82\\xc5\\x82\\xab\\x82\\xdc\\x82\\xb9\\x82\\xf1.\n");
}

TEST_F(D88CutTest, WrongArgumentCountShowsUsage) {
    // Wine names the program by its own path.
    const std::string usage =
        "Usage: " + (kUnderWine ? windowsPath(kTool) : "d88cut") + " [d88file]\n";
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    // "--" ends the options and is no image; an option comes alone.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {kImageName, kImageName},
        {"--"},
        {"--", kImageName, kImageName},
        {kImageName, "--"},
        {"--help", kImageName},
        {kImageName, "--version"},
        {"--version", "--help"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult result = cut(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, usage);
    }
    expectNoOutputFiles();
}

// Alone, --help and --version say what the program is, on standard output,
// and cut nothing.
TEST_F(D88CutTest, HelpAndVersionAreShown) {
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    const RunResult version = cut({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("d88cut ") + D88_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    const RunResult help = cut({"--help"});
    EXPECT_EQ(help.status, 0);
    // The help opens with the usage line of a wrong command line.
    const std::string usage = "Usage: d88cut [d88file]\n\n";
    EXPECT_EQ(help.out.compare(0, usage.size(), usage), 0) << help.out;
    for (const char* told :
         {"\n  --help ", "\n  --version ", "\n  -- ", "NAME.tmpN", "safe to delete",
          "d88info\nd88file names the file and the reason", "\nExit status: "}) {
        EXPECT_NE(help.out.find(told), std::string::npos) << told;
    }
    EXPECT_EQ(help.err, "");
    expectNoOutputFiles();
}

// Any one argument but the two options is the image, whatever it begins
// with, and after "--" so are they.
TEST_F(D88CutTest, ArgumentThatLooksLikeAnOptionIsTheImage) {
    const struct {
        std::vector<std::string> args;
        std::string image;
    } cases[] = {
        {{"--", "--help"}, "--help"},
        {{"--", "--version"}, "--version"},
        {{"./--help"}, "--help"},
        {{"-x.d88"}, "-x.d88"},
        {{"./-x.d88"}, "-x.d88"},
        {{"--", "-x.d88"}, "-x.d88"},
        {{"--", "--"}, "--"},
        {{"--tracks"}, "--tracks"},
        {{"-"}, "-"},
    };
    const Bytes image = fixture::image({fixture::diskA()});
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir folder;
        folder.write(c.image, image);
        RunOptions options = inFolder(c.args);
        options.workingDirectory = folder.path();
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kRecognised + kProgress);
        EXPECT_EQ(result.err, "");
        for (const ExpectedCut& expected : kCuts) {
            EXPECT_EQ(readFile(folder.file(expected.name)),
                      fixture::runData(expected.track, expected.r, expected.sectors))
                << expected.name;
        }
    }
}

TEST_F(D88CutTest, UsageNamesTheProgramAsInvoked) {
    if (kUnderWine) {
        GTEST_SKIP() << "Wine names a program by its path; the name cannot be chosen";
    }
    struct Case {
        std::vector<std::string> argv;
        std::string usage;
    };
    const Case cases[] = {
        {{"./some dir/cutter"}, "Usage: ./some dir/cutter [d88file]\n"},
        // No program name at all: the usage line names the tool.
        {{}, "Usage: d88cut [d88file]\n"},
        {{""}, "Usage: d88cut [d88file]\n"},
        // A name stays on one line and cannot drive the terminal.
        {{"./d\n88cut"}, "Usage: ./d\\n88cut [d88file]\n"},
        {{"./d\x1b[2J88cut"}, "Usage: ./d\\x1b[2J88cut [d88file]\n"},
        {{"./d88cut\xff"}, "Usage: ./d88cut\\xff [d88file]\n"},
        {{"./\"d88cut\""}, "Usage: ./\"d88cut\" [d88file]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        RunOptions options;
        options.argv = c.argv;
        options.workingDirectory = dir.path();
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.usage);
    }
}

TEST_F(D88CutTest, UsageNamesAProgramInAJapaneseFolder) {
    // ツール/d88cut, the program copied into a folder of that name.
    const std::string folder = dir.file("\xE3\x83\x84\xE3\x83\xBC\xE3\x83\xAB");
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string copy = folder + "/" + fs::path(kTool).filename().string();
    fs::copy_file(kTool, copy);
    fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
    const std::string name = kUnderWine ? windowsPath(copy) : copy;

    RunOptions options = inFolder({});
    options.argv = {copy};
    const RunResult redirected = runTool(options, copy);
    EXPECT_EQ(redirected.status, 1);
    EXPECT_EQ(redirected.err, "Usage: " + name + " [d88file]\n");
    // A Windows console gets the name in wide characters, and the terminal
    // that Wine puts behind it shows them in UTF-8 again.
    options.terminal = true;
    const RunResult shown = runTool(options, copy);
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shownText(shown.out).find(name), std::string::npos) << shown.out;
}

TEST_F(D88CutTest, PathThatCannotBeOpenedFails) {
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    ASSERT_EQ(::mkdir(dir.file("folder.d88").c_str(), 0755), 0);
    for (const std::string path : {"missing.d88", "folder.d88", ""}) {
        SCOPED_TRACE(path);
        const RunResult result = cut({path});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, kCannotOpen);
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{kImageName, "folder.d88"}));
}

TEST_F(D88CutTest, ImageWithAJapanesePathIsCut) {
    // 画像ü/ディスク.d88: no code page but Unicode holds both the Japanese
    // characters and the ü.
    const std::string folder = "\xE7\x94\xBB\xE5\x83\x8F\xC3\xBC";
    const std::string image = folder + "/\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.d88";
    ASSERT_TRUE(fs::create_directory(dir.file(folder)));
    dir.write(image, fixture::image({fixture::diskA()}));
    const RunResult result = cut({image});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kRecognised + kProgress);
    EXPECT_EQ(result.err, "");
    expectCompleteFiles();
}

TEST_F(D88CutTest, TerminalShowsTheJapaneseMessages) {
    // A Windows console gets them in wide characters, and the terminal that
    // Wine puts behind it shows them in UTF-8.
    struct Case {
        std::string image;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {kImageName, 0, kRecognisedUtf8},
        {"missing.d88", 1, kCannotOpenUtf8},
    };
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        RunOptions options = inFolder({c.image});
        options.terminal = true;
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, c.status);
        const std::string shown = shownText(result.out);
        EXPECT_EQ(shown.find(c.message), 0) << shown;
    }
}

TEST_F(D88CutTest, OtherImagesEndSilently) {
    struct Case {
        const char* what;
        Bytes image;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}});
    cases.push_back({"shorter than a disk header", Bytes(687, 0)});

    Bytes lastByte = fixture::image({fixture::diskA()});
    // The boot sector's data starts after the disk header and its own header.
    const std::size_t bootData = fixture::kDiskHeaderSize + fixture::kSectorHeaderSize;
    lastByte[bootData + 17] = 0;
    cases.push_back({"trailing space of the signature is a NUL", lastByte});

    fixture::Disk shifted = fixture::diskA();
    Bytes& boot = shifted.tracks[0].sectors[0].data;
    boot.erase(boot.begin());
    boot.push_back(0);
    cases.push_back({"signature at bytes 0-16", fixture::image({shifted})});

    fixture::Disk noTrack0 = fixture::diskA();
    removeTrack(noTrack0, 0);
    cases.push_back({"no track 0", fixture::image({noTrack0})});

    fixture::Disk shortBoot = fixture::diskA();
    shortBoot.tracks[0].sectors[0].data.resize(17);
    cases.push_back({"boot sector of 17 bytes", fixture::image({shortBoot})});

    fixture::Disk otherSize = fixture::diskA();
    otherSize.tracks[0].sectors[0].n = 2;
    cases.push_back({"boot sector with another size code", fixture::image({otherSize})});

    fixture::Disk plain = fixture::standardDisk(80, 0x00);
    cases.push_back({"Disk A only as the second disk", fixture::image({plain, fixture::diskA()})});

    Bytes beyond = fixture::image({fixture::diskA()});
    fixture::putTrackOffset(beyond, 0, 0, 0xFFFFFFF0);
    cases.push_back({"track 0 offset beyond the disk size", beyond});

    // Sizes are signed 32-bit fields: this one is negative, below every offset.
    Bytes hugeSize = fixture::image({fixture::diskA()});
    fixture::putLe32(hugeSize, fixture::kDiskSizeOffset, 0x80000000);
    cases.push_back({"disk size of 2 GiB", hugeSize});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = cutImage(c.image);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        expectNoOutputFiles();
    }
}

TEST_F(D88CutTest, MissingTrackLeavesEarlierBytesAndWarns) {
    fixture::Disk disk = fixture::diskA();
    removeTrack(disk, 39);
    const RunResult result = cutImage(fixture::image({disk}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kRecognised + kProgress);
    EXPECT_EQ(result.err,
              "d88cut: disk.d88: warning: MUS02: only 8192 of 11520 bytes were read from the disk; "
              "the rest "
              "is left over from earlier reads\n");

    // Past tracks 37 and 38 the buffer still holds MUS01's bytes, and past
    // those MUS00's.
    const Bytes mus00 = fixture::runData(31, 1, 48);
    const Bytes mus01 = fixture::runData(34, 1, 42);
    EXPECT_EQ(file("MUS02"), concat({fixture::runData(37, 1, 32), slice(mus01, 8192, 2560),
                                     slice(mus00, 10752, 768)}));
    EXPECT_EQ(file("MUS01"), mus01);
}

TEST_F(D88CutTest, DiskWithoutCutTracksStillWritesFullFiles) {
    fixture::Disk disk = fixture::diskA();
    disk.tracks.resize(1);
    const RunResult result = cutImage(fixture::image({disk}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kRecognised + kProgress);
    EXPECT_EQ(result.err,
              "d88cut: disk.d88: warning: DRIVER1: only 0 of 1024 bytes were read from the disk; "
              "the rest is "
              "left over from earlier reads\n"
              "d88cut: disk.d88: warning: DRIVER2: only 0 of 1536 bytes were read from the disk; "
              "the rest is "
              "left over from earlier reads\n"
              "d88cut: disk.d88: warning: MUS00: only 0 of 12288 bytes were read from the disk; "
              "the rest is "
              "left over from earlier reads\n"
              "d88cut: disk.d88: warning: MUS01: only 0 of 10752 bytes were read from the disk; "
              "the rest is "
              "left over from earlier reads\n"
              "d88cut: disk.d88: warning: MUS02: only 0 of 11520 bytes were read from the disk; "
              "the rest is "
              "left over from earlier reads\n");
    // Only the boot sector was ever read into the buffer.
    Bytes expected(1024, 0);
    const Bytes& boot = disk.tracks[0].sectors[0].data;
    std::copy(boot.begin(), boot.end(), expected.begin());
    EXPECT_EQ(file("DRIVER1"), expected);
    EXPECT_EQ(file("MUS00"), concat({boot, Bytes(12288 - 256, 0)}));
}

TEST_F(D88CutTest, ShortSectorIsReportedWithTheBytesItGave) {
    fixture::Disk disk = fixture::diskA();
    findTrack(disk, 30)->sectors[2].data.resize(100);  // R 3
    const RunResult result = cutImage(fixture::image({disk}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "d88cut: disk.d88: warning: DRIVER1: only 612 of 1024 bytes were read from the disk; "
              "the rest "
              "is left over from earlier reads\n");
    // R 3 delivered its 100 bytes; the rest is what the boot sector left,
    // which did not reach that far.
    EXPECT_EQ(file("DRIVER1"),
              concat({fixture::runData(30, 1, 2), slice(fixture::sectorData(30, 3), 0, 100),
                      Bytes(1024 - 612, 0)}));
    EXPECT_EQ(file("DRIVER2"), fixture::runData(30, 5, 6));
}

// A sector whose stored state is not plain gives its bytes as the image holds
// them: the files are those of the plain image, and the one warning of each
// file that took bytes from such sectors names how many and the first.
TEST_F(D88CutTest, StoredStatesAreWarnedAndTheBytesKept) {
    using Mark = testing_support::SectorMark;
    struct Case {
        const char* what;
        std::vector<Mark> marks;
        std::string err;
        std::uint8_t writeProtect = 0x00;
    };
    const std::string kKept = "; its bytes are as the image holds them\n";
    const std::vector<Case> cases = {
        {"a data CRC error",
         {{35, 3, 0, 0, 0xB0}},
         "d88cut: disk.d88: warning: MUS01: 1 sector was stored with a data CRC error (track 35 C "
         "17 H 1 "
         "R 3)" +
             kKept},
        {"an ID CRC error",
         {{30, 2, 0, 0, 0xA0}},
         "d88cut: disk.d88: warning: DRIVER1: 1 sector was stored with an ID CRC error (track 30 C "
         "15 H 0 "
         "R 2)" +
             kKept},
        {"no address mark",
         {{30, 10, 0, 0, 0xE0}},
         "d88cut: disk.d88: warning: DRIVER2: 1 sector was stored with no address mark (track 30 C "
         "15 H 0 "
         "R 10)" +
             kKept},
        {"no data mark",
         {{33, 16, 0, 0, 0xF0}},
         "d88cut: disk.d88: warning: MUS00: 1 sector was stored with no data mark (track 33 C 16 H "
         "1 R 16)" +
             kKept},
        {"the status of deleted data",
         {{37, 1, 0, 0, 0x10}},
         "d88cut: disk.d88: warning: MUS02: 1 sector was stored with the status of deleted data "
         "(track 37 C "
         "18 H 1 R 1)" +
             kKept},
        {"an unknown status",
         {{39, 13, 0, 0, 0x01}},
         "d88cut: disk.d88: warning: MUS02: 1 sector was stored with status 0x01 (track 39 C 19 H "
         "1 R 13)" +
             kKept},
        {"a deleted mark",
         {{34, 1, 0, 0x10, 0}},
         "d88cut: disk.d88: warning: MUS01: 1 sector was stored with a deleted-data mark (track 34 "
         "C 17 H 0 "
         "R 1)" +
             kKept},
        {"another deleted mark",
         {{34, 1, 0, 0x01, 0}},
         "d88cut: disk.d88: warning: MUS01: 1 sector was stored with deleted mark 0x01 (track 34 C "
         "17 H 0 "
         "R 1)" +
             kKept},
        {"single density",
         {{36, 10, 0x40, 0, 0}},
         "d88cut: disk.d88: warning: MUS01: 1 sector was stored in single density (track 36 C 18 H "
         "0 R 10)" +
             kKept},
        // High density is the media's, as double is.
        {"high density", {{36, 10, 0x01, 0, 0}}, ""},
        {"another density",
         {{36, 10, 0x02, 0, 0}},
         "d88cut: disk.d88: warning: MUS01: 1 sector was stored with density 0x02 (track 36 C 18 H "
         "0 R 10)" +
             kKept},
        {"all three",
         {{31, 1, 0x40, 0x10, 0xB0}},
         "d88cut: disk.d88: warning: MUS00: 1 sector was stored with errors or marks: 1 with a "
         "data "
         "CRC error (track 31 C 15 H 1 R 1), 1 with a deleted-data mark (track 31 C 15 H 1 R 1), "
         "1 in single density (track 31 C 15 H 1 R 1)" +
             kKept},
        {"three sectors of one file, one of another",
         {{32, 4, 0, 0x10, 0}, {31, 9, 0, 0, 0xB0}, {33, 1, 0x40, 0, 0}, {37, 2, 0, 0, 0xA0}},
         "d88cut: disk.d88: warning: MUS00: 3 sectors were stored with errors or marks: 1 with a "
         "data CRC error (track 31 C 15 H 1 R 9), 1 with a deleted-data mark (track 32 C 16 H 0 "
         "R 4), 1 in single density (track 33 C 16 H 1 R 1); their bytes are as the image holds "
         "them\n"
         "d88cut: disk.d88: warning: MUS02: 1 sector was stored with an ID CRC error (track 37 C "
         "18 H 1 "
         "R 2)" +
             kKept},
        // Mixed damage is counted by kind, errors first, each with where it
        // is first stored; a deleted sector stored with both the mark and
        // the status is one sector of one kind.
        {"a deleted sector and ten data CRC errors",
         {{31, 1, 0, 0x10, 0x10},
          {32, 1, 0, 0, 0xB0},
          {32, 2, 0, 0, 0xB0},
          {32, 3, 0, 0, 0xB0},
          {32, 4, 0, 0, 0xB0},
          {32, 5, 0, 0, 0xB0},
          {32, 6, 0, 0, 0xB0},
          {32, 7, 0, 0, 0xB0},
          {32, 8, 0, 0, 0xB0},
          {32, 9, 0, 0, 0xB0},
          {32, 10, 0, 0, 0xB0}},
         "d88cut: disk.d88: warning: MUS00: 11 sectors were stored with errors or marks: 10 with "
         "a data CRC error (first: track 32 C 16 H 0 R 1), 1 with a deleted-data mark (track 31 C "
         "15 H 1 R 1); their bytes are as the image holds them\n"},
        {"a deleted sector, by its mark and its status",
         {{36, 1, 0, 0x10, 0x10}},
         "d88cut: disk.d88: warning: MUS01: 1 sector was stored with a deleted-data mark (track 36 "
         "C 18 H 0 R 1)" +
             kKept},
        // The boot sector and the sectors that no cut reads are not warned
        // of, nor is a write-protected disk.
        {"outside every cut",
         {{0, 1, 0x40, 0x10, 0xB0},
          {0, 2, 0, 0, 0xB0},
          {36, 11, 0, 0, 0xB0},
          {39, 14, 0, 0, 0xB0},
          {40, 1, 0, 0, 0xB0}},
         "",
         0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Disk disk = fixture::diskA();
        disk.writeProtect = c.writeProtect;
        for (const Mark& mark : c.marks) {
            markSector(disk, mark);
        }
        const RunResult result = cutImage(fixture::image({disk}));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kRecognised + kProgress);
        EXPECT_EQ(result.err, c.err);
        expectCompleteFiles();
    }
}

// A cut that stops short at a record that the imaging tool could not read
// well names it in its warning, with what the image stores of it: a record of
// no data mark and no bytes, a short one with a data CRC error, whose bytes
// are also warned of, or a missing sector and the record on its track whose
// ID the tool could not read, which may be it. A missing sector with no such
// record is warned of as before.
TEST_F(D88CutTest, ShortCutNamesTheRecordWhereItStopped) {
    struct Case {
        const char* what;
        void (*change)(fixture::Disk&);
        std::string err;
    };
    const std::string rest =
        " bytes were read from the disk; the rest is left over from earlier "
        "reads; the run stopped at ";
    const std::vector<Case> cases = {
        {"a record with no data mark and no data",
         [](fixture::Disk& disk) {
             fixture::Sector& r8 = findTrack(disk, 30)->sectors[7];
             r8.data.clear();
             r8.status = 0xF0;
         },
         "d88cut: disk.d88: warning: DRIVER2: only 768 of 1536" + rest +
             "track 30 C 15 H 0 R 8, stored with no data mark (0xF0) and 0 bytes\n"},
        {"a short record with a data CRC error",
         [](fixture::Disk& disk) {
             fixture::Sector& r3 = findTrack(disk, 30)->sectors[2];
             r3.data.resize(100);
             r3.status = 0xB0;
         },
         "d88cut: disk.d88: warning: DRIVER1: only 612 of 1024" + rest +
             "track 30 C 15 H 0 R 3, stored with a data CRC error (0xB0) and 100 bytes\n"
             "d88cut: disk.d88: warning: DRIVER1: 1 sector was stored with a data CRC error "
             "(track 30 C 15 H 0 R 3); its bytes are as the image holds them\n"},
        {"an ID misread under an ID CRC error",
         [](fixture::Disk& disk) {
             fixture::Sector& r5 = findTrack(disk, 34)->sectors[4];
             r5.r = 0xF5;
             r5.status = 0xA0;
         },
         "d88cut: disk.d88: warning: MUS01: only 1024 of 10752" + rest +
             "track 34 C 17 H 0 R 5, which is missing; a record stored with an ID CRC error "
             "(0xA0) as C 17 H 0 R 245 N 1 on its track may be it\n"},
        {"a missing sector", [](fixture::Disk& disk) { findTrack(disk, 34)->sectors[4].r = 0xF5; },
         warning("MUS01", 1024, 10752)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Disk disk = fixture::diskA();
        c.change(disk);
        const RunResult result = cutImage(fixture::image({disk}));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kRecognised + kProgress);
        EXPECT_EQ(result.err, c.err);
        expectOnlyImageAndFiles();
    }
}

TEST_F(D88CutTest, ExistingFilesAreReplaced) {
    for (const ExpectedCut& expected : kCuts) {
        dir.write(expected.name, Bytes(20000, 0xEE));
    }
    const RunResult result = cutImage(fixture::image({fixture::diskA()}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expectCompleteFiles();
    expectOnlyImageAndFiles();
}

// The image itself under an output's name, or an output's name that leads to
// the image, is never replaced: the image stays as it is, and the other four
// files are cut. An output's name that is a symbolic link to anything else is
// replaced by a regular file with the mode that a new file gets, and the
// link's target is never touched; a hard link is a name of its own, which
// passes its own mode on, and its other name keeps the earlier file.
TEST_F(D88CutTest, ImageIsNeverReplacedNorTheTargetOfALink) {
    enum class Link { none, symbolic, hard };
    // What the case makes at a link's target, unless it is the image.
    enum class Target { image, folder, program, nothing, privateFile };
    struct Case {
        std::string what;
        std::string imageFile;
        // A link of `link`'s kind from `linkName` to `linkTarget`, unless
        // `link` is none.
        Link link;
        std::string linkName;
        std::string linkTarget;
        Target target;
        // The name that d88cut is given.
        std::string argument;
        // The output name that is the image, if one is.
        std::string kept;
    };
    std::vector<Case> cases;
    for (const ExpectedCut& expected : kCuts) {
        cases.push_back({std::string("the image named ") + expected.name, expected.name, Link::none,
                         "", "", Target::image, expected.name, expected.name});
    }
    cases.push_back({"the image named by a symbolic link", "DRIVER1", Link::symbolic, "img.d88",
                     "DRIVER1", Target::image, "img.d88", "DRIVER1"});
    cases.push_back({"an output name that is a symbolic link to the image", kImageName,
                     Link::symbolic, "MUS02", kImageName, Target::image, "MUS02", "MUS02"});
    cases.push_back({"an output name that is a hard link to the image", kImageName, Link::hard,
                     "MUS00", kImageName, Target::image, "MUS00", "MUS00"});
    cases.push_back({"an output name that is a symbolic link to a folder of mode 0777", kImageName,
                     Link::symbolic, "MUS00", "shared", Target::folder, kImageName, ""});
    cases.push_back({"an output name that is a symbolic link to a program of mode 0755", kImageName,
                     Link::symbolic, "MUS01", "program", Target::program, kImageName, ""});
    cases.push_back({"an output name that is a dangling symbolic link", kImageName, Link::symbolic,
                     "MUS02", "nowhere", Target::nothing, kImageName, ""});
    cases.push_back({"an output name that is a hard link to a file of mode 0700", kImageName,
                     Link::hard, "DRIVER1", "private", Target::privateFile, kImageName, ""});
    const Bytes image = fixture::image({fixture::diskA()});
    const Bytes program = toBytes("#!/bin/sh\necho hello\n");
    const Bytes privateBytes = toBytes("private");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const fs::perms fresh = static_cast<fs::perms>(0666 & ~mask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        folder.write(c.imageFile, image);
        const std::string target = folder.file(c.linkTarget);
        switch (c.target) {
            case Target::folder:
                ASSERT_TRUE(fs::create_directory(target));
                fs::permissions(target, fs::perms::all);
                break;
            case Target::program:
                folder.write(c.linkTarget, program);
                fs::permissions(target, static_cast<fs::perms>(0755));
                break;
            case Target::privateFile:
                folder.write(c.linkTarget, privateBytes);
                fs::permissions(target, fs::perms::owner_all);
                break;
            case Target::image:
            case Target::nothing:
                break;
        }
        if (c.link == Link::symbolic) {
            ASSERT_EQ(::symlink(c.linkTarget.c_str(), folder.file(c.linkName).c_str()), 0);
        } else if (c.link == Link::hard) {
            ASSERT_EQ(::link(target.c_str(), folder.file(c.linkName).c_str()), 0);
        }
        RunOptions options = inFolder({c.argument});
        options.workingDirectory = folder.path();
        const RunResult result = runTool(options);
        EXPECT_EQ(result.out, kRecognised + kProgress);
        EXPECT_EQ(readFile(folder.file(c.imageFile)), image);
        for (const ExpectedCut& expected : kCuts) {
            if (expected.name != c.kept &&
                !(kUnderWine && c.target == Target::folder && expected.name == c.linkName)) {
                SCOPED_TRACE(expected.name);
                EXPECT_EQ(readFile(folder.file(expected.name)),
                          fixture::runData(expected.track, expected.r, expected.sectors));
            }
        }
        if (!c.kept.empty()) {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "d88cut: " + c.kept + ": is the image being cut; not replaced\n");
            if (c.link == Link::symbolic) {
                EXPECT_TRUE(fs::is_symlink(folder.file(c.linkName)));
            }
            continue;
        }
        const fs::file_status replaced = fs::symlink_status(folder.file(c.linkName));
        const fs::file_status left = fs::symlink_status(target);
        if (kUnderWine && c.target == Target::folder) {
            // Wine shows a Windows program a symbolic link to a folder as the
            // folder, and Windows renames over no folder: the link stays.
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "d88cut: " + c.linkName + ": cannot write: Permission denied\n");
            EXPECT_EQ(replaced.type(), fs::file_type::symlink);
            EXPECT_TRUE(fs::is_empty(target));
            continue;
        }
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // The link is replaced by a file of its own, and what it led to is as
        // it was.
        EXPECT_EQ(replaced.type(), fs::file_type::regular);
        switch (c.target) {
            case Target::folder:
                EXPECT_EQ(left.type(), fs::file_type::directory);
                EXPECT_TRUE(fs::is_empty(target));
                break;
            case Target::program:
                EXPECT_EQ(readFile(target), program);
                break;
            case Target::privateFile:
                EXPECT_EQ(readFile(target), privateBytes);
                break;
            case Target::nothing:
                EXPECT_EQ(left.type(), fs::file_type::not_found);
                break;
            case Target::image:
                break;
        }
        if (kUnderWine) {
            // Windows files have no permission bits.
            continue;
        }
        const std::map<Target, fs::perms> targetModes = {
            {Target::folder, fs::perms::all},
            {Target::program, static_cast<fs::perms>(0755)},
            {Target::privateFile, fs::perms::owner_all},
        };
        if (targetModes.count(c.target) != 0) {
            EXPECT_EQ(left.permissions(), targetModes.at(c.target));
        }
        EXPECT_EQ(replaced.permissions(), c.link == Link::hard ? fs::perms::owner_all : fresh);
    }
}

// A file that is replaced keeps its permission bits; a new one gets those of
// the umask.
TEST_F(D88CutTest, ReplacedFileKeepsItsPermissions) {
    if (kUnderWine) {
        GTEST_SKIP() << "Windows files have no permission bits";
    }
    const struct {
        const char* name;
        fs::perms before;
    } kept[] = {
        {"DRIVER1", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"MUS00", fs::perms::owner_read},
        {"MUS01", fs::perms::all},
    };
    for (const auto& k : kept) {
        dir.write(k.name, toBytes("earlier"));
        fs::permissions(dir.file(k.name), k.before);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const fs::perms fresh = static_cast<fs::perms>(0666 & ~mask);

    const RunResult result = cutImage(fixture::image({fixture::diskA()}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expectCompleteFiles();
    for (const auto& k : kept) {
        EXPECT_EQ(fs::status(dir.file(k.name)).permissions(), k.before) << k.name;
    }
    for (const char* name : {"DRIVER2", "MUS02"}) {
        EXPECT_EQ(fs::status(dir.file(name)).permissions(), fresh) << name;
    }
}

// A file-size limit, as `ulimit -f` sets it, is a failed write as a full disk
// is: it keeps the earlier file and the next cut is tried. The limit's signal
// has its default action, which would kill the program, or is ignored already.
TEST_F(D88CutTest, FullDiskKeepsTheEarlierFile) {
    if (kUnderWine) {
        GTEST_SKIP() << "a file-size limit would bind Wine's server as well as the program";
    }
    const Bytes earlier = toBytes("the MUS00 of an earlier run");
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    for (const bool fileSizeSignal : {true, false}) {
        SCOPED_TRACE(fileSizeSignal ? "SIGXFSZ at its default action" : "SIGXFSZ ignored");
        dir.write("MUS00", earlier);
        RunOptions options = inFolder({kImageName});
        // Room for DRIVER1 and DRIVER2, not for the larger files.
        options.fileSizeLimit = 4096;
        options.fileSizeSignal = fileSizeSignal;
        const RunResult result = runTool(options);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, kRecognised + kProgress);
        EXPECT_EQ(result.err,
                  "d88cut: MUS00: cannot write: File too large\n"
                  "d88cut: MUS01: cannot write: File too large\n"
                  "d88cut: MUS02: cannot write: File too large\n");
        EXPECT_EQ(file("MUS00"), earlier);
        EXPECT_EQ(file("DRIVER1"), fixture::runData(30, 1, 4));
        EXPECT_EQ(file("DRIVER2"), fixture::runData(30, 5, 6));
        EXPECT_EQ(dir.names(),
                  (std::vector<std::string>{"DRIVER1", "DRIVER2", "MUS00", kImageName}));
    }
}

// A file system that reports a failed write only when the file is closed, as
// NFS or a quota may: the files go to a mount of badblockfs that takes every
// write and sync and fails every close. No cut passes for written, each is
// said, the earlier DRIVER1 stays whole, and no file is left of the others.
TEST_F(D88CutTest, WriteThatFailsAtItsCloseKeepsTheEarlierFile) {
    if (std::string(BADBLOCKFS_PATH).empty()) {
        GTEST_SKIP() << "built without libfuse3, so badblockfs is missing";
    }
    if (kUnderWine) {
        GTEST_SKIP() << "Wine does not pass a failed close of a POSIX file on to the Windows "
                        "program";
    }
    const Bytes earlier = toBytes("the DRIVER1 of an earlier run");
    TempDir backing;
    backing.write("DRIVER1", earlier);
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    const std::string folder = dir.file("mnt");
    testing_support::BadBlockMount mount =
        testing_support::BadBlockMount::failingClose(BADBLOCKFS_PATH, backing.path(), folder);
    if (!mount.failure().empty()) {
        GTEST_SKIP() << "FUSE cannot be mounted here: " << mount.failure();
    }
    RunOptions options = inFolder({"../" + kImageName});
    options.workingDirectory = folder;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kRecognised + kProgress);
    std::string err;
    for (const ExpectedCut& expected : kCuts) {
        err += std::string("d88cut: ") + expected.name +
               ": cannot write: " + std::strerror(ENOSPC) + "\n";
    }
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(backing.names(), std::vector<std::string>{"DRIVER1"});
    EXPECT_EQ(readFile(backing.file("DRIVER1")), earlier);
}

// An interrupt while a file is written, as a slow USB stick syncs it: the
// files go to a mount of badblockfs whose syncs each take half a second, and
// the signal comes once DRIVER1's temporary file is there. The temporary file
// is removed, the program ends of that signal, and the earlier DRIVER1 stays
// whole. A signal that was ignored as the program started, as under nohup,
// stays ignored.
TEST_F(D88CutTest, InterruptRemovesTheTemporaryFile) {
    if (std::string(BADBLOCKFS_PATH).empty()) {
        GTEST_SKIP() << "built without libfuse3, so badblockfs is missing";
    }
    struct Case {
        int signal;
        bool ignored;
    };
    std::vector<Case> cases = {{SIGINT, false}};
    // Wine passes SIGINT on to a Windows program as Ctrl-C, to the console
    // control handler; SIGTERM and SIGHUP end Wine's process without it.
    if (!kUnderWine) {
        cases.insert(cases.end(), {{SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}});
    }
    const Bytes earlier = toBytes("the DRIVER1 of an earlier run");
    const Bytes driver1 = fixture::runData(30, 1, 4);
    const Bytes image = fixture::image({fixture::diskA()});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(::strsignal(c.signal)) + (c.ignored ? ", ignored" : ""));
        // The files that d88cut writes, and the image beside the mount.
        TempDir backing;
        backing.write("DRIVER1", earlier);
        TempDir outside;
        outside.write(kImageName, image);
        const std::string folder = outside.file("mnt");
        testing_support::BadBlockMount mount =
            testing_support::BadBlockMount::slowSync(BADBLOCKFS_PATH, backing.path(), folder, 500);
        if (!mount.failure().empty()) {
            GTEST_SKIP() << "FUSE cannot be mounted here: " << mount.failure();
        }
        RunOptions options = inFolder({"../" + kImageName});
        options.workingDirectory = folder;
        if (c.ignored) {
            options.ignoredSignals = {c.signal};
        }
        const std::string temporary = backing.file("DRIVER1.tmp0");
        bool signalled = false;
        options.whileRunning = [&](pid_t pid) {
            for (int waited = 0; waited < 10000; ++waited) {
                struct stat status;
                if (::stat(temporary.c_str(), &status) == 0) {
                    signalled = ::kill(pid, c.signal) == 0;
                    return;
                }
                ::usleep(1000);
            }
        };
        const RunResult result = runTool(options);
        ASSERT_TRUE(signalled) << "no " << temporary << " came";
        if (c.ignored) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, kRecognised + kProgress);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(backing.names(),
                      (std::vector<std::string>{"DRIVER1", "DRIVER2", "MUS00", "MUS01", "MUS02"}));
            continue;
        }
        EXPECT_EQ(result.err, "");
        if (!kUnderWine) {
            // The signal is taken once the sync returns, before the rename.
            EXPECT_EQ(result.signal, c.signal);
            EXPECT_EQ(result.out, kRecognised + "cutting ... DRIVER1\n");
            EXPECT_EQ(backing.names(), std::vector<std::string>{"DRIVER1"});
            EXPECT_EQ(readFile(backing.file("DRIVER1")), earlier);
            continue;
        }
        // Windows ends the program with STATUS_CONTROL_C_EXIT, of which Wine
        // keeps the low byte. The handler runs in a thread of its own, which
        // Wine starts while the program goes on: DRIVER1 may be replaced, and
        // the next cut begun, by then. Wine's server removes the temporary
        // file once the program's handles are closed.
        EXPECT_EQ(result.status, 0x3A);
        const std::string whole = kRecognised + kProgress;
        const std::string started = kRecognised + "cutting ... DRIVER1\n";
        EXPECT_TRUE(result.out.compare(0, started.size(), started) == 0 &&
                    whole.compare(0, result.out.size(), result.out) == 0)
            << result.out;
        const auto temporaryLeft = [&backing] {
            const std::vector<std::string> names = backing.names();
            return std::any_of(names.begin(), names.end(), [](const std::string& name) {
                return name.find(".tmp") != std::string::npos;
            });
        };
        for (int waited = 0; waited < 2000 && temporaryLeft(); waited += 10) {
            ::usleep(10000);
        }
        EXPECT_FALSE(temporaryLeft()) << ::testing::PrintToString(backing.names());
        const Bytes left = readFile(backing.file("DRIVER1"));
        EXPECT_TRUE(left == earlier || left == driver1) << left.size() << " bytes";
        for (const ExpectedCut& expected : kCuts) {
            bool exists = false;
            const Bytes written = readFile(backing.file(expected.name), &exists);
            if (exists && std::string(expected.name) != "DRIVER1") {
                EXPECT_EQ(written, fixture::runData(expected.track, expected.r, expected.sectors))
                    << expected.name;
            }
        }
    }
}

TEST_F(D88CutTest, FolderTakingAnOutputNameIsReportedAndTheRestIsCut) {
    ASSERT_EQ(::mkdir(dir.file("MUS01").c_str(), 0755), 0);
    const RunResult result = cutImage(fixture::image({fixture::diskA()}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kRecognised + kProgress);
    // Windows refuses to rename over a folder as it refuses any access.
    EXPECT_EQ(result.err, std::string("d88cut: MUS01: cannot write: ") +
                              (kUnderWine ? "Permission denied" : "Is a directory") + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("MUS01").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(file("MUS02"), fixture::runData(37, 1, 45));
    expectOnlyImageAndFiles();
}

// With both streams in one file, as under `>log 2>&1`, each file's progress
// line comes before the messages about that file.
TEST_F(D88CutTest, ProgressLineComesBeforeTheMessagesAboutItsFile) {
    fixture::Disk noTrack39 = fixture::diskA();
    removeTrack(noTrack39, 39);
    struct Case {
        const char* what;
        Bytes image;
        // A folder that takes an output's name, or none.
        std::string folder;
        std::string out;
    };
    const Case cases[] = {
        {"a warning about MUS02", fixture::image({noTrack39}), "",
         kRecognised + kProgress + warning("MUS02", 8192, 11520)},
        {"a failed write of MUS01", fixture::image({fixture::diskA()}), "MUS01",
         kRecognised +
             "cutting ... DRIVER1\ncutting ... DRIVER2\ncutting ... MUS00\ncutting ... MUS01\n"
             "d88cut: MUS01: cannot write: " +
             (kUnderWine ? "Permission denied" : "Is a directory") + "\ncutting ... MUS02\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        folder.write(kImageName, c.image);
        if (!c.folder.empty()) {
            ASSERT_EQ(::mkdir(folder.file(c.folder).c_str(), 0755), 0);
        }
        RunOptions options = inFolder({kImageName});
        options.workingDirectory = folder.path();
        options.errorToOutput = true;
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, c.folder.empty() ? 0 : 1);
        EXPECT_EQ(result.out, c.out);
    }
}

// Where no temporary file can be made, each cut says which one it could not
// make, and an earlier file stays as it was: in a folder without write
// permission, and on a read-only file system, a mount of badblockfs.
TEST_F(D88CutTest, TemporaryFileThatCannotBeMadeIsNamed) {
    const auto expectEveryCutNamed = [](const RunResult& result, const std::string& reason) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, kRecognised + kProgress);
        std::string err;
        for (const ExpectedCut& expected : kCuts) {
            err += std::string("d88cut: ") + expected.name + ": cannot create the temporary file " +
                   expected.name + ".tmp0: " + reason + "\n";
        }
        EXPECT_EQ(result.err, err);
    };
    std::string skipped;
    int ran = 0;
    const Bytes image = fixture::image({fixture::diskA()});
    if (::geteuid() == 0) {
        skipped += "root may write into any folder; ";
    } else {
        SCOPED_TRACE("a folder without write permission");
        TempDir folder;
        folder.write(kImageName, image);
        const Bytes earlier = toBytes("earlier DRIVER1");
        folder.write("DRIVER1", earlier);
        ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
        RunOptions options = inFolder({kImageName});
        options.workingDirectory = folder.path();
        expectEveryCutNamed(runTool(options), "Permission denied");
        ++ran;
        EXPECT_EQ(readFile(folder.file("DRIVER1")), earlier);
    }
    if (std::string(BADBLOCKFS_PATH).empty()) {
        skipped += "built without libfuse3, so badblockfs is missing";
    } else {
        SCOPED_TRACE("a read-only file system");
        const std::string backing = dir.write("backing.d88", image);
        testing_support::BadBlockMount mount(BADBLOCKFS_PATH, backing, dir.file("mnt"), 0, 0,
                                             false);
        if (!mount.failure().empty()) {
            skipped += "FUSE cannot be mounted here: " + mount.failure();
        } else {
            RunOptions options = inFolder({kImageName});
            options.workingDirectory = dir.file("mnt");
            // Wine gives a Windows program a read-only file system as a
            // refused access.
            expectEveryCutNamed(runTool(options),
                                kUnderWine ? "Permission denied" : "Read-only file system");
            ++ran;
        }
    }
    // A case that ran is enough for the test to count.
    if (ran == 0) {
        GTEST_SKIP() << skipped;
    }
}

// Temporary names that other files take, left by runs that were killed or
// made by runs beside this one, are passed over, however many there are, and
// left as they are.
TEST_F(D88CutTest, TemporaryNamesTakenByOtherFilesAreLeftAlone) {
    const Bytes stranger = toBytes("not ours");
    std::vector<std::string> strangers;
    for (int number = 0; number < 100; ++number) {
        strangers.push_back("DRIVER1.tmp" + std::to_string(number));
        dir.write(strangers.back(), stranger);
    }
    for (int number = 0; number < 300; ++number) {
        strangers.push_back("MUS00.tmp" + std::to_string(number));
        dir.write(strangers.back(), stranger);
    }
    // A folder, and a symbolic link that leads nowhere, take a name as well.
    ASSERT_EQ(::mkdir(dir.file("MUS01.tmp0").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", dir.file("MUS01.tmp1").c_str()), 0);
    const RunResult result = cutImage(fixture::image({fixture::diskA()}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const std::string& name : strangers) {
        ASSERT_EQ(file(name), stranger) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir.file("MUS01.tmp0")));
    EXPECT_TRUE(fs::is_symlink(dir.file("MUS01.tmp1")));
    expectCompleteFiles();
    std::vector<std::string> names = {"DRIVER1", "DRIVER2",  "MUS00",      "MUS01",
                                      "MUS02",   kImageName, "MUS01.tmp0", "MUS01.tmp1"};
    names.insert(names.end(), strangers.begin(), strangers.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names);
}

TEST_F(D88CutTest, BootSectorCutShortByTheEndOfTheFileIsStillRecognised) {
    // Track 0 is stored last, and the file ends 64 bytes into its boot sector;
    // the cuts after it read earlier parts of the file.
    fixture::Disk disk = fixture::diskA();
    std::rotate(disk.tracks.begin(), disk.tracks.begin() + 1, disk.tracks.end());
    disk.tracks.back().sectors.resize(1);
    Bytes image = fixture::image({disk});
    image.resize(image.size() - 256 + 64);
    const RunResult result = cutImage(image);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kRecognised + kProgress);
    EXPECT_EQ(result.err, "");
    expectCompleteFiles();
}

// The file offset of record `r` of track `track` in fixture::smallDiskA(),
// which stores track 0 and then tracks 30 to 39, 16 records of 272 bytes each.
std::size_t smallDiskARecord(int track, int r) {
    const std::size_t stored = track == 0 ? 0 : static_cast<std::size_t>(track - 29);
    return fixture::kDiskHeaderSize + (stored * 16 + static_cast<std::size_t>(r - 1)) * 272;
}

// The warnings that a prefix of `length` bytes of fixture::smallDiskA() gives:
// a cut reads as many bytes as the prefix holds of its sectors, up to the
// first sector whose header the prefix does not hold whole.
std::string expectedWarnings(std::size_t length) {
    std::string warnings;
    for (const ExpectedCut& expected : kCuts) {
        int fromDisk = 0;
        for (int i = 0; i < expected.sectors; ++i) {
            const int r = (expected.r - 1 + i) % 16 + 1;
            const int track = expected.track + (expected.r - 1 + i) / 16;
            const std::size_t data = smallDiskARecord(track, r) + fixture::kSectorHeaderSize;
            if (length < data) {
                break;
            }
            fromDisk += static_cast<int>(std::min<std::size_t>(length - data, 256));
        }
        if (fromDisk < 256 * expected.sectors) {
            warnings += warning(expected.name, fromDisk, 256 * expected.sectors);
        }
    }
    return warnings;
}

// Prefixes of a small Disk A go to the tool: at a stride that falls on a
// different point of a record each time, at the bytes where recognition
// begins, and whole. The tool always exits; a prefix that stops before the
// end of the signature ends silently without files, every longer one gives the
// five files at full length, and a warning for each that it holds only in
// part.
TEST_F(D88CutTest, TruncatedImageEndsSilentlyOrCutsFullFiles) {
    if (kUnderWine) {
        GTEST_SKIP() << "hundreds of starts of Wine would take minutes; the reader's own sweep "
                        "covers every prefix";
    }
    const Bytes whole = fixture::image({fixture::smallDiskA()});
    ASSERT_EQ(whole.size(), smallDiskARecord(40, 1));
    // The signature ends with byte 17 of the boot sector's data.
    const std::size_t signatureEnd = fixture::kDiskHeaderSize + fixture::kSectorHeaderSize + 18;
    std::vector<std::size_t> lengths = {signatureEnd - 1, signatureEnd, whole.size(),
                                        whole.size() - 1};
    for (std::size_t length = 0; length < whole.size(); length += 193) {
        lengths.push_back(length);
    }
    for (const std::size_t length : lengths) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const RunResult result = cutImage(slice(whole, 0, length));
        ASSERT_EQ(result.status, 0) << result.err;
        if (length < signatureEnd) {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "");
            expectNoOutputFiles();
            continue;
        }
        EXPECT_EQ(result.out, kRecognisedUtf8 + kProgress);
        EXPECT_EQ(result.err, expectedWarnings(length));
        for (const ExpectedCut& expected : kCuts) {
            EXPECT_EQ(file(expected.name).size(), 256 * static_cast<std::size_t>(expected.sectors))
                << expected.name;
            std::remove(dir.file(expected.name).c_str());
        }
        expectNoOutputFiles();
    }
}

// The file ends inside the last sector of MUS02, track 39 R 13: its header
// is whole, so the sector counts as read, yet the bytes past the end of the
// file are the buffer's earlier ones, and the warning counts only those that
// the file held.
TEST_F(D88CutTest, LastSectorCutShortByTheEndOfTheFileIsWarned) {
    const Bytes whole = fixture::image({fixture::diskA()});
    // The record of track 39 R 13 in a disk that stores all 80 tracks in
    // order.
    const std::size_t record = fixture::standardRecordOffset(39, 13);
    const std::size_t data = record + fixture::kSectorHeaderSize;
    struct Case {
        const char* what;
        std::size_t length;
        int fromDisk;
    };
    const Case cases[] = {
        {"inside the header", record + 8, 11264},
        {"after the header", data, 11264},
        {"200 bytes before the end of the data", data + 56, 11320},
        {"1 byte before the end of the data", data + 255, 11519},
        {"at the end of the data", data + 256, 11520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = cutImage(slice(whole, 0, c.length));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kRecognised + kProgress);
        EXPECT_EQ(result.err, c.fromDisk < 11520 ? warning("MUS02", c.fromDisk, 11520) : "");
        const Bytes mus02 = file("MUS02");
        EXPECT_EQ(slice(mus02, 0, static_cast<std::size_t>(c.fromDisk)),
                  slice(fixture::runData(37, 1, 45), 0, static_cast<std::size_t>(c.fromDisk)));
        EXPECT_EQ(file("MUS01"), fixture::runData(34, 1, 42));
    }
}

// An image that comes through a pipe or a FIFO gives byte for byte what the
// same bytes give from a file.
TEST_F(D88CutTest, PipeAndFifoGiveWhatTheFileGives) {
    if (kUnderWine) {
        GTEST_SKIP() << "/dev/stdin and FIFOs are POSIX paths";
    }
    fixture::Disk other = fixture::diskA();
    other.tracks[0].sectors[0].data[1] = 'X';
    const Bytes whole = fixture::image({fixture::diskA()});
    const struct {
        const char* what;
        Bytes image;
    } cases[] = {
        {"Disk A", whole},
        {"Disk A cut short", slice(whole, 0, 150000)},
        {"not Disk A", fixture::image({other})},
        {"empty", {}},
    };
    const auto filesOf = [this] {
        std::vector<Bytes> files;
        for (const ExpectedCut& expected : kCuts) {
            files.push_back(file(expected.name));
            std::remove(dir.file(expected.name).c_str());
        }
        return files;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult fromFile = cutImage(c.image);
        const std::vector<Bytes> filesFromFile = filesOf();
        std::remove(dir.file(kImageName).c_str());

        RunOptions piped = inFolder({"/dev/stdin"});
        piped.input = &c.image;
        RunOptions fifo = inFolder({"image.fifo"});
        fifo.input = &c.image;
        fifo.inputFifos = {dir.file("image.fifo")};
        for (const RunOptions& options : {piped, fifo}) {
            SCOPED_TRACE(options.argv[1]);
            const RunResult result = runTool(options);
            EXPECT_EQ(result.status, fromFile.status);
            EXPECT_EQ(result.out, fromFile.out);
            // The messages name the image as the command line does.
            std::string err = fromFile.err;
            for (std::size_t at = 0; (at = err.find(kImageName, at)) != std::string::npos;) {
                err.replace(at, kImageName.size(), options.argv[1]);
                at += options.argv[1].size();
            }
            EXPECT_EQ(result.err, err);
            EXPECT_EQ(filesOf(), filesFromFile);
        }
        std::remove(dir.file("image.fifo").c_str());
    }
}

TEST_F(D88CutTest, StreamBeyondTheMemoryBoundIsRefused) {
    if (kUnderWine) {
        GTEST_SKIP() << "/dev/stdin is a POSIX path";
    }
    // Disk A at the start, and more than 128 MiB in all.
    Bytes image = fixture::image({fixture::diskA()});
    image.resize((std::size_t{128} << 20) + 1);
    RunOptions options = inFolder({"/dev/stdin"});
    options.input = &image;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "d88cut: /dev/stdin: cannot read: a stream is read into memory only up to 128 MiB\n");
    EXPECT_TRUE(dir.names().empty());
}

// A stream is held in about its own size, and one of exactly the bound is
// read whole.
TEST_F(D88CutTest, StreamTakesAboutItsOwnSizeInMemory) {
    if (kUnderWine) {
        GTEST_SKIP() << "/dev/stdin is a POSIX path";
    }
    const struct {
        const char* what;
        std::size_t size;
        long peakMib;
    } cases[] = {
        {"64 MiB", std::size_t{64} << 20, 80},
        {"128 MiB, the most that is read", std::size_t{128} << 20, 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Disk A at the start, zero bytes after it.
        Bytes image = fixture::image({fixture::diskA()});
        image.resize(c.size);
        RunOptions options = inFolder({"/dev/stdin"});
        options.input = &image;
        options.measured = true;
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kRecognised + kProgress);
        EXPECT_EQ(result.err, "");
        expectCompleteFiles();
        if (testing_support::kPeakMemoryIsTheProgramsOwn) {
            EXPECT_GT(result.peakKiB, 0);
            EXPECT_LT(result.peakKiB, c.peakMib << 10);
        }
        for (const ExpectedCut& expected : kCuts) {
            std::remove(dir.file(expected.name).c_str());
        }
    }
}

TEST_F(D88CutTest, FailedWriteToStandardOutputIsReported) {
    if (kUnderWine) {
        GTEST_SKIP() << "/dev/full is a Linux device";
    }
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    RunOptions options = inFolder({kImageName});
    options.outputFile = "/dev/full";
    const RunResult result = runTool(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "d88cut: cannot write the output: No space left on device\n");
    // The files do not depend on the messages.
    expectCompleteFiles();
}

// A reader of standard output that has gone, as in `d88cut x.d88 | head -c 1`,
// does not stop the cuts.
TEST_F(D88CutTest, ClosedStandardOutputIsReportedAndTheFilesAreWritten) {
    dir.write(kImageName, fixture::image({fixture::diskA()}));
    RunOptions options = inFolder({kImageName});
    options.closedOutput = true;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.status, 1);
    // The C runtime of Windows gives no EPIPE for a pipe being closed, and
    // reports it as EINVAL.
    EXPECT_EQ(result.err, std::string("d88cut: cannot write the output: ") +
                              (kUnderWine ? "Invalid argument" : "Broken pipe") + "\n");
    expectCompleteFiles();
    expectOnlyImageAndFiles();
}

// Each cut track holds 65,519 zero-length records in front of its 16
// sectors, and every header claims the largest sector count, so that each
// search for a sector examines every record before it. The CPU time is
// measured against that of the same records with each track's sectors in
// front, which every search finds at once, run just before it, so that the
// bound holds in any build on a busy machine: the cut takes 6 to 32 times as
// long in Release, Debug and sanitizer builds, and a reader that read each
// header from the file took 1,700 times as long.
// Programs that run in parallel and share one pipe for both their streams,
// as `xargs -P` runs them, never tear a line: every line that comes out is
// one that a run alone writes, each as many times as the runs write it.
TEST_F(D88CutTest, ParallelRunsOnOnePipeTearNoLine) {
    if (kUnderWine) {
        GTEST_SKIP() << "the runs share a POSIX pipe";
    }
    // A worn Disk A: a sector with an error in every cut and a track that
    // MUS02 lacks, so that each run warns on most of its lines.
    fixture::Disk disk = fixture::diskA();
    for (const testing_support::SectorMark& mark : {testing_support::SectorMark{30, 2, 0, 0, 0xB0},
                                                    {30, 7, 0, 0x10, 0x10},
                                                    {32, 5, 0, 0, 0xA0},
                                                    {35, 9, 0x40, 0, 0},
                                                    {37, 3, 0, 0, 0xF0}}) {
        markSector(disk, mark);
    }
    removeTrack(disk, 39);
    dir.write("worn.d88", fixture::image({disk}));
    const std::string d88cut = "\"" + kTool + "\"";
    const std::string d88info = "\"" + std::string(D88INFO_PATH) + "\"";
    // Each run cuts in a folder of its own, beside a run that cannot open
    // its image and d88info on the worn image and a missing one.
    testing_support::expectNoTornLines(
        dir.path(), "mkdir -p r$i; (cd r$i && exec " + d88cut + " ../worn.d88) & (exec " + d88cut +
                        " missing.d88) & (exec " + d88info + " --tracks worn.d88 missing.d88) &");
}

TEST_F(D88CutTest, TracksOfManyEmptyRecordsAreCutQuickly) {
    if (kUnderWine) {
        GTEST_SKIP() << "Wine's start-up time would blur the measure of the reader";
    }
    const auto image = [](bool sectorsFirst) {
        fixture::Disk disk = fixture::diskA();
        for (int t = 30; t <= 39; ++t) {
            fixture::Track* track = findTrack(disk, t);
            std::vector<fixture::Sector> sectors(65519);
            for (fixture::Sector& filler : sectors) {
                filler.c = 0xFF;
            }
            sectors.insert(sectorsFirst ? sectors.begin() : sectors.end(), track->sectors.begin(),
                           track->sectors.end());
            for (fixture::Sector& sector : sectors) {
                sector.sectorCount = 65535;
            }
            track->sectors = sectors;
        }
        return fixture::image({disk});
    };
    const auto cpuSeconds = [this](const Bytes& bytes) {
        dir.write(kImageName, bytes);
        RunOptions options = inFolder({kImageName});
        options.measured = true;
        const RunResult result = runTool(options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        expectCompleteFiles();
        for (const ExpectedCut& expected : kCuts) {
            std::remove(dir.file(expected.name).c_str());
        }
        return result.cpuSeconds;
    };
    const double plain = cpuSeconds(image(true));
    const double crafted = cpuSeconds(image(false));
    EXPECT_GT(plain, 0);
    EXPECT_LE(crafted, 200 * plain) << "the sectors in front took " << plain << " s";
}

// A failing disk: the image lies on badblockfs, a FUSE file system that fails
// every read request that touches a bad spot, whole, with EIO, as a disk with
// a bad block does, and d88cut and d88info read it through the kernel as any
// file. The file system serves each read as the program asks for it, with no
// page cache or read-ahead to make the requests larger or smaller.
struct BadBlock {
    // The name of the case, and what it shows.
    std::string name;
    Bytes image;
    long long first;
    long long count;
    int status;
    bool recognised;
    // The message after "d88cut: mnt/disk.d88: ".
    std::string err;
    // The files written, each of them exact.
    std::vector<std::string> written;
    // A request that starts before the bad bytes gets the bytes before them,
    // and only the next one fails.
    bool shortBeforeBadSpot = false;
    // Lines that d88info --tracks shows of the disk; the first is shown
    // without --tracks too.
    std::vector<std::string> infoLines = {};
};

// The name alone, in the test's name and in its messages.
void PrintTo(const BadBlock& badBlock, std::ostream* out) { *out << badBlock.name; }

std::vector<BadBlock> badBlocks() {
    // Where each track of fixture::diskA() starts in the file.
    const auto trackStart = [](int track) {
        return static_cast<long long>(fixture::standardRecordOffset(track));
    };
    // Track 0 stored last: the boot sector lies beyond the first read of the
    // file, which finds the disk.
    fixture::Disk bootLast = fixture::diskA();
    std::rotate(bootLast.tracks.begin(), bootLast.tracks.begin() + 1, bootLast.tracks.end());
    const Bytes bootLastImage = fixture::image({bootLast});
    const long long bootData = static_cast<long long>(bootLastImage.size()) - 16 * 272 +
                               static_cast<long long>(fixture::kSectorHeaderSize);
    const std::string cannotRead = "cannot read: Input/output error\n";
    return {
        // The four other files lie on either side of the bad block, within
        // one window of the reader.
        {"InMus01",
         fixture::image({fixture::diskA()}),
         trackStart(35),
         1,
         1,
         true,
         cannotRead,
         {"DRIVER1", "DRIVER2", "MUS00", "MUS02"}},
        {"InTheHeaderOfDisk1",
         fixture::image({fixture::diskA(), fixture::standardDisk(80, 0x00)}),
         trackStart(80),
         static_cast<long long>(fixture::kDiskHeaderSize),
         0,
         true,
         "warning: cannot read past disk 0: Input/output error\n",
         {"DRIVER1", "DRIVER2", "MUS00", "MUS01", "MUS02"}},
        {"InTheBootSector", bootLastImage, bootData + 8, 1, 1, false, cannotRead, {}},
        // A read that stops short of the bad block is no end of the file.
        {"InMus01AfterAShortRead",
         fixture::image({fixture::diskA()}),
         trackStart(35),
         1,
         1,
         true,
         cannotRead,
         {"DRIVER1", "DRIVER2", "MUS00", "MUS02"},
         true},
        // The signature came through, the rest of the boot sector did not:
        // the disk is Disk A, the cuts are made, and the run fails.
        {"InTheBootSectorAfterTheSignature",
         bootLastImage,
         bootData + 100,
         1,
         1,
         true,
         cannotRead,
         {"DRIVER1", "DRIVER2", "MUS00", "MUS01", "MUS02"},
         true},
        // The tracks of MUS00, MUS01 and MUS02 but the last, which d88info
        // lists as tracks that cannot be read, of sectors unknown.
        {"OverTracks31To38",
         fixture::image({fixture::diskA()}),
         trackStart(31),
         trackStart(39) - trackStart(31),
         1,
         true,
         cannotRead,
         {"DRIVER1", "DRIVER2"},
         false,
         {"    tracks 31-38: cannot read: Input/output error; their sectors are unknown",
          "    80 tracks present, 1152 sectors, usual size code 1",
          "    track  30: C 15 H 0, 16 sectors, R 1-16, N 1",
          "    track  31: cannot read: Input/output error",
          "    track  38: cannot read: Input/output error",
          "    track  39: C 19 H 1, 16 sectors, R 1-16, N 1"}},
    };
}

class FailingDiskTest : public ::testing::TestWithParam<BadBlock> {
protected:
    void SetUp() override {
        if (kUnderWine) {
            GTEST_SKIP() << "the file system is mounted the Linux way";
        }
        if (std::string(BADBLOCKFS_PATH).empty()) {
            GTEST_SKIP() << "built without libfuse3, so badblockfs is missing";
        }
    }

    TempDir dir;
};

TEST_P(FailingDiskTest, SpoilsOnlyWhatNeedsTheBadBlock) {
    const BadBlock& c = GetParam();
    const std::string image = "mnt/" + kImageName;
    const std::string backing = dir.write("backing.d88", c.image);
    testing_support::BadBlockMount mount(BADBLOCKFS_PATH, backing, dir.file("mnt"), c.first,
                                         c.count, c.shortBeforeBadSpot);
    if (!mount.failure().empty()) {
        GTEST_SKIP() << "FUSE cannot be mounted here: " << mount.failure();
    }
    RunOptions options;
    options.argv = {"d88cut", image};
    options.environment = {kUtf8};
    options.workingDirectory = dir.path();
    const RunResult result = testing_support::run(kTool, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.recognised ? kRecognisedUtf8 + kProgress : "");
    EXPECT_EQ(result.err, "d88cut: " + image + ": " + c.err);
    std::vector<std::string> names = {"backing.d88", "mnt"};
    for (const ExpectedCut& expected : kCuts) {
        if (std::find(c.written.begin(), c.written.end(), expected.name) != c.written.end()) {
            names.push_back(expected.name);
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(readFile(dir.file(expected.name)),
                      fixture::runData(expected.track, expected.r, expected.sectors));
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names);

    // d88info tells of the failure and goes on to its end.
    options.argv = {"d88info", image};
    const RunResult info = testing_support::run(D88INFO_PATH, options);
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.err.find("Input/output error"), std::string::npos) << info.err;
    if (!c.infoLines.empty()) {
        EXPECT_NE(("\n" + info.out).find("\n" + c.infoLines[0] + "\n"), std::string::npos)
            << info.out;
        options.argv = {"d88info", "--tracks", image};
        const RunResult tracks = testing_support::run(D88INFO_PATH, options);
        for (const std::string& line : c.infoLines) {
            EXPECT_NE(("\n" + tracks.out).find("\n" + line + "\n"), std::string::npos)
                << line << " in:\n"
                << tracks.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BadBlock, FailingDiskTest, ::testing::ValuesIn(badBlocks()),
                         [](const ::testing::TestParamInfo<BadBlock>& info) {
                             return info.param.name;
                         });

}  // namespace
