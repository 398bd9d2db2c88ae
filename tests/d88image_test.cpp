// SPDX-License-Identifier: MIT
// Unit tests of the D88 reader. Every image is built in memory by the fixture
// writer, often with odd fields patched in, and the reader opens it from a
// fresh temporary folder or straight from memory.
#include "diskimage/d88image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "diska/diska.h"
#include "failingsource.h"
#include "filesource.h"
#include "fixtures/d88writer.h"
#include "gtest/gtest.h"
#include "testsupport.h"
#include "window.h"

namespace {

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
constexpr std::uint8_t kFill = 0xEE;

constexpr std::size_t kDiskHeader = fixture::kDiskHeaderSize;
constexpr std::size_t kRecordHeader = fixture::kSectorHeaderSize;
constexpr std::size_t kSectorBytes = 256;
// One record of a standard disk: header and 256 data bytes.
constexpr std::size_t kStandardRecord = kRecordHeader + kSectorBytes;
constexpr std::size_t kStandardTrack = 16 * kStandardRecord;
// The size of the reader's file window.
constexpr std::size_t kWindow = d88::Window::kBytes;
// The first track of a standard disk, the first in the file, that starts
// beyond the reader's first window, and a track some way further on.
constexpr int kFirstTrackBeyondWindow =
    static_cast<int>((kWindow - kDiskHeader) / kStandardTrack) + 1;
constexpr int kTrackBeyondWindow = kFirstTrackBeyondWindow + 5;
// The last track of a standard disk that reaches well beyond the first
// window: a read of it moves the window away from the tracks before.
constexpr int kFarTrack = kTrackBeyondWindow + 19;
static_assert(kFarTrack < d88::kTrackTableEntries,
              "a standard disk must reach well beyond the reader's window");
// The largest record: a header and 65,535 data bytes, the most that its
// 16-bit size field tells.
constexpr std::size_t kLargestRecord = kRecordHeader + 0xFFFF;
// How far before the end of the first window the tests of reads across its
// edge place the track they read: less than a record of 65,535 data bytes.
constexpr std::size_t kBeforeEdge = 0x8000;

// Bytes that differ from one seed to the next and never repeat within 251.
Bytes pattern(std::size_t bytes, unsigned seed) {
    Bytes data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<std::uint8_t>((i % 251) + seed * 13);
    }
    return data;
}

bool allFill(const Bytes& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] != kFill) {
            return false;
        }
    }
    return true;
}

// The address of R `r` on track `track` of a standard disk.
d88::SectorAddress standardSector(int track, int r) { return {track, track / 2, track % 2, r, 1}; }

// Records that together take `bytes` bytes of the file, headers included: as
// few as the 16-bit data size field allows, of nearly equal size, with C `c`,
// H `h`, N 1 and R `firstR` on. None when `bytes` holds no header.
std::vector<Sector> filler(int c, int h, int firstR, std::size_t bytes) {
    std::vector<Sector> records;
    if (bytes < kRecordHeader) {
        return records;
    }
    const std::size_t count = (bytes + kLargestRecord - 1) / kLargestRecord;
    std::size_t left = bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = left / (count - i);
        records.push_back(makeSector(c, h, firstR + static_cast<int>(i), 1,
                                     pattern(size - kRecordHeader, 20 + static_cast<unsigned>(i))));
        left -= size;
    }
    return records;
}

// A track to store right after the disk header, whose records fill the file
// up to kBeforeEdge bytes before the end of the first window.
Track leadIn(int index) {
    return Track{index, filler(index / 2, index % 2, 1, kWindow - kBeforeEdge - kDiskHeader)};
}

// The IDs of the records of `track`, 4 bytes each, in stored order.
Bytes storedIds(const Track& track) {
    Bytes ids;
    for (const Sector& sector : track.sectors) {
        ids.insert(ids.end(), {sector.c, sector.h, sector.r, sector.n});
    }
    return ids;
}

// A ReadResult as one value that a failed check prints whole.
std::array<int, 4> counts(const d88::ReadResult& result) {
    return {result.bytes, result.fromFile, result.wholeSectors, result.error};
}

// A read and the buffer that it went to.
struct Read {
    d88::ReadResult result;
    Bytes buffer;
};

// A listing of sector IDs: the bytes written, and the buffer as bytes.
struct Listing {
    int result;
    Bytes buffer;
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
        Listing listing{reader_.listSectorIds(track, ids.data(), bufferBytes), Bytes(realBytes)};
        std::memcpy(listing.buffer.data(), ids.data(), realBytes);
        return listing;
    }

    TempDir dir_;
    d88::D88Image reader_;
    std::string path_;
    int files_ = 0;
};

// Without its window, which lives on the heap, the reader is little more
// than its tables of disks and tracks.
static_assert(sizeof(d88::D88Image) < 256 + sizeof(std::int64_t) * d88::D88Image::kMaxDisks +
                                          sizeof(std::int32_t) * d88::kTrackTableEntries,
              "the reader must stay small enough for the stack");

// --- Little-endian fields -------------------------------------------------

TEST(LittleEndianTest, DecodesBytesInFileOrder) {
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        std::uint16_t le16;
        std::uint32_t le32;
    };
    const std::vector<Case> cases = {
        {{0xB0, 0x02, 0x00, 0x00}, 0x02B0, 688},
        {{0x00, 0x01, 0x00, 0x00}, 256, 256},
        {{0x12, 0x34, 0x56, 0x78}, 0x3412, 0x78563412},
        // High bytes of 0x80 and above must not sign-extend into other bytes.
        {{0x80, 0x00, 0x00, 0x00}, 0x0080, 0x00000080},
        {{0x00, 0x80, 0x00, 0x80}, 0x8000, 0x80008000},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFFFFFF},
        {{0xF0, 0xFF, 0xFF, 0xFF}, 0xFFF0, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(d88::readLe16(c.bytes.data()), c.le16);
        EXPECT_EQ(d88::readLe32(c.bytes.data()), c.le32);
    }
}

// Every error that the reader reports has its text, the stream bound's
// included.
TEST(ErrorTextTest, NamesEveryError) {
    const struct {
        int error;
        std::string text;
    } cases[] = {
        {EFBIG, "a stream is read into memory only up to 128 MiB"},
        {EIO, std::strerror(EIO)},
        {ENOENT, std::strerror(ENOENT)},
        {EISDIR, std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d88::errorText(c.error), c.text) << c.error;
    }
}

// --- Opening and the scan for disk headers ---------------------------------

TEST_F(D88ImageTest, ScanCountsWholeDiskHeaders) {
    Disk standard = fixture::standardDisk(1, 0x00);
    const std::uint32_t standardSize =
        static_cast<std::uint32_t>(fixture::image({standard}).size());

    Disk second;
    second.name = "SECOND";

    const auto withSize = [](Disk disk, std::int64_t sizeField) {
        disk.sizeField = sizeField;
        return disk;
    };
    // Sizes are signed 32-bit values: from 2 GiB on they step back.
    const std::int64_t fourGiB = std::int64_t{1} << 32;
    const Disk back = withSize(second, fourGiB - standardSize);
    const Disk beforeStart = withSize(second, fourGiB - standardSize - 1);
    const Disk largest = withSize(second, 0x7FFFFFFF);

    Bytes trailing = fixture::image({standard, second});
    trailing.pop_back();

    struct Case {
        const char* what;
        Bytes bytes;
        int diskCount;
    };
    const std::vector<Case> cases = {
        {"empty file", {}, 0},
        {"687 bytes", Bytes(687, 0), 0},
        {"lone header", fixture::image({Disk{}}), 1},
        {"two disks", fixture::image({standard, second}), 2},
        {"trailing piece of 687 bytes", trailing, 1},
        {"size of 2 GiB - 1 first", fixture::image({withSize(standard, 0x7FFFFFFF), second}), 1},
        // The sum of a later disk's offset and its size is past 2 GiB.
        {"size of 2 GiB - 1 second", fixture::image({standard, largest, second}), 2},
        {"size of -16 first", fixture::image({withSize(standard, 0xFFFFFFF0), second}), 1},
        {"size back to the first disk", fixture::image({standard, back, second}), 64},
        {"size back to before the start", fixture::image({standard, beforeStart, second}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(openImage(c.bytes));
        EXPECT_EQ(reader_.diskCount(), c.diskCount);
        EXPECT_EQ(reader_.selectDisk(c.diskCount - 1), c.diskCount > 0);
        EXPECT_FALSE(reader_.selectDisk(c.diskCount));
    }
}

// Bytes in memory, held by the source in one block or in chunks, or viewed
// where the caller holds them, are served as far as they reach, across the
// chunks' edges.
TEST(MemorySourceTest, ServesItsBytesAsFarAsTheyReach) {
    const Bytes bytes = pattern(100, 1);
    d88::MemoryView view(bytes.data(), bytes.size());
    d88::MemorySource owned(bytes);
    // Chunks end at 30 (twice, the second being empty), 80 and 100.
    d88::MemorySource chunked(
        std::vector<Bytes>{slice(bytes, 0, 30), {}, slice(bytes, 30, 50), slice(bytes, 80, 20)});
    const struct {
        std::int64_t offset;
        std::size_t asked;
        std::size_t served;
    } cases[] = {
        {0, 100, 100}, {0, 200, 100}, {40, 10, 10}, {90, 20, 10}, {25, 10, 10}, {29, 60, 60},
        {30, 50, 50},  {30, 1, 1},    {79, 2, 2},   {100, 1, 0},  {-1, 10, 0},  {INT64_MAX, 10, 0},
    };
    for (d88::ByteSource* source :
         {static_cast<d88::ByteSource*>(&view), static_cast<d88::ByteSource*>(&owned),
          static_cast<d88::ByteSource*>(&chunked)}) {
        EXPECT_EQ(source->size(), 100);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.offset);
            Bytes buffer(200, kFill);
            int error = 0;
            ASSERT_EQ(source->read(c.offset, buffer.data(), c.asked, error), c.served);
            EXPECT_EQ(error, 0);
            const std::size_t from = c.served > 0 ? static_cast<std::size_t>(c.offset) : 0;
            EXPECT_TRUE(slice(buffer, 0, c.served) == slice(bytes, from, c.served));
            EXPECT_TRUE(allFill(buffer, c.served));
        }
    }
    // No chunk, or empty ones, hold no bytes.
    for (const std::vector<Bytes>& chunks : {std::vector<Bytes>{}, std::vector<Bytes>{{}, {}}}) {
        d88::MemorySource empty(chunks);
        EXPECT_EQ(empty.size(), 0);
        std::uint8_t buffer[4] = {kFill, kFill, kFill, kFill};
        int error = 0;
        EXPECT_EQ(empty.read(0, buffer, sizeof buffer, error), 0u);
        EXPECT_EQ(buffer[0], kFill);
    }
}

// A file that can be read at any offset is served where the reader asks; a
// FIFO is read whole first, up to the bound, and of one longer than the bound
// nothing is kept. The reader's opens, by name and of an open file, keep the
// failure as its error().
TEST(OpenFileSourceTest, ServesFilesAndStreams) {
    // The writer of the FIFO that runs past the bound meets a closed pipe.
    std::signal(SIGPIPE, SIG_IGN);
    TempDir dir;
    const Bytes image = fixture::image({fixture::smallDiskA()});
    constexpr std::size_t kBound = d88::kMaxStreamBytes;
    struct Case {
        const char* what;
        std::string path;
        // When not 0, a FIFO made at the path is fed the image and zero bytes
        // after it, this many bytes in all.
        std::size_t fed;
        bool opened;
        int error;
        // The bytes served: the image's and zero bytes after them, this many
        // in all.
        std::size_t served;
    };
    const std::vector<Case> cases = {
        {"regular file", dir.write("image.d88", image), 0, true, 0, image.size()},
        {"missing file", dir.file("missing.d88"), 0, false, ENOENT, 0},
        {"folder", dir.path(), 0, false, EISDIR, 0},
        {"FIFO", dir.file("image.fifo"), image.size(), true, 0, image.size()},
        {"FIFO of the bound", dir.file("bound.fifo"), kBound, true, 0, kBound},
        {"FIFO beyond the bound", dir.file("long.fifo"), kBound + 1, true, EFBIG, 0},
    };
    enum class Open { kSource, kReaderByName, kReaderOfOpenFile };
    for (const Case& c : cases) {
        for (const Open how : {Open::kSource, Open::kReaderByName, Open::kReaderOfOpenFile}) {
            SCOPED_TRACE(std::string(c.what) + ", opened " +
                         (how == Open::kSource         ? "as a source"
                          : how == Open::kReaderByName ? "by the reader by name"
                                                       : "by the reader, open"));
            std::thread writer;
            if (c.fed != 0) {
                ASSERT_EQ(::mkfifo(c.path.c_str(), 0600), 0);
                writer = std::thread([&c, &image] {
                    const int fd = ::open(c.path.c_str(), O_WRONLY);
                    const Bytes zeros(1 << 16);
                    for (std::size_t done = 0; fd >= 0 && done < c.fed;) {
                        const bool inImage = done < image.size();
                        const ssize_t wrote =
                            inImage
                                ? ::write(fd, image.data() + done, image.size() - done)
                                : ::write(fd, zeros.data(), std::min(zeros.size(), c.fed - done));
                        if (wrote <= 0) {
                            break;
                        }
                        done += static_cast<std::size_t>(wrote);
                    }
                    ::close(fd);
                });
            }
            std::unique_ptr<d88::ByteSource> source;
            d88::D88Image reader;
            bool opened = false;
            int error = -1;
            if (how == Open::kSource) {
                source = d88::openFileSource(c.path.c_str(), error);
                opened = source != nullptr;
            } else {
                std::FILE* file = nullptr;
                if (how == Open::kReaderOfOpenFile) {
                    file = std::fopen(c.path.c_str(), "rb");
                }
                opened = how == Open::kReaderByName ? reader.open(c.path.c_str())
                                                    : file != nullptr && reader.openFile(file);
                error = file == nullptr && how == Open::kReaderOfOpenFile ? errno : reader.error();
            }
            if (writer.joinable()) {
                writer.join();
            }
            if (c.fed != 0) {
                ::unlink(c.path.c_str());
            }
            EXPECT_EQ(error, c.error);
            ASSERT_EQ(opened, c.opened);
            if (!opened) {
                continue;
            }
            if (!source) {
                EXPECT_EQ(reader.fileSize(), static_cast<std::int64_t>(c.served));
                EXPECT_EQ(reader.diskCount() > 0, c.served > 0);
                continue;
            }
            EXPECT_EQ(source->size(), static_cast<std::int64_t>(c.served));
            // Read in one call, across all the chunks that a stream is held in.
            Bytes served(c.served + 1, kFill);
            int readError = 0;
            served.resize(source->read(0, served.data(), served.size(), readError));
            EXPECT_EQ(readError, 0);
            ASSERT_EQ(served.size(), c.served);
            if (c.served > 0) {
                EXPECT_TRUE(slice(served, 0, image.size()) == image);
                EXPECT_TRUE(std::all_of(served.begin() + static_cast<std::ptrdiff_t>(image.size()),
                                        served.end(), [](std::uint8_t b) { return b == 0; }));
            }
        }
    }
}

