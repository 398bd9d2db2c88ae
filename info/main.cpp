// SPDX-License-Identifier: MIT
// d88info: shows what each disk of D88 image files holds, where the layout of
// a disk goes wrong, and whether d88cut would recognise the first disk and how
// much of each of its files it would read from it; as text, or as one JSON
// document for scripts.
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "console/standardoutput.h"
#include "console/text.h"
#include "diskimage/d88image.h"
#include "platform/platform.h"
#include "report/fileentry.h"
#include "report/jsonreport.h"
#include "report/textreport.h"

namespace d88::info {
namespace {

using report::FileEntry;

constexpr const char* kProgramName = "d88info";
constexpr const char* kUsage = "Usage: d88info [--tracks] [--json] FILE...\n";
constexpr const char* kHelp =
    "Shows what each disk of D88 image files holds: its place, size, media type and\n"
    "name, its tracks, its sectors by the state that the imaging tool stored (read\n"
    "with an error, marked deleted, in another density) and the faults of its\n"
    "layout, and for the first disk whether d88cut recognises it as Disk A and how\n"
    "many bytes of each file it would read.\n"
    "\n"
    "  --tracks   also list every present track: C and H of its records, their\n"
    "             count, R numbers and size codes, and the R of each record stored\n"
    "             with an error or a mark\n"
    "  --json     print one JSON document with every file's report instead, the\n"
    "             tracks always included\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "A FILE of - is standard input.\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when a file could not be opened or\n"
    "read or the output could not be written, 2 for a wrong command line.\n";

// The reader of the file being analysed; it holds one file at a time.
D88Image image;

// The name that stands for standard input.
constexpr std::string_view kStandardInput = "-";

// Opens `path` in the reader, "-" as standard input, which is read as any
// file is: from a pipe as a stream. Returns 0, or the errno of the failure.
int openImage(const char* path) {
    if (path != kStandardInput) {
        return image.open(path) ? 0 : image.error();
    }
    std::FILE* input = platform::openStandardInput();
    if (input == nullptr) {
        return errno;
    }
    return image.openFile(input) ? 0 : image.error();
}

FileEntry analyseFile(const char* path) {
    FileEntry file;
    file.path = path;
    file.openError = openImage(path);
    if (file.openError != 0) {
        return file;
    }
    // The size tells whether a disk runs past the end of the file; a stream
    // has the size of what was read of it.
    file.size = image.fileSize();
    file.report = analysis::analyse(image, file.size);
    return file;
}

// What went wrong with a file, for a message on standard error.
struct Failure {
    std::string path;
    bool opening = false;
    int error = 0;
};

void report(const Failure& failure) {
    console::Text line;
    line << kProgramName << ": ";
    line.commandLine(failure.path);
    line << ": " << (failure.opening ? "cannot open" : "cannot read") << ": "
         << errorText(failure.error) << '\n';
    console::write(stderr, line);
}

int wrongCommandLine(const char* what, const char* argument) {
    console::Text lines;
    lines << kProgramName << ": " << what;
    lines.commandLine(argument);
    lines << '\n' << kUsage;
    console::write(stderr, lines);
    return 2;
}

// Does what the command line asks: the whole run but for the standard
// output's last check, which comes after it. Returns the exit status.
int runCommandLine(int argc, char** argv) {
    bool listTracks = false;
    bool json = false;
    bool optionsEnded = false;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            paths.push_back(argv[i]);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--tracks") {
            listTracks = true;
        } else if (argument == "--json") {
            json = true;
        } else if (argument == "--help" || argument == "--version") {
            // Each comes alone, as it does for d88cut.
            if (argc != 2) {
                return wrongCommandLine("takes no other argument: ", argv[i]);
            }
            if (argument == "--help") {
                std::printf("%s\n%s", kUsage, kHelp);
            } else {
                std::printf("%s %s\n", kProgramName, D88INFO_VERSION);
            }
            return 0;
        } else {
            return wrongCommandLine("unknown option: ", argv[i]);
        }
    }
    if (paths.empty()) {
        return wrongCommandLine("no file named", "");
    }

    std::optional<report::JsonPrinter> jsonPrinter;
    if (json) {
        jsonPrinter.emplace(stdout);
    }
    // The messages about the files wait for the end of the document, which
    // is one line.
    std::vector<Failure> failures;
    for (const char* path : paths) {
        const FileEntry file = analyseFile(path);
        if (jsonPrinter) {
            jsonPrinter->print(file);
        } else {
            report::printText(stdout, file, listTracks);
        }
        // Flushing after each file keeps the report of a file ahead of the
        // message about it, and finds a failed write at once, while errno
        // still tells why.
        if (console::flushStandardOutput() != 0) {
            return 1;
        }
        const int error = file.openError != 0 ? file.openError : file.report.readError;
        if (error != 0) {
            failures.push_back({file.path, file.openError != 0, error});
            if (!jsonPrinter) {
                report(failures.back());
            }
        }
    }
    if (jsonPrinter) {
        jsonPrinter->finish();
        if (console::flushStandardOutput() != 0) {
            return 1;
        }
        for (const Failure& failure : failures) {
            report(failure);
        }
    }
    return failures.empty() ? 0 : 1;
}

// The whole run, with the command line as the system passes it on POSIX
// systems and in UTF-8 on Windows.
int run(int argc, char** argv) {
    return console::runProgram(kProgramName, argc, argv, runCommandLine);
}

}  // namespace
}  // namespace d88::info

#ifdef _WIN32
// Windows passes the command line in wide characters, so that any path
// arrives whole.
int wmain(int argc, wchar_t** argv) {
    d88::platform::Utf8Arguments arguments(argc, argv);
    return d88::info::run(argc, arguments.argv());
}
#else
int main(int argc, char** argv) { return d88::info::run(argc, argv); }
#endif
