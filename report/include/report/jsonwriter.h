// SPDX-License-Identifier: MIT
// A writer of JSON values, one after another, into a buffer.
#ifndef REPORT_JSONWRITER_H
#define REPORT_JSONWRITER_H

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace d88::report {

// Writes one JSON value after another into a buffer: keys and numbers as they
// are; in strings, backspace, tab, newline, form feed, carriage return, the
// quote and the backslash escaped by name, the other control characters as
// \u00XX, and the rest as it is. Bytes that are not UTF-8 (a path is the
// system's bytes) become U+FFFD, one for each byte that cannot start a
// character and one for each character cut short, rather than an invalid
// document.
class JsonWriter {
public:
    // Writes from the start of `buffer`, which grows as needed and is not
    // cleared first.
    explicit JsonWriter(std::vector<char>& buffer) : buffer_(buffer) {}

    // The bytes written so far.
    std::size_t size() const { return used_; }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    template <std::size_t N>
    void key(const char (&name)[N]) {
        separate();
        // Every object writes its keys, so each takes one look for room.
        char* at = room(N + 2);
        at[0] = '"';
        std::memcpy(at + 1, name, N - 1);
        at[N] = '"';
        at[N + 1] = ':';
        used_ += N + 2;
        afterValue_ = false;
    }

    void number(std::int64_t value) {
        separate();
        constexpr std::size_t kMostDigits = 20;
        char* digits = room(kMostDigits);
        used_ += static_cast<std::size_t>(std::to_chars(digits, digits + kMostDigits, value).ptr -
                                          digits);
        afterValue_ = true;
    }

    // The comma between values that are written apart, such as the files'
    // objects of a document written a file at a time.
    void separator() { append(','); }

    void boolean(bool value) { literal(value ? "true" : "false"); }
    void null() { literal("null"); }

    void string(std::string_view text);

    // Fields that most objects have.
    template <std::size_t N>
    void field(const char (&name)[N], std::int64_t value) {
        key(name);
        number(value);
    }
    template <std::size_t N>
    void field(const char (&name)[N], bool value) {
        key(name);
        boolean(value);
    }
    template <std::size_t N>
    void field(const char (&name)[N], std::string_view value) {
        key(name);
        string(value);
    }
    template <std::size_t N>
    void field(const char (&name)[N], const char* value) {
        field(name, std::string_view(value));
    }

private:
    void separate() {
        if (afterValue_) {
            append(',');
        }
    }
    void open(char bracket) {
        separate();
        append(bracket);
        afterValue_ = false;
    }
    void close(char bracket) {
        append(bracket);
        afterValue_ = true;
    }
    void literal(const char* text) {
        separate();
        append(text, std::strlen(text));
        afterValue_ = true;
    }
    void escapeAscii(unsigned char byte);

    void append(const char* bytes, std::size_t count) {
        std::memcpy(room(count), bytes, count);
        used_ += count;
    }
    // Where `count` more bytes go.
    char* room(std::size_t count) {
        if (count > buffer_.size() - used_) {
            grow(count);
        }
        return buffer_.data() + used_;
    }
    void grow(std::size_t count) { buffer_.resize(std::max(buffer_.size() * 2, used_ + count)); }
    void append(char byte) {
        *room(1) = byte;
        ++used_;
    }

    std::vector<char>& buffer_;
    std::size_t used_ = 0;
    // A value ends just before, so the next one needs a comma.
    bool afterValue_ = false;
};

// Writes `text`, or null when it is empty: nothing to say.
void stringOrNull(JsonWriter& out, const std::string& text);

// Bytes as two lowercase hex digits each, as the documents give bytes that
// are not text: "83660a".
std::string hexText(std::string_view bytes);

// Writes the field "path" of a path as the command line names it and, when
// its bytes are not UTF-8, so that the text stands some for U+FFFD, the field
// "pathBytes" with them in hex, so that a script finds the file.
void writePath(JsonWriter& out, std::string_view path);

}  // namespace d88::report

#endif