TEST_F(D88ImageTest, LoneHeaderIsDiskWithoutTracks) {
    Disk disk;
    disk.name = "EMPTY";
    const Bytes bytes = fixture::image({disk});
    ASSERT_EQ(bytes.size(), kDiskHeader);
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(reader_.diskCount(), 1);
    EXPECT_STREQ(reader_.diskName(), "EMPTY");
    for (int track = 0; track < d88::kTrackTableEntries; ++track) {
        EXPECT_EQ(readSector({track, track / 2, track % 2, 1, 1}).result.bytes, 0)
            << "track " << track;
    }
    EXPECT_EQ(listSectorIds(0, 64, 64).result, 0);
}

// The second disk's track table counts from its own header, so reading its
// data shows that the scan placed it at the first disk's size.
TEST_F(D88ImageTest, SecondDiskStartsWhereFirstEnds) {
    Disk first = fixture::standardDisk(2, 0x00);
    first.name = "FIRST";
    Disk second;
    second.name = "SECOND";
    second.mediaType = 0x10;
    second.tracks.push_back(Track{0, {makeSector(0, 0, 1, 1, pattern(256, 7))}});
    second.tracks.push_back(Track{5, {makeSector(2, 1, 3, 1, pattern(128, 9))}});
    ASSERT_TRUE(load(fixture::image({first, second})));
    ASSERT_EQ(reader_.diskCount(), 2);

    ASSERT_TRUE(reader_.selectDisk(1));
    EXPECT_STREQ(reader_.diskName(), "SECOND");
    EXPECT_EQ(reader_.mediaType(), 0x10);
    Read read = readSector({0, 0, 0, 1, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), pattern(256, 7));
    read = readSector({5, 2, 1, 3, 1});
    EXPECT_EQ(read.result.bytes, 128);
    EXPECT_EQ(slice(read.buffer, 0, 128), pattern(128, 9));
    // Track 1 exists only on the first disk.
    EXPECT_EQ(readSector({1, 0, 1, 1, 1}).result.bytes, 0);

    ASSERT_TRUE(reader_.selectDisk(0));
    EXPECT_STREQ(reader_.diskName(), "FIRST");
    read = readSector({1, 0, 1, 1, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(1, 1));
}

// The scan takes at most 64 disks, however many headers follow. A disk size of
// 0 leaves the scan on the same header, which then fills every remaining slot;
// the same size makes none of that disk's tracks usable.
TEST_F(D88ImageTest, ScanStopsAtSixtyFourDisks) {
    // Disk i is named Di, has media type i and one readable track.
    const auto numbered = [](int count) {
        std::vector<Disk> disks;
        for (int i = 0; i < count; ++i) {
            Disk disk = fixture::standardDisk(1, static_cast<std::uint8_t>(i));
            disk.name = "D" + std::to_string(i);
            disks.push_back(disk);
        }
        return fixture::image(disks);
    };
    const auto numberedDisk = [](int index) {
        return std::make_tuple("D" + std::to_string(index), index, true);
    };
    Disk first = fixture::standardDisk(1, 0x00);
    first.name = "FIRST";
    Disk zero = fixture::standardDisk(1, 0x20);
    zero.name = "ZERO";
    zero.sizeField = 0;

    struct Case {
        const char* what;
        Bytes bytes;
        // The name, media type and whether track 0 reads, of disk `index`.
        std::function<std::tuple<std::string, int, bool>(int index)> disk;
    };
    const std::vector<Case> cases = {
        {"64 disks", numbered(64), numberedDisk},
        {"65 disks", numbered(65), numberedDisk},
        {"70 disks", numbered(70), numberedDisk},
        {"a disk of size 0 after the first", fixture::image({first, zero}),
         [](int index) {
             return index == 0 ? std::make_tuple(std::string("FIRST"), 0x00, true)
                               : std::make_tuple(std::string("ZERO"), 0x20, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(openImage(c.bytes));
        EXPECT_EQ(reader_.diskCount(), 64);
        for (int index : {0, 1, 2, 62, 63}) {
            SCOPED_TRACE(index);
            const auto [name, mediaType, readable] = c.disk(index);
            ASSERT_TRUE(reader_.selectDisk(index));
            EXPECT_EQ(std::string(reader_.diskName()), name);
            EXPECT_EQ(reader_.mediaType(), mediaType);
            EXPECT_EQ(readSector({0, 0, 0, 1, 1}).result.bytes, readable ? 256 : 0);
            EXPECT_EQ(listSectorIds(0, 64, 64).result, readable ? 64 : 0);
        }
        EXPECT_FALSE(reader_.selectDisk(64));
    }
}

TEST_F(D88ImageTest, ReopenReplacesTheOpenFile) {
    Disk a1 = fixture::standardDisk(1, 0x00);
    a1.name = "A1";
    Disk a2 = a1;
    a2.name = "A2";
    Disk b;
    b.name = "B";
    b.mediaType = 0x30;
    b.tracks.push_back(Track{0, {makeSector(0, 0, 1, 1, pattern(256, 3))}});

    // What the new open leaves current, which is nothing, NothingIsCurrent
    // checks; here the new file's disk is read, not the old one's.
    ASSERT_TRUE(openImage(fixture::image({a1, a2})));
    ASSERT_TRUE(reader_.selectDisk(1));
    ASSERT_TRUE(openImage(fixture::image({b})));
    EXPECT_EQ(reader_.diskCount(), 1);
    ASSERT_TRUE(reader_.selectDisk(0));
    EXPECT_STREQ(reader_.diskName(), "B");
    EXPECT_EQ(reader_.mediaType(), 0x30);
    const Read read = readSector({0, 0, 0, 1, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), pattern(256, 3));
}

// The reader keeps a window of the file and what it learnt of where the file
// ends; a new open must forget both. Each image here is opened after one that
// differs in size.
TEST_F(D88ImageTest, ReopenForgetsTheOldFilesBytesAndEnd) {
    const Bytes small = fixture::image({fixture::standardDisk(1, 0x00)});
    const int largeLast = kTrackBeyondWindow - 1;
    const Bytes large = fixture::image({fixture::standardDisk(largeLast + 1, 0x00)});
    ASSERT_GT(large.size(), kWindow);
    struct Step {
        const char* what;
        Bytes bytes;
        int diskCount;
        // The last track, whose R 16 is read, or -1 for none.
        int lastTrack;
    };
    const std::vector<Step> steps = {
        {"small image", small, 1, 0},
        {"empty file", {}, 0, -1},
        {"small image again", small, 1, 0},
        {"larger image", large, 1, largeLast},
        {"small image after the larger", small, 1, 0},
        {"larger image after the small", large, 1, largeLast},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(openImage(step.bytes));
        EXPECT_EQ(reader_.diskCount(), step.diskCount);
        if (step.lastTrack < 0) {
            continue;
        }
        ASSERT_TRUE(reader_.selectDisk(0));
        const int t = step.lastTrack;
        const Read read = readSector({t, t / 2, t % 2, 16, 1});
        EXPECT_EQ(read.result.bytes, 256);
        EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(t, 16));
        EXPECT_EQ(readSector({t + 1, (t + 1) / 2, (t + 1) % 2, 1, 1}).result.bytes, 0);
    }
}

// POSIX hands out the lowest free descriptor, so a descriptor left open by
// the reader shows up as a higher number for the next file opened.
int lowestFreeDescriptor() {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
    }
    return fd;
}

TEST_F(D88ImageTest, ReleasesFileOnReopenCloseAndDestruction) {
    const std::string path = dir_.write("one.d88", fixture::image({fixture::standardDisk(1, 0)}));
    const int before = lowestFreeDescriptor();
    ASSERT_GE(before, 0);
    {
        auto reader = std::make_unique<d88::D88Image>();
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(reader->open(path.c_str()));
            EXPECT_FALSE(reader->open(dir_.path().c_str()));
        }
        EXPECT_EQ(lowestFreeDescriptor(), before) << "after reopening";
        ASSERT_TRUE(reader->open(path.c_str()));
        ASSERT_TRUE(reader->open(nullptr));
        EXPECT_EQ(lowestFreeDescriptor(), before) << "after open(nullptr)";
        ASSERT_TRUE(reader->open(path.c_str()));
    }
    EXPECT_EQ(lowestFreeDescriptor(), before) << "after destruction";
}

// --- Selecting a disk ------------------------------------------------------

// Before any select, after a failed one, after an open, a failed open or a
// close, no disk is current: no name, media type, place or track table shows,
// and every read finds nothing. Each case starts from a new reader.
TEST_F(D88ImageTest, NothingIsCurrent) {
    Disk first = fixture::standardDisk(1, 0x20);
    first.name = "FIRST";
    Disk second = first;
    second.name = "SECOND";
    Bytes twoDisks = fixture::image({first, second});
    // A negative entry of a table left behind would pass the size of 0.
    putTrackOffset(twoDisks, 0, 100, 0xFFFFFFF0);
    const std::string two = dir_.write("two.d88", twoDisks);
    const std::string other =
        dir_.write("other.d88", fixture::image({fixture::standardDisk(1, 0x40)}));
    const std::string absent = dir_.file("absent.d88");
    const std::string folder = dir_.path();

    using Reader = d88::D88Image;
    const auto opens = [](std::string path) {
        return [path](Reader& r) { return r.open(path.c_str()); };
    };
    const auto selects = [](int index) {
        return [index](Reader& r) { return r.selectDisk(index); };
    };
    constexpr int kNone = -1;
    struct Case {
        const char* what;
        // The disk of the image with two disks to open and make current
        // first, or kNone.
        int selectedBefore;
        // The call that brings the reader into the state, if any, and what it
        // returns.
        std::function<bool(Reader&)> call;
        bool result;
        int diskCount;
    };
    const std::vector<Case> cases = {
        {"a new reader", kNone, nullptr, true, 0},
        {"opened, no select yet", kNone, opens(two), true, 2},
        {"opened from memory, no select yet", kNone,
         [twoDisks](Reader& r) { return r.open(std::make_unique<d88::MemorySource>(twoDisks)); },
         true, 2},
        {"select of -1 after a select", 0, selects(-1), false, 2},
        {"select of 2 after a select", 0, selects(2), false, 2},
        {"select of 64 after a select", 0, selects(64), false, 2},
        {"another file opened after a select of disk 1", 1, opens(other), true, 1},
        {"a missing file", kNone, opens(absent), false, 0},
        // A folder can be opened as a stream on POSIX systems, but is no image.
        {"a folder", kNone, opens(folder), false, 0},
        // A failed open leaves no file behind, not even the previous one.
        {"a missing file after a select", 0, opens(absent), false, 0},
        {"a folder after a select", 0, opens(folder), false, 0},
        {"a source whose first read fails, after a select", 0,
         [twoDisks](Reader& r) { return r.open(std::make_unique<FailingSource>(twoDisks, 0)); },
         false, 0},
        {"closed, new reader", kNone, [](Reader& r) { return r.open(nullptr); }, true, 0},
        {"closed after a select", 0, [](Reader& r) { return r.open(nullptr); }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<Reader>();
        Reader& reader = *owned;
        if (c.selectedBefore != kNone) {
            ASSERT_TRUE(reader.open(two.c_str()));
            ASSERT_TRUE(reader.selectDisk(c.selectedBefore));
        }
        if (c.call) {
            ASSERT_EQ(c.call(reader), c.result);
        }
        EXPECT_EQ(reader.diskCount(), c.diskCount);
        EXPECT_EQ(reader.mediaType(), -1);
        EXPECT_STREQ(reader.diskName(), "");
        EXPECT_EQ(reader.diskOffset(), -1);
        EXPECT_EQ(reader.diskSize(), 0);
        // A table of a disk that was current is still held, but shows
        // through nothing.
        for (int track : {0, 100}) {
            SCOPED_TRACE("track " + std::to_string(track));
            EXPECT_EQ(reader.trackOffset(track), 0);
            EXPECT_FALSE(reader.trackUsable(track));
            Bytes buffer(512, kFill);
            const d88::SectorAddress at{track, 0, 0, 1, 1};
            EXPECT_EQ(counts(reader.readSector(at, buffer.data(), 256)),
                      (std::array<int, 4>{0, 0, 0, 0}));
            EXPECT_EQ(counts(reader.readRun(at, buffer.data(), 512)),
                      (std::array<int, 4>{0, 0, 0, 0}));
            EXPECT_TRUE(allFill(buffer, 0));
            d88::SectorId ids[16];
            EXPECT_EQ(reader.listSectorIds(track, ids, static_cast<int>(sizeof ids)), 0);
            d88::SectorRecord records[4];
            EXPECT_EQ(reader.listRecords(track, 4096, records, 4).records, 0);
        }
        EXPECT_FALSE(reader.selectDisk(c.diskCount));
        EXPECT_EQ(reader.selectDisk(0), c.diskCount > 0);
    }
}

// The place, size field and track table of the current disk, as stored.
TEST_F(D88ImageTest, CurrentDiskPlaceSizeAndTrackTable) {
    Disk first = fixture::standardDisk(2, 0x00);
    Disk second;
    second.tracks.push_back(Track{3, {makeSector(1, 1, 1, 1, pattern(256, 1))}});
    second.sizeField = 0x80000010;
    const std::int64_t firstSize = static_cast<std::int64_t>(fixture::image({first}).size());
    Bytes bytes = fixture::image({first, second});
    putTrackOffset(bytes, 0, 100, 0xFFFFFFF0);
    putTrackOffset(bytes, static_cast<std::size_t>(firstSize), 163, 0xFFFFFFF0);
    ASSERT_TRUE(openImage(bytes));

    ASSERT_TRUE(reader_.selectDisk(0));
    EXPECT_EQ(reader_.diskOffset(), 0);
    EXPECT_EQ(reader_.diskSize(), firstSize);
    EXPECT_EQ(reader_.trackOffset(0), static_cast<std::int32_t>(kDiskHeader));
    EXPECT_EQ(reader_.trackOffset(1), static_cast<std::int32_t>(kDiskHeader + kStandardTrack));
    EXPECT_EQ(reader_.trackOffset(2), 0);
    EXPECT_EQ(reader_.trackOffset(100), -16);
    EXPECT_TRUE(reader_.trackUsable(1));
    EXPECT_FALSE(reader_.trackUsable(2));
    // An offset of 2 GiB or more, negative as held, would point before the
    // disk: the track is absent.
    EXPECT_FALSE(reader_.trackUsable(100));

    ASSERT_TRUE(reader_.selectDisk(1));
    EXPECT_EQ(reader_.diskOffset(), firstSize);
    // Fields of 2 GiB or more read as negative, as the reader holds them.
    EXPECT_EQ(reader_.diskSize(), static_cast<std::int32_t>(0x80000010));
    EXPECT_EQ(reader_.trackOffset(0), 0);
    EXPECT_EQ(reader_.trackOffset(3), static_cast<std::int32_t>(kDiskHeader));
    EXPECT_EQ(reader_.trackOffset(163), -16);
    // A negative size lies below every positive offset.
    EXPECT_FALSE(reader_.trackUsable(3));
    for (int track : {-1, 164}) {
        EXPECT_EQ(reader_.trackOffset(track), 0) << track;
        EXPECT_FALSE(reader_.trackUsable(track)) << track;
    }
}

TEST_F(D88ImageTest, SelectReadsNameAndMediaType) {
    struct Case {
        const char* what;
        std::string name;
        std::uint8_t mediaType;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"four letters then NULs", "ABCD", 0x00, "ABCD"},
        {"sixteen letters, no NUL", "ABCDEFGHIJKLMNOP", 0x10, "ABCDEFGHIJKLMNOP"},
        {"stops at the first NUL", std::string("AB\0CD", 5), 0x20, "AB"},
        {"empty", "", 0x30, ""},
        {"8-bit text and media type", "\xB1\xB2\xB3", 0xFF, "\xB1\xB2\xB3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        disk.name = c.name;
        disk.mediaType = c.mediaType;
        Bytes bytes = fixture::image({disk});
        // The bytes between the name and the media type never join the name.
        for (std::size_t i = 0x10; i < 0x1B; ++i) {
            bytes[i] = 'Q';
        }
        ASSERT_TRUE(load(bytes));
        EXPECT_EQ(std::string(reader_.diskName()), c.expected);
        EXPECT_EQ(reader_.mediaType(), c.mediaType);
    }
}

TEST_F(D88ImageTest, SelectingAnotherDiskReplacesTheName) {
    Disk longName;
    longName.name = "SIXTEEN-LETTERS!";
    longName.mediaType = 0x20;
    Disk shortName;
    shortName.name = "XY";
    ASSERT_TRUE(openImage(fixture::image({longName, shortName})));
    ASSERT_TRUE(reader_.selectDisk(0));
    EXPECT_STREQ(reader_.diskName(), "SIXTEEN-LETTERS!");
    ASSERT_TRUE(reader_.selectDisk(1));
    EXPECT_STREQ(reader_.diskName(), "XY");
    EXPECT_EQ(reader_.mediaType(), 0x00);
}

// --- Finding and reading one sector ------------------------------------------

TEST_F(D88ImageTest, ReadSectorCopiesAtMostMaxBytes) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(2, 0x00)})));
    const Bytes data = fixture::sectorData(1, 7);
    struct Case {
        int maxBytes;
        int expected;
    };
    const std::vector<Case> cases = {{256, 256}, {1000, 256}, {255, 255}, {100, 100},
                                     {1, 1},     {0, 0},      {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        const Read read = readSector({1, 0, 1, 7, 1}, c.maxBytes, 1016);
        ASSERT_EQ(read.result.bytes, c.expected);
        const std::size_t copied = static_cast<std::size_t>(c.expected);
        EXPECT_EQ(slice(read.buffer, 0, copied), slice(data, 0, copied));
        EXPECT_TRUE(allFill(read.buffer, copied)) << "bytes beyond the copy were written";
    }
}

