// SPDX-License-Identifier: MIT
#include "console/shiftjistext.h"

#include <cstring>
#include <optional>
#include <string>

#include "console/text.h"
#include "escape.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>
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

// What became of a character handed to an output.
enum class Written {
    kWritten,
    // A character of code page 932 that the output cannot show: every byte
    // of it is escaped.
    kLacked,
    // No character of code page 932: only its first byte is escaped, as the
    // next may start a character of its own.
    kNoCharacter,
};

#ifdef _WIN32

constexpr UINT kShiftJisCodePage = 932;

// One character of code page 932 in UTF-8; nothing when it is none.
std::optional<std::string> utf8Of(std::string_view character) {
    wchar_t wide[2];
    const int count = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 2);
    if (count == 0) {
        return std::nullopt;
    }
    char utf8[8];
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide, count, utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, static_cast<std::size_t>(bytes));
}

// A file or a pipe gets the Shift_JIS bytes of a program's own words, as
// Windows programs write them, and text from a file in UTF-8, as every other
// text the program writes there; a console gets either as wide characters
// when the text is written. Either way, what code page 932 does not take as
// a character is escaped.
class Terminal {
public:
    Terminal(std::string& out, Unshowable unshowable)
        : out_(out), utf8_(unshowable == Unshowable::kEscape) {}

    // Adds one character of code page 932, or nothing when it is none.
    Written writeCharacter(std::string_view character) {
        const std::optional<std::string> utf8 = utf8Of(character);
        if (!utf8) {
            return Written::kNoCharacter;
        }
        if (utf8_) {
            out_ += *utf8;
        } else {
            out_ += character;
        }
        return Written::kWritten;
    }

    void writeAscii(std::string_view text) { out_ += text; }

private:
    std::string& out_;
    bool utf8_;
};

// Converts one character of code page 932 into UTF-8; nothing when it is
// none.
struct Utf8Converter {
    static std::optional<std::string> convert(std::string_view character) {
        return utf8Of(character);
    }
};

#elif defined(__EMSCRIPTEN__)

// The C library of emscripten knows no code page 932, so the browser's
// decoder converts one character into `utf8`, which holds `capacity` bytes and
// the NUL that ends them. Returns the bytes written, -1 when the decoder takes
// it for no character.
// clang-format off
EM_JS(int, shiftJisToUtf8InBrowser, (const char* character, int length, char* utf8, int capacity), {
    Module.shiftJisDecoder = Module.shiftJisDecoder || new TextDecoder("shift_jis", {fatal: true});
    let text;
    try {
        text = Module.shiftJisDecoder.decode(HEAPU8.subarray(character, character + length));
    } catch (error) {
        return -1;
    }
    return stringToUTF8(text, utf8, capacity);
});
// clang-format on

// One character of code page 932 in UTF-8; nothing when it is none.
std::optional<std::string> utf8Of(std::string_view character) {
    char utf8[16];
    const int bytes = shiftJisToUtf8InBrowser(character.data(), static_cast<int>(character.size()),
                                              utf8, sizeof utf8);
    if (bytes < 0) {
        return std::nullopt;
    }
    return std::string(utf8, static_cast<std::size_t>(bytes));
}

// The browser's console shows UTF-8, so every character is written so.
class Terminal {
public:
    Terminal(std::string& out, Unshowable /*unshowable*/) : out_(out) {}

    Written writeCharacter(std::string_view character) {
        const std::optional<std::string> utf8 = utf8Of(character);
        if (!utf8) {
            return Written::kNoCharacter;
        }
        out_ += *utf8;
        return Written::kWritten;
    }

    void writeAscii(std::string_view text) { out_ += text; }

private:
    std::string& out_;
};

// The same, for the text built up in memory.
struct Utf8Converter {
    static std::optional<std::string> convert(std::string_view character) {
        return utf8Of(character);
    }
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

