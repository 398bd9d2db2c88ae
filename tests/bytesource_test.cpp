// SPDX-License-Identifier: MIT
// Unit tests of the reader's byte sources: bytes in memory, files and streams
// opened by name or open already, and the same results from memory as from
// a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "casename.h"
#include "d88imagetest.h"
#include "diska/diska.h"
#include "filesource.h"

namespace reader_test {
namespace {

struct MemoryReadCase {
    std::int64_t offset;
    std::size_t asked;
    std::size_t served;
};

void PrintTo(const MemoryReadCase& c, std::ostream* out) {
    *out << c.asked << " bytes at " << c.offset;
}

class MemoryReadTest : public ::testing::TestWithParam<MemoryReadCase> {};

// Bytes in memory, held by the source in one block or in chunks, or viewed
// where the caller holds them, are served as far as they reach, across the
// chunks' edges.
TEST_P(MemoryReadTest, ServesItsBytesAsFarAsTheyReach) {
    const MemoryReadCase& c = GetParam();
    const Bytes bytes = pattern(100, 1);
    d88::MemoryView view(bytes.data(), bytes.size());
    d88::MemorySource owned(bytes);
    // Chunks end at 30 (twice, the second being empty), 80 and 100.
    d88::MemorySource chunked(
        std::vector<Bytes>{slice(bytes, 0, 30), {}, slice(bytes, 30, 50), slice(bytes, 80, 20)});
    for (d88::ByteSource* source :
         {static_cast<d88::ByteSource*>(&view), static_cast<d88::ByteSource*>(&owned),
          static_cast<d88::ByteSource*>(&chunked)}) {
        EXPECT_EQ(source->size(), 100);
        Bytes buffer(200, kFill);
        int error = 0;
        ASSERT_EQ(source->read(c.offset, buffer.data(), c.asked, error), c.served);
        EXPECT_EQ(error, 0);
        const std::size_t from = c.served > 0 ? static_cast<std::size_t>(c.offset) : 0;
        EXPECT_TRUE(slice(buffer, 0, c.served) == slice(bytes, from, c.served));
        EXPECT_TRUE(allFill(buffer, c.served));
    }
}

INSTANTIATE_TEST_SUITE_P(MemorySourceTest, MemoryReadTest,
                         ::testing::ValuesIn(std::vector<MemoryReadCase>{
                             {0, 100, 100},
                             {0, 200, 100},
                             {40, 10, 10},
                             {90, 20, 10},
                             {25, 10, 10},
                             {29, 60, 60},
                             {30, 50, 50},
                             {30, 1, 1},
                             {79, 2, 2},
                             {100, 1, 0},
                             {-1, 10, 0},
                             {INT64_MAX, 10, 0},
                         }),
                         [](const ::testing::TestParamInfo<MemoryReadCase>& info) {
                             const std::int64_t offset = info.param.offset;
                             return std::to_string(info.param.asked) + "_bytes_at_" +
                                    (offset < 0 ? "minus_" + std::to_string(-offset)
                                                : std::to_string(offset));
                         });

// No chunk, or empty ones, hold no bytes.
TEST(MemorySourceTest, NoChunksOrEmptyOnesHoldNoBytes) {
    for (const std::vector<Bytes>& chunks : {std::vector<Bytes>{}, std::vector<Bytes>{{}, {}}}) {
        d88::MemorySource empty(chunks);
        EXPECT_EQ(empty.size(), 0);
        std::uint8_t buffer[4] = {kFill, kFill, kFill, kFill};
        int error = 0;
        EXPECT_EQ(empty.read(0, buffer, sizeof buffer, error), 0u);
        EXPECT_EQ(buffer[0], kFill);
    }
}

enum class Open { kSource, kReaderByName, kReaderOfOpenFile };

// Where a case of ServesFilesAndStreams finds its file: a path in the folder
// `dir`, written with `image` where the case needs it written.
using MakePath = std::string (*)(const TempDir& dir, const Bytes& image);

struct FileCase {
    const char* what;
    MakePath path;
    // When not 0, a FIFO made at the path is fed the image and zero bytes
    // after it, this many bytes in all.
    std::size_t fed;
    bool opened;
    int error;
    // The bytes served: the image's and zero bytes after them, this many
    // in all.
    std::size_t served;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.what; }

Bytes fileImage() { return fixture::image({fixture::smallDiskA()}); }

std::vector<FileCase> fileCases() {
    const Bytes image = fileImage();
    constexpr std::size_t kBound = d88::kMaxStreamBytes;
    const std::vector<FileCase> cases = {
        {"regular file",
         [](const TempDir& dir, const Bytes& bytes) { return dir.write("image.d88", bytes); }, 0,
         true, 0, image.size()},
        {"missing file", [](const TempDir& dir, const Bytes&) { return dir.file("missing.d88"); },
         0, false, ENOENT, 0},
        {"folder", [](const TempDir& dir, const Bytes&) { return dir.path(); }, 0, false, EISDIR,
         0},
        {"FIFO", [](const TempDir& dir, const Bytes&) { return dir.file("image.fifo"); },
         image.size(), true, 0, image.size()},
        {"FIFO of the bound",
         [](const TempDir& dir, const Bytes&) { return dir.file("bound.fifo"); }, kBound, true, 0,
         kBound},
        {"FIFO beyond the bound",
         [](const TempDir& dir, const Bytes&) { return dir.file("long.fifo"); }, kBound + 1, true,
         EFBIG, 0},
    };
    return cases;
}

const char* openedHow(Open how) {
    return how == Open::kSource         ? "as a source"
           : how == Open::kReaderByName ? "by the reader by name"
                                        : "by the reader, open";
}

class FileSourceTest : public ::testing::TestWithParam<std::tuple<FileCase, Open>> {};

// A file that can be read at any offset is served where the reader asks; a
// FIFO is read whole first, up to the bound, and of one longer than the bound
// nothing is kept. The reader's opens, by name and of an open file, keep the
// failure as its error().
TEST_P(FileSourceTest, ServesFilesAndStreams) {
    const FileCase& c = std::get<0>(GetParam());
    const Open how = std::get<1>(GetParam());
    // The writer of the FIFO that runs past the bound meets a closed pipe.
    std::signal(SIGPIPE, SIG_IGN);
    TempDir dir;
    const Bytes image = fileImage();
    const std::string path = c.path(dir, image);
    std::thread writer;
    if (c.fed != 0) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        writer = std::thread([&c, &path, &image] {
            const int fd = ::open(path.c_str(), O_WRONLY);
            const Bytes zeros(1 << 16);
            for (std::size_t done = 0; fd >= 0 && done < c.fed;) {
                const bool inImage = done < image.size();
                const ssize_t wrote =
                    inImage ? ::write(fd, image.data() + done, image.size() - done)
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
        source = d88::openFileSource(path.c_str(), error);
        opened = source != nullptr;
    } else {
        std::FILE* file = nullptr;
        if (how == Open::kReaderOfOpenFile) {
            file = std::fopen(path.c_str(), "rb");
        }
        opened = how == Open::kReaderByName ? reader.open(path.c_str())
                                            : file != nullptr && reader.openFile(file);
        error = file == nullptr && how == Open::kReaderOfOpenFile ? errno : reader.error();
    }
    if (writer.joinable()) {
        writer.join();
    }
    if (c.fed != 0) {
        ::unlink(path.c_str());
    }
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(opened, c.opened);
    if (!opened) {
        return;
    }
    if (!source) {
        EXPECT_EQ(reader.fileSize(), static_cast<std::int64_t>(c.served));
        EXPECT_EQ(reader.diskCount() > 0, c.served > 0);
        return;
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

INSTANTIATE_TEST_SUITE_P(OpenFileSourceTest, FileSourceTest,
                         ::testing::Combine(::testing::ValuesIn(fileCases()),
                                            ::testing::Values(Open::kSource, Open::kReaderByName,
                                                              Open::kReaderOfOpenFile)),
                         [](const ::testing::TestParamInfo<FileSourceTest::ParamType>& info) {
                             return testing_support::caseName(
                                 std::string(std::get<0>(info.param).what) + ", opened " +
                                 openedHow(std::get<1>(info.param)));
                         });

// The read calls that this process has made, as Linux counts them, or -1
// where it does not tell; the call that reads the count is counted with the
// calls after it.
long long readCalls() {
    const int file = ::open("/proc/self/io", O_RDONLY);
    if (file < 0) {
        return -1;
    }
    char text[512];
    const ssize_t got = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (got <= 0) {
        return -1;
    }
    text[got] = '\0';
    const char* count = std::strstr(text, "syscr: ");
    return count != nullptr ? std::strtoll(count + 7, nullptr, 10) : -1;
}

// A stream is read in pieces no smaller than a pipe holds: a pipe that holds
// a whole stream gives it in one read, and one more finds its end, where
// small pieces would cost a read for each of them.
TEST(StreamSourceTest, PipeThatHoldsTheStreamGivesItInOneRead) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    Bytes stream = fileImage();
    stream.resize(static_cast<std::size_t>(capacity), 0x5A);
    ASSERT_EQ(::write(ends[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    ::close(ends[1]);
    std::FILE* file = ::fdopen(ends[0], "rb");
    ASSERT_NE(file, nullptr);
    const long long before = readCalls();
    if (before < 0) {
        ::fclose(file);
        GTEST_SKIP() << "/proc/self/io does not count the read calls here";
    }
    int error = -1;
    const std::unique_ptr<d88::ByteSource> source = d88::openFileSource(file, error);
    const long long after = readCalls();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_GT(after - before - 1, 0);
    EXPECT_LE(after - before - 1, 2);
    ASSERT_EQ(source->size(), static_cast<std::int64_t>(stream.size()));
    Bytes served(stream.size());
    int readError = 0;
    EXPECT_EQ(source->read(0, served.data(), served.size(), readError), served.size());
    EXPECT_EQ(readError, 0);
    EXPECT_TRUE(served == stream);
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
            const int listed = reader.listSectorIds(track, ids.data(), 256).bytes;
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

}  // namespace
}  // namespace reader_test
