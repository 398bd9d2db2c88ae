// SPDX-License-Identifier: MIT
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sanitizer/asan_interface.h>

namespace d88::fuzz {

void poison(const void* start, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(start, bytes); }

Opening::Opening(const void* start, std::size_t bytes) : start_(start), bytes_(bytes) {
    ASAN_UNPOISON_MEMORY_REGION(start_, bytes_);
}

// Closes exactly the bytes the constructor opened. Two Openings alive over the same bytes would
// clash: the first to end poisons them under the other.
Opening::~Opening() { poison(start_, bytes_); }

// One object for the whole program. differ() reads it as it stands, so a target must reset a field
// once it no longer applies, or the message names a stale place.
Context context;

namespace {

// Appends to `text`, of `size` bytes, as std::snprintf would write at its end.
template <typename... Args>
void append(char* text, std::size_t size, const char* format, Args... args) {
    // snprintf ends the text within `size`, so `used` is at most `size` - 1 and the room passed on
    // stays at least 1. Text that does not fit is cut off.
    const std::size_t used = std::strlen(text);
    std::snprintf(text + used, size - used, format, args...);
}

}  // namespace

void differ(const char* what, long long library, long long reference) {
    char where[160] = "";
    if (context.disk != Context::kUnset) {
        append(where, sizeof where, "disk %d: ", context.disk);
    }
    append(where, sizeof where, "%s", context.step);
    if (context.bytes != Context::kUnset) {
        append(where, sizeof where, " of %d bytes", context.bytes);
    }
    if (context.at.track != Context::kUnset) {
        const SectorAddress& at = context.at;
        append(where, sizeof where, " at track %d C %d H %d R %d N %d", at.track, at.c, at.h, at.r,
               at.n);
    }
    if (context.track != Context::kUnset) {
        append(where, sizeof where, " of track %d", context.track);
    }
    if (context.record != Context::kUnset) {
        append(where, sizeof where, ", record %d", context.record);
    }
    if (context.entry != Context::kUnset) {
        append(where, sizeof where, ", entry %d", context.entry);
    }
    std::fprintf(stderr, "%s: %s: %s is %lld, the reference reader gives %lld\n", kProgramName,
                 where, what, library, reference);
    std::abort();
}

void sameBytes(const std::uint8_t* library, const std::uint8_t* reference, std::size_t count,
               const char* what) {
    // An empty vector's data may be null, which memcmp does not take.
    if (count != 0 && std::memcmp(library, reference, count) != 0) {
        // memcmp has found a difference, so mismatch stops before the end and both iterators can
        // be read. With 1 2 3 against 1 2 4 the message says byte 2, 3 and 4.
        const auto difference = std::mismatch(library, library + count, reference);
        char byte[80];
        std::snprintf(byte, sizeof byte, "byte %td of %s", difference.first - library, what);
        differ(byte, *difference.first, *difference.second);
    }
}

}  // namespace d88::fuzz
