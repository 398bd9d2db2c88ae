// Japanese console text, written in the encoding that the terminal expects.
#ifndef CONSOLE_JAPANESETEXT_H
#define CONSOLE_JAPANESETEXT_H

#include <cstdio>

// One text in both of the encodings a terminal may want: the Shift_JIS
// (code page 932) bytes and the same text as UTF-8.
struct JapaneseText {
    const char* shiftJis;
    const char* utf8;
};

// Writes `text` to `stream` as UTF-8 when the character set of the current
// locale is UTF-8, and as its Shift_JIS bytes otherwise. The program calls
// setlocale(LC_CTYPE, "") first so that the user's locale is the current one.
void writeJapanese(std::FILE* stream, const JapaneseText& text);

#endif
