// SPDX-License-Identifier: MIT
#include "report/jsonwriter.h"

#include <cstdio>
#include <string>

namespace d88::report {

namespace {

// The length of the well-formed UTF-8 character that starts `text`, or, when
// none does, the negative count of the bytes that begin one before a byte
// that cannot go on (0 when the first byte can start none). A character cut
// off by the end of the text counts as bytes that cannot go on.
int utf8Character(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    // The range of the second byte rules out overlong forms, surrogates and
    // code points beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= text.size()) {
            return -i;
        }
        const auto byte = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            return -i;
        }
    }
    return length;
}

// Writes one JSON value after another into a buffer: keys and numbers as they
// are; in strings, backspace, tab, newline, form feed, carriage return, the
// quote and the backslash escaped by name, the other control characters as
// \u00XX, and the rest as it is. Bytes that are not UTF-8 (a path is the
// system's bytes) become U+FFFD, one for each byte that cannot start a
// character and one for each character cut short, rather than an invalid
// document.
}  // namespace

void JsonWriter::string(std::string_view text) {
    separate();
    append('"');
    std::size_t at = 0;
    while (at < text.size()) {
        const int length = utf8Character(text.substr(at));
        if (length <= 0) {
            append("\xEF\xBF\xBD", 3);
            at += length == 0 ? 1 : static_cast<std::size_t>(-length);
            continue;
        }
        if (length == 1) {
            escapeAscii(static_cast<unsigned char>(text[at]));
        } else {
            append(text.data() + at, static_cast<std::size_t>(length));
        }
        at += static_cast<std::size_t>(length);
    }
    append('"');
    afterValue_ = true;
}

void JsonWriter::escapeAscii(unsigned char byte) {
    switch (byte) {
        case '\b':
            append("\\b", 2);
            return;
        case '\t':
            append("\\t", 2);
            return;
        case '\n':
            append("\\n", 2);
            return;
        case '\f':
            append("\\f", 2);
            return;
        case '\r':
            append("\\r", 2);
            return;
        case '"':
            append("\\\"", 2);
            return;
        case '\\':
            append("\\\\", 2);
            return;
        default:
            break;
    }
    if (byte < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", byte);
        append(escape, 6);
    } else {
        append(static_cast<char>(byte));
    }
}

void stringOrNull(JsonWriter& out, const std::string& text) {
    if (text.empty()) {
        out.null();
    } else {
        out.string(text);
    }
}

std::string hexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        hex += kDigits[value >> 4];
        hex += kDigits[value & 0x0F];
    }
    return hex;
}

void writePath(JsonWriter& out, std::string_view path) {
    out.field("path", path);
    for (std::size_t at = 0; at < path.size();) {
        const int length = utf8Character(path.substr(at));
        if (length <= 0) {
            out.field("pathBytes", hexText(path));
            return;
        }
        at += static_cast<std::size_t>(length);
    }
}

}  // namespace d88::report
