// SPDX-License-Identifier: MIT
// d88cut: recognises Disk A in a D88 image file and cuts its five data files
// out of it into the current folder.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/standardoutput.h"
#include "console/text.h"
#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "output/outputfile.h"
#include "platform/platform.h"
#include "report/sentences.h"

namespace d88::cutter {
namespace {

// The name in messages, and in the usage line when the command line carries
// none.
constexpr const char* kProgramName = "d88cut";

// The help begins with the usage line of a wrong command line, in the
// system's own words.
constexpr const char* kHelp =
    "Usage: d88cut [d88file]\n"
    "\n"
    "Recognises Disk A in the D88 image d88file and cuts its five data files,\n"
    "DRIVER1, DRIVER2, MUS00, MUS01 and MUS02, into the current folder. Each file\n"
    "is written to NAME.tmpN beside it and renamed over NAME once it is whole; a\n"
    "NAME.tmpN left by a run that was killed is safe to delete.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end the options: the argument after it is the image, even one\n"
    "             named --help; any other argument is the image as it is\n"
    "\n"
    "The message of an image that cannot be opened does not say why: d88info\n"
    "d88file names the file and the reason.\n"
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
    console::Text line;
    line << kProgramName << ": ";
    line.commandLine(imagePath);
    line << ": cannot read: " << errorText(error) << '\n';
    console::write(stderr, line);
}

// A warning about the cut of `cut`, which names the image, so that the
// warnings of runs over many images tell which each is about.
void warn(const diska::CutEntry& cut, const std::string& sentence) {
    console::Text line;
    line << kProgramName << ": ";
    line.commandLine(imagePath);
    line << ": warning: " << cut.name << ": " << sentence << '\n';
    console::write(stderr, line);
}

// d88cut's own words in Shift_JIS on a line of their own.
void say(std::FILE* stream, std::string_view message) {
    console::Text line;
    line.shiftJis(message, console::Unshowable::kKeepShiftJis) << '\n';
    console::write(stream, line);
}

// Writes the file of a cut just read. Returns false when the image could not
// be read or the file could not be written; no file is written for a cut
// whose read failed.
bool cutFile(const diska::Cut& read) {
    const diska::CutEntry& cut = *read.entry;
    const diska::CutResult& got = read.result;
    std::printf("cutting ... %s\n", cut.name);
    // The progress line comes before any message about this file, even when
    // both streams go to one place.
    console::flushStandardOutput();
    if (got.error != 0) {
        reportReadError(got.error);
        return false;
    }
    if (!got.complete) {
        warn(cut, report::cutShortWarning(cut, got));
    }
    if (!got.flagged.empty()) {
        warn(cut, report::cutStatesWarning(got));
    }
    const output::Replacement replacement =
        output::replaceFile(cut.name, read.bytes, read.size, imageIdKnown ? &imageId : nullptr);
    switch (replacement.outcome) {
        case output::Replaced::written:
            return true;
        case output::Replaced::isKept:
            std::fprintf(stderr, "%s: %s: is the image being cut; not replaced\n", kProgramName,
                         cut.name);
            return false;
        case output::Replaced::notCreated:
            std::fprintf(stderr, "%s: %s: cannot create the temporary file %s: %s\n", kProgramName,
                         cut.name, replacement.temporary.c_str(), std::strerror(replacement.error));
            return false;
        case output::Replaced::failed:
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
        say(stderr, report::kCannotOpen);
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
    say(stdout, report::kRecognised);
    if (const int error = recognition.errorAfterSignature(); error != 0) {
        reportReadError(error);
    }

    bool allDone = true;
    cutter.cutAll([&](const diska::Cut& read) { allDone = cutFile(read) && allDone; });
    // Disk A was selected and the boot sector and the cuts report their own
    // failures, so a failure that none of them reported was the scan's look
    // for the disks after the first: no byte of the files depends on it.
    if (image.error() != 0 && !readErrorReported) {
        console::Text line;
        line << kProgramName << ": ";
        line.commandLine(imagePath);
        line << ": warning: cannot read past disk 0: " << errorText(image.error()) << '\n';
        console::write(stderr, line);
    }
    return allDone && !readErrorReported ? 0 : 1;
}

// The usage line of a wrong command line, which names the program as it was
// invoked. A command line may carry no program name at all; Linux then passes
// an empty one.
void writeUsage(int argc, char** argv) {
    const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    console::Text line;
    line << "Usage: ";
    line.commandLine(named ? argv[0] : kProgramName);
    line << " [d88file]\n";
    console::write(stderr, line);
}

// Does what the command line asks: the whole run but for the standard
// output's last check, which comes after it. Returns the exit status. The
// one argument is the image, whatever it begins with, unless it is one of the
// two options or "--", which ends the options and makes the argument after it
// the image in any case.
int runCommandLine(int argc, char** argv) {
    // A closed standard output must not end the run before its files are
    // written; the failed write is reported at the end instead. A file-size
    // limit is a failed write of the file it stops, and the next cut is
    // tried. An interrupt leaves no temporary file behind.
    platform::ignoreBrokenPipe();
    platform::ignoreFileSizeLimit();
    platform::removeTemporaryFileOnInterrupt();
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
    return console::runProgram(kProgramName, argc, argv, runCommandLine);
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
