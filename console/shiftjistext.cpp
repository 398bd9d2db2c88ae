// SPDX-License-Identifier: MIT
#include "console/shiftjistext.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#endif

namespace d88::console {

namespace {

// The first byte of a two-byte character of code page 932.
bool isLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// A byte that is a character on its own: printable ASCII or a half-width
// katakana.
bool isSingleCharacter(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x7F) || (byte >= 0xA1 && byte <= 0xDF);
}

// The escape that stands for `byte` where it is not written as it is: "\n"
// and "\t" for the control characters that have a name, a backslash before
// a backslash or a quote, "\xNN" for every other byte.
const char* escapeOf(unsigned char byte, char (&escape)[5]) {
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

#ifdef _WIN32

constexpr UINT kShiftJisCodePage = 932;

// The console that `stream` writes to, or null when it goes to a file or a
// pipe.
HANDLE consoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

// One character of code page 932 as wide characters; empty when it is none.
std::wstring widened(std::string_view character) {
    wchar_t wide[2];
    const int count = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 2);
    return std::wstring(wide, static_cast<std::size_t>(count));
}

// Wide characters show on a console whatever its code page. They go past the
// stream, so what the stream holds is written first.
void writeConsole(std::FILE* stream, HANDLE console, const std::wstring& text) {
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8Of(const std::wstring& wide) {
    char utf8[8];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, static_cast<std::size_t>(bytes));
}

// A console gets the text as wide characters. A file or a pipe gets the
// Shift_JIS bytes of a program's own words, as Windows programs write them,
// and text from a file in UTF-8, as every other text the program writes
// there. Either way, what code page 932 does not take as a character is
// escaped.
class Terminal {
public:
    // A console shows every character: nothing is unshowable.
    Terminal(std::FILE* stream, Unshowable unshowable)
        : stream_(stream), console_(consoleOf(stream)), utf8_(unshowable == Unshowable::kEscape) {}
    ~Terminal() {
        if (console_ != nullptr && !text_.empty()) {
            writeConsole(stream_, console_, text_);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Writes one character of code page 932. Returns false, writing nothing,
    // when it is none.
    bool writeCharacter(std::string_view character) {
        const std::wstring wide = widened(character);
        if (wide.empty()) {
            return false;
        }
        if (console_ != nullptr) {
            text_ += wide;
        } else if (utf8_) {
            std::fputs(utf8Of(wide).c_str(), stream_);
        } else {
            std::fwrite(character.data(), 1, character.size(), stream_);
        }
        return true;
    }

    void writeAscii(const char* text) {
        if (console_ != nullptr) {
            text_.append(text, text + std::strlen(text));
        } else {
            std::fputs(text, stream_);
        }
    }

private:
    std::FILE* stream_;
    HANDLE console_;
    bool utf8_;
    // What a console gets, written in one piece at the end.
    std::wstring text_;
};

// The text in UTF-8, built up in memory.
class Utf8Text {
public:
    bool writeCharacter(std::string_view character) {
        const std::wstring wide = widened(character);
        if (wide.empty()) {
            return false;
        }
        text_ += utf8Of(wide);
        return true;
    }
    void writeAscii(const char* text) { text_ += text; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

#else

// A conversion from code page 932, one character at a time.
class Converter {
public:
    // Into the character set `to`; none at all with a null `to`.
    explicit Converter(const char* to)
        : converter_(to != nullptr ? iconv_open(to, "CP932") : kNone) {}
    ~Converter() {
        if (converter_ != kNone) {
            iconv_close(converter_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool exists() const { return converter_ != kNone; }

    // `character` converted, or nothing when the conversion rejects it.
    std::optional<std::string_view> convert(std::string_view character) {
        char* in = const_cast<char*>(character.data());
        char* out = converted_;
        std::size_t inLeft = character.size();
        std::size_t outLeft = sizeof converted_;
        // The second call ends any shift state, so that an escape may follow.
        if (iconv(converter_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            iconv(converter_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            iconv(converter_, nullptr, nullptr, nullptr, nullptr);
            return std::nullopt;
        }
        return std::string_view(converted_, static_cast<std::size_t>(out - converted_));
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

    iconv_t converter_;
    char converted_[16];
};

bool isAsciiLocale() {
    const char* codeset = nl_langinfo(CODESET);
    return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "US-ASCII") == 0;
}

// The text is converted into the character set of the current locale. Under a
// plain ASCII locale, which cannot show Japanese, and where no conversion
// exists, the Shift_JIS bytes are kept or escaped.
class Terminal {
public:
    Terminal(std::FILE* stream, Unshowable unshowable)
        : stream_(stream),
          escape_(unshowable == Unshowable::kEscape),
          converter_(isAsciiLocale() ? nullptr : nl_langinfo(CODESET)) {}

    // Writes one character of code page 932. Returns false, writing nothing,
    // when the conversion rejects it.
    bool writeCharacter(std::string_view character) {
        if (!converter_.exists()) {
            if (escape_ && static_cast<unsigned char>(character[0]) >= 0x80) {
                return false;
            }
            std::fwrite(character.data(), 1, character.size(), stream_);
            return true;
        }
        const std::optional<std::string_view> converted = converter_.convert(character);
        if (!converted) {
            return false;
        }
        std::fwrite(converted->data(), 1, converted->size(), stream_);
        return true;
    }

    void writeAscii(const char* text) { std::fputs(text, stream_); }

private:
    std::FILE* stream_;
    bool escape_;
    Converter converter_;
};

// The text in UTF-8, built up in memory.
class Utf8Text {
public:
    bool writeCharacter(std::string_view character) {
        const std::optional<std::string_view> converted =
            converter_.exists() ? converter_.convert(character) : std::nullopt;
        if (!converted) {
            return false;
        }
        text_ += *converted;
        return true;
    }
    void writeAscii(const char* text) { text_ += text; }
    const std::string& text() const { return text_; }

private:
    Converter converter_{"UTF-8"};
    std::string text_;
};

#endif

// Writes the characters of `text` to `output`, and what is no character, or
// what `output` rejects, as escapes; a backslash is escaped too, and, in
// `quoted` text, a quote.
template <typename Output>
void writeCharacters(Output& output, std::string_view text, bool quoted) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool pair = isLeadByte(byte) && at + 1 < text.size() &&
                          isTrailByte(static_cast<unsigned char>(text[at + 1]));
        const std::size_t length = pair ? 2 : 1;
        const bool plain = isSingleCharacter(byte) && byte != '\\' && !(quoted && byte == '"');
        if ((pair || plain) && output.writeCharacter(text.substr(at, length))) {
            at += length;
            continue;
        }
        // Only the first byte is escaped: the next one may start a character
        // of its own.
        char escape[5];
        output.writeAscii(escapeOf(byte, escape));
        at += 1;
    }
}

}  // namespace

void writeShiftJis(std::FILE* stream, std::string_view text, Unshowable unshowable) {
    Terminal terminal(stream, unshowable);
    writeCharacters(terminal, text, true);
}

std::string shiftJisToUtf8(std::string_view text) {
    Utf8Text utf8;
    writeCharacters(utf8, text, false);
    return utf8.text();
}

#ifdef _WIN32

void writeCommandLineText(std::FILE* stream, std::string_view text) {
    const HANDLE console = consoleOf(stream);
    // What a console gets, written in one piece at the end.
    std::wstring wide;
    const auto writeAscii = [&](const char* ascii) {
        if (console != nullptr) {
            wide.append(ascii, ascii + std::strlen(ascii));
        } else {
            std::fputs(ascii, stream);
        }
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        wchar_t character[2];
        const int count = length > text.size() - at
                              ? 0
                              : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + at,
                                                    static_cast<int>(length), character, 2);
        // The C0 and C1 control characters and DEL drive a terminal.
        const bool control =
            count == 1 && (character[0] < 0x20 || (character[0] >= 0x7F && character[0] <= 0x9F));
        if (count > 0 && !control) {
            if (console != nullptr) {
                wide.append(character, static_cast<std::size_t>(count));
            } else {
                std::fwrite(text.data() + at, 1, length, stream);
            }
            at += length;
            continue;
        }
        // A control character is escaped whole; of bytes that are no
        // character only the first, as the next may start one.
        const std::size_t escaped = count > 0 ? length : 1;
        for (std::size_t i = 0; i < escaped; ++i) {
            char escape[5];
            writeAscii(escapeOf(static_cast<unsigned char>(text[at + i]), escape));
        }
        at += escaped;
    }
    if (console != nullptr) {
        writeConsole(stream, console, wide);
    }
}

#else

void writeCommandLineText(std::FILE* stream, std::string_view text) {
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < text.size()) {
        wchar_t character = 0;
        const std::size_t length =
            std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        const bool valid = length != static_cast<std::size_t>(-1) &&
                           length != static_cast<std::size_t>(-2) && length != 0;
        if (valid && std::iswprint(static_cast<std::wint_t>(character)) != 0) {
            std::fwrite(text.data() + at, 1, length, stream);
            at += length;
            continue;
        }
        // A character that is not printable, a control character, is
        // escaped whole; of bytes that are no character only the first, as
        // the next may start one.
        const std::size_t escaped = valid ? length : 1;
        if (!valid) {
            state = std::mbstate_t{};
        }
        for (std::size_t i = 0; i < escaped; ++i) {
            char escape[5];
            std::fputs(escapeOf(static_cast<unsigned char>(text[at + i]), escape), stream);
        }
        at += escaped;
    }
}

#endif

}  // namespace d88::console