    // `character` converted, or nothing when the conversion rejects it or
    // there is none.
    std::optional<std::string_view> convert(std::string_view character) {
        if (!exists()) {
            return std::nullopt;
        }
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

// Converts one character of code page 932 into UTF-8; nothing when it is
// none.
class Utf8Converter : public Converter {
public:
    Utf8Converter() : Converter("UTF-8") {}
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
    Terminal(std::string& out, Unshowable unshowable)
        : out_(out), escape_(unshowable == Unshowable::kEscape) {}

    // Adds one character of code page 932, or nothing when the locale lacks
    // it or it is none.
    Written writeCharacter(std::string_view character) {
        // Opened at the first character that needs it: most text is plain
        // ASCII, which goes out as it is.
        if (!converter_) {
            converter_.emplace(isAsciiLocale() ? nullptr : nl_langinfo(CODESET));
        }
        if (!converter_->exists()) {
            if (escape_ && static_cast<unsigned char>(character[0]) >= 0x80) {
                return lackedOrNone(character);
            }
            out_ += character;
            return Written::kWritten;
        }
        const std::optional<std::string_view> converted = converter_->convert(character);
        if (!converted) {
            return lackedOrNone(character);
        }
        out_ += *converted;
        return Written::kWritten;
    }

    void writeAscii(std::string_view text) { out_ += text; }

private:
    // A conversion into the locale's character set rejects the bytes that are
    // no character and the characters that the set lacks alike; a conversion
    // into UTF-8, which has every character, tells them apart.
    Written lackedOrNone(std::string_view character) {
        if (!check_) {
            check_.emplace();
        }
        return check_->convert(character) ? Written::kLacked : Written::kNoCharacter;
    }

    std::string& out_;
    bool escape_;
    std::optional<Converter> converter_;
    // Opened when a character is first rejected.
    std::optional<Utf8Converter> check_;
};

#endif

// The text in UTF-8, built up in memory.
class Utf8Text {
public:
    Written writeCharacter(std::string_view character) {
        const auto utf8 = converter_.convert(character);
        if (!utf8) {
            return Written::kNoCharacter;
        }
        text_ += *utf8;
        return Written::kWritten;
    }
    void writeAscii(std::string_view text) { text_ += text; }
    const std::string& text() const { return text_; }

private:
    Utf8Converter converter_;
    std::string text_;
};

// Writes the characters of `text` to `output`, and as escapes every byte of
// a character that `output` lacks and what is no character; a backslash is
// escaped too, and, in `quoted` text, a quote.
template <typename Output>
void writeCharacters(Output& output, std::string_view text, bool quoted) {
    // Printable ASCII is the same character in code page 932 and in every
    // character set that the outputs write, so a run of it goes out as it is.
    const auto plainAscii = [&](char byte) {
        return byte >= 0x20 && byte < 0x7F && byte != '\\' && !(quoted && byte == '"');
    };
    std::size_t at = 0;
    while (at < text.size()) {
        if (plainAscii(text[at])) {
            std::size_t end = at + 1;
            while (end < text.size() && plainAscii(text[end])) {
                ++end;
            }
            output.writeAscii(text.substr(at, end - at));
            at = end;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool pair = isLeadByte(byte) && at + 1 < text.size() &&
                          isTrailByte(static_cast<unsigned char>(text[at + 1]));
        const std::size_t length = pair ? 2 : 1;
        const bool plain = isSingleCharacter(byte) && byte != '\\' && !(quoted && byte == '"');
        const Written written =
            pair || plain ? output.writeCharacter(text.substr(at, length)) : Written::kNoCharacter;
        if (written == Written::kWritten) {
            at += length;
            continue;
        }
        const std::size_t escaped = written == Written::kLacked ? length : 1;
        writeEscapes(text.substr(at, escaped),
                     [&](const char* escape) { output.writeAscii(escape); });
        at += escaped;
    }
}

}  // namespace

Text& Text::shiftJis(std::string_view text, Unshowable unshowable) {
    if (form_ == Form::kUtf8) {
        Utf8Text utf8;
        writeCharacters(utf8, text, true);
        bytes_ += utf8.text();
        return *this;
    }
    keptShiftJis_ = keptShiftJis_ || unshowable == Unshowable::kKeepShiftJis;
    Terminal terminal(bytes_, unshowable);
    writeCharacters(terminal, text, true);
    return *this;
}

std::string shiftJisToUnicode(std::string_view text) {
    Utf8Converter converter;
    std::string utf8;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            utf8 += static_cast<char>(byte);
            ++at;
            continue;
        }
        const bool pair = isLeadByte(byte) && at + 1 < text.size() &&
                          isTrailByte(static_cast<unsigned char>(text[at + 1]));
        const std::size_t length = pair ? 2 : 1;
        const auto character = pair || isSingleCharacter(byte)
                                   ? converter.convert(text.substr(at, length))
                                   : std::nullopt;
        if (character) {
            utf8 += *character;
            at += length;
        } else {
            utf8 += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return utf8;
}

}  // namespace d88::console
