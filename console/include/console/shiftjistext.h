// SPDX-License-Identifier: MIT
// Text written to a console stream in the encoding that the terminal expects.
#ifndef CONSOLE_SHIFTJISTEXT_H
#define CONSOLE_SHIFTJISTEXT_H

#include <cstdio>
#include <string>
#include <string_view>

namespace d88::console {

// Where a text comes from, which decides what becomes of its Japanese
// characters where they cannot be shown as characters: text from a file is
// escaped like any other byte that is no character, and only a program's own
// fixed messages, whose bytes are known, keep their Shift_JIS bytes.
enum class Unshowable { kKeepShiftJis, kEscape };

// Every text that the programs print from outside, from a file or from the
// command line (console/commandlinetext.h), is escaped where it could break a
// line or drive the terminal: "\n" and "\t" for newline and tab, "\xNN" for every other
// control character and every byte that is not part of a character the output
// takes. A caller that ends a line writes the newline itself.

// Writes `text`, Shift_JIS (code page 932) bytes, to `stream` in the form the
// terminal shows. The text is printed between quotes, so a quote and a
// backslash in it are written as "\"" and "\\".
//
// On POSIX systems the text is converted into the character set of the
// current locale; the program calls setlocale(LC_CTYPE, "") first so that the
// user's locale is the current one. Under a plain ASCII locale (the C locale)
// and where no conversion into the locale's character set exists, the
// characters beyond ASCII are kept as their Shift_JIS bytes or escaped, as
// `unshowable` says. Where a conversion exists but the character set lacks a
// character (ISO-8859-1 has no kanji), that character is escaped. An escaped
// character is escaped whole, each of its bytes, though its second byte may
// be a letter on its own; of bytes that are no character only the first is,
// as the next may start one.
//
// On Windows a console gets the text as wide characters, so that it shows
// whatever the console's code page. A file or a pipe gets the Shift_JIS bytes
// of a program's own messages (kKeepShiftJis), and text from a file
// (kEscape) in UTF-8, the encoding of everything else the programs write
// there.
//
// Built for the web with emscripten, whose C library knows no code page 932,
// the browser's TextDecoder converts each character, and the text is written
// in UTF-8, which the browser's console shows.
void writeShiftJis(std::FILE* stream, std::string_view text,
                   Unshowable unshowable = Unshowable::kEscape);

// Whether a text is shown between quotes, which its own quotes must not end.
enum class Quoting { kUnquoted, kQuoted };

// `text`, Shift_JIS bytes, as UTF-8, whatever the locale. Unquoted, for
// formats that are UTF-8 by definition, such as JSON, which quote in their
// own way, it has the escapes of writeShiftJis but for the quote; quoted, it
// has them all, for a sentence of the text report given in UTF-8.
std::string shiftJisToUtf8(std::string_view text, Quoting quoting = Quoting::kUnquoted);

}  // namespace d88::console

#endif
