// SPDX-License-Identifier: MIT
// Text from the command line, such as a path or the program's name, written
// to a console stream.
#ifndef CONSOLE_COMMANDLINETEXT_H
#define CONSOLE_COMMANDLINETEXT_H

#include <cstdio>
#include <string_view>

namespace d88::console {

// Writes `text` that came from the command line to `stream`, with the
// escapes of every text from outside (console/shiftjistext.h): "\n" and "\t"
// for newline and tab, "\xNN" for every other control character and every
// byte that is not part of a character. On POSIX systems it is the system's
// own bytes, and what the current locale takes as a printable character is
// written as it is. On Windows it is UTF-8 (the program takes its command
// line in wide characters and keeps it as UTF-8): a console gets it as wide
// characters, a file or a pipe the UTF-8 bytes.
void writeCommandLineText(std::FILE* stream, std::string_view text);

}  // namespace d88::console

#endif
