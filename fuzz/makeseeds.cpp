// SPDX-License-Identifier: MIT
// Writes the seed corpus of the fuzz target into a folder: small images built
// by the fixture writer, well formed and not, each showing the fuzzer a
// structure it would be slow to find on its own.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/d88writer.h"
#include "fixtures/hostile.h"
#include "window.h"

namespace {

using fixture::Bytes;
using fixture::Disk;
using fixture::Sector;
using fixture::Track;

// A record whose data is named after its record number.
Sector sector(int c, int h, int r, int n, std::size_t bytes, int sectorCount = -1) {
    return fixture::makeSector(c, h, r, n, fixture::sectorData(0, r, bytes), sectorCount);
}

// Disk A with nothing but its boot sector.
Disk bootOnlyDiskA() {
    Disk disk = fixture::diskA();
    disk.tracks.resize(1);
    disk.tracks[0].sectors.resize(1);
    return disk;
}

// Records of every odd kind on a few tracks: data sizes that match no size
// code, size codes from 0 to 255, sector counts of 0, 1 and 65535, an ID twice.
Disk oddRecords() {
    Disk disk;
    disk.name = "ODD RECORDS";
    disk.mediaType = 0x20;
    disk.tracks.push_back({0,
                           {sector(0, 0, 1, 1, 255), sector(0, 0, 2, 0, 0), sector(0, 0, 3, 2, 257),
                            sector(0, 0, 1, 1, 256), sector(0, 0, 4, 3, 1024),
                            sector(0, 0, 5, 24, 1), sector(0, 0, 6, 255, 127)}});
    disk.tracks.push_back({1, {sector(0, 1, 1, 1, 256, 0), sector(0, 1, 2, 1, 256)}});
    disk.tracks.push_back({2, {sector(1, 0, 1, 1, 256, 1), sector(1, 0, 2, 1, 256)}});
    disk.tracks.push_back({3, {sector(1, 1, 16, 1, 256, 65535), sector(2, 0, 1, 1, 256)}});
    disk.tracks.push_back({4, {sector(2, 0, 1, 1, 256)}});
    return disk;
}

struct Seed {
    const char* name;
    Bytes bytes;
};

std::vector<Seed> seeds() {
    std::vector<Seed> out;
    out.push_back({"lone-header", fixture::image({Disk{}})});
    out.push_back({"small-disk-a", fixture::image({fixture::smallDiskA()})});
    out.push_back({"boot-only-disk-a", fixture::image({bootOnlyDiskA()})});

    Disk first = fixture::standardDisk(2, 0x10);
    first.name = "FIRST DISK NAME!";
    out.push_back({"two-disks", fixture::image({first, bootOnlyDiskA()})});

    // A disk size of 0 finds the same header again for every slot.
    Disk sizeZero = fixture::standardDisk(1, 0x00);
    sizeZero.tracks[0].sectors.resize(2);
    sizeZero.sizeField = 0;
    out.push_back({"size-zero", fixture::image({sizeZero})});

    out.push_back({"odd-records", fixture::image({oddRecords()})});

    // Two tracks share one place, another lies beyond the disk size, one at
    // an offset that reads as negative; a piece too short for a header follows.
    Bytes shared = fixture::image({oddRecords()});
    fixture::putLe32(shared, fixture::kTrackTableOffset + 4 * 5, 0x2B0);
    fixture::putLe32(shared, fixture::kTrackTableOffset + 4 * 6,
                     static_cast<std::uint32_t>(shared.size() + 1));
    fixture::putLe32(shared, fixture::kTrackTableOffset + 4 * 7, 0xFFFFFFF0);
    shared.resize(shared.size() + 100, 0xFF);
    out.push_back({"odd-offsets", shared});

    // Sizes of 2 GiB and more read as negative.
    Bytes hugeSize = fixture::image({bootOnlyDiskA(), bootOnlyDiskA()});
    fixture::putLe32(hugeSize, fixture::kDiskSizeOffset, 0x80000000);
    out.push_back({"huge-size", hugeSize});

    // Disk A stored backwards behind sectors of 65,535 bytes, as many as make
    // them longer than the reader's window: the boot sector lies beyond the
    // first window, so the reads move the window back and forth.
    Disk backwards = fixture::smallDiskA();
    Track longTrack{1, {}};
    constexpr std::size_t kLongRecord = fixture::kSectorHeaderSize + 0xFFFF;
    for (std::size_t r = 1; r <= d88::Window::kBytes / kLongRecord + 1; ++r) {
        longTrack.sectors.push_back(sector(0, 1, static_cast<int>(r), 1, 0xFFFF));
    }
    backwards.tracks.insert(backwards.tracks.begin() + 1, longTrack);
    std::reverse(backwards.tracks.begin(), backwards.tracks.end());
    out.push_back({"backwards-disk-a", fixture::image({backwards})});

    // The file ends inside the sectors of a cut.
    Bytes cutShort = fixture::image({fixture::smallDiskA()});
    cutShort.resize(cutShort.size() / 2);
    out.push_back({"cut-short", cutShort});

    // The file ends inside R 2 of track 30, stored last, so that DRIVER1's
    // run meets a sector cut short between whole ones.
    Disk tornRun = fixture::smallDiskA();
    auto track30 = std::find_if(tornRun.tracks.begin(), tornRun.tracks.end(),
                                [](const Track& track) { return track.index == 30; });
    std::rotate(track30, track30 + 1, tornRun.tracks.end());
    std::vector<Sector>& sectors = tornRun.tracks.back().sectors;
    std::rotate(sectors.begin() + 1, sectors.begin() + 2, sectors.end());
    Bytes torn = fixture::image({tornRun});
    torn.resize(torn.size() - 100);
    out.push_back({"torn-run", torn});

    // A write-protected Disk A whose cuts meet sectors stored with an error,
    // a deleted mark and single density, and one outside every cut.
    Disk states = fixture::smallDiskA();
    states.writeProtect = 0x10;
    for (Track& track : states.tracks) {
        if (track.index == 30) {
            track.sectors[1].status = 0xB0;
            track.sectors[4].deletedMark = 0x10;
        } else if (track.index == 35) {
            track.sectors[2].density = 0x40;
            track.sectors[15].status = 0xA0;
        }
    }
    out.push_back({"states", fixture::image({states})});

    // One disk more than the reader counts.
    std::vector<Disk> many(65);
    out.push_back({"too-many-disks", fixture::image(many)});

    // Layouts that once made the work grow with the layout, small: all the
    // tracks of a disk at one track whose records claim falling counts, or
    // rising ones, over two disks; tracks that share one place; disks whose
    // records run on through the later ones.
    out.push_back({"falling-counts", fixture::fallingCounts(512)});
    out.push_back({"rising-counts", fixture::risingCounts(256, 2)});
    out.push_back({"shared-track", fixture::sharedTrack(256, 2)});
    out.push_back({"chain", fixture::chain(8, 1024, 256)});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FOLDER\n", argc > 0 ? argv[0] : "makeseeds");
        return 2;
    }
    for (const Seed& seed : seeds()) {
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".d88";
        if (!fixture::writeFile(path, seed.bytes)) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
