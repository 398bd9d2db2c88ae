// SPDX-License-Identifier: MIT
// What the console's writers share: the escape of a byte that is not written
// as it is, and on Windows the console behind a stream.
#ifndef CONSOLE_ESCAPE_H
#define CONSOLE_ESCAPE_H

#include <cstdio>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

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

#ifdef _WIN32

// The console that `stream` writes to, or null when it goes to a file or a
// pipe.
inline HANDLE consoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

// Wide characters show on a console whatever its code page. They go past the
// stream, so what the stream holds is written first.
inline void writeConsole(std::FILE* stream, HANDLE console, const std::wstring& text) {
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

#endif

}  // namespace d88::console

#endif
