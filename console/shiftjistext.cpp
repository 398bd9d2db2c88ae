#include "console/shiftjistext.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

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

void writeEscape(std::FILE* stream, unsigned char byte) {
    if (byte == '\\') {
        std::fputs("\\\\", stream);
    } else {
        std::fprintf(stream, "\\x%02x", byte);
    }
}

// Converts one character through `converter` and writes it. Returns false,
// writing nothing, when the converter rejects it.
bool writeConverted(std::FILE* stream, iconv_t converter, const char* character,
                    std::size_t length) {
    char converted[16];
    char* in = const_cast<char*>(character);
    char* out = converted;
    std::size_t inLeft = length;
    std::size_t outLeft = sizeof converted;
    // The second call ends any shift state, so that an escape may follow.
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        return false;
    }
    std::fwrite(converted, 1, static_cast<std::size_t>(out - converted), stream);
    return true;
}

}  // namespace

void writeShiftJis(std::FILE* stream, std::string_view text) {
    const char* codeset = nl_langinfo(CODESET);
    const bool ascii =
        std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "US-ASCII") == 0;
    const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);
    const iconv_t converter = ascii ? noConverter : iconv_open(codeset, "CP932");

    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool pair = isLeadByte(byte) && at + 1 < text.size() &&
                          isTrailByte(static_cast<unsigned char>(text[at + 1]));
        const std::size_t length = pair ? 2 : 1;
        bool written = false;
        if (pair || (isSingleCharacter(byte) && byte != '\\')) {
            if (converter == noConverter) {
                std::fwrite(text.data() + at, 1, length, stream);
                written = true;
            } else {
                written = writeConverted(stream, converter, text.data() + at, length);
            }
        }
        if (!written) {
            // Only the first byte is escaped: the next one may start a
            // character of its own.
            writeEscape(stream, byte);
            at += 1;
        } else {
            at += length;
        }
    }
    if (converter != noConverter) {
        iconv_close(converter);
    }
}
