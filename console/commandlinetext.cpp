// SPDX-License-Identifier: MIT
#include "console/text.h"

#include <cstring>
#include <string>

#include "escape.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cwchar>
#include <cwctype>
#endif

namespace d88::console {

#ifdef _WIN32

Text& Text::commandLine(std::string_view text) {
    const auto writeAscii = [&](const char* ascii) { bytes_ += ascii; };
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        wchar_t character[2];
        const int count = length > text.size() - at
                              ? 0
                              : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + at,
                                                    static_cast<int>(length), character, 2);
        // One character, in one or two UTF-16 units.
        const char32_t code =
            count == 2 ? 0x10000 + ((static_cast<char32_t>(character[0]) - 0xD800) << 10) +
                             (static_cast<char32_t>(character[1]) - 0xDC00)
            : count == 1 ? static_cast<char32_t>(character[0])
                         : 0;
        // The C0 and C1 control characters and DEL drive a terminal; a
        // format character changes how the text around it shows.
        const bool control =
            count > 0 && (code < 0x20 || (code >= 0x7F && code <= 0x9F) || isFormatCharacter(code));
        if (count > 0 && !control) {
            bytes_.append(text.data() + at, length);
            at += length;
            continue;
        }
        // A control or a format character is escaped whole; of bytes that
        // are no character only the first, as the next may start one.
        const std::size_t escaped = count > 0 ? length : 1;
        writeEscapes(text.substr(at, escaped), writeAscii);
        at += escaped;
    }
    return *this;
}

#else

Text& Text::commandLine(std::string_view text) {
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < text.size()) {
        // Printable ASCII is itself in every locale, and the state is the
        // initial one between characters, so a run of it goes out as it is.
        std::size_t end = at;
        while (end < text.size() && text[end] >= 0x20 && text[end] < 0x7F) {
            ++end;
        }
        if (end > at) {
            bytes_.append(text.data() + at, end - at);
            at = end;
            continue;
        }
        wchar_t character = 0;
        const std::size_t length =
            std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        const bool valid = length != static_cast<std::size_t>(-1) &&
                           length != static_cast<std::size_t>(-2) && length != 0;
        // A wide character is a code point of Unicode (the C library's
        // __STDC_ISO_10646__), whatever the locale.
        if (valid && std::iswprint(static_cast<std::wint_t>(character)) != 0 &&
            !isFormatCharacter(static_cast<char32_t>(character))) {
            bytes_.append(text.data() + at, length);
            at += length;
            continue;
        }
        // A character that is not printable, a control character, or a
        // format character is escaped whole; of bytes that are no character only the first, as
        // the next may start one.
        const std::size_t escaped = valid ? length : 1;
        if (!valid) {
            state = std::mbstate_t{};
        }
        writeEscapes(text.substr(at, escaped), [&](const char* escape) { bytes_ += escape; });
        at += escaped;
    }
    return *this;
}

#endif

}  // namespace d88::console
