// SPDX-License-Identifier: MIT
// What the reader's tests share: the sizes of a standard disk and of the
// reader's window, the bytes that fill the tracks they build, and the fixture
// that opens an image from a file of a fresh temporary folder, from memory or
// through a FailingSource, and reads from it into buffers of a known fill.
#ifndef TESTS_D88IMAGETEST_H
#define TESTS_D88IMAGETEST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/d88image.h"
#include "failingsource.h"
#include "fixtures/d88writer.h"
#include "gtest/gtest.h"
#include "testsupport.h"
#include "window.h"

namespace reader_test {

using fixture::Bytes;
using fixture::Disk;
using fixture::makeSector;
using fixture::putTrackOffset;
using fixture::Sector;
using fixture::standardRecordOffset;
using fixture::Track;
using testing_support::FailingSource;
using testing_support::slice;
using testing_support::TempDir;

// Buffers start out filled with this byte, so that a test can see which bytes
// a read left alone.
inline constexpr std::uint8_t kFill = 0xEE;

inline constexpr std::size_t kDiskHeader = fixture::kDiskHeaderSize;
inline constexpr std::size_t kRecordHeader = fixture::kSectorHeaderSize;
inline constexpr std::size_t kSectorBytes = 256;
// One record of a standard disk: header and 256 data bytes.
inline constexpr std::size_t kStandardRecord = kRecordHeader + kSectorBytes;
inline constexpr std::size_t kStandardTrack = 16 * kStandardRecord;
// The size of the reader's file window.
inline constexpr std::size_t kWindow = d88::Window::kBytes;
// The first track of a standard disk, the first in the file, that starts
// beyond the reader's first window, and a track some way further on.
inline constexpr int kFirstTrackBeyondWindow =
    static_cast<int>((kWindow - kDiskHeader) / kStandardTrack) + 1;
inline constexpr int kTrackBeyondWindow = kFirstTrackBeyondWindow + 5;
// The last track of a standard disk that reaches well beyond the first
// window: a read of it moves the window away from the tracks before.
inline constexpr int kFarTrack = kTrackBeyondWindow + 19;
static_assert(kFarTrack < d88::kTrackTableEntries,
              "a standard disk must reach well beyond the reader's window");
// The largest record: a header and 65,535 data bytes, the most that its
// 16-bit size field tells.
inline constexpr std::size_t kLargestRecord = kRecordHeader + 0xFFFF;
// How far before the end of the first window the tests of reads across its
// edge place the track they read: less than a record of 65,535 data bytes.
inline constexpr std::size_t kBeforeEdge = 0x8000;

// Bytes that differ from one seed to the next and never repeat within 251.
Bytes pattern(std::size_t bytes, unsigned seed);

bool allFill(const Bytes& bytes, std::size_t from);

// The address of R `r` on track `track` of a standard disk.
inline d88::SectorAddress standardSector(int track, int r) {
    return {track, track / 2, track % 2, r, 1};
}

// Records that together take `bytes` bytes of the file, headers included: as
// few as the 16-bit data size field allows, of nearly equal size, with C `c`,
// H `h`, N 1 and R `firstR` on. None when `bytes` holds no header.
std::vector<Sector> filler(int c, int h, int firstR, std::size_t bytes);

// A track to store right after the disk header, whose records fill the file
// up to kBeforeEdge bytes before the end of the first window.
Track leadIn(int index);

// The IDs of the records of `track`, 4 bytes each, in stored order.
Bytes storedIds(const Track& track);

// A ReadResult as one value that a failed check prints whole.
std::array<int, 4> counts(const d88::ReadResult& result);

// A read and the buffer that it went to.
struct Read {
    d88::ReadResult result;
    Bytes buffer;
};

// A listing of sector IDs: the bytes written, the buffer as bytes, and the
// errno of a read that failed during it.
struct Listing {
    int result;
    Bytes buffer;
    int error;
};

class D88ImageTest : public ::testing::Test {
protected:
    // Writes `bytes` to a new file of the temporary folder and opens it.
    ::testing::AssertionResult openImage(const Bytes& bytes) {
        path_ = dir_.write("image" + std::to_string(files_++) + ".d88", bytes);
        if (!reader_.open(path_.c_str())) {
            return ::testing::AssertionFailure() << "cannot open " << path_;
        }
        return ::testing::AssertionSuccess();
    }

    // Opens `bytes` from memory, with no file.
    ::testing::AssertionResult openMemory(const Bytes& bytes) {
        if (!reader_.open(std::make_unique<d88::MemorySource>(bytes))) {
            return ::testing::AssertionFailure() << "cannot open " << bytes.size() << " bytes";
        }
        return ::testing::AssertionSuccess();
    }

    // Opens `bytes` through a FailingSource with its bad spot at `failAt` and
    // returns the source, which the reader owns; null when the open fails.
    FailingSource* openFailing(const Bytes& bytes, std::int64_t failAt) {
        auto source = std::make_unique<FailingSource>(bytes, failAt);
        FailingSource* served = source.get();
        return reader_.open(std::move(source)) ? served : nullptr;
    }

    // Opens `bytes` and makes its first disk current.
    ::testing::AssertionResult load(const Bytes& bytes) {
        ::testing::AssertionResult opened = openImage(bytes);
        if (!opened) {
            return opened;
        }
        return selectFirst();
    }

    // Opens `bytes` from memory and makes its first disk current.
    ::testing::AssertionResult loadMemory(const Bytes& bytes) {
        ::testing::AssertionResult opened = openMemory(bytes);
        if (!opened) {
            return opened;
        }
        return selectFirst();
    }

    ::testing::AssertionResult selectFirst() {
        if (!reader_.selectDisk(0)) {
            return ::testing::AssertionFailure() << "cannot select disk 0";
        }
        return ::testing::AssertionSuccess();
    }

    // readSector into a buffer of `bufferBytes` bytes of kFill.
    Read readSector(const d88::SectorAddress& at, int maxBytes, std::size_t bufferBytes) {
        Read read{{}, Bytes(bufferBytes, kFill)};
        read.result = reader_.readSector(at, read.buffer.data(), maxBytes);
        return read;
    }

    // readSector of a whole 256-byte sector, with 16 bytes to spare.
    Read readSector(const d88::SectorAddress& at) {
        return readSector(at, static_cast<int>(kSectorBytes), kSectorBytes + 16);
    }

    Read readRun(const d88::SectorAddress& at, int totalBytes, std::size_t bufferBytes) {
        Read read{{}, Bytes(bufferBytes, kFill)};
        read.result = reader_.readRun(at, read.buffer.data(), totalBytes);
        return read;
    }

    // listSectorIds that may write `bufferBytes` bytes into a buffer that
    // holds `realBytes` of kFill.
    Listing listSectorIds(int track, int bufferBytes, std::size_t realBytes) {
        const d88::SectorId fill{kFill, kFill, kFill, kFill};
        std::vector<d88::SectorId> ids((realBytes + sizeof fill - 1) / sizeof fill, fill);
        const d88::IdList list = reader_.listSectorIds(track, ids.data(), bufferBytes);
        Listing listing{list.bytes, Bytes(realBytes), list.error};
        std::memcpy(listing.buffer.data(), ids.data(), realBytes);
        return listing;
    }

    TempDir dir_;
    d88::D88Image reader_;
    std::string path_;
    int files_ = 0;
};

// A fixture of the reader's tests that runs one case of a table.
template <typename Case>
class D88ImageCaseTest : public D88ImageTest, public ::testing::WithParamInterface<Case> {};

}  // namespace reader_test

#endif
