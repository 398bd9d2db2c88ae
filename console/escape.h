// SPDX-License-Identifier: MIT
// What the console's writers share: the escape of a byte that is not written
// as it is, and the characters that are escaped though a terminal would take
// them.
#ifndef CONSOLE_ESCAPE_H
#define CONSOLE_ESCAPE_H

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

namespace d88::console {

// The escape that stands for `byte` where it is not written as it is: "\n"
// and "\t" for the control characters that have a name, a backslash before
// a backslash or a quote, "\xNN" for every other byte.
inline const char* escapeOf(unsigned char byte, char (&escape)[5]) {
    switch (byte) {
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\\':
            return "\\\\";
        case '"':
            return "\\\"";
        default:
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            return escape;
    }
}

// Writes the escape of each of `bytes` through `write`, which takes the text
// of one.
template <typename Write>
void writeEscapes(std::string_view bytes, Write write) {
    for (const char byte : bytes) {
        char escape[5];
        write(escapeOf(static_cast<unsigned char>(byte), escape));
    }
}

// True for a format character of Unicode (general category Cf), as of
// Unicode 17.0. It shows nothing of its own, yet it changes how the text
// around it shows: U+202E RIGHT-TO-LEFT OVERRIDE prints the rest of a line
// backwards, so that "cod.exe\u202etxt.d88" reads "cod.exe88d.txt". It is
// escaped like a control character, though a terminal takes it as printable.
inline bool isFormatCharacter(char32_t character) {
    static constexpr struct {
        char32_t first;
        char32_t last;
    } kFormatCharacters[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
        {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    return std::any_of(
        std::begin(kFormatCharacters), std::end(kFormatCharacters),
        [&](const auto& range) { return character >= range.first && character <= range.last; });
}

}  // namespace d88::console

#endif
