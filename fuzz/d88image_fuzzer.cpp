// Fuzz target of the D88 reader. The input is a whole D88 file; every disk
// found in it is read the way d88cut reads Disk A, and then some: runs from
// other starts, and the listings of every track that d88cut and d88info use.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#else
#include <filesystem>
#endif

#include "diska/diska.h"
#include "diskimage/d88image.h"

namespace {

// Runs read besides the cuts, each as far as the buffer reaches: on from the
// boot sector across sides and cylinders, 128-byte sectors from the last
// record number, 512-byte sectors from the last track off the end of the
// table, and the largest size code the reader takes and one beyond it.
struct RunStart {
    int track;
    int c;
    int h;
    int r;
    int n;
};
constexpr RunStart kRunStarts[] = {
    {0, 0, 0, d88::diska::kFirstSector, 1},
    {1, 0, 1, d88::diska::kLastSector, 0},
    {d88::D88Image::kTrackCount - 1, 81, 1, d88::diska::kFirstSector, 2},
    {0, 0, 0, d88::diska::kFirstSector, 23},
    {0, 0, 0, d88::diska::kFirstSector, 24},
};

// Every read goes to a buffer of the tool's size, as in d88cut.
std::uint8_t buffer[d88::diska::kCutBufferBytes];

// Room for the most records that a track listing of d88info asks for.
constexpr int kMaxRecords = 0x10000;
d88::SectorRecord records[kMaxRecords];

// A result outside what the interface allows is a finding, like a crash.
void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "d88image_fuzzer: %s\n", what);
        std::abort();
    }
}

void fail(const char* what) {
    std::perror(what);
    std::abort();
}

#if defined(__linux__)
// The input goes to an in-memory file, which the reader opens by its name
// under /proc.
std::string putInFile(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("d88image_fuzzer", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) {
        fail("memfd");
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (written <= 0) {
            fail("memfd");
        }
        done += static_cast<std::size_t>(written);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}
#else
// Elsewhere the input goes to one file in the temporary folder, rewritten
// for every input.
std::string putInFile(const std::uint8_t* data, std::size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / "d88image_fuzzer.d88").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        fail(path.c_str());
    }
    return path;
}
#endif

void readDisk(d88::D88Image& image) {
    const int boot = image.readSector(
        d88::diska::kBootTrack, d88::diska::kBootCylinder, d88::diska::kBootHead,
        d88::diska::kBootRecord, d88::diska::kBootSizeCode, buffer, d88::diska::kBootSectorBytes);
    check(boot >= 0 && boot <= d88::diska::kBootSectorBytes, "boot sector read out of range");
    for (const d88::diska::CutEntry& cut : d88::diska::cutTable) {
        const int total = cut.skip + cut.length;
        const int got = image.readRun(cut.track, cut.c, cut.h, cut.r, cut.n, buffer, total);
        check(got >= 0 && got <= total, "cut read out of range");
    }
    for (const RunStart& start : kRunStarts) {
        const int got = image.readRun(start.track, start.c, start.h, start.r, start.n, buffer,
                                      d88::diska::kCutBufferBytes);
        check(got >= 0 && got <= d88::diska::kCutBufferBytes, "run read out of range");
    }
    for (int track = -1; track <= d88::D88Image::kTrackCount; ++track) {
        const int listed = image.listSectorIds(track, buffer, d88::diska::kCutBufferBytes);
        check(listed >= 0 && listed <= d88::diska::kCutBufferBytes && listed % 4 == 0,
              "track listing out of range");
        const int stored = image.listRecords(track, image.diskSize(), records, kMaxRecords);
        check(stored >= 0 && stored <= kMaxRecords, "record listing out of range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = putInFile(data, size);
    d88::D88Image image;
    check(image.open(path.c_str()), "cannot open the input");
    image.setSectorRange(d88::diska::kFirstSector, d88::diska::kLastSector);
    check(image.diskCount() >= 0 && image.diskCount() <= d88::D88Image::kMaxDisks,
          "disk count out of range");
    for (int disk = 0; disk < image.diskCount(); ++disk) {
        check(image.selectDisk(disk), "a disk found cannot be selected");
        check(std::strlen(image.diskName()) <= d88::D88Image::kNameLength, "disk name too long");
        readDisk(image);
    }
    return 0;
}
