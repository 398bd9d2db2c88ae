// SPDX-License-Identifier: MIT
#include "console/text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace d88::console {

// Builds printf-style words into a Text and sends a finished Text to a stream. Formatting only
// grows the bytes in memory; nothing reaches the stream before write. That flushes the stream,
// then gives a Windows console the bytes decoded to wide characters, and any other target the
// bytes unchanged.
Text& Text::format(const char* format, ...) {
    char line[256];
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return *this;
    }
    // A length of 255 still fits beside the NUL; 256 takes the longer way.
    if (static_cast<std::size_t>(length) < sizeof line) {
        bytes_.append(line, static_cast<std::size_t>(length));
        return *this;
    }
    // Longer than most: put together again where it fits.
    const std::size_t at = bytes_.size();
    // One byte more for the NUL that vsnprintf adds: 300 characters after 10 bytes need 311, cut
    // back to 310 below.
    bytes_.resize(at + static_cast<std::size_t>(length) + 1);
    // The first pass used up the arguments, so they are started again.
    va_start(arguments, format);
    std::vsnprintf(bytes_.data() + at, static_cast<std::size_t>(length) + 1, format, arguments);
    va_end(arguments);
    bytes_.resize(at + static_cast<std::size_t>(length));
    return *this;
}

#ifdef _WIN32

namespace {

// The console that `stream` writes to, or null when it goes to a file or a
// pipe.
HANDLE consoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which tells them from a console.
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

// Wide characters show on a console whatever its code page.
bool writeConsole(HANDLE console, const Text& text) {
    const std::string& bytes = text.bytes();
    // One code page decodes the whole text, so its bytes beyond ASCII must share one encoding.
    const UINT codePage = text.keepsShiftJis() ? 932 : CP_UTF8;
    const int units =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        units);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) != 0;
}

}  // namespace

#endif

bool write(std::FILE* stream, const Text& text) {
    // WriteConsoleW bypasses the stream's buffer, so earlier output must leave it first to keep
    // the order.
    if (std::fflush(stream) != 0) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
#ifdef _WIN32
    if (const HANDLE console = consoleOf(stream); console != nullptr) {
        return writeConsole(console, text);
    }
#endif
    const std::string& bytes = text.bytes();
    // The flush makes a failure of buffered bytes show in this result.
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
           std::fflush(stream) == 0;
}

}  // namespace d88::console
