// SPDX-License-Identifier: MIT
// d88cut: recognises Disk A in a D88 image file and cuts its five data files
// out of it into the current folder.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/commandlinetext.h"
#include "console/shiftjistext.h"
#include "console/standardoutput.h"
#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "outputfile.h"
#include "platform/platform.h"

namespace d88::cutter {
namespace {

// ファイルをオープンできません.
constexpr std::string_view kCannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.";

// Disk Aを認識しました.
constexpr std::string_view kRecognised =
    "Disk A\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.";

// The name in messages, and in the usage line when the command line carries
// none.
constexpr const char* kProgramName = "d88cut";

// The usage line of a wrong command line keeps the system's own words; the
// help has one of its own.
constexpr const char* kHelp =
    "Usage: d88cut [--] IMAGE\n"
    "\n"
    "Recognises Disk A in the D88 image IMAGE and cuts its five data files,\n"
    "DRIVER1, DRIVER2, MUS00, MUS01 and MUS02, into the current folder. Each file\n"
    "is written to NAME.tmpN beside it and renamed over NAME once it is whole; a\n"
    "NAME.tmpN left by a run that was killed is safe to delete.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end the options: the argument after it is the image, even one\n"
    "             named --help; any other argument is the image as it is\n"
    "\n"
    "Exit status: 0 when the five files were written or the image is not Disk A,\n"
    "1 when the image could not be opened or read, a file could not be written or\n"
    "the output could not be written, or for a wrong command line.\n";

// The reader of the image named on the command line, for the whole run; its
// destructor closes the file at exit.
D88Image image;

// The recognition and the cuts of that image, into one staging buffer for
// the whole run.
diska::Cutter cutter(image);

// The image as the command line names it, for messages.
const char* imagePath = "";

// The file that the reader has open, when the system can tell which it is:
// no cut replaces it.
platform::FileId imageId;
bool imageIdKnown = false;

// A failed read of the image is said once, however many cuts it spoils.
bool readErrorReported = false;

void reportReadError(int error) {
    if (readErrorReported) {
        return;
    }
    readErrorReported = true;
    std::fprintf(stderr, "%s: ", kProgramName);
    console::writeCommandLineText(stderr, imagePath);
    std::fprintf(stderr, ": cannot read: %s\n", errorText(error).c_str());
}

// A byte of a header as two hex digits after "0x".
std::string hexByte(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// What a sector's stored state says, as "was stored" goes on: "with a data
// CRC error", "with status 0x01 and a deleted-data mark, in single density".
std::string stateWords(const SectorState& state) {
    std::string with;
    switch (state.status) {
        case 0x00:
            break;
        case 0x10:
            with = "the status of deleted data";
            break;
        case 0xA0:
            with = "an ID CRC error";
            break;
        case 0xB0:
            with = "a data CRC error";
            break;
        case 0xE0:
            with = "no address mark";
            break;
        case 0xF0:
            with = "no data mark";
            break;
        default:
            with = "status " + hexByte(state.status);
            break;
    }
    if (state.deletedMark != 0) {
        with += with.empty() ? "" : " and ";
        with += state.deletedMark == 0x10 ? "a deleted-data mark"
                                          : "deleted mark " + hexByte(state.deletedMark);
    }
    std::string words = with.empty() ? "" : "with " + with;
    if (state.density != 0) {
        words += words.empty() ? "" : ", ";
        words +=
            state.density == 0x40 ? "in single density" : "with density " + hexByte(state.density);
    }
    return words;
}

// Says that a cut took bytes from sectors whose stored state is not plain,
// such as one that the imaging tool read with a CRC error: the file holds
// them as the image does, which may not be what the disk held.
void warnOfStates(const diska::CutEntry& cut, const diska::CutResult& got) {
    if (got.flaggedSectors == 0) {
        return;
    }
    const SectorAddress& at = got.firstFlagged;
    const std::string words = stateWords(got.firstFlaggedState);
    if (got.flaggedSectors == 1) {
        std::fprintf(stderr, "%s: warning: %s: 1 sector was stored %s", kProgramName, cut.name,
                     words.c_str());
    } else {
        std::fprintf(stderr,
                     "%s: warning: %s: %d sectors were stored with errors or marks, the first %s",
                     kProgramName, cut.name, got.flaggedSectors, words.c_str());
    }
    std::fprintf(stderr, " (track %d C %d H %d R %d); %s bytes are as the image holds them\n",
                 at.track, at.c, at.h, at.r, got.flaggedSectors == 1 ? "its" : "their");
}

// Reads one cut and writes its file. Returns false when the image could not
// be read or the file could not be written; no file is written for a cut
// whose read failed.
bool cutFile(const diska::CutEntry& cut) {
    const diska::CutResult got = cutter.cut(cut);
    std::printf("cutting ... %s\n", cut.name);
    // The progress line comes before any message about this file, even when
    // both streams go to one place.
    console::flushStandardOutput();
    if (got.error != 0) {
        reportReadError(got.error);
        return false;
    }
    if (!got.complete) {
        std::fprintf(stderr,
                     "%s: warning: %s: only %d of %d bytes were read from the disk; the rest is "
                     "left over from earlier reads\n",
                     kProgramName, cut.name, got.fromDisk, cut.length);
    }
    warnOfStates(cut, got);
    const Replacement replacement =
        replaceFile(cut.name, got.bytes, got.size, imageIdKnown ? &imageId : nullptr);
    switch (replacement.outcome) {
        case Replaced::written:
            return true;
        case Replaced::isKept:
            std::fprintf(stderr, "%s: %s: is the image being cut; not replaced\n", kProgramName,
                         cut.name);
            return false;
        case Replaced::notCreated:
            std::fprintf(stderr, "%s: %s: cannot create the temporary file %s: %s\n", kProgramName,
                         cut.name, replacement.temporary.c_str(), std::strerror(replacement.error));
            return false;
        case Replaced::failed:
            break;
    }
    std::fprintf(stderr, "%s: %s: cannot write: %s\n", kProgramName, cut.name,
                 std::strerror(replacement.error));
    return false;
}

// Recognises the image and cuts it. Returns the exit status.
int cut(const char* path) {
    imagePath = path;
    // The file is identified as it was opened, so that a rename during the run
    // cannot pass another file off as the image.
    std::FILE* file = platform::openForReading(path);
    if (file != nullptr) {
        imageIdKnown = platform::fileIdOf(file, imageId);
    }
    if (file == nullptr || !image.openFile(file)) {
        console::writeShiftJis(stderr, kCannotOpen, console::Unshowable::kKeepShiftJis);
        std::fputc('\n', stderr);
        return 1;
    }
    const diska::Recognition recognition = cutter.recognise();
    if (!recognition.diskA()) {
        if (image.error() != 0) {
            reportReadError(image.error());
            return 1;
        }
        return 0;
    }
    console::writeShiftJis(stdout, kRecognised, console::Unshowable::kKeepShiftJis);
    std::fputc('\n', stdout);
    if (const int error = recognition.errorAfterSignature(); error != 0) {
        reportReadError(error);
    }

    bool allDone = true;
    for (const diska::CutEntry& entry : diska::cutTable) {
        allDone = cutFile(entry) && allDone;
    }
    // Disk A was selected and the boot sector and the cuts report their own
    // failures, so a failure that none of them reported was the scan's look
    // for the disks after the first: no byte of the files depends on it.
    if (image.error() != 0 && !readErrorReported) {
        std::fprintf(stderr, "%s: ", kProgramName);
        console::writeCommandLineText(stderr, imagePath);
        std::fprintf(stderr, ": warning: cannot read past disk 0: %s\n",
                     errorText(image.error()).c_str());
    }
    return allDone && !readErrorReported ? 0 : 1;
}

// The usage line of a wrong command line, which names the program as it was
// invoked. A command line may carry no program name at all; Linux then passes
// an empty one.
void writeUsage(int argc, char** argv) {
    const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    std::fputs("Usage: ", stderr);
    console::writeCommandLineText(stderr, named ? argv[0] : kProgramName);
    std::fputs(" [d88file]\n", stderr);
}

// Does what the command line asks: the whole run but for the standard
// output's last check, which comes after it. Returns the exit status. The
// one argument is the image, whatever it begins with, unless it is one of the
// two options or "--", which ends the options and makes the argument after it
// the image in any case.
int runCommandLine(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--") {
        return cut(argv[2]);
    }
    const std::string_view argument = argc == 2 ? argv[1] : "";
    if (argc != 2 || argument == "--") {
        writeUsage(argc, argv);
        return 1;
    }
    if (argument == "--help") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argument == "--version") {
        std::printf("%s %s\n", kProgramName, D88CUT_VERSION);
        return 0;
    }
    return cut(argv[1]);
}

// The whole run, with the command line as the system passes it on POSIX
// systems and in UTF-8 on Windows.
int run(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    // A closed standard output must not end the run before its files are
    // written; the failed write is reported at the end instead. A file-size
    // limit is a failed write of the file it stops, and the next cut is
    // tried.
    platform::ignoreBrokenPipe();
    platform::ignoreFileSizeLimit();
    // An interrupt leaves no temporary file behind.
    platform::removeTemporaryFileOnInterrupt();
    int status = runCommandLine(argc, argv);
    if (const int error = console::flushStandardOutput(); error != 0) {
        std::fprintf(stderr, "%s: cannot write the output: %s\n", kProgramName,
                     std::strerror(error));
        status = 1;
    }
    return status;
}

}  // namespace
}  // namespace d88::cutter

#ifdef _WIN32
// Windows passes the command line in wide characters, so that any path
// arrives whole.
int wmain(int argc, wchar_t** argv) {
    d88::platform::Utf8Arguments arguments(argc, argv);
    return d88::cutter::run(argc, arguments.argv());
}
#else
int main(int argc, char** argv) { return d88::cutter::run(argc, argv); }
#endif
