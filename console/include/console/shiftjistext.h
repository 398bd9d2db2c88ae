// SPDX-License-Identifier: MIT
// Text written to a console stream in the encoding that the terminal expects.
#ifndef CONSOLE_SHIFTJISTEXT_H
#define CONSOLE_SHIFTJISTEXT_H

#include <cstdio>
#include <string>
#include <string_view>

namespace d88::console {

// What becomes of the Japanese characters of a text under a locale that
// cannot show them: a program's own messages keep their Shift_JIS bytes,
// text from a file is escaped like any other byte that is no character.
enum class Unshowable { kKeepShiftJis, kEscape };

// Writes `text`, Shift_JIS (code page 932) bytes, to `stream` in the form the
// terminal shows.
//
// On POSIX systems the text is converted into the character set of the
// current locale; the program calls setlocale(LC_CTYPE, "") first so that the
// user's locale is the current one. Under a plain ASCII locale (the C locale),
// which cannot show Japanese, and where no conversion into the locale's
// character set exists, the characters beyond ASCII are kept as their
// Shift_JIS bytes or escaped, as `unshowable` says.
//
// On Windows a console gets the text as wide characters, so that it shows
// whatever the console's code page; a file or a pipe gets the Shift_JIS bytes.
//
// Built for the web with emscripten, whose C library knows no code page 932,
// the browser's TextDecoder converts each character, and the text is written
// in UTF-8, which the browser's console shows.
//
// The text may come from a file, so nothing in it reaches the terminal
// unchecked: a byte that is not part of a character the conversion accepts,
// and every control character, is written as an escape such as "\x1b", and a
// backslash as "\\". A caller that ends a line writes the newline itself.
void writeShiftJis(std::FILE* stream, std::string_view text,
                   Unshowable unshowable = Unshowable::kKeepShiftJis);

// `text`, Shift_JIS bytes, as UTF-8, with the same escapes as writeShiftJis,
// whatever the locale: for formats that are UTF-8 by definition, such as
// JSON.
std::string shiftJisToUtf8(std::string_view text);

// Writes `text` that came from the command line, such as the program's name,
// to `stream`. It is the system's own bytes on POSIX systems and is written as
// it is. On Windows it is UTF-8 (the program takes its command line in wide
// characters and keeps it as UTF-8): a console gets it as wide characters, a
// file or a pipe the UTF-8 bytes.
void writeCommandLineText(std::FILE* stream, std::string_view text);

}  // namespace d88::console

#endif
