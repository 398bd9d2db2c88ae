// SPDX-License-Identifier: MIT
// What the fuzz targets share: buffers that the library may write only where
// a read reaches, and the report of a difference between the library and the
// reference reader. Each target reads its input where it lies, through a
// d88::MemoryView.
#ifndef FUZZ_HARNESS_H
#define FUZZ_HARNESS_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "diskimage/d88image.h"

namespace d88::fuzz {

// A buffer of the library's reads is poisoned for AddressSanitizer at rest.
// While it lives, an Opening makes the first `bytes` bytes addressable, as
// far as the reference read reached, so that a write anywhere else in the
// buffer is a finding. Without AddressSanitizer it does nothing.
void poison(const void* start, std::size_t bytes);

class Opening {
public:
    Opening(const void* start, std::size_t bytes);
    ~Opening();
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;

private:
    const void* start_;
    std::size_t bytes_;
};

// What is being compared, for the message of a difference. Setting it costs
// a few stores; its text is made only when a difference is found. A field
// left at kUnset is left out of the text.
struct Context {
    static constexpr int kUnset = INT_MIN;
    const char* step = "";
    int disk = kUnset;
    int bytes = kUnset;
    // A sector's address, left out while its track is kUnset.
    SectorAddress at{kUnset, 0, 0, 0, 0};
    int track = kUnset;
    int record = kUnset;
    // A directory entry's index.
    int entry = kUnset;
};
extern Context context;

// The name that starts the message of a difference; each target has its own.
extern const char* const kProgramName;

// Reports on stderr that the library gives `library` for `what` where the
// reference gives `reference`, and aborts, which the fuzzer takes for a
// finding.
[[noreturn]] void differ(const char* what, long long library, long long reference);

inline void same(long long library, long long reference, const char* what) {
    if (library != reference) {
        differ(what, library, reference);
    }
}

// Compares `count` bytes and reports the first that differs.
void sameBytes(const std::uint8_t* library, const std::uint8_t* reference, std::size_t count,
               const char* what);

}  // namespace d88::fuzz

#endif