TEST_F(D88ImageTest, ReadSectorMatchesAllFourIdBytes) {
    Disk disk;
    disk.tracks.push_back(Track{0,
                                {
                                    makeSector(0, 0, 1, 1, pattern(40, 1)),
                                    makeSector(0, 0, 2, 1, pattern(41, 2)),
                                    makeSector(0, 0, 2, 1, pattern(42, 3)),
                                    makeSector(0, 0, 3, 2, pattern(43, 4)),
                                    makeSector(200, 129, 250, 3, pattern(44, 5)),
                                }});
    // The next track stored right after: a search must not run into it.
    disk.tracks.push_back(Track{1, {makeSector(0, 1, 1, 1, pattern(45, 6))}});
    ASSERT_TRUE(load(fixture::image({disk})));

    struct Case {
        const char* what;
        int track, c, h, r, n;
        // The data expected, or none for a sector not found.
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"first record", 0, 0, 0, 1, 1, pattern(40, 1)},
        {"N differs", 0, 0, 0, 1, 2, {}},
        {"C differs", 0, 1, 0, 1, 1, {}},
        {"H differs", 0, 0, 1, 1, 1, {}},
        {"R differs", 0, 0, 0, 4, 1, {}},
        {"first of two with the same ID", 0, 0, 0, 2, 1, pattern(41, 2)},
        {"size code 2", 0, 0, 0, 3, 2, pattern(43, 4)},
        {"size code 2 asked as 1", 0, 0, 0, 3, 1, {}},
        {"ID bytes of 0x80 and above", 0, 200, 129, 250, 3, pattern(44, 5)},
        {"negative values are not bytes", 0, -56, -127, -6, 3, {}},
        {"values are not cut to a byte", 0, 256, 0, 257, 1, {}},
        {"ID of the following track", 0, 0, 1, 1, 1, {}},
        {"following track itself", 1, 0, 1, 1, 1, pattern(45, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readSector({c.track, c.c, c.h, c.r, c.n}, 256, 256);
        EXPECT_EQ(read.result.bytes, static_cast<int>(c.data.size()));
        EXPECT_EQ(slice(read.buffer, 0, c.data.size()), c.data);
        EXPECT_TRUE(allFill(read.buffer, c.data.size()));
    }
}

// The sector count of the header just examined bounds the search, and a
// header with a count of 0 ends the track at once, even when its ID matches.
// The listing stops where the number listed equals a header's count.
TEST_F(D88ImageTest, SectorCountsBoundSearchAndListing) {
    struct Case {
        const char* what;
        std::array<int, 4> counts;
        std::array<bool, 4> found;
        int listedBytes;
    };
    const std::vector<Case> cases = {
        {"counts match the records", {4, 4, 4, 4}, {true, true, true, true}, 16},
        {"count below the records", {3, 3, 3, 3}, {true, true, true, false}, 12},
        {"first count 1", {1, 4, 4, 4}, {true, false, false, false}, 4},
        {"later count 1", {4, 1, 4, 4}, {true, true, false, false}, 16},
        {"later count 2", {4, 2, 4, 4}, {true, true, false, false}, 8},
        {"first count 0", {0, 4, 4, 4}, {false, false, false, false}, 0},
        {"later count 0", {4, 0, 4, 4}, {true, false, false, false}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        Track track{0, {}};
        for (int r = 1; r <= 4; ++r) {
            track.sectors.push_back(
                makeSector(0, 0, r, 1, pattern(64, static_cast<unsigned>(r)), c.counts[r - 1]));
        }
        // A fifth record that no count lets the search reach.
        track.sectors.push_back(makeSector(0, 0, 5, 1, pattern(64, 5), 5));
        disk.tracks.push_back(track);
        ASSERT_TRUE(load(fixture::image({disk})));
        for (int r = 1; r <= 5; ++r) {
            SCOPED_TRACE("R " + std::to_string(r));
            const bool found = r <= 4 && c.found[static_cast<std::size_t>(r - 1)];
            const Read read = readSector({0, 0, 0, r, 1}, 256, 256);
            EXPECT_EQ(read.result.bytes, found ? 64 : 0);
            if (found) {
                EXPECT_EQ(slice(read.buffer, 0, 64), pattern(64, static_cast<unsigned>(r)));
            }
        }
        const Listing list = listSectorIds(0, 64, 64);
        EXPECT_EQ(list.result, c.listedBytes);
        for (int i = 0; i < c.listedBytes / 4; ++i) {
            EXPECT_EQ(list.buffer[4 * static_cast<std::size_t>(i) + 2], i + 1) << "entry " << i;
        }
        EXPECT_TRUE(allFill(list.buffer, static_cast<std::size_t>(c.listedBytes)));
    }
}

TEST_F(D88ImageTest, SectorInNoneOfSixteenRecordsIsNotFound) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(2, 0x00)})));
    for (int r : {0, 17, 255}) {
        SCOPED_TRACE(r);
        const Read read = readSector({0, 0, 0, r, 1});
        EXPECT_EQ(read.result.bytes, 0);
        EXPECT_TRUE(allFill(read.buffer, 0));
    }
}

