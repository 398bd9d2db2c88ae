// SPDX-License-Identifier: MIT
#include "console/standardoutput.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace d88::console {

namespace {

// The reason of the first failed write: the stream's error mark outlives it,
// errno does not.
int firstError = 0;

}  // namespace

int flushStandardOutput() {
    // A write that failed since the last call left the error mark, and errno
    // still tells why when nothing has failed since; a flush that fails tells
    // it afresh.
    if (firstError == 0 && std::ferror(stdout) != 0 && errno != 0) {
        firstError = errno;
    }
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && firstError == 0) {
        firstError = errno != 0 ? errno : EIO;
    }
    return firstError;
}

int runProgram(const char* program, int argc, char** argv, int (*commandLine)(int, char**)) {
    std::setlocale(LC_CTYPE, "");
    writeWholeLines();
    int status = commandLine(argc, argv);
    if (const int error = flushStandardOutput(); error != 0) {
        std::fprintf(stderr, "%s: cannot write the output: %s\n", program, std::strerror(error));
        status = 1;
    }
    return status;
}

void writeWholeLines() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace d88::console
