// SPDX-License-Identifier: MIT
// d88files: lists the N88-BASIC file system of each disk of D88 image files
// and its files, as text or as one JSON document for scripts, and extracts
// the files of an image, each salvaged as far as its disk holds it, with a
// warning for every byte that may be wrong.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/standardoutput.h"
#include "console/text.h"
#include "diskimage/d88image.h"
#include "n88basic/filesystem.h"
#include "output/outputfile.h"
#include "platform/platform.h"
#include "report/filesreport.h"
#include "report/jsonreport.h"

namespace d88::files {
namespace {

using report::FilesEntry;

constexpr const char* kProgramName = "d88files";
constexpr const char* kUsage =
    "Usage: d88files [--json] [--disk N] IMAGE...\n"
    "       d88files --extract [--into DIR] [--disk N] [--raw] IMAGE [NAME...]\n";
constexpr const char* kHelp =
    "Lists the N88-BASIC file system of each disk of D88 image files and its files:\n"
    "their names, types, attributes, sizes and clusters, and what is wrong with\n"
    "each; or extracts the files of one image, every one or those named, each as\n"
    "far as its disk holds it, with a warning on standard error for each problem,\n"
    "which names the bytes that may be wrong and their sector.\n"
    "\n"
    "  --json      print one JSON document with every image's file systems instead\n"
    "  --disk N    read disk N of each file alone, from 0; without it, every disk\n"
    "  --extract   write the files into the current folder, or, when more than one\n"
    "              disk of the image holds a file system, each disk's into disk-N/\n"
    "  --into DIR  extract into the folder DIR, which is made when it is not there\n"
    "  --raw       write every used sector of a text file, past its 0x1A end mark\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "  --          end the options: every argument after it is an image or a name\n"
    "\n"
    "An IMAGE of - is standard input. A NAME is a file's name as listed, with the\n"
    "escapes that every host system takes. Each file is written to NAME.tmpN beside\n"
    "it and renamed over NAME once it is whole; a NAME.tmpN left by a run that was\n"
    "killed is safe to delete.\n"
    "\n"
    "Exit status: 0 when every disk read holds an N88-BASIC file system without\n"
    "problems and every file listed or asked for is whole and read from plain\n"
    "sectors, and was written; 1 otherwise, or when an image cannot be opened or\n"
    "read, a named file is not there or the output cannot be written; 2 for a\n"
    "wrong command line.\n";

// The reader of the image being read; it holds one image at a time.
D88Image image;

// The name that stands for standard input.
constexpr std::string_view kStandardInput = "-";

// The name of the folder of disk N's files.
constexpr const char* kDiskFolder = "disk-";

struct Options {
    bool json = false;
    bool extract = false;
    bool raw = false;
    // The folder to extract into, empty for the current one.
    std::string into;
    // The disk to read, -1 for every one.
    int disk = -1;
    // The images to list; or the image to extract, then the names.
    std::vector<const char*> arguments;
};

// The file that the reader has open, when the system can tell which it is:
// no file written replaces it.
struct OpenedImage {
    int error = 0;
    bool idKnown = false;
    platform::FileId id;
};

// Opens `path` in the reader, "-" as standard input, which is read as any
// file is: from a pipe as a stream.
OpenedImage openImage(const char* path) {
    OpenedImage opened;
    // The file is identified as it was opened, so that a rename during the run
    // cannot pass another file off as the image.
    std::FILE* file =
        path == kStandardInput ? platform::openStandardInput() : platform::openForReading(path);
    if (file == nullptr) {
        opened.error = errno;
        return opened;
    }
    opened.idKnown = platform::fileIdOf(file, opened.id);
    if (!image.openFile(file)) {
        opened.error = image.error();
    }
    return opened;
}

// Reads the file systems of the disks of the image open in the reader: every
// disk, or `chosen` alone. The bytes of their sectors are kept only when
// `keepBytes` says so, for an extraction.
void readDisks(FilesEntry& file, int chosen, bool keepBytes) {
    file.diskCount = image.diskCount();
    file.disks = n88basic::readDisks(image, chosen, keepBytes);
    file.readError = image.error();
}

// A line on standard error: the program's name, the image's path, and what
// `say` adds.
template <typename Say>
void tell(const char* path, Say say) {
    console::Text line;
    line << kProgramName << ": ";
    line.commandLine(path);
    line << ": ";
    say(line);
    line << '\n';
    console::write(stderr, line);
}

void tellError(const char* path, const char* what, int error) {
    tell(path, [&](console::Text& line) { line << what << ": " << errorText(error); });
}

// True when the disk holds the file system, with no problem of its own, and
// every file of it is whole.
bool diskWhole(const n88basic::DiskFileSystem& disk) {
    const n88basic::FileSystem& fileSystem = disk.fileSystem;
    if (!disk.headerRead || !fileSystem.recognised() || !fileSystem.problems.empty()) {
        return false;
    }
    for (const n88basic::Entry& entry : fileSystem.entries) {
        if (!entry.whole()) {
            return false;
        }
    }
    return true;
}

// What went wrong with an image as a whole, for the messages on standard
// error.
struct Failure {
    std::string path;
    int openError = 0;
    int readError = 0;
    // The disks of the file, when the disk chosen is not among them; -1
    // otherwise.
    int diskCount = -1;
};

void report(const Failure& failure, int chosen) {
    const char* path = failure.path.c_str();
    if (failure.openError != 0) {
        tellError(path, "cannot open", failure.openError);
        return;
    }
    if (failure.readError != 0) {
        tellError(path, "cannot read", failure.readError);
    }
    if (failure.diskCount >= 0) {
        tell(path, [&](console::Text& line) {
            line << "disk " << chosen << ": no such disk; the file holds "
                 << (failure.diskCount == 1 ? "1 disk"
                                            : std::to_string(failure.diskCount) + " disks");
        });
    }
}

// What went wrong with `file` as a whole, if anything.
std::optional<Failure> failureOf(const FilesEntry& file, int chosen) {
    const bool noSuchDisk = file.openError == 0 && chosen >= file.diskCount;
    if (file.openError == 0 && file.readError == 0 && !noSuchDisk) {
        return std::nullopt;
    }
    return Failure{file.path, file.openError, file.readError, noSuchDisk ? file.diskCount : -1};
}

// Opens `path` and reads the file systems of its disks, every one or
// `chosen`, keeping the bytes of their sectors when `keepBytes` says so.
FilesEntry readImage(const char* path, int chosen, bool keepBytes, OpenedImage& opened) {
    FilesEntry file;
    file.path = path;
    opened = openImage(path);
    file.openError = opened.error;
    if (file.openError == 0) {
        readDisks(file, chosen, keepBytes);
    }
    return file;
}

// Lists every image. Returns the exit status.
int list(const Options& options) {
    std::optional<report::JsonPrinter> jsonPrinter;
    if (options.json) {
        jsonPrinter.emplace(stdout);
    }
    // The messages about the images wait for the end of the document, which
    // is one line.
    std::vector<Failure> failures;
    bool allWhole = true;
    for (const char* path : options.arguments) {
        OpenedImage opened;
        const FilesEntry file = readImage(path, options.disk, false, opened);
        if (jsonPrinter) {
            jsonPrinter->print(file);
        } else {
            report::printFiles(stdout, file);
        }
        // Flushing after each image keeps its listing ahead of the message
        // about it, and finds a failed write at once, while errno still tells
        // why.
        if (console::flushStandardOutput() != 0) {
            return 1;
        }
        bool whole = !file.disks.empty();
        for (const n88basic::DiskFileSystem& disk : file.disks) {
            whole = whole && diskWhole(disk);
        }
        allWhole = allWhole && whole;
        if (std::optional<Failure> failure = failureOf(file, options.disk)) {
            allWhole = false;
            if (jsonPrinter) {
                failures.push_back(std::move(*failure));
            } else {
                report(*failure, options.disk);
            }
        }
    }
    if (jsonPrinter) {
        jsonPrinter->finish();
        if (console::flushStandardOutput() != 0) {
            return 1;
        }
        for (const Failure& failure : failures) {
            report(failure, options.disk);
        }
    }
    return allWhole ? 0 : 1;
}

// A warning about disk `disk` of the image, or about its file `entry` when
// it is given.
void warn(const char* path, const n88basic::DiskFileSystem& disk, const n88basic::Entry* entry,
          const std::string& sentence) {
    console::Text line;
    line << kProgramName << ": ";
    line.commandLine(path);
    line << ": warning: disk " << disk.index << ": ";
    if (entry != nullptr) {
        line.commandLine(entry->hostName);
        line << ": ";
    }
    // The sentence may name an entry, whose host name shows as a file name.
    line.commandLine(sentence);
    line << '\n';
    console::write(stderr, line);
}

// A message about the output file or folder `name`.
void tellOutput(const std::string& name, const std::string& what) {
    console::Text line;
    line << kProgramName << ": ";
    line.commandLine(name);
    line << ": ";
    line.commandLine(what);
    line << '\n';
    console::write(stderr, line);
}

// A host name is one name inside its folder: the escaping leaves it no
// separator and no name that leads out of the folder, and this makes sure of
// it before a path is made of it.
bool staysInFolder(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

// `name` inside the folder `folder`, which is empty for the current one.
std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Writes the file of `entry` as `path`. Returns false when it is not written.
bool writeFile(const std::string& path, const n88basic::FileSystem& fileSystem,
               const n88basic::Entry& entry, bool raw, const OpenedImage& opened) {
    const std::vector<std::uint8_t> bytes = n88basic::fileBytes(
        fileSystem, entry,
        raw ? n88basic::Contents::kEverySector : n88basic::Contents::kToTheTextEnd);
    const output::Replacement replacement = output::replaceFile(
        path.c_str(), bytes.data(), bytes.size(), opened.idKnown ? &opened.id : nullptr);
    switch (replacement.outcome) {
        case output::Replaced::written: {
            console::Text line;
            line.commandLine(path);
            line << '\n';
            console::write(stdout, line);
            return true;
        }
        case output::Replaced::isKept:
            tellOutput(path, "is the image being read; not replaced");
            return false;
        case output::Replaced::notCreated:
            tellOutput(path, "cannot create the temporary file " + replacement.temporary + ": " +
                                 std::strerror(replacement.error));
            return false;
        case output::Replaced::failed:
            break;
    }
    tellOutput(path, std::string("cannot write: ") + std::strerror(replacement.error));
    return false;
}

// Extracts the files of the image, every one or those named. Returns the
// exit status.
int extract(const Options& options) {
    const char* path = options.arguments.front();
    const std::vector<std::string> names(options.arguments.begin() + 1, options.arguments.end());
    std::vector<bool> found(names.size(), false);
    OpenedImage opened;
    const FilesEntry file = readImage(path, options.disk, true, opened);
    bool allWhole = !file.disks.empty();
    if (const std::optional<Failure> failure = failureOf(file, options.disk)) {
        report(*failure, options.disk);
        allWhole = false;
        if (file.openError != 0) {
            return 1;
        }
    }
    // When more than one disk holds files, each one's go into a folder of
    // their own, so that their names never meet.
    int disksWithFiles = 0;
    for (const n88basic::DiskFileSystem& disk : file.disks) {
        disksWithFiles += disk.fileSystem.recognised() ? 1 : 0;
    }
    const bool folderPerDisk = options.disk < 0 && disksWithFiles > 1;
    bool intoMade = options.into.empty();
    for (const n88basic::DiskFileSystem& disk : file.disks) {
        const n88basic::FileSystem& fileSystem = disk.fileSystem;
        if (!disk.headerRead) {
            tell(path, [&](console::Text& line) {
                line << "disk " << disk.index
                     << ": cannot read its header: " << errorText(disk.error);
            });
            allWhole = false;
            continue;
        }
        if (!fileSystem.recognised()) {
            tell(path, [&](console::Text& line) {
                line << "disk " << disk.index << ": no N88-BASIC file system: "
                     << report::noFileSystemReason(fileSystem, disk.mediaType);
            });
            allWhole = false;
            continue;
        }
        for (const n88basic::Problem& problem : fileSystem.problems) {
            warn(path, disk, nullptr, report::problemSentence(fileSystem, problem));
            allWhole = false;
        }
        std::string folder = options.into;
        bool folderMade = !folderPerDisk;
        for (const n88basic::Entry& entry : fileSystem.entries) {
            bool asked = names.empty();
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == entry.hostName) {
                    asked = true;
                    found[i] = true;
                }
            }
            if (!asked) {
                continue;
            }
            for (const n88basic::Problem& problem : entry.problems) {
                warn(path, disk, &entry, report::problemSentence(fileSystem, problem));
            }
            if (entry.sameNameAs >= 0) {
                warn(path, disk, &entry, report::renamedSentence(fileSystem, entry));
            }
            allWhole = allWhole && entry.whole();
            if (!staysInFolder(entry.hostName)) {
                tell(path, [&](console::Text& line) {
                    line << "disk " << disk.index << ": ";
                    line.commandLine(entry.hostName);
                    line << ": not written: the name would lead out of its folder";
                });
                allWhole = false;
                continue;
            }
            // The folders are made for the first file that goes into them.
            if (!intoMade) {
                if (!platform::makeFolder(options.into.c_str())) {
                    tellOutput(options.into,
                               std::string("cannot make the folder: ") + std::strerror(errno));
                    return 1;
                }
                intoMade = true;
            }
            if (!folderMade) {
                folder = inFolder(options.into, kDiskFolder + std::to_string(disk.index));
                if (!platform::makeFolder(folder.c_str())) {
                    tellOutput(folder,
                               std::string("cannot make the folder: ") + std::strerror(errno));
                    allWhole = false;
                    break;
                }
                folderMade = true;
            }
            allWhole = writeFile(inFolder(folder, entry.hostName), fileSystem, entry, options.raw,
                                 opened) &&
                       allWhole;
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!found[i]) {
            tell(path, [&](console::Text& line) {
                if (options.disk >= 0) {
                    line << "disk " << options.disk << ": ";
                }
                line.commandLine(names[i]);
                line << ": no such file";
            });
            allWhole = false;
        }
    }
    return allWhole ? 0 : 1;
}

int wrongCommandLine(const char* what, const char* argument) {
    console::Text lines;
    lines << kProgramName << ": " << what;
    lines.commandLine(argument);
    lines << '\n' << kUsage;
    console::write(stderr, lines);
    return 2;
}

// A disk number, from 0; -1 for anything else.
int diskNumber(std::string_view text) {
    int number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number >= 0 ? number : -1;
}

// Does what the command line asks: the whole run but for the standard
// output's last check, which comes after it. Returns the exit status.
int runCommandLine(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    const char* extractOnly = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.arguments.push_back(argv[i]);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--extract") {
            options.extract = true;
        } else if (argument == "--raw") {
            options.raw = true;
            extractOnly = argv[i];
        } else if (argument == "--into" || argument == "--disk") {
            if (i + 1 == argc) {
                return wrongCommandLine("takes a value: ", argv[i]);
            }
            const char* value = argv[++i];
            if (argument == "--into") {
                options.into = value;
                extractOnly = argv[i - 1];
                if (options.into.empty()) {
                    return wrongCommandLine("takes a folder: ", argv[i - 1]);
                }
            } else if (options.disk = diskNumber(value); options.disk < 0) {
                return wrongCommandLine("--disk takes a disk number from 0: ", value);
            }
        } else if (argument == "--help" || argument == "--version") {
            // Each comes alone, as it does for the other programs.
            if (argc != 2) {
                return wrongCommandLine("takes no other argument: ", argv[i]);
            }
            if (argument == "--help") {
                std::printf("%s\n%s", kUsage, kHelp);
            } else {
                std::printf("%s %s\n", kProgramName, D88FILES_VERSION);
            }
            return 0;
        } else {
            return wrongCommandLine("unknown option: ", argv[i]);
        }
    }
    if (options.extract && options.json) {
        return wrongCommandLine("cannot go with --extract: ", "--json");
    }
    if (!options.extract && extractOnly != nullptr) {
        return wrongCommandLine("goes only with --extract: ", extractOnly);
    }
    if (options.arguments.empty()) {
        return wrongCommandLine("no image named", "");
    }
    if (!options.extract) {
        return list(options);
    }
    // A closed standard output must not end the run before its files are
    // written; the failed write is reported at the end instead. A file-size
    // limit is a failed write of the file it stops, and the next file is
    // tried. An interrupt leaves no temporary file behind.
    platform::ignoreBrokenPipe();
    platform::ignoreFileSizeLimit();
    platform::removeTemporaryFileOnInterrupt();
    return extract(options);
}

// The whole run, with the command line as the system passes it on POSIX
// systems and in UTF-8 on Windows.
int run(int argc, char** argv) {
    return console::runProgram(kProgramName, argc, argv, runCommandLine);
}

}  // namespace
}  // namespace d88::files

#ifdef _WIN32
// Windows passes the command line in wide characters, so that any path
// arrives whole.
int wmain(int argc, wchar_t** argv) {
    d88::platform::Utf8Arguments arguments(argc, argv);
    return d88::files::run(argc, arguments.argv());
}
#else
int main(int argc, char** argv) { return d88::files::run(argc, argv); }
#endif
