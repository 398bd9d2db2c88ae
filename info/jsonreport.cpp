// SPDX-License-Identifier: MIT
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/shiftjistext.h"
#include "media.h"
#include "report.h"
#include "sentences.h"

namespace d88::info {

namespace {

// The version of the document's layout. It grows when a field changes its
// meaning or goes; new fields may come without it.
constexpr int kFormat = 1;

// The length of the well-formed UTF-8 character that starts `text`, or, when
// none does, the negative count of the bytes that begin one before a byte
// that cannot go on (0 when the first byte can start none). A character cut
// off by the end of the text counts as bytes that cannot go on.
int utf8Character(std::string_view text) {
    // The text must not be empty, since its first byte is read unchecked; string() calls only
    // while bytes remain. The cast matters where char is signed: a byte such as 0xE3 would
    // otherwise be negative and pass for ASCII below.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    // The range of the second byte rules out overlong forms, surrogates and
    // code points beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and 0xF5 upwards
    // because they would pass U+10FFFF. Together with stray continuation bytes, 0x80 to 0xBF, they
    // reach the final branch and give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would encode something under U+0800, which two bytes
        // can hold; after 0xED one above 0x9F would encode a surrogate, U+D800 to U+DFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000, the first character that needs four bytes, and F4 8F BF BF is
        // U+10FFFF, the last there is.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The byte that fails is not counted, so the caller looks at it again as a possible start. For
    // E3 81 41 the loop stops at i = 2 and returns -2: the two bytes become one U+FFFD and the 41
    // is still written as "A".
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
class JsonWriter {
public:
    // Writes from the start of `buffer`, which grows as needed and is not
    // cleared first.
    explicit JsonWriter(std::vector<char>& buffer) : buffer_(buffer) {}

    // The bytes written so far.
    std::size_t size() const { return used_; }

    // Brackets and commas are all the writer looks after. Nothing checks that calls to begin and
    // end pair up or that a key precedes each value in an object, so callers must keep that order
    // themselves.
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // Takes a string literal, whose N counts the terminating zero: "size" has N = 5 and fills N +
    // 2 = 7 bytes, four letters, two quotes and the colon. The name is copied without escaping, so
    // it must hold no quote, backslash or control character.
    template <std::size_t N>
    void key(const char (&name)[N]) {
        // This has to come before the call to room(), because writing the comma may grow the
        // buffer and move it, which would leave an earlier pointer dangling.
        separate();
        // Every object writes its keys, so each takes one look for room.
        char* at = room(N + 2);
        at[0] = '"';
        std::memcpy(at + 1, name, N - 1);
        at[N] = '"';
        at[N + 1] = ':';
        used_ += N + 2;
        // The value after the colon must not get a comma of its own.
        afterValue_ = false;
    }

    void number(std::int64_t value) {
        separate();
        // The longest value is the lowest one, -9223372036854775808: 19 digits and a sign. With
        // that much room to_chars cannot fail, so its error code is not looked at.
        constexpr std::size_t kMostDigits = 20;
        char* digits = room(kMostDigits);
        // Room was made for the longest number, but only the characters really written are
        // counted; the next append overwrites the rest.
        used_ += static_cast<std::size_t>(std::to_chars(digits, digits + kMostDigits, value).ptr -
                                          digits);
        afterValue_ = true;
    }

    // The comma between the files' objects, which are written apart.
    void separator() { append(','); }

    void boolean(bool value) { literal(value ? "true" : "false"); }
    void null() { literal("null"); }

    // Walks the text one character at a time, so that a multi-byte character is copied whole and
    // only single ASCII bytes go through escapeAscii(). Each pass moves on by at least one byte,
    // even over malformed input, so the loop ends. An empty text gives two quotes.
    void string(std::string_view text) {
        separate();
        append('"');
        std::size_t at = 0;
        while (at < text.size()) {
            const int length = utf8Character(text.substr(at));
            if (length <= 0) {
                // These three bytes are U+FFFD in UTF-8.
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

    // Fields that most objects have.
    template <std::size_t N>
    void field(const char (&name)[N], std::int64_t value) {
        key(name);
        number(value);
    }
    // With both this overload and the 64-bit one, a plain int argument would be ambiguous, as it
    // converts equally well to either. That is why callers wrap their ints as std::int64_t{...}.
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
    // Without this overload a C string would choose the bool one, since a pointer converts to bool
    // by a built-in conversion that beats the one to string_view, and the document would say true.
    // The value must not be null.
    template <std::size_t N>
    void field(const char (&name)[N], const char* value) {
        field(name, std::string_view(value));
    }

private:
    // Called before each key and value. After a key or an opening bracket the flag is false, so
    // the first element and the value of a field get no comma.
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
    // Needs no separate(), so no comma can stand before a closing bracket. The closed object or
    // array is itself a value, and whatever follows it in the enclosing one needs a comma.
    void close(char bracket) {
        append(bracket);
        afterValue_ = true;
    }
    void literal(const char* text) {
        separate();
        append(text, std::strlen(text));
        afterValue_ = true;
    }

    // Receives only bytes below 0x80, as longer characters are copied by string() directly. 0x7F
    // is not escaped, which JSON allows.
    void escapeAscii(unsigned char byte) {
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

    // The bytes must not lie in the buffer itself, because room() may move it before they are
    // copied.
    void append(const char* bytes, std::size_t count) {
        std::memcpy(room(count), bytes, count);
        used_ += count;
    }
    // Where `count` more bytes go.
    char* room(std::size_t count) {
        // used_ never exceeds the buffer's size, so the subtraction cannot wrap, while adding
        // count to used_ could in principle overflow. The pointer returned is good only until the
        // next call that may grow the buffer.
        if (count > buffer_.size() - used_) {
            grow(count);
        }
        return buffer_.data() + used_;
    }
    // Doubling keeps the number of copies small over a long document. The other term covers an
    // empty buffer, where doubling gives 0, and a single large piece: with size 100, 90 used and
    // 300 more to come, the new size is 390 rather than 200.
    void grow(std::size_t count) { buffer_.resize(std::max(buffer_.size() * 2, used_ + count)); }
    void append(char byte) {
        *room(1) = byte;
        ++used_;
    }

    // The buffer belongs to the caller and must outlive the writer. Its size is usually larger
    // than what was written, so output has to be taken up to size(), not to the end of the vector.
    std::vector<char>& buffer_;
    std::size_t used_ = 0;
    // A value ends just before, so the next one needs a comma.
    bool afterValue_ = false;
};

// Gives two lower-case digits for each byte, in input order and without separators: the bytes 4E
// 0A become "4e0a".
std::string hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// These names are values that scripts compare, so changing one changes the document's meaning. The
// switch has no default, which lets a compiler warn when an enumerator is added without a name;
// the empty string is for values outside the enumeration.
const char* anomalyName(analysis::AnomalyKind kind) {
    switch (kind) {
        case analysis::AnomalyKind::kShortTrackTable:
            return "short-track-table";
        case analysis::AnomalyKind::kOffsetBeyondDiskSize:
            return "offset-beyond-disk-size";
        case analysis::AnomalyKind::kOffsetNegative:
            return "offset-negative";
        case analysis::AnomalyKind::kDiskPastFileEnd:
            return "disk-past-file-end";
        case analysis::AnomalyKind::kDiskSizeBelowHeader:
            return "disk-size-below-header";
        case analysis::AnomalyKind::kRecordsPastDiskEnd:
            return "records-past-disk-end";
        case analysis::AnomalyKind::kCountsDisagree:
            return "counts-disagree";
        case analysis::AnomalyKind::kSectorErrors:
            return "sectors-with-errors";
        case analysis::AnomalyKind::kDeletedData:
            return "deleted-data";
        case analysis::AnomalyKind::kSingleDensity:
            return "single-density";
        case analysis::AnomalyKind::kIdsOffTrack:
            return "ids-off-track";
        case analysis::AnomalyKind::kDuplicateIds:
            return "duplicate-ids";
    }
    return "";
}

// Like anomalyName(), has no default, so a new verdict without a name can draw a warning.
const char* verdictName(diska::Verdict verdict) {
    switch (verdict) {
        case diska::Verdict::kRecognised:
            return "recognised";
        case diska::Verdict::kNoDisk:
            return "no-disk";
        case diska::Verdict::kBootSectorMissing:
            return "boot-sector-missing";
        case diska::Verdict::kBootSectorUnreadable:
            return "boot-sector-unreadable";
        case diska::Verdict::kBootSectorOtherSizeCode:
            return "boot-sector-other-size-code";
        case diska::Verdict::kBootSectorShort:
            return "boot-sector-short";
        case diska::Verdict::kOtherContents:
            return "other-contents";
    }
    return "";
}

// A number, or null when it is negative: not known or not there.
void numberOrNull(JsonWriter& out, std::int64_t value) {
    if (value >= 0) {
        out.number(value);
    } else {
        out.null();
    }
}

// Writes the key as well as the object. Most callers write the same key with null when there was
// no error, so that readers find the field either way.
void writeError(JsonWriter& out, const char* during, int error) {
    out.key("error");
    out.beginObject();
    out.field("during", during);
    out.field("message", errorText(error));
    out.endObject();
}

// Numbers may be any range whose elements convert to int; an empty one gives an empty array.
template <std::size_t N, typename Numbers>
void writeNumbers(JsonWriter& out, const char (&name)[N], const Numbers& numbers) {
    out.key(name);
    out.beginArray();
    for (const int number : numbers) {
        out.number(number);
    }
    out.endArray();
}

template <std::size_t N>
void writeSet(JsonWriter& out, const char (&name)[N], const analysis::ByteSet& set) {
    out.key(name);
    out.beginArray();
    set.forEach([&](int value) { out.number(value); });
    out.endArray();
}

// Counts of a state byte's values: each value, its words when it has them,
// and how many sectors store it.
template <std::size_t N>
void writeValueCounts(JsonWriter& out, const char (&name)[N],
                      const std::vector<analysis::ValueCount>& counts, const char* (*words)(int)) {
    out.key(name);
    out.beginArray();
    for (const analysis::ValueCount& count : counts) {
        out.beginObject();
        out.field("value", std::int64_t{count.value});
        // Two cases differ here: without a words function the field is left out of every entry,
        // while a function that has no words for this value gives null.
        if (words != nullptr) {
            out.key("words");
            if (const char* text = words(count.value)) {
                out.string(text);
            } else {
                out.null();
            }
        }
        out.field("sectors", count.sectors);
        out.endObject();
    }
    out.endArray();
}

// A track that holds the records of an earlier one refers to it instead of
// listing them again. Claimed counts too many to be listed are the smallest
// of them, under a name of their own, with how many there are and the
// largest.
void writeTrack(JsonWriter& out, const analysis::TrackReport& track) {
    out.beginObject();
    out.field("index", std::int64_t{track.index});
    // An error does not end the track: the record count and the fields after it are still written.
    if (track.error != 0) {
        writeError(out, "read", track.error);
    } else {
        out.key("error");
        out.null();
    }
    out.field("records", std::int64_t{track.records});
    // A negative value means that the track's records are its own. Otherwise the object ends here,
    // and a reader finds the remaining fields in the track with that index.
    if (track.sameRecordsAs >= 0) {
        out.field("sameRecordsAs", std::int64_t{track.sameRecordsAs});
        out.endObject();
        return;
    }
    writeSet(out, "cylinders", track.cylinders);
    writeSet(out, "heads", track.heads);
    writeSet(out, "recordNumbers", track.recordNumbers);
    writeSet(out, "sizeCodes", track.sizeCodes);
    // The names differ so that a reader cannot take a shortened list for the full one. The
    // distinct count adds the listed and unlisted ones: 8 listed and 3 more give 11.
    if (track.moreClaimedCounts == 0) {
        writeNumbers(out, "claimedCounts", track.claimedCounts);
    } else {
        writeNumbers(out, "smallestClaimedCounts", track.claimedCounts);
        out.field("distinctClaimedCounts",
                  static_cast<std::int64_t>(track.claimedCounts.size()) + track.moreClaimedCounts);
        out.field("largestClaimedCount", std::int64_t{track.largestClaimedCount});
    }
    out.field("withErrors", std::int64_t{track.withErrors});
    out.field("deletedData", std::int64_t{track.deletedData});
    out.field("singleDensity", std::int64_t{track.singleDensity});
    writeSet(out, "statuses", track.statuses);
    writeSet(out, "deletedMarks", track.deletedMarks);
    writeSet(out, "densities", track.densities);
    out.field("idsOffTrack", std::int64_t{track.idsOffTrack});
    out.field("duplicateIds", std::int64_t{track.duplicateIds});
    out.endObject();
}

void writeDisk(JsonWriter& out, const analysis::DiskReport& disk) {
    out.beginObject();
    out.field("index", std::int64_t{disk.index});
    out.field("headerRead", disk.headerRead);
    // Nothing below has a meaning without a header, so such a disk has only its index, headerRead
    // and the error. Readers should test headerRead before they look for other fields.
    if (!disk.headerRead) {
        writeError(out, "read", disk.error);
        out.endObject();
        return;
    }
    out.field("offset", disk.offset);
    // The 32-bit size is given both ways: a stored FFFFFFFF appears as 4294967295 here and as -1
    // in sizeAsRead. The cast must come before the widening, or the sign would be carried into the
    // 64-bit value.
    out.field("size", std::int64_t{static_cast<std::uint32_t>(disk.size)});
    out.field("sizeAsRead", std::int64_t{disk.size});
    out.field("mediaType", std::int64_t{disk.mediaType});
    out.field("media", mediaName(disk.mediaType));
    out.field("writeProtect", std::int64_t{disk.writeProtect});
    out.field("writeProtected", (disk.writeProtect & analysis::kWriteProtected) != 0);
    // The conversion to UTF-8 may not show which bytes the image holds, so the field's bytes are
    // given in hex too.
    out.field("name", console::shiftJisToUtf8(disk.name));
    out.field("nameBytes", hex(disk.nameField.data(), disk.nameField.size()));
    out.field("nameFillsField", disk.nameFillsField);
    out.field("tableEntries", std::int64_t{disk.tableEntries});
    out.field("tracksPresent", static_cast<std::int64_t>(disk.tracks.size()));
    out.field("sectors", disk.sectors);
    out.key("usualSizeCode");
    numberOrNull(out, disk.usualSizeCode);
    out.field("bytesPastFileEnd", disk.bytesPastFileEnd);
    out.key("sectorStates");
    out.beginObject();
    out.field("plain", disk.plainSectors);
    writeValueCounts(out, "statuses", disk.statusCounts, statusName);
    // No words function exists for these marks, so their entries have no "words" field.
    writeValueCounts(out, "deletedMarks", disk.deletedMarkCounts, nullptr);
    writeValueCounts(out, "densities", disk.densityCounts, densityName);
    out.endObject();
    out.key("anomalies");
    out.beginArray();
    for (const analysis::Anomaly& anomaly : disk.anomalies) {
        out.beginObject();
        out.field("kind", anomalyName(anomaly.kind));
        writeNumbers(out, "tracks", anomaly.tracks);
        // Only these two kinds carry values worth listing, and the field's name tells which state
        // byte they come from. Other kinds have just their name and tracks.
        if (anomaly.kind == analysis::AnomalyKind::kSectorErrors) {
            writeSet(out, "statuses", anomaly.values);
        } else if (anomaly.kind == analysis::AnomalyKind::kSingleDensity) {
            writeSet(out, "densities", anomaly.values);
        }
        out.endObject();
    }
    out.endArray();
    out.field("carriesSignature", disk.carriesSignature);
    out.key("tracks");
    out.beginArray();
    for (const analysis::TrackReport& track : disk.tracks) {
        writeTrack(out, track);
    }
    out.endArray();
    out.endObject();
}

// The fields of a sector's address, inside an object.
void writeAddress(JsonWriter& out, const SectorAddress& at) {
    // Opens and closes no object, so that writeCut() can put further fields beside the address in
    // the same one.
    out.field("track", std::int64_t{at.track});
    out.field("c", std::int64_t{at.c});
    out.field("h", std::int64_t{at.h});
    out.field("r", std::int64_t{at.r});
    out.field("n", std::int64_t{at.n});
}

void writeCut(JsonWriter& out, const analysis::CutReport& cut) {
    const diska::CutResult& result = cut.result;
    out.beginObject();
    out.field("name", cut.cut->name);
    out.field("length", std::int64_t{cut.cut->length});
    out.field("fromDisk", std::int64_t{result.fromDisk});
    out.field("complete", result.complete);
    out.key("firstIncomplete");
    // The address means something only when fewer bytes came from the disk than the cut needs.
    // With a length of 1000 and 744 from the disk the object is written; with all 1000 it is null.
    if (result.fromDisk < cut.cut->length) {
        const SectorAddress& at = result.firstIncomplete;
        out.beginObject();
        writeAddress(out, at);
        out.field("held", std::int64_t{result.heldOfFirstIncomplete});
        // Separates a sector that was not found from one that was found but fell short; "held"
        // then says how much of it there was.
        out.field("missing", !cut.firstIncompleteFound);
        out.endObject();
    } else {
        out.null();
    }
    if (result.error != 0) {
        writeError(out, "read", result.error);
    } else {
        out.key("error");
        out.null();
    }
    out.field("flaggedSectors", std::int64_t{result.flaggedSectors});
    out.key("firstFlagged");
    // With no flagged sector the address and state beside the count describe nothing, so they are
    // not written.
    if (result.flaggedSectors > 0) {
        const SectorAddress& at = result.firstFlagged;
        const SectorState& state = result.firstFlaggedState;
        out.beginObject();
        writeAddress(out, at);
        out.field("density", std::int64_t{state.density});
        out.field("deletedMark", std::int64_t{state.deletedMark});
        out.field("status", std::int64_t{state.status});
        out.key("statusWords");
        // A sector can be flagged while its status is 0, and then the words are null whatever
        // statusName() gives for 0.
        if (const char* words = statusName(state.status); words != nullptr && state.status != 0) {
            out.string(words);
        } else {
            out.null();
        }
        out.endObject();
    } else {
        out.null();
    }
    out.endObject();
}

void writeDiskA(JsonWriter& out, const analysis::DiskAReport& diskA) {
    const diska::Recognition& recognition = diskA.recognition;
    out.beginObject();
    out.field("verdict", verdictName(recognition.verdict));
    out.field("recognised", recognition.diskA());
    // With no disk there is no boot sector to describe and no cuts to list, so only the verdict
    // and "recognised" are written.
    if (recognition.verdict == diska::Verdict::kNoDisk) {
        out.endObject();
        return;
    }
    out.key("bootSector");
    out.beginObject();
    out.field("bytes", std::int64_t{recognition.boot.bytes});
    out.field("fromFile", std::int64_t{recognition.boot.fromFile});
    // Reads a fixed stretch of the array, whatever "fromFile" says, so the array must reach at
    // least kSignatureStart + kSignatureBytes.
    out.field("signatureBytes",
              hex(diskA.bootSector.data() + diska::kSignatureStart, diska::kSignatureBytes));
    out.endObject();
    // The error key appears for this verdict only; elsewhere in this object it is absent rather
    // than null.
    if (recognition.verdict == diska::Verdict::kBootSectorUnreadable) {
        writeError(out, "read", recognition.boot.error);
    }
    out.key("foundSizeCode");
    numberOrNull(out, recognition.foundSizeCode);
    out.key("cuts");
    out.beginArray();
    for (const analysis::CutReport& cut : diskA.cuts) {
        writeCut(out, cut);
    }
    out.endArray();
    out.endObject();
}

void writeFile(JsonWriter& out, const FileEntry& file) {
    out.beginObject();
    out.field("path", file.path);
    // A file that could not be opened has only its path and the error: no size, disks or diskA.
    if (file.openError != 0) {
        writeError(out, "open", file.openError);
        out.endObject();
        return;
    }
    // Unlike a failed open, a read error does not end the object, and whatever disks the report
    // holds still follow.
    if (file.report.readError != 0) {
        writeError(out, "read", file.report.readError);
    } else {
        out.key("error");
        out.null();
    }
    out.key("size");
    numberOrNull(out, file.size);
    out.key("disks");
    out.beginArray();
    for (const analysis::DiskReport& disk : file.report.disks) {
        writeDisk(out, disk);
    }
    out.endArray();
    // The key is left out when there is nothing to note, so readers must not expect it.
    if (file.report.moreThanMaxDisks) {
        out.key("notes");
        out.beginArray();
        out.beginObject();
        out.field("kind", "more-than-64-disks");
        out.endObject();
        out.endArray();
    }
    out.key("diskA");
    writeDiskA(out, file.report.diskA);
    out.endObject();
}

// Writes the array even when there are no remarks, so the key is there in any case.
template <std::size_t N>
void writeRemarks(JsonWriter& out, const char (&name)[N], const std::vector<Remark>& remarks) {
    out.key(name);
    out.beginArray();
    for (const Remark& remark : remarks) {
        out.beginObject();
        out.field("label", remark.label);
        out.field("sentence", remark.sentence);
        out.endObject();
    }
    out.endArray();
}

// A string, or null when it is empty: nothing to say.
void stringOrNull(JsonWriter& out, const std::string& text) {
    if (text.empty()) {
        out.null();
    } else {
        out.string(text);
    }
}

}  // namespace

// Writes a complete document of its own, ended by a newline, apart from the one JsonPrinter
// builds. Its arrays carry no indexes: entries match the report's disks, tracks and cuts by
// position alone.
void printSentences(std::FILE* out, const FileEntry& file) {
    std::vector<char> buffer;
    JsonWriter writer(buffer);
    writer.beginObject();
    writeRemarks(writer, "remarks", fileRemarks(file.report));
    writer.key("disks");
    writer.beginArray();
    for (const analysis::DiskReport& disk : file.report.disks) {
        writer.beginObject();
        writeRemarks(writer, "remarks", diskRemarks(disk));
        writer.key("tracks");
        writer.beginArray();
        // One string for each track without exception, in the order in which writeDisk() lists
        // them, so position n here is position n there.
        for (const analysis::TrackReport& track : disk.tracks) {
            writer.string(trackSentence(track));
        }
        writer.endArray();
        writer.endObject();
    }
    writer.endArray();
    writer.key("notDiskA");
    stringOrNull(writer, notDiskASentence(file.report.diskA));
    writer.key("cuts");
    writer.beginArray();
    // A cut with nothing to say still takes its place as null; skipping it would shift the later
    // sentences onto the wrong cuts. The same holds for "cutStates".
    for (const analysis::CutReport& cut : file.report.diskA.cuts) {
        stringOrNull(writer, cutShortfallSentence(cut));
    }
    writer.endArray();
    writer.key("cutStates");
    writer.beginArray();
    for (const analysis::CutReport& cut : file.report.diskA.cuts) {
        stringOrNull(writer, cutStatesSentence(cut));
    }
    writer.endArray();
    writer.endObject();
    std::fwrite(buffer.data(), 1, writer.size(), out);
    std::fprintf(out, "\n");
}

// The document is {"format": 1, "files": [...]} on one line, for scripts.
// Its frame is written around the files' objects, each of which is written
// into a buffer as the report is walked and goes out in one write.
JsonPrinter::JsonPrinter(std::FILE* out) : out_(out) {
    // The frame is opened as soon as the printer is made, so the stream must be ready by then and
    // nothing else should be written to it before finish().
    std::fprintf(out_, "{\"format\":%d,\"files\":[", kFormat);
}

// Each call starts a fresh writer at the beginning of the shared buffer, overwriting the previous
// file's bytes but keeping the memory. The fresh writer knows nothing of earlier files, so the
// comma between them has to be asked for; it leaves the flag unset, so beginObject() adds no
// second one.
void JsonPrinter::print(const FileEntry& file) {
    JsonWriter writer(buffer_);
    if (!first_) {
        writer.separator();
    }
    writeFile(writer, file);
    // The length comes from the writer, because after a longer file the buffer still holds old
    // bytes past this point.
    std::fwrite(buffer_.data(), 1, writer.size(), out_);
    first_ = false;
}

// To be called once, after the last print(); until then the document is not valid JSON. With no
// files printed the result is an empty "files" array.
void JsonPrinter::finish() { std::fprintf(out_, "]}\n"); }

}  // namespace d88::info
