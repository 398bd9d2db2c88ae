// SPDX-License-Identifier: MIT
// Text on its way to a console stream, built up in the form that the stream
// takes and written in one piece.
#ifndef CONSOLE_TEXT_H
#define CONSOLE_TEXT_H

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
// command line, is escaped where it could break a line or drive the
// terminal: "\n" and "\t" for newline and tab, "\xNN" for every other
// control character and every byte that is not part of a character the
// output takes. Text from a file is printed between quotes, so a quote and a
// backslash in it are written as "\"" and "\\".
//
// A Text holds the bytes that a stream of this system takes: on POSIX
// systems, text in the character set of the current locale (the program
// calls setlocale(LC_CTYPE, "") first, so that the user's locale is the
// current one); on Windows and in the browser, UTF-8. Or, made for a
// document in UTF-8 (JSON, the page), UTF-8 whatever the locale.
class Text {
public:
    enum class Form { kTerminal, kUtf8 };

    explicit Text(Form form = Form::kTerminal) : form_(form) {}

    // The program's own words, ASCII, as they are.
    Text& operator<<(std::string_view words) {
        bytes_ += words;
        return *this;
    }
    Text& operator<<(char byte) {
        bytes_ += byte;
        return *this;
    }
    Text& operator<<(long long number) { return *this << std::to_string(number); }
    Text& operator<<(int number) { return *this << std::to_string(number); }

    // The program's own words as std::snprintf puts them together.
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    Text&
    format(const char* format, ...);

    // `text`, Shift_JIS (code page 932) bytes from a file or a program's own
    // message, in the form this text takes, escaped as above.
    //
    // On POSIX systems it is converted into the locale's character set.
    // Under a plain ASCII locale (the C locale) and where no conversion into
    // the locale's character set exists, the characters beyond ASCII are kept
    // as their Shift_JIS bytes or escaped, as `unshowable` says. Where a
    // conversion exists but the character set lacks a character (ISO-8859-1
    // has no kanji), that character is escaped. An escaped character is
    // escaped whole, each of its bytes, though its second byte may be a
    // letter on its own; of bytes that are no character only the first is,
    // as the next may start one.
    //
    // On Windows a file or a pipe gets the Shift_JIS bytes of a program's own
    // messages (kKeepShiftJis), and text from a file (kEscape) in UTF-8, the
    // encoding of everything else the programs write there; a console gets
    // either as wide characters (see write). In the browser, whose C library
    // knows no code page 932, the browser's decoder converts each character.
    Text& shiftJis(std::string_view text, Unshowable unshowable = Unshowable::kEscape);

    // `text` from the command line, such as a path or the program's name,
    // escaped as above and, unlike text from a file, not quoted. On POSIX
    // systems it is the system's own bytes, and what the current locale takes
    // as a printable character is written as it is; format characters of
    // Unicode, such as U+202E, which change how the text around them shows,
    // are escaped too. On Windows it is UTF-8 (the program takes its command
    // line in wide characters and keeps it as UTF-8).
    Text& commandLine(std::string_view text);

    const std::string& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    // The text holds a program's own Shift_JIS bytes, which a Windows console
    // gets converted from code page 932 rather than from UTF-8.
    bool keepsShiftJis() const { return keptShiftJis_; }

private:
    Form form_;
    std::string bytes_;
    bool keptShiftJis_ = false;
};

// Writes `text` to `stream` in one piece: one write of the C library, and to
// a Windows console one write of wide characters, which show whatever the
// console's code page. What the stream holds from before goes first. Lines
// written so by programs that share a stream do not tear into each other.
// Returns false when the write fails, with errno telling why.
bool write(std::FILE* stream, const Text& text);

}  // namespace d88::console

#endif