// Which tracks can be read at all: the track index must lie in the table and
// the track's offset must be neither 0 nor beyond the disk size. Sizes and
// offsets are signed 32-bit values, so a disk size of 2 GiB or more is
// negative and leaves the disk's tracks at positive offsets unusable. The same
// rule holds for reads, runs and listings.
TEST_F(D88ImageTest, TrackUsability) {
    const Bytes base = fixture::image({fixture::standardDisk(2, 0x00)});
    const std::uint32_t track1 = static_cast<std::uint32_t>(standardRecordOffset(1));
    struct Case {
        const char* what;
        int track;
        // The disk size to store, or -1 to keep the real one.
        std::int64_t diskSize;
        // A track whose offset to patch, or -1.
        int patchTrack;
        std::uint32_t patchOffset;
        bool usable;
        // Whether track 0, as stored, stays readable.
        bool trackZero;
    };
    const std::vector<Case> cases = {
        {"track as stored", 1, -1, -1, 0, true, true},
        {"track index -1", -1, -1, -1, 0, false, true},
        {"track index 164", 164, -1, -1, 0, false, true},
        {"offset 0", 1, -1, 1, 0, false, true},
        {"offset equal to the disk size", 1, track1, -1, 0, true, true},
        {"offset one beyond the disk size", 1, track1 - 1, -1, 0, false, true},
        {"disk size 0", 0, 0, -1, 0, false, false},
        {"offset past the end of the file", 2, 0x7FFFFFFF, 2, 0x100000, false, true},
        {"offset of 2 GiB - 1", 2, 0x7FFFFFFF, 2, 0x7FFFFFFF, false, true},
        {"disk size of 2 GiB", 0, 0x80000000, -1, 0, false, false},
        {"disk size of 4 GiB - 1", 0, 0xFFFFFFFF, -1, 0, false, false},
        // -16 is no larger than the size -1, but lies before the file's start.
        {"offset before the start of the file", 2, 0xFFFFFFFF, 2, 0xFFFFFFF0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = base;
        if (c.diskSize >= 0) {
            fixture::putLe32(bytes, fixture::kDiskSizeOffset,
                             static_cast<std::uint32_t>(c.diskSize));
        }
        if (c.patchTrack >= 0) {
            putTrackOffset(bytes, 0, c.patchTrack, c.patchOffset);
        }
        ASSERT_TRUE(load(bytes));
        const int c0 = c.track / 2;
        const int h0 = c.track % 2;
        EXPECT_EQ(readSector({c.track, c0, h0, 1, 1}).result.bytes, c.usable ? 256 : 0);
        EXPECT_EQ(readRun({c.track, c0, h0, 1, 1}, 512, 512).result.bytes, c.usable ? 512 : 0);
        EXPECT_EQ(listSectorIds(c.track, 64, 64).result, c.usable ? 64 : 0);
        // A read that found nothing leaves the reader fit for the next one.
        EXPECT_EQ(readSector({0, 0, 0, 1, 1}).result.bytes, c.trackZero ? 256 : 0);
    }
}

// A disk that starts after another and whose size and track offset are both
// just under 2 GiB: their sum lies past 2 GiB and past the end of the file,
// so the track reads nothing.
TEST_F(D88ImageTest, TrackPositionPastTwoGibibytes) {
    Disk first = fixture::standardDisk(1, 0x00);
    Disk second = fixture::standardDisk(1, 0x00);
    second.sizeField = 0x7FFFFFFF;
    const std::size_t secondStart = fixture::image({first}).size();
    Bytes bytes = fixture::image({first, second});
    putTrackOffset(bytes, secondStart, 1, 0x7FFFFFFF);
    ASSERT_TRUE(openImage(bytes));
    ASSERT_TRUE(reader_.selectDisk(1));
    EXPECT_EQ(readSector({1, 0, 1, 1, 1}).result.bytes, 0);
    EXPECT_EQ(listSectorIds(1, 64, 64).result, 0);
    EXPECT_EQ(readRun({1, 0, 1, 1, 1}, 256, 256).result.bytes, 0);
    const Read read = readSector({0, 0, 0, 1, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(0, 1));
}

// A track offset of 2 GiB or more is negative as held and makes the track
// absent, on any disk: on a disk after the first it would otherwise lead back
// into an earlier disk's records, and on the first before the file. The other
// tracks of the disk read as before.
TEST_F(D88ImageTest, NegativeTrackOffsetsAreAbsent) {
    const Disk standard = fixture::standardDisk(2, 0x00);
    const std::size_t secondStart = fixture::image({standard}).size();
    // Back from disk 1's header to disk 0's track 0, whose IDs are looked for.
    const std::uint32_t toFirstDisk = static_cast<std::uint32_t>(standardRecordOffset(0)) -
                                      static_cast<std::uint32_t>(secondStart);
    struct Case {
        const char* what;
        int disk;
        std::uint32_t offset;
    };
    const std::vector<Case> cases = {
        {"disk 1, back to disk 0's track 0", 1, toFirstDisk},
        {"disk 1, back into disk 0's last record", 1, 0xFFFFFFF0},
        {"disk 1, 2 GiB", 1, 0x80000000},
        {"disk 0, before the file", 0, 0xFFFFFFF0},
        {"disk 0, 2 GiB", 0, 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = fixture::image({standard, standard});
        putTrackOffset(bytes, c.disk == 0 ? 0 : secondStart, 1, c.offset);
        ASSERT_TRUE(openMemory(bytes));
        ASSERT_TRUE(reader_.selectDisk(c.disk));
        EXPECT_EQ(reader_.trackOffset(1), static_cast<std::int32_t>(c.offset));
        EXPECT_FALSE(reader_.trackUsable(1));
        const d88::SectorAddress firstDiskId{1, 0, 0, 1, 1};
        const Read read = readSector(firstDiskId, 256, 256);
        EXPECT_EQ(counts(read.result), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_TRUE(allFill(read.buffer, 0));
        EXPECT_EQ(readSector({1, 0, 1, 1, 1}).result.bytes, 0);
        EXPECT_EQ(counts(readRun(firstDiskId, 512, 512).result), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_EQ(listSectorIds(1, 64, 64).result, 0);
        d88::SectorRecord records[4];
        EXPECT_EQ(reader_.listRecords(1, 4096, records, 4).records, 0);

        const Read track0 = readSector({0, 0, 0, 16, 1});
        EXPECT_EQ(track0.result.bytes, 256);
        EXPECT_EQ(slice(track0.buffer, 0, 256), fixture::sectorData(0, 16));
    }
}

// Data that runs past the end of the file still counts in full; the bytes the
// file lacks stay in the buffer as they were. The file is larger than the
// reader's window, so the reads after it move the window back.
TEST_F(D88ImageTest, DataCutShortByEndOfFile) {
    const int last = kTrackBeyondWindow - 1;
    Bytes bytes = fixture::image({fixture::standardDisk(last + 1, 0x00)});
    ASSERT_GT(standardRecordOffset(last, 16), kWindow);
    bytes.resize(bytes.size() - 156);
    ASSERT_TRUE(load(bytes));
    const Bytes data = fixture::sectorData(last, 16);

    Read read = readSector({last, last / 2, last % 2, 16, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 100), slice(data, 0, 100));
    EXPECT_TRUE(allFill(read.buffer, 100));

    read = readSector({last, last / 2, last % 2, 16, 1}, 50, 256);
    EXPECT_EQ(read.result.bytes, 50);
    EXPECT_EQ(slice(read.buffer, 0, 50), slice(data, 0, 50));

    for (int track : {0, last / 2, last}) {
        SCOPED_TRACE(track);
        read = readSector({track, track / 2, track % 2, 1, 1});
        EXPECT_EQ(read.result.bytes, 256);
        EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(track, 1));
        read = readSector({last, last / 2, last % 2, 16, 1});
        EXPECT_EQ(read.result.bytes, 256);
        EXPECT_EQ(slice(read.buffer, 0, 100), slice(data, 0, 100));
    }
}

// A header cut short by the end of the file is no record, even when its ID
// bytes are all there.
TEST_F(D88ImageTest, HeaderCutShortByEndOfFile) {
    Bytes bytes = fixture::image({fixture::standardDisk(1, 0x00)});
    bytes.resize(standardRecordOffset(0) + 2 * kStandardRecord + 8);
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(readSector({0, 0, 0, 3, 1}).result.bytes, 0);
    EXPECT_EQ(readSector({0, 0, 0, 4, 1}).result.bytes, 0);
    const Read read = readSector({0, 0, 0, 2, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(0, 2));
    const Listing list = listSectorIds(0, 64, 64);
    EXPECT_EQ(list.result, 8);
    EXPECT_EQ(slice(list.buffer, 0, 8), (Bytes{0, 0, 1, 1, 0, 0, 2, 1}));
}

// --- Where the bytes come from ----------------------------------------------

// Where the end of the file cuts a record, the reads tell how many of the
// bytes they count the file held. A sector whose header the end cuts is not
// found; one whose data it cuts counts in full, and the bytes the file lacks
// stay in the buffer as they were. The records lie beyond the first window.
TEST_F(D88ImageTest, ProvenanceAtTheEndOfTheFile) {
    // The last track, whose R 1 to R 5 are read.
    const int t = kTrackBeyondWindow - 1;
    const Bytes whole = fixture::image({fixture::standardDisk(t + 1, 0x00)});
    ASSERT_GT(standardRecordOffset(t), kWindow);
    // R 5 of track t, in full and its header and data.
    const std::size_t header = standardRecordOffset(t, 5);
    const std::size_t data = header + kRecordHeader;
    struct Case {
        const char* what;
        std::size_t length;
        // A run of R 1 to R 5, or else a read of R 5 alone.
        bool run;
        int asked;
        // bytes, fromFile, wholeSectors.
        std::array<int, 3> expected;
    };
    const std::vector<Case> cases = {
        {"whole file", whole.size(), false, 256, {256, 256, 1}},
        {"ends with R 5's data", data + 256, false, 256, {256, 256, 1}},
        {"ends 100 bytes into R 5's data", data + 100, false, 256, {256, 100, 0}},
        {"ends with R 5's header", data, false, 256, {256, 0, 0}},
        {"ends inside R 5's header", header + 8, false, 256, {0, 0, 0}},
        {"ends before R 5's header", header, false, 256, {0, 0, 0}},
        {"50 asked of the 100 held", data + 100, false, 50, {50, 50, 1}},
        {"150 asked of the 100 held", data + 100, false, 150, {150, 100, 0}},
        // The sector holds 256 bytes: asking for more finds it short.
        {"more asked than the sector holds", whole.size(), false, 300, {256, 256, 0}},
        {"whole run", whole.size(), true, 1280, {1280, 1280, 5}},
        {"run whose last sector is cut short", data + 100, true, 1280, {1280, 1124, 4}},
        {"run whose last header is cut", header + 8, true, 1280, {1024, 1024, 4}},
        {"run whose last chunk the file holds", data + 100, true, 1124, {1124, 1124, 5}},
        {"run whose last chunk the file does not hold", data + 100, true, 1200, {1200, 1124, 4}},
        {"run whose third sector is cut short",
         standardRecordOffset(t, 3) + kRecordHeader + 100,
         true,
         1280,
         {768, 612, 2}},
    };
    const Bytes run = fixture::runData(t, 1, 5);
    const Bytes sector = fixture::sectorData(t, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(loadMemory(slice(whole, 0, c.length)));
        const d88::SectorAddress at = standardSector(t, c.run ? 1 : 5);
        const Read got = c.run ? readRun(at, c.asked, 1300) : readSector(at, c.asked, 1300);
        EXPECT_EQ(counts(got.result),
                  (std::array<int, 4>{c.expected[0], c.expected[1], c.expected[2], 0}));
        const std::size_t held = static_cast<std::size_t>(c.expected[1]);
        EXPECT_TRUE(slice(got.buffer, 0, held) == slice(c.run ? run : sector, 0, held));
        EXPECT_TRUE(allFill(got.buffer, held));
        EXPECT_EQ(reader_.error(), 0);
    }
}

// The forms that take the address as five numbers give the rich forms'
// `bytes` and leave the same bytes in the buffer, found or not, whole or cut
// short.
TEST_F(D88ImageTest, PlainFormsAgreeWithTheRichOnes) {
    const int t = 3;
    const Bytes whole = fixture::image({fixture::standardDisk(t + 1, 0x00)});
    // Ends 100 bytes into the data of R 5 of the last track.
    const Bytes cut = slice(whole, 0, standardRecordOffset(t, 5) + kRecordHeader + 100);
    struct Case {
        const char* what;
        const Bytes* image;
        bool run;
        d88::SectorAddress at;
        int asked;
    };
    const std::vector<Case> cases = {
        {"sector found", &whole, false, standardSector(1, 7), 256},
        {"fewer bytes asked", &whole, false, standardSector(1, 7), 100},
        {"none asked", &whole, false, standardSector(1, 7), 0},
        {"negative bound", &whole, false, standardSector(1, 7), -1},
        {"sector missing", &whole, false, standardSector(1, 17), 256},
        {"ID beyond a byte", &whole, false, {1, 0, 256, 7, 1}, 256},
        {"absent track", &whole, false, standardSector(t + 1, 1), 256},
        {"data cut short", &cut, false, standardSector(t, 5), 256},
        {"run across tracks", &whole, true, standardSector(0, 15), 4 * 256},
        {"run off the last track", &whole, true, standardSector(t, 15), 4 * 256},
        {"run cut short", &cut, true, standardSector(t, 1), 8 * 256},
        {"run of a size code too large", &whole, true, {0, 0, 0, 1, 24}, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(loadMemory(*c.image));
        const d88::SectorAddress& at = c.at;
        const Read rich =
            c.run ? readRun(at, c.asked, 8 * 256 + 16) : readSector(at, c.asked, 8 * 256 + 16);
        Bytes buffer(8 * 256 + 16, kFill);
        const int plain =
            c.run ? reader_.readRun(at.track, at.c, at.h, at.r, at.n, buffer.data(), c.asked)
                  : reader_.readSector(at.track, at.c, at.h, at.r, at.n, buffer.data(), c.asked);
        EXPECT_EQ(plain, rich.result.bytes);
        EXPECT_TRUE(buffer == rich.buffer);
    }
}

// A read of the source that fails is kept and reported, but is no end of the
// file: the bytes before the bad spot read, the bytes after it read, and once
// the source reads again, so does the sector. A file that simply ends at the
// same spot gives the same counts with no error, and nothing after it. The
// spot lies within the first window or beyond it; the window is moved away
// from the start before the spot is set, so that a read meets it.
TEST_F(D88ImageTest, ReadErrorIsNoEndOfTheFile) {
    // A track beyond the first window, one after it and the last, whose read
    // moves the window away.
    const int beyond = kTrackBeyondWindow;
    const int after = beyond + 10;
    const int last = kFarTrack;
    const Bytes bytes = fixture::image({fixture::standardDisk(last + 1, 0x00)});
    struct Case {
        const char* what;
        int track;
        std::int64_t failAt;
        // bytes, fromFile, wholeSectors of R 8 and of the run R 1 to R 8.
        std::array<int, 3> sector;
        std::array<int, 3> run;
        // The records that a listing of the track finds, with the spot and
        // where the file ends at the spot.
        int listed;
        int listedToTheEnd;
    };
    const auto dataOf8 = [](int track) {
        return static_cast<std::int64_t>(standardRecordOffset(track, 8) + kRecordHeader);
    };
    const auto headerOf8 = [](int track) {
        return static_cast<std::int64_t>(standardRecordOffset(track, 8));
    };
    ASSERT_LT(dataOf8(5), static_cast<std::int64_t>(kWindow));
    ASSERT_GT(headerOf8(beyond), static_cast<std::int64_t>(kWindow));
    // A listing reads the headers alone: a spot in data spoils none of it.
    const std::vector<Case> cases = {
        {"in data, first window", 5, dataOf8(5) + 100, {256, 100, 0}, {2048, 1892, 7}, 16, 8},
        {"in data, beyond the first window",
         beyond,
         dataOf8(beyond) + 100,
         {256, 100, 0},
         {2048, 1892, 7},
         16,
         8},
        {"in a header, first window", 5, headerOf8(5) + 4, {0, 0, 0}, {1792, 1792, 7}, 7, 7},
        {"in a header, beyond the first window",
         beyond,
         headerOf8(beyond) + 4,
         {0, 0, 0},
         {1792, 1792, 7},
         7,
         7},
    };
    const std::int64_t trackBytes = 16 * static_cast<std::int64_t>(kRecordHeader + kSectorBytes);
    d88::SectorRecord records[16];
    const auto with = [](std::array<int, 3> three, int error) {
        return std::array<int, 4>{three[0], three[1], three[2], error};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int t = c.track;
        const std::size_t held = static_cast<std::size_t>(c.sector[1]);
        const std::size_t heldOfRun = static_cast<std::size_t>(c.run[1]);

        FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(selectFirst());
        ASSERT_EQ(readSector({last, last / 2, last % 2, 1, 1}).result.bytes, 256);
        source->failAt = c.failAt;

        Read got = readSector(standardSector(t, 8), 256, 256);
        EXPECT_EQ(counts(got.result), with(c.sector, EIO));
        EXPECT_TRUE(slice(got.buffer, 0, held) == slice(fixture::sectorData(t, 8), 0, held));
        EXPECT_TRUE(allFill(got.buffer, held));
        EXPECT_EQ(reader_.error(), EIO);

        // The sector before the spot; whether its read meets the spot again
        // is the window's affair.
        got = readSector(standardSector(t, 7), 256, 256);
        EXPECT_EQ(
            (std::array<int, 3>{got.result.bytes, got.result.fromFile, got.result.wholeSectors}),
            (std::array<int, 3>{256, 256, 1}));
        EXPECT_EQ(got.buffer, fixture::sectorData(t, 7));

        got = readRun(standardSector(t, 1), 8 * 256, 8 * 256);
        EXPECT_EQ(counts(got.result), with(c.run, EIO));
        EXPECT_TRUE(slice(got.buffer, 0, heldOfRun) ==
                    slice(fixture::runData(t, 1, 8), 0, heldOfRun));

        // A listing that the spot cuts short says why.
        const d88::RecordList list = reader_.listRecords(t, trackBytes, records, 16);
        EXPECT_EQ((std::array<int, 2>{list.records, list.error}),
                  (std::array<int, 2>{c.listed, c.listed < 16 ? EIO : 0}));

        // A track after the spot.
        got = readSector(standardSector(after, 1), 256, 256);
        EXPECT_EQ(counts(got.result), with({256, 256, 1}, 0));
        EXPECT_EQ(got.buffer, fixture::sectorData(after, 1));

        // The same read asks the source again and fails again.
        const int reads = source->reads;
        EXPECT_EQ(counts(readSector(standardSector(t, 8), 256, 256).result), with(c.sector, EIO));
        EXPECT_GT(source->reads, reads);

        // Once the source reads, the sector is whole; the error stays kept.
        source->failAt = FailingSource::kNowhere;
        got = readSector(standardSector(t, 8), 256, 256);
        EXPECT_EQ(counts(got.result), with({256, 256, 1}, 0));
        EXPECT_EQ(got.buffer, fixture::sectorData(t, 8));
        EXPECT_EQ(reader_.error(), EIO);

        SCOPED_TRACE("a file that ends at the spot");
        ASSERT_TRUE(loadMemory(slice(bytes, 0, static_cast<std::size_t>(c.failAt))));
        EXPECT_EQ(counts(readSector(standardSector(t, 8), 256, 256).result), with(c.sector, 0));
        EXPECT_EQ(counts(readRun(standardSector(t, 1), 8 * 256, 8 * 256).result), with(c.run, 0));
        const d88::RecordList toTheEnd = reader_.listRecords(t, trackBytes, records, 16);
        EXPECT_EQ((std::array<int, 2>{toTheEnd.records, toTheEnd.error}),
                  (std::array<int, 2>{c.listedToTheEnd, 0}));
        EXPECT_EQ(counts(readSector(standardSector(after, 1), 256, 256).result),
                  with({0, 0, 0}, 0));
        EXPECT_EQ(reader_.error(), 0);
    }

    // A run goes on past a sector that the spot cuts short, into the next
    // track, which lies beyond the spot; the sector still ends the sectors
    // that the run read whole.
    FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(selectFirst());
    ASSERT_EQ(readSector({last, last / 2, last % 2, 1, 1}).result.bytes, 256);
    source->failAt = static_cast<std::int64_t>(standardRecordOffset(9, 16) + kRecordHeader + 100);
    const Read run = readRun(standardSector(9, 15), 4 * 256, 4 * 256);
    EXPECT_EQ(counts(run.result), (std::array<int, 4>{1024, 868, 1, EIO}));
    EXPECT_TRUE(slice(run.buffer, 0, 356) == slice(fixture::runData(9, 15, 4), 0, 356));
    EXPECT_TRUE(allFill(slice(run.buffer, 0, 512), 356));
    EXPECT_TRUE(slice(run.buffer, 512, 512) == fixture::runData(10, 1, 2));
}

// The first failed read is kept until the next open: later reads that
// succeed report no error of their own and leave it, and a second, different
// failure is reported by its own read but does not replace it. Any open,
// even of nothing, starts afresh; a failed one keeps its own reason.
// The window reads more than a read asks for. A failure that the window's
// refill meets outside the bytes asked for is none of the read's: the bytes
// after a bad spot are read from where they begin, and a read whose bytes all
// came reports no error, as a reader without a window would.
TEST_F(D88ImageTest, FailuresOutsideTheBytesAskedForAreNotTheReads) {
    const Bytes bytes = fixture::image({fixture::standardDisk(kFarTrack + 1, 0x00)});
    // In the data of track 5 R 8.
    const std::int64_t spot =
        static_cast<std::int64_t>(standardRecordOffset(5, 8) + kRecordHeader + 100);
    struct Case {
        const char* what;
        d88::SectorAddress at;
        int bytes;
        bool run;
        std::array<int, 4> counts;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"the sector after the spot",
         standardSector(5, 9),
         256,
         false,
         {256, 256, 1, 0},
         fixture::sectorData(5, 9)},
        {"the last sector of the track",
         standardSector(5, 16),
         256,
         false,
         {256, 256, 1, 0},
         fixture::sectorData(5, 16)},
        {"a run that ends before the spot",
         standardSector(5, 1),
         7 * 256,
         true,
         {7 * 256, 7 * 256, 7, 0},
         fixture::runData(5, 1, 7)},
        {"a run that starts after the spot",
         standardSector(5, 9),
         16 * 256,
         true,
         {16 * 256, 16 * 256, 16, 0},
         fixture::runData(5, 9, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(selectFirst());
        // The window lies elsewhere, so the next read refills it from the
        // track's start, across the spot.
        ASSERT_EQ(readSector({kFarTrack, kFarTrack / 2, kFarTrack % 2, 1, 1}).result.bytes, 256);
        source->failAt = spot;
        const std::size_t size = static_cast<std::size_t>(c.bytes);
        const Read got = c.run ? readRun(c.at, c.bytes, size) : readSector(c.at, c.bytes, size);
        EXPECT_EQ(counts(got.result), c.counts);
        EXPECT_TRUE(got.buffer == c.data);
        EXPECT_EQ(reader_.error(), 0);
    }
}

// A medium with a bad block fails every request that touches it; a system
// may also read up to the block and fail the next request. Either way, once
// the window's refill fails, each read asks for its own bytes alone, so that
// the bad bytes spoil only the sectors whose data they hold and the searches
// that must read their headers, on either side of the window's edge. Every
// sector of the tracks around the spot, their listings and every run through
// them are compared with what the bad bytes alone spoil; the window lies far
// away first, so that the first refill spans the spot.
TEST_F(D88ImageTest, BadBlockSpoilsOnlyWhatItCovers) {
    using Style = FailingSource::Style;
    const Bytes bytes = fixture::image({fixture::standardDisk(kFarTrack + 1, 0x00)});
    const auto offset = [](std::size_t at) { return static_cast<std::int64_t>(at); };
    struct Case {
        const char* what;
        std::int64_t at;
        std::int64_t length;
    };
    const std::vector<Case> cases = {
        {"in a sector's data, inside the first window",
         offset(standardRecordOffset(5, 8) + kRecordHeader + 100), 10},
        {"over a sector's end, the next header and its data",
         offset(standardRecordOffset(20, 3) + kRecordHeader + 200), 100},
        {"across the first window's edge", offset(kWindow) - 8, 16},
        {"the first byte past the first window", offset(kWindow), 1},
        {"in a track's first header, beyond the first window",
         offset(standardRecordOffset(kTrackBeyondWindow, 1)) + 4, 4},
    };
    for (const Case& c : cases) {
        const auto touches = [&c, &offset](std::size_t from, std::size_t length) {
            return offset(from) < c.at + c.length && c.at < offset(from + length);
        };
        for (const Style style : {Style::kShort, Style::kWhole}) {
            SCOPED_TRACE(std::string(c.what) + (style == Style::kShort ? ", short" : ", whole"));
            // The counts of R `r` on `track`, and the bytes it puts into a
            // buffer of kFill.
            const auto expected = [&](int track, int r, Bytes& data) {
                for (int k = 1; k <= r; ++k) {
                    if (touches(standardRecordOffset(track, k), kRecordHeader)) {
                        return std::array<int, 4>{0, 0, 0, EIO};
                    }
                }
                const std::size_t start = standardRecordOffset(track, r) + kRecordHeader;
                const Bytes sector = fixture::sectorData(track, r);
                if (!touches(start, kSectorBytes)) {
                    data.insert(data.end(), sector.begin(), sector.end());
                    return std::array<int, 4>{256, 256, 1, 0};
                }
                const int held =
                    style == Style::kShort ? static_cast<int>(c.at - offset(start)) : 0;
                data.insert(data.end(), sector.begin(), sector.begin() + held);
                data.resize(data.size() + kSectorBytes - static_cast<std::size_t>(held), kFill);
                return std::array<int, 4>{256, held, 0, EIO};
            };
            const int spotTrack =
                static_cast<int>((static_cast<std::size_t>(c.at) - kDiskHeader) / kStandardTrack);
            const int first = std::max(spotTrack - 8, 0);
            const int last = spotTrack + 2;
            ASSERT_LT(last, kFarTrack) << "the window must lie beyond the tracks read";
            const auto openAway = [&]() {
                FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
                if (source != nullptr && reader_.selectDisk(0) &&
                    readSector({kFarTrack, kFarTrack / 2, kFarTrack % 2, 1, 1}).result.bytes ==
                        256) {
                    source->failAt = c.at;
                    source->failBytes = c.length;
                    source->style = style;
                    return true;
                }
                return false;
            };

            ASSERT_TRUE(openAway());
            for (int track = first; track <= last; ++track) {
                int listed = 0;
                for (int r = 1; r <= 16; ++r) {
                    SCOPED_TRACE("track " + std::to_string(track) + " R " + std::to_string(r));
                    Bytes data;
                    const std::array<int, 4> want = expected(track, r, data);
                    data.resize(kSectorBytes, kFill);
                    const Read got = readSector(standardSector(track, r), 256, 256);
                    EXPECT_EQ(counts(got.result), want);
                    EXPECT_TRUE(got.buffer == data);
                    listed += want[0] > 0 ? 4 : 0;
                }
                EXPECT_EQ(listSectorIds(track, 64, 64).result, listed) << "track " << track;
            }
            EXPECT_EQ(reader_.error(), EIO);

            // Each run from a track's start on to the end of the last track,
            // with the window far away again.
            for (int from = first; from <= last; ++from) {
                SCOPED_TRACE("run from track " + std::to_string(from));
                std::array<int, 4> want{0, 0, 0, 0};
                Bytes data;
                bool whole = true;
                for (int track = from; track <= last; ++track) {
                    for (int r = 1; r <= 16 && want[0] == 256 * (16 * (track - from) + r - 1);
                         ++r) {
                        const std::array<int, 4> got = expected(track, r, data);
                        want[0] += got[0];
                        want[1] += got[1];
                        whole = whole && got[2] == 1;
                        want[2] += whole ? 1 : 0;
                        want[3] = got[3] != 0 ? got[3] : want[3];
                    }
                }
                const int total = 256 * 16 * (last - from + 1);
                data.resize(static_cast<std::size_t>(total), kFill);
                ASSERT_TRUE(openAway());
                const Read got =
                    readRun(standardSector(from, 1), total, static_cast<std::size_t>(total));
                EXPECT_EQ(counts(got.result), want);
                EXPECT_TRUE(got.buffer == data);
            }
        }
    }
}

// Nothing asked is nothing read: a sector read for 0 bytes counts as no
// whole sector, found or not.
TEST_F(D88ImageTest, ReadOfNoBytesHasNoWholeSector) {
    ASSERT_TRUE(loadMemory(fixture::image({fixture::standardDisk(2, 0x00)})));
    for (const d88::SectorAddress& at :
         {standardSector(0, 1), standardSector(0, 99), standardSector(100, 1)}) {
        SCOPED_TRACE(at.track * 100 + at.r);
        EXPECT_EQ(counts(readSector(at, 0, 16).result), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_EQ(counts(readRun(at, 0, 16).result), (std::array<int, 4>{0, 0, 0, 0}));
    }
}

TEST_F(D88ImageTest, FirstReadErrorIsKeptUntilTheNextOpen) {
    const Bytes bytes = fixture::image({fixture::standardDisk(kFarTrack + 1, 0x00)});
    const std::string file = dir_.write("again.d88", bytes);
    const std::string absent = dir_.file("absent.d88");
    const std::int64_t firstSpot =
        static_cast<std::int64_t>(standardRecordOffset(5, 8) + kRecordHeader + 100);
    const std::int64_t secondSpot =
        static_cast<std::int64_t>(standardRecordOffset(20, 8) + kRecordHeader + 100);
    struct Case {
        const char* what;
        std::function<bool(d88::D88Image&)> open;
        bool opened;
        int error;
    };
    const std::vector<Case> cases = {
        {"the same bytes from memory",
         [&](d88::D88Image& r) { return r.open(std::make_unique<d88::MemorySource>(bytes)); }, true,
         0},
        {"the same bytes from a file", [&](d88::D88Image& r) { return r.open(file.c_str()); }, true,
         0},
        {"nothing", [](d88::D88Image& r) { return r.open(nullptr); }, true, 0},
        {"a missing file", [&](d88::D88Image& r) { return r.open(absent.c_str()); }, false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingSource* source = openFailing(bytes, FailingSource::kNowhere);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(selectFirst());
        EXPECT_EQ(reader_.error(), 0);
        ASSERT_EQ(readSector({kFarTrack, kFarTrack / 2, kFarTrack % 2, 1, 1}).result.bytes, 256);
        source->failAt = firstSpot;
        EXPECT_EQ(readSector(standardSector(5, 8), 256, 256).result.error, EIO);
        EXPECT_EQ(reader_.error(), EIO);

        // Each form right after a failed read of its own form.
        Read got = readRun(standardSector(30, 1), 32 * 256, 32 * 256);
        EXPECT_EQ(counts(got.result), (std::array<int, 4>{32 * 256, 32 * 256, 32, 0}));
        EXPECT_TRUE(got.buffer == fixture::runData(30, 1, 32));
        EXPECT_EQ(readRun(standardSector(5, 1), 8 * 256, 8 * 256).result.error, EIO);
        got = readSector(standardSector(30, 1), 256, 256);
        EXPECT_EQ(counts(got.result), (std::array<int, 4>{256, 256, 1, 0}));
        EXPECT_EQ(listSectorIds(30, 64, 64).result, 64);
        EXPECT_EQ(reader_.error(), EIO);

        source->failAt = secondSpot;
        source->errorCode = ENXIO;
        EXPECT_EQ(readSector(standardSector(20, 8), 256, 256).result.error, ENXIO);
        EXPECT_EQ(readRun(standardSector(20, 1), 16 * 256, 16 * 256).result.error, ENXIO);
        EXPECT_EQ(reader_.error(), EIO);
        // Neither does a failure met by a listing or a select replace it.
        // The spot lies in R 8's data: the headers after it are read from
        // where they begin, so the listing is whole.
        EXPECT_EQ(listSectorIds(20, 64, 64).result, 64);
        source->failAt = 4;
        EXPECT_FALSE(reader_.selectDisk(0));
        EXPECT_EQ(reader_.error(), EIO);

        EXPECT_EQ(c.open(reader_), c.opened);
        EXPECT_EQ(reader_.error(), c.error);
        if (c.opened && reader_.selectDisk(0)) {
            EXPECT_EQ(counts(readSector(standardSector(5, 8), 256, 256).result),
                      (std::array<int, 4>{256, 256, 1, 0}));
            EXPECT_EQ(reader_.error(), 0);
        }
    }
}

// A first read that fails before it brings a byte makes the open fail, as a
// folder does. A failure further on is the scan's only where the scan needs
// the bytes: then it leaves the disks before it, and is kept; a failure in
// the window's read-ahead past the headers is no read of the scan, even where
// it fails the whole refill.
TEST_F(D88ImageTest, ReadErrorsWhileOpening) {
    using Style = FailingSource::Style;
    const Disk large = fixture::standardDisk(kTrackBeyondWindow, 0x00);
    const std::int64_t second = static_cast<std::int64_t>(fixture::image({large}).size());
    ASSERT_GT(second, static_cast<std::int64_t>(kWindow) + 100);
    const Bytes bytes = fixture::image({large, fixture::standardDisk(1, 0x00)});
    struct Case {
        const char* what;
        std::int64_t failAt;
        Style style;
        bool opened;
        int diskCount;
        int error;
    };
    const std::vector<Case> cases = {
        {"first byte", 0, Style::kShort, false, 0, EIO},
        {"first byte, whole", 0, Style::kWhole, false, 0, EIO},
        {"inside the first disk's header", 100, Style::kShort, true, 0, EIO},
        // Nothing of the file can be read.
        {"inside the first disk's header, whole", 100, Style::kWhole, false, 0, EIO},
        {"last byte of the first window", static_cast<std::int64_t>(kWindow) - 1, Style::kShort,
         true, 2, 0},
        {"last byte of the first window, whole", static_cast<std::int64_t>(kWindow) - 1,
         Style::kWhole, true, 2, 0},
        {"inside the second disk's header", second + 8, Style::kShort, true, 1, EIO},
        {"inside the second disk's header, whole", second + 8, Style::kWhole, true, 1, EIO},
        // Between the first window and the second disk, which no read of
        // the scan reaches.
        {"in the first disk's data, beyond the first window",
         static_cast<std::int64_t>(kWindow) + 100, Style::kShort, true, 2, 0},
        {"in the first disk's data, beyond the first window, whole",
         static_cast<std::int64_t>(kWindow) + 100, Style::kWhole, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reader_.open(std::make_unique<FailingSource>(bytes, c.failAt, c.style)),
                  c.opened);
        EXPECT_EQ(reader_.error(), c.error);
        EXPECT_EQ(reader_.diskCount(), c.diskCount);
        EXPECT_EQ(reader_.selectDisk(0), c.diskCount > 0);
    }
}

// One read of readEverything: what it was, its counts and the bytes it left.
struct Entry {
    std::string what;
    std::array<int, 4> counts;
    Bytes buffer;
};

// Every read that d88cut and d88info make of an image, and more: the sectors
// of track 0 and the cut tracks one by one, their listings and records, and
// every cut's run, on every disk.
std::vector<Entry> readEverything(d88::D88Image& reader) {
    std::vector<Entry> entries;
    entries.push_back({"disks", {reader.diskCount(), reader.error(), 0, 0}, {}});
    reader.setSectorRange(d88::diska::kFirstSector, d88::diska::kLastSector);
    std::vector<int> tracks = {0};
    for (int track = 30; track <= 39; ++track) {
        tracks.push_back(track);
    }
    for (int disk = 0; disk < reader.diskCount(); ++disk) {
        const std::string on = "disk " + std::to_string(disk) + " ";
        entries.push_back({on + "select", {reader.selectDisk(disk), 0, 0, 0}, {}});
        for (int track : tracks) {
            const std::string at = on + "track " + std::to_string(track);
            for (int r = 0; r <= 17; ++r) {
                Bytes buffer(300, kFill);
                const d88::ReadResult got =
                    reader.readSector(standardSector(track, r), buffer.data(), 256);
                entries.push_back({at + " R " + std::to_string(r), counts(got), buffer});
            }
            std::vector<d88::SectorId> ids(64, d88::SectorId{kFill, kFill, kFill, kFill});
            const int listed = reader.listSectorIds(track, ids.data(), 256);
            const auto* idBytes = reinterpret_cast<const std::uint8_t*>(ids.data());
            entries.push_back({at + " IDs", {listed, 0, 0, 0}, Bytes(idBytes, idBytes + 256)});
            d88::SectorRecord records[40];
            const int recorded = reader.listRecords(track, 0x20000, records, 40).records;
            Bytes fields;
            for (int i = 0; i < recorded; ++i) {
                const d88::SectorRecord& record = records[i];
                fields.insert(fields.end(), {record.id.c, record.id.h, record.id.r, record.id.n,
                                             static_cast<std::uint8_t>(record.sectorCount),
                                             static_cast<std::uint8_t>(record.sectorCount >> 8),
                                             static_cast<std::uint8_t>(record.dataSize),
                                             static_cast<std::uint8_t>(record.dataSize >> 8)});
            }
            entries.push_back({at + " records", {recorded, 0, 0, 0}, fields});
        }
        for (const d88::diska::CutEntry& cut : d88::diska::cutTable) {
            Bytes buffer(d88::diska::kCutBufferBytes, kFill);
            const d88::ReadResult got = reader.readRun({cut.track, cut.c, cut.h, cut.r, cut.n},
                                                       buffer.data(), cut.skip + cut.length);
            entries.push_back({on + cut.name, counts(got), buffer});
        }
    }
    entries.push_back({"error", {reader.error(), 0, 0, 0}, {}});
    return entries;
}

// The same bytes give the same results from memory as from a file: a Disk A,
// a prefix of it that ends inside a sector, and one with odd records.
TEST_F(D88ImageTest, MemoryAndFileGiveTheSameResults) {
    const Bytes diskA = fixture::image({fixture::smallDiskA()});
    // Track 35 is the sixth stored after track 0; the prefix ends 100 bytes
    // into the data of its R 4.
    const std::size_t prefix =
        kDiskHeader + 6 * kStandardTrack + 3 * kStandardRecord + kRecordHeader + 100;

    Disk odd = fixture::smallDiskA();
    // Track 30, stored after track 0, starts with records that reach up to
    // kBeforeEdge bytes before the end of the first window, and then a sector
    // that crosses its edge.
    const std::size_t track30 = kDiskHeader + kStandardTrack;
    std::vector<Sector> lead = filler(0, 0, 128, kWindow - kBeforeEdge - track30);
    lead.push_back(makeSector(0, 0, 0, 1, pattern(0xFFFF, 1)));
    std::vector<Sector>& sectors30 = testing_support::findTrack(odd, 30)->sectors;
    sectors30.insert(sectors30.begin(), lead.begin(), lead.end());
    // Track 31: two records with one ID, a short one, one of another size
    // code, then a count of 0 that ends the track before R 5 to R 16.
    testing_support::findTrack(odd, 31)->sectors = {
        makeSector(15, 1, 1, 1, pattern(256, 2)),    makeSector(15, 1, 1, 1, pattern(256, 3)),
        makeSector(15, 1, 2, 1, pattern(100, 4)),    makeSector(15, 1, 3, 2, pattern(512, 5)),
        makeSector(15, 1, 4, 1, pattern(256, 6), 0), makeSector(15, 1, 5, 1, pattern(256, 7)),
    };
    testing_support::removeTrack(odd, 32);
    Disk second = fixture::standardDisk(1, 0x10);
    Bytes oddBytes = fixture::image({odd, second});
    // Track 33 points before the disk, track 34 beyond its size.
    putTrackOffset(oddBytes, 0, 33, 0xFFFFFFF0);
    putTrackOffset(oddBytes, 0, 34, static_cast<std::uint32_t>(oddBytes.size()));
    ASSERT_EQ(slice(oddBytes, kWindow - kBeforeEdge, 4), (Bytes{0, 0, 0, 1}));

    struct Case {
        const char* what;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"Disk A", diskA},
        {"a prefix of Disk A", slice(diskA, 0, prefix)},
        {"odd records", oddBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(openImage(c.bytes));
        const std::vector<Entry> fromFile = readEverything(reader_);
        ASSERT_TRUE(openMemory(c.bytes));
        const std::vector<Entry> fromMemory = readEverything(reader_);
        ASSERT_EQ(fromFile.size(), fromMemory.size());
        for (std::size_t i = 0; i < fromFile.size(); ++i) {
            SCOPED_TRACE(fromFile[i].what);
            ASSERT_EQ(fromMemory[i].what, fromFile[i].what);
            ASSERT_EQ(fromMemory[i].counts, fromFile[i].counts);
            ASSERT_TRUE(fromMemory[i].buffer == fromFile[i].buffer);
        }
    }
}

// --- Reads across the edge of the file window ---------------------------------

// After a disk is selected the window starts at the beginning of the file.
// Track 1, stored first, fills it up to kBeforeEdge bytes before its end,
// where track 0 starts; the first record's data is sized so that the second
// header begins `before` bytes ahead of the window's end.
TEST_F(D88ImageTest, HeaderAcrossWindowEdge) {
    for (std::size_t before : {0, 1, 8, 15, 16, 17}) {
        SCOPED_TRACE("header bytes inside the window: " + std::to_string(before));
        const std::size_t firstData = kBeforeEdge - before - kRecordHeader;
        Disk disk;
        disk.tracks.push_back(leadIn(1));
        disk.tracks.push_back(Track{0,
                                    {
                                        makeSector(0, 0, 1, 1, pattern(firstData, 1)),
                                        makeSector(0, 0, 2, 1, pattern(300, 2)),
                                        makeSector(0, 0, 3, 1, pattern(300, 3)),
                                    }});
        const Bytes bytes = fixture::image({disk});
        ASSERT_EQ(slice(bytes, kWindow - before, 4), (Bytes{0, 0, 2, 1}));
        ASSERT_TRUE(load(bytes));
        Read read = readSector({0, 0, 0, 2, 1}, 300, 300);
        EXPECT_EQ(read.result.bytes, 300);
        EXPECT_EQ(read.buffer, pattern(300, 2));
        read = readSector({0, 0, 0, 3, 1}, 300, 300);
        EXPECT_EQ(read.result.bytes, 300);
        EXPECT_EQ(read.buffer, pattern(300, 3));
        ASSERT_TRUE(load(bytes));
        const Listing list = listSectorIds(0, 16, 16);
        EXPECT_EQ(list.result, 12);
        EXPECT_EQ(slice(list.buffer, 0, 12), (Bytes{0, 0, 1, 1, 0, 0, 2, 1, 0, 0, 3, 1}));
    }
}

// A 65,535-byte sector on track 0, which starts kBeforeEdge bytes before the
// end of the first window, behind track 1 stored first: the copy ends just
// before, at or beyond the window's edge.
TEST_F(D88ImageTest, DataAcrossWindowEdge) {
    const Bytes big = pattern(0xFFFF, 4);
    Disk disk;
    disk.tracks.push_back(leadIn(1));
    disk.tracks.push_back(
        Track{0, {makeSector(0, 0, 1, 1, big), makeSector(0, 0, 2, 1, pattern(256, 5))}});
    const Bytes bytes = fixture::image({disk});
    ASSERT_EQ(slice(bytes, kWindow - kBeforeEdge, 4), (Bytes{0, 0, 1, 1}));
    const int inside = static_cast<int>(kBeforeEdge - kRecordHeader);
    for (int maxBytes : {inside - 1, inside, inside + 1, 0xFFFF, 0x20000}) {
        SCOPED_TRACE(maxBytes);
        ASSERT_TRUE(load(bytes));
        const int expected = std::min(maxBytes, 0xFFFF);
        const Read read = readSector({0, 0, 0, 1, 1}, maxBytes, 0x10000);
        EXPECT_EQ(read.result.bytes, expected);
        EXPECT_TRUE(slice(read.buffer, 0, static_cast<std::size_t>(expected)) ==
                    slice(big, 0, static_cast<std::size_t>(expected)));
        EXPECT_TRUE(allFill(read.buffer, static_cast<std::size_t>(expected)));
        const Read after = readSector({0, 0, 0, 2, 1});
        EXPECT_EQ(after.result.bytes, 256);
        EXPECT_EQ(slice(after.buffer, 0, 256), pattern(256, 5));
    }
}

// A search that must refill the window starts it at the track's first record
// when the bytes it wants lie within one window of it, so that the rescans of
// the track are served from memory. Track 1 starts after track 0, inside the
// window left by the disk scan; its R 2 header begins `before` bytes ahead of
// the end of a window that starts at the track, so that for less than 16 the
// header does not fit and the window starts at the header instead. R 1 and,
// as no one record can be as long as the window, records of R 128 on fill the
// track up to R 2.
TEST_F(D88ImageTest, WindowFromTrackStart) {
    const std::size_t trackStart = kDiskHeader + kRecordHeader + 3000;
    const std::size_t firstData = 0x8000;
    for (std::size_t before : {0, 1, 15, 16, 17, 300}) {
        SCOPED_TRACE("bytes between R 2 and the window's end: " + std::to_string(before));
        Disk disk;
        disk.tracks.push_back(Track{0, {makeSector(0, 0, 1, 1, pattern(3000, 1))}});
        Track track{1, {makeSector(0, 1, 1, 1, pattern(firstData, 2))}};
        for (const Sector& sector :
             filler(0, 1, 128, kWindow - before - kRecordHeader - firstData)) {
            track.sectors.push_back(sector);
        }
        track.sectors.push_back(makeSector(0, 1, 2, 1, pattern(300, 3)));
        track.sectors.push_back(makeSector(0, 1, 3, 1, pattern(300, 4)));
        disk.tracks.push_back(track);
        const Bytes bytes = fixture::image({disk});
        ASSERT_EQ(slice(bytes, trackStart, 4), (Bytes{0, 1, 1, 1}));
        ASSERT_EQ(slice(bytes, trackStart + kWindow - before, 4), (Bytes{0, 1, 2, 1}));
        ASSERT_TRUE(load(bytes));
        const int whole = static_cast<int>(firstData);
        struct Step {
            int track, h, r;
            Bytes data;
        };
        const std::vector<Step> steps = {
            {1, 1, 2, pattern(300, 3)},       {1, 1, 3, pattern(300, 4)},
            {1, 1, 1, pattern(firstData, 2)}, {1, 1, 2, pattern(300, 3)},
            {0, 0, 1, pattern(3000, 1)},      {1, 1, 3, pattern(300, 4)},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE("track " + std::to_string(step.track) + " R " + std::to_string(step.r));
            const int size = static_cast<int>(step.data.size());
            const Read read = readSector({step.track, 0, step.h, step.r, 1}, whole, firstData);
            EXPECT_EQ(read.result.bytes, size);
            EXPECT_TRUE(slice(read.buffer, 0, step.data.size()) == step.data);
        }
        const Bytes ids = storedIds(track);
        const Listing list = listSectorIds(1, static_cast<int>(ids.size()) + 16, ids.size() + 16);
        EXPECT_EQ(list.result, static_cast<int>(ids.size()));
        EXPECT_EQ(slice(list.buffer, 0, ids.size()), ids);
    }
}

// A track of 65,519 empty records in front of R 1-16, over a megabyte long:
// every search runs through many windows' worth of headers.
TEST_F(D88ImageTest, TrackFarLargerThanWindow) {
    constexpr int kRecords = 0xFFFF;
    constexpr int kEmpty = kRecords - 16;
    Disk disk;
    Track track{0, {}};
    for (int i = 0; i < kEmpty; ++i) {
        track.sectors.push_back(makeSector(0xFF, 0xFF, 0xFF, 0xFF, {}, kRecords));
    }
    for (int r = 1; r <= 16; ++r) {
        track.sectors.push_back(makeSector(0, 0, r, 1, fixture::sectorData(0, r), kRecords));
    }
    disk.tracks.push_back(track);
    ASSERT_TRUE(load(fixture::image({disk})));

    Read read = readSector({0, 0, 0, 16, 1});
    EXPECT_EQ(read.result.bytes, 256);
    EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(0, 16));

    // 16 searches of up to 65,535 headers each; served from the window they
    // take milliseconds, so the bound only catches a read per header.
    const auto start = std::chrono::steady_clock::now();
    read = readRun({0, 0, 0, 1, 1}, 16 * 256, 16 * 256);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(read.result.bytes, 16 * 256);
    EXPECT_TRUE(read.buffer == fixture::runData(0, 1, 16));
    EXPECT_LT(elapsed, std::chrono::seconds(5));

    const Listing list = listSectorIds(0, 4 * kRecords + 4, 4 * kRecords + 4);
    EXPECT_EQ(list.result, 4 * kRecords);
    EXPECT_EQ(slice(list.buffer, 4 * kEmpty - 4, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    for (int r = 1; r <= 16; ++r) {
        const std::size_t at = 4 * static_cast<std::size_t>(kEmpty + r - 1);
        EXPECT_EQ(slice(list.buffer, at, 4), (Bytes{0, 0, static_cast<std::uint8_t>(r), 1}))
            << "R " << r;
    }
}

// A track's sector count is a 16-bit field, so a search examines at most
// 65,535 headers: a sector stored as the 65,535th record is found, one behind
// 65,535 empty records is not, and the listing stops at the same count.
TEST_F(D88ImageTest, SearchEndsAtLargestSectorCount) {
    constexpr int kMost = 0xFFFF;
    struct Case {
        int emptyRecords;
        int expected;
    };
    for (const Case& c : {Case{kMost - 1, 256}, Case{kMost, 0}}) {
        SCOPED_TRACE("empty records before R 1: " + std::to_string(c.emptyRecords));
        Disk disk;
        Track track{0, {}};
        track.sectors.assign(static_cast<std::size_t>(c.emptyRecords),
                             makeSector(0xFF, 0xFF, 0xFF, 0xFF, {}, kMost));
        track.sectors.push_back(makeSector(0, 0, 1, 1, fixture::sectorData(0, 1), kMost));
        disk.tracks.push_back(track);
        ASSERT_TRUE(load(fixture::image({disk})));

        const Read read = readSector({0, 0, 0, 1, 1});
        EXPECT_EQ(read.result.bytes, c.expected);
        EXPECT_EQ(slice(read.buffer, 0, static_cast<std::size_t>(c.expected)),
                  slice(fixture::sectorData(0, 1), 0, static_cast<std::size_t>(c.expected)));

        const int listBytes = 4 * (kMost + 1);
        const Listing list = listSectorIds(0, listBytes, static_cast<std::size_t>(listBytes));
        EXPECT_EQ(list.result, 4 * kMost);
        const Bytes last = c.expected > 0 ? Bytes{0, 0, 1, 1} : Bytes{0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(slice(list.buffer, 4 * (kMost - 1), 4), last);
        EXPECT_TRUE(allFill(list.buffer, 4 * kMost));
    }
}

// Reads that jump far ahead and back again over a disk five times the size of
// the window.
TEST_F(D88ImageTest, ReadsFarApartInAnyOrder) {
    const int tracks = static_cast<int>(5 * kWindow / kStandardTrack) + 1;
    ASSERT_LE(tracks, d88::kTrackTableEntries);
    const int last = tracks - 1;
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(tracks, 0x00)})));
    const int total = tracks * 16 * 256;
    const Read run = readRun({0, 0, 0, 1, 1}, total, static_cast<std::size_t>(total));
    EXPECT_EQ(run.result.bytes, total);
    EXPECT_TRUE(run.buffer == fixture::runData(0, 1, tracks * 16));

    int mismatches = 0;
    for (int track = last; track >= 0; --track) {
        for (int r = 16; r >= 1; --r) {
            const Read read = readSector({track, track / 2, track % 2, r, 1});
            if (read.result.bytes != 256 ||
                slice(read.buffer, 0, 256) != fixture::sectorData(track, r)) {
                if (mismatches++ == 0) {
                    ADD_FAILURE() << "track " << track << " R " << r << " read "
                                  << read.result.bytes;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);

    for (int track : {last, 0, tracks / 2, 1, last - 1}) {
        SCOPED_TRACE(track);
        const Read read = readSector({track, track / 2, track % 2, 9, 1});
        EXPECT_EQ(read.result.bytes, 256);
        EXPECT_EQ(slice(read.buffer, 0, 256), fixture::sectorData(track, 9));
    }
}

// --- Sector runs -----------------------------------------------------------

TEST_F(D88ImageTest, ReadRunWithinAndAcrossTracks) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(34, 0x00)})));
    struct Case {
        const char* what;
        int track, c, h, r;
        int totalBytes;
        int expected;
        // The bytes expected at the start of the buffer.
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"nothing asked", 0, 0, 0, 1, 0, 0, {}},
        {"negative total", 0, 0, 0, 1, -256, 0, {}},
        {"R 5-10", 0, 0, 0, 5, 1536, 1536, fixture::runData(0, 5, 6)},
        {"part of a third sector", 0, 0, 0, 1, 600, 600, slice(fixture::runData(0, 1, 3), 0, 600)},
        {"head 0 to head 1", 0, 0, 0, 15, 1024, 1024, fixture::runData(0, 15, 4)},
        {"head 1 to the next cylinder", 31, 15, 1, 16, 512, 512, fixture::runData(31, 16, 2)},
        {"three tracks from C 15", 30, 15, 0, 1, 48 * 256, 48 * 256, fixture::runData(30, 1, 48)},
        {"ends with the last track", 33, 16, 1, 15, 1024, 512, fixture::runData(33, 15, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t bufferBytes = 48 * 256 + 64;
        const Read read = readRun({c.track, c.c, c.h, c.r, 1}, c.totalBytes, bufferBytes);
        EXPECT_EQ(read.result.bytes, c.expected);
        EXPECT_TRUE(slice(read.buffer, 0, c.data.size()) == c.data);
        EXPECT_TRUE(allFill(read.buffer, c.data.size()));
    }
}

TEST_F(D88ImageTest, ReadRunEndsAtMissingOrShortSector) {
    Disk disk;
    Track track{0, {}};
    for (int r = 1; r <= 16; ++r) {
        if (r == 3) {
            continue;
        }
        // R 6 carries only 100 bytes.
        const std::size_t bytes = r == 6 ? 100 : 256;
        track.sectors.push_back(makeSector(0, 0, r, 1, fixture::sectorData(0, r, bytes)));
    }
    disk.tracks.push_back(track);
    ASSERT_TRUE(load(fixture::image({disk})));

    // R 3 is missing though R 4 and later exist.
    Read read = readRun({0, 0, 0, 1, 1}, 16 * 256, 16 * 256);
    EXPECT_EQ(read.result.bytes, 512);
    EXPECT_TRUE(slice(read.buffer, 0, 512) == fixture::runData(0, 1, 2));
    EXPECT_TRUE(allFill(read.buffer, 512));

    // The short R 6 ends the run, but its bytes stay beyond the count.
    read = readRun({0, 0, 0, 4, 1}, 4 * 256, 4 * 256);
    EXPECT_EQ(read.result.bytes, 512);
    EXPECT_TRUE(slice(read.buffer, 0, 512) == fixture::runData(0, 4, 2));
    EXPECT_EQ(slice(read.buffer, 512, 100), fixture::sectorData(0, 6, 100));
    EXPECT_TRUE(allFill(read.buffer, 612));

    // A chunk no larger than what R 6 holds is whole.
    read = readRun({0, 0, 0, 5, 1}, 256 + 100, 512);
    EXPECT_EQ(read.result.bytes, 356);
    EXPECT_EQ(slice(read.buffer, 256, 100), fixture::sectorData(0, 6, 100));

    // The bytes that the short R 6 gave count as from the file, as those of
    // a sector that the end of the file cuts short do; a missing sector
    // gives none.
    struct Case {
        int r;
        int totalBytes;
        std::array<int, 4> counts;
    };
    for (const Case& c : std::vector<Case>{{1, 16 * 256, {512, 512, 2, 0}},
                                           {4, 4 * 256, {512, 612, 2, 0}},
                                           {6, 256, {0, 100, 0, 0}},
                                           {5, 256 + 100, {356, 356, 2, 0}},
                                           {5, 256 + 101, {256, 356, 1, 0}}}) {
        SCOPED_TRACE(std::to_string(c.r) + ", " + std::to_string(c.totalBytes));
        EXPECT_EQ(counts(readRun({0, 0, 0, c.r, 1}, c.totalBytes, 16 * 256).result), c.counts);
    }
}

TEST_F(D88ImageTest, SectorRangeSetsWhereRunsWrap) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(4, 0x00)})));
    const auto sectors = [](std::vector<std::array<int, 2>> list) {
        Bytes out;
        for (const auto& [track, r] : list) {
            const Bytes data = fixture::sectorData(track, r);
            out.insert(out.end(), data.begin(), data.end());
        }
        return out;
    };
    struct Case {
        const char* what;
        int first, last;
        int track, c, h, r;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"R 1-8", 1, 8, 0, 0, 0, 7, sectors({{0, 7}, {0, 8}, {1, 1}, {1, 2}})},
        {"R 3-10", 3, 10, 1, 0, 1, 9, sectors({{1, 9}, {1, 10}, {2, 3}, {2, 4}})},
        {"back to R 1-16", 1, 16, 0, 0, 0, 15, sectors({{0, 15}, {0, 16}, {1, 1}, {1, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_.setSectorRange(c.first, c.last);
        const Read read = readRun({c.track, c.c, c.h, c.r, 1}, 1024, 1024);
        EXPECT_EQ(read.result.bytes, 1024);
        EXPECT_TRUE(read.buffer == c.data);
    }
}

// Each sector of a run contributes 128 << n bytes; size codes whose chunk
// would not be a positive int read nothing.
TEST_F(D88ImageTest, ReadRunSizeCodes) {
    // R 1 and R 2 hold 512 bytes each; a run takes the first 128 << n of each.
    const Bytes r1 = pattern(512, 1);
    const Bytes r2 = pattern(512, 2);
    const auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        int n;
        int totalBytes;
        int expected;
        // The bytes expected at the start of the buffer; the rest stays as
        // it was.
        Bytes data;
    };
    const std::vector<Case> cases = {
        {-1, 256, 0, {}},
        {0, 256, 256, join(slice(r1, 0, 128), slice(r2, 0, 128))},
        {2, 1024, 1024, join(r1, r2)},
        // One chunk of 128 << 23 bytes, cut to the 256 asked.
        {23, 256, 256, slice(r1, 0, 256)},
        {24, 256, 0, {}},
        {255, 256, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Disk disk;
        Track track{0, {}};
        track.sectors.push_back(makeSector(0, 0, 1, c.n, r1));
        track.sectors.push_back(makeSector(0, 0, 2, c.n, r2));
        disk.tracks.push_back(track);
        ASSERT_TRUE(load(fixture::image({disk})));
        const Read read = readRun({0, 0, 0, 1, c.n}, c.totalBytes, 1024 + 16);
        EXPECT_EQ(read.result.bytes, c.expected);
        EXPECT_TRUE(slice(read.buffer, 0, c.data.size()) == c.data);
        EXPECT_TRUE(allFill(read.buffer, c.data.size()));
    }
}

TEST_F(D88ImageTest, NextInRunFollowsTheSectorRange) {
    struct Case {
        const char* what;
        int first, last;
        d88::SectorAddress at;
        d88::SectorAddress next;
    };
    const std::vector<Case> cases = {
        {"next record", 1, 16, {30, 15, 0, 5, 1}, {30, 15, 0, 6, 1}},
        {"head 0 to head 1", 1, 16, {30, 15, 0, 16, 1}, {31, 15, 1, 1, 1}},
        {"head 1 to the next cylinder", 1, 16, {31, 15, 1, 16, 2}, {32, 16, 0, 1, 2}},
        {"R 3-10 wraps after 10", 3, 10, {4, 2, 0, 10, 1}, {5, 2, 1, 3, 1}},
        {"a record past the range counts on", 3, 10, {4, 2, 0, 11, 1}, {4, 2, 0, 12, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader_.setSectorRange(c.first, c.last);
        const d88::SectorAddress next = reader_.nextInRun(c.at);
        EXPECT_EQ((std::array<int, 5>{next.track, next.c, next.h, next.r, next.n}),
                  (std::array<int, 5>{c.next.track, c.next.c, c.next.h, c.next.r, c.next.n}));
    }
}

// --- Track listings ----------------------------------------------------------

TEST_F(D88ImageTest, ListSectorIdsFillsWholeEntries) {
    ASSERT_TRUE(load(fixture::image({fixture::standardDisk(2, 0x00)})));
    Bytes all;
    for (int r = 1; r <= 16; ++r) {
        all.insert(all.end(), {0, 1, static_cast<std::uint8_t>(r), 1});
    }
    struct Case {
        int bufferBytes;
        int expected;
    };
    const std::vector<Case> cases = {{10, 8}, {64, 64}, {100, 64}, {67, 64},
                                     {3, 0},  {4, 4},   {0, 0},    {-4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferBytes);
        const Listing read = listSectorIds(1, c.bufferBytes, 128);
        EXPECT_EQ(read.result, c.expected);
        const std::size_t written = static_cast<std::size_t>(c.expected);
        EXPECT_EQ(slice(read.buffer, 0, written), slice(all, 0, written));
        EXPECT_TRUE(allFill(read.buffer, written));
    }
}

TEST_F(D88ImageTest, ListSectorIdsKeepsStoredOrder) {
    Disk disk;
    Track track{0, {}};
    Bytes expected;
    for (int r : {1, 9, 2, 10, 3, 11}) {
        track.sectors.push_back(
            makeSector(4, 0, r, 1, pattern(static_cast<std::size_t>(r * 10), 1)));
        expected.insert(expected.end(), {4, 0, static_cast<std::uint8_t>(r), 1});
    }
    track.sectors.push_back(makeSector(4, 0, 200, 3, pattern(1000, 2)));
    expected.insert(expected.end(), {4, 0, 200, 3});
    disk.tracks.push_back(track);
    ASSERT_TRUE(load(fixture::image({disk})));
    const Listing read = listSectorIds(0, 64, 64);
    EXPECT_EQ(read.result, 28);
    EXPECT_EQ(slice(read.buffer, 0, 28), expected);
}

// Records as stored, whatever their sector counts claim: the listing ends with
// the bytes given, the end of the file or the room for records.
TEST_F(D88ImageTest, ListRecordsTakesEveryWholeHeader) {
    Disk disk;
    Track track{0, {}};
    const std::vector<int> counts = {3, 0, 3, 9, 3};
    for (int r = 1; r <= 5; ++r) {
        track.sectors.push_back(makeSector(0, 1, r, r % 3,
                                           pattern(static_cast<std::size_t>(r * 10), 1),
                                           counts[static_cast<std::size_t>(r - 1)]));
    }
    disk.tracks.push_back(track);
    disk.tracks.push_back(Track{1, {makeSector(0, 1, 9, 1, pattern(64, 2))}});
    Bytes bytes = fixture::image({disk});
    // The records of track 0 take 5 headers and 150 data bytes.
    constexpr std::int64_t kTrack0 = 5 * kRecordHeader + 150;
    // The file ends 8 bytes into track 1's header.
    const Bytes cut = slice(bytes, 0, kDiskHeader + kTrack0 + 8);

    struct Case {
        const char* what;
        const Bytes* image;
        int track;
        std::int64_t trackBytes;
        int maxRecords;
        int listed;
    };
    const std::vector<Case> cases = {
        {"the track's bytes", &bytes, 0, kTrack0, 10, 5},
        {"fifth header one byte short", &bytes, 0, 4 * kRecordHeader + 100 + 15, 10, 4},
        {"fifth header whole, its data not", &bytes, 0, 4 * kRecordHeader + 100 + 16, 10, 5},
        {"room for two", &bytes, 0, kTrack0, 2, 2},
        {"no room", &bytes, 0, kTrack0, 0, 0},
        {"no bytes", &bytes, 0, 0, 10, 0},
        {"negative bytes", &bytes, 0, -1, 10, 0},
        {"on into track 1", &bytes, 0, kTrack0 + kRecordHeader + 64, 10, 6},
        {"end of the file", &cut, 0, kTrack0 + kRecordHeader + 64, 10, 5},
        {"absent track", &bytes, 2, kTrack0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(load(*c.image));
        std::vector<d88::SectorRecord> records(
            12, d88::SectorRecord{{0xEE, 0xEE, 0xEE, 0xEE}, -1, -1, {0xEE, 0xEE, 0xEE}});
        EXPECT_EQ(reader_.listRecords(c.track, c.trackBytes, records.data(), c.maxRecords).records,
                  c.listed);
        for (int i = 0; i < c.listed; ++i) {
            SCOPED_TRACE(i);
            const d88::SectorRecord& record = records[static_cast<std::size_t>(i)];
            const int r = i < 5 ? i + 1 : 9;
            EXPECT_EQ((std::array<int, 4>{record.id.c, record.id.h, record.id.r, record.id.n}),
                      (std::array<int, 4>{0, 1, r, i < 5 ? r % 3 : 1}));
            EXPECT_EQ(record.sectorCount, i < 5 ? counts[static_cast<std::size_t>(i)] : 1);
            EXPECT_EQ(record.dataSize, i < 5 ? r * 10 : 64);
        }
        EXPECT_EQ(records[static_cast<std::size_t>(c.listed)].sectorCount, -1);
    }
}

// --- Stored states -----------------------------------------------------------

// The state bytes of a record, and the flags of a read, as values that a
// failed check prints whole.
std::array<int, 3> bytesOf(const d88::SectorState& state) {
    return {state.density, state.deletedMark, state.status};
}

// A read's count of flagged sectors, the first one's address and its state.
std::array<int, 9> flags(const d88::ReadResult& result) {
    const d88::SectorAddress& at = result.firstFlagged;
    const d88::SectorState& state = result.firstFlaggedState;
    return {result.flaggedSectors, at.track,          at.c,        at.h, at.r, at.n,
            state.density,         state.deletedMark, state.status};
}

TEST_F(D88ImageTest, SelectReadsTheWriteProtectByte) {
    for (const std::uint8_t stored : {0x00, 0x10, 0x01, 0xFF}) {
        SCOPED_TRACE(int{stored});
        Disk disk;
        disk.writeProtect = stored;
        ASSERT_TRUE(load(fixture::image({disk, Disk{}})));
        EXPECT_EQ(reader_.writeProtect(), stored);
        ASSERT_TRUE(reader_.selectDisk(1));
        EXPECT_EQ(reader_.writeProtect(), 0x00) << "the second disk's own byte";
        EXPECT_FALSE(reader_.selectDisk(2));
        EXPECT_EQ(reader_.writeProtect(), -1) << "no disk is current";
    }
}

TEST_F(D88ImageTest, RecordsAndSectorReadsTellTheStoredState) {
    struct Case {
        const char* what;
        d88::SectorState state;
        bool flagged;
    };
    const std::vector<Case> cases = {
        {"plain", {0x00, 0x00, 0x00}, false},
        {"single density", {0x40, 0x00, 0x00}, true},
        {"deleted mark", {0x00, 0x10, 0x00}, true},
        {"status of deleted data", {0x00, 0x00, 0x10}, true},
        {"ID CRC error", {0x00, 0x00, 0xA0}, true},
        {"data CRC error", {0x00, 0x00, 0xB0}, true},
        {"no address mark", {0x00, 0x00, 0xE0}, true},
        {"no data mark", {0x00, 0x00, 0xF0}, true},
        {"unknown status", {0x00, 0x00, 0x01}, true},
        {"other density byte", {0x01, 0x00, 0x00}, true},
        {"all at once", {0x40, 0x10, 0xB0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = fixture::standardDisk(2, 0x00);
        Sector& sector = disk.tracks[1].sectors[6];
        sector.density = c.state.density;
        sector.deletedMark = c.state.deletedMark;
        sector.status = c.state.status;
        const Bytes bytes = fixture::image({disk});
        ASSERT_TRUE(load(bytes));

        std::vector<d88::SectorRecord> records(16);
        ASSERT_EQ(reader_.listRecords(1, kStandardTrack, records.data(), 16).records, 16);
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(bytesOf(records[i].state),
                      bytesOf(i == 6 ? c.state : d88::SectorState{0, 0, 0}));
        }

        // The state changes neither which bytes are read nor how many.
        const Read read = readSector({1, 0, 1, 7, 1});
        EXPECT_EQ(counts(read.result), (std::array<int, 4>{256, 256, 1, 0}));
        EXPECT_EQ(slice(read.buffer, 0, kSectorBytes), fixture::sectorData(1, 7));
        const std::array<int, 9> none{};
        EXPECT_EQ(flags(read.result),
                  c.flagged ? (std::array<int, 9>{1, 1, 0, 1, 7, 1, c.state.density,
                                                  c.state.deletedMark, c.state.status})
                            : none);
        EXPECT_EQ(flags(readSector({1, 0, 1, 6, 1}).result), none) << "a plain neighbour";
        EXPECT_EQ(flags(readSector({1, 0, 1, 7, 1}, 0, 16).result), none) << "no bytes asked";
        EXPECT_EQ(flags(readSector({1, 0, 1, 7, 1}, 1, 16).result)[0], c.flagged ? 1 : 0)
            << "one byte asked";

        // A sector whose header the file holds but none of its data gives no
        // bytes and is not flagged; one byte of data is enough.
        const std::size_t data = standardRecordOffset(1, 7) + kRecordHeader;
        ASSERT_TRUE(load(slice(bytes, 0, data)));
        EXPECT_EQ(flags(readSector({1, 0, 1, 7, 1}).result), none);
        ASSERT_TRUE(load(slice(bytes, 0, data + 1)));
        EXPECT_EQ(flags(readSector({1, 0, 1, 7, 1}).result)[0], c.flagged ? 1 : 0);
    }
}

TEST_F(D88ImageTest, RunsCountTheFlaggedSectorsTheyTakeBytesFrom) {
    // A flagged sector: its track, its R and its state.
    struct Flag {
        int track;
        int r;
        d88::SectorState state;
    };
    struct Case {
        const char* what;
        std::vector<Flag> marked;
        std::array<int, 9> flags;
        // Records stored ahead of track 35's own, as the search finds them.
        std::vector<Sector> ahead = {};
        // R 3 of track 34 holds only this many bytes, when not -1.
        int shortR3 = -1;
    };
    const d88::SectorState crc{0x00, 0x00, 0xB0};
    const d88::SectorState deleted{0x00, 0x10, 0x00};
    const d88::SectorState single{0x40, 0x00, 0x00};
    Sector flaggedTwin = makeSector(17, 1, 3, 1, fixture::sectorData(35, 3));
    flaggedTwin.status = 0xE0;
    const std::vector<Case> cases = {
        {"all plain", {}, {}},
        {"one data CRC error", {{35, 3, crc}}, {1, 35, 17, 1, 3, 1, 0x00, 0x00, 0xB0}},
        {"the first of three in run order",
         {{36, 2, single}, {34, 16, deleted}, {35, 1, crc}},
         {3, 34, 17, 0, 16, 1, 0x00, 0x10, 0x00}},
        {"outside the run", {{33, 16, crc}, {36, 11, crc}}, {}},
        {"the last sector of the run", {{36, 10, single}}, {1, 36, 18, 0, 10, 1, 0x40, 0, 0}},
        {"the search takes the plain first of two",
         {},
         {},
         {makeSector(17, 1, 3, 1, fixture::sectorData(35, 3))}},
        {"the search takes the flagged first of two",
         {},
         {1, 35, 17, 1, 3, 1, 0x00, 0x00, 0xE0},
         {flaggedTwin}},
        {"the short sector that ends the run",
         {{34, 3, crc}},
         {1, 34, 17, 0, 3, 1, 0, 0, 0xB0},
         {},
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = fixture::standardDisk(40, 0x00);
        Disk plain = disk;
        for (Disk* each : {&disk, &plain}) {
            std::vector<Sector>& track35 = each->tracks[35].sectors;
            track35.insert(track35.begin(), c.ahead.begin(), c.ahead.end());
            if (c.shortR3 >= 0) {
                each->tracks[34].sectors[2].data.resize(static_cast<std::size_t>(c.shortR3));
            }
        }
        for (const Flag& flag : c.marked) {
            Sector& sector = disk.tracks[static_cast<std::size_t>(flag.track)]
                                 .sectors[static_cast<std::size_t>(flag.r - 1)];
            sector.density = flag.state.density;
            sector.deletedMark = flag.state.deletedMark;
            sector.status = flag.state.status;
        }
        // MUS01's run: tracks 34 and 35, and track 36 R 1-10.
        const d88::SectorAddress start{34, 17, 0, 1, 1};
        constexpr int kTotal = 42 * 256;
        ASSERT_TRUE(load(fixture::image({plain})));
        const Read expected = readRun(start, kTotal, kTotal);
        ASSERT_TRUE(load(fixture::image({disk})));
        const Read read = readRun(start, kTotal, kTotal);
        EXPECT_EQ(flags(read.result), c.flags);
        EXPECT_EQ(counts(read.result), counts(expected.result));
        EXPECT_TRUE(read.buffer == expected.buffer) << "the states changed the bytes read";
    }
}

}  // namespace
