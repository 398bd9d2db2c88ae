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
#include "fixtures/n88writer.h"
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

namespace n88 = fixture::n88;

// A readable text of `count` bytes.
Bytes text(std::size_t count) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>('A' + i % 26);
    }
    return out;
}

// A formatted N88-BASIC disk whose entries are all deleted, so that the
// directory holds no end.
Disk n88Disk() {
    Disk disk = n88::formattedDisk();
    for (int index = 0; index < n88::kEntries; ++index) {
        n88::putEntryBytes(disk, index, {n88::kDeleted});
    }
    return disk;
}

// The image of `disk` with only the system track and the tracks of the
// clusters 10-19, where the seeds keep their files, so that it stays small.
Bytes n88Image(Disk disk) {
    n88::keepTracks(disk, {n88::kSystemTrack, 5, 6, 7, 8, 9});
    return fixture::image({disk});
}

// Files read whole: ASCII over three clusters, BASIC ending on a cluster,
// machine code, a deleted entry and an early end with entries after it, and
// names of katakana, of refused characters, of a device and twice the same.
Bytes n88Files() {
    Disk disk = n88::formattedDisk();
    Bytes ascii = text(2 * n88::kClusterBytes + 600);
    ascii.push_back(0x1A);
    n88::addFile(disk, 0, n88::nameField("LETTER", "TXT"), n88::kAscii, {10, 12, 11}, ascii);
    n88::addFile(disk, 1, n88::nameField("GAME", "BAS"), n88::kBasic, {13},
                 text(n88::kClusterBytes));
    Bytes machine = {0x00, 0xC0, 0xFF, 0xC1};
    const Bytes code = text(300);
    machine.insert(machine.end(), code.begin(), code.end());
    n88::addFile(disk, 2, Bytes{0xB1, 0xB2, 0xDF, ' ', ' ', ' ', 'B', 'I', 'N'}, n88::kMachine,
                 {14}, machine);
    n88::addFile(disk, 3, n88::nameField("OLD", ""), n88::kBasic, {15}, text(10));
    n88::putEntryBytes(disk, 3, {n88::kDeleted});
    n88::addFile(disk, 4, n88::nameField("A/B:C.", "*?"), n88::kAscii, {16}, text(10));
    n88::addFile(disk, 5, n88::nameField("con", ""), n88::kBasic | n88::kEncrypted, {17}, text(10));
    n88::addFile(disk, 6, n88::nameField("TWICE", ""), n88::kBasic, {18}, text(10));
    n88::addFile(disk, 7, n88::nameField("twice", ""), n88::kBasic, {19}, text(10));
    n88::putEntryBytes(disk, 8, {n88::kUnused, 'G', 'H', 'O', 'S', 'T'});
    n88::addFile(disk, 9, n88::nameField("AFTER", ""), n88::kBasic, {15}, text(10));
    return n88Image(disk);
}

// Every fault of a chain, one entry each.
Bytes n88ChainFaults() {
    Disk disk = n88Disk();
    n88::addFile(disk, 0, n88::nameField("CYCLE", ""), n88::kBasic, {10, 11}, text(10));
    n88::setFat(disk, 11, 10);
    n88::addFile(disk, 1, n88::nameField("NOWHERE", ""), n88::kBasic, {12}, text(10));
    n88::setFat(disk, 12, 0xB0);
    n88::addFile(disk, 2, n88::nameField("FREE", ""), n88::kBasic, {13}, text(10));
    n88::setFat(disk, 13, 0x30);
    n88::addFile(disk, 3, n88::nameField("SYSTEM", ""), n88::kBasic, {14}, text(10));
    n88::setFat(disk, 14, 0x4A);
    n88::addFile(disk, 4, n88::nameField("SHARED", ""), n88::kBasic, {15}, text(10));
    n88::setFat(disk, 15, 11);
    n88::addFile(disk, 5, n88::nameField("COUNT", ""), n88::kBasic, {16}, text(10));
    n88::setFat(disk, 16, 0xC9);
    n88::putEntry(disk, 6, n88::nameField("RANGE", ""), n88::kBasic, 0xA0);
    n88::putEntry(disk, 7, n88::nameField("FIRST", ""), n88::kBasic, 0x40);
    n88::putEntry(disk, 8, n88::nameField("ALSO", ""), n88::kBasic, 10);
    n88::addFile(disk, 191, n88::nameField("LAST", ""), n88::kBasic, {17, 18}, text(3000));
    n88::setFat(disk, 18, 0xFD);
    return n88Image(disk);
}

// Faults of the disk: FAT copies that differ, the first one stored with an
// error and holding an illegal value, a directory sector stored with an
// error, another missing, a FAT sector short; and faults of a file's
// sectors: a data CRC error, a missing sector, a short one, one without data,
// a deleted mark.
Bytes n88DiskFaults() {
    Disk disk = n88Disk();
    n88::addFile(disk, 0, n88::nameField("HURT", ""), n88::kAscii, {10, 11}, text(3000));
    n88::addFile(disk, 20, n88::nameField("ALSO", ""), n88::kBasic, {12}, text(100));
    n88::setFat(disk, 50, 0x33, n88::kCopy2);
    n88::setFat(disk, 51, 0xB5, n88::kCopy1);
    n88::markSector(disk, n88::kSystemTrack, 14, 0xB0);
    n88::shortenSector(disk, n88::kSystemTrack, 16, 100);
    n88::markSector(disk, n88::kSystemTrack, 2, 0xB0);
    n88::removeSector(disk, n88::kSystemTrack, 5);
    n88::markSector(disk, 5, 2, 0xB0);
    n88::removeSector(disk, 5, 4);
    n88::shortenSector(disk, 5, 6, 100);
    n88::shortenSector(disk, 5, 9, 0);
    n88::markSector(disk, 5, 10, 0x10, 0x10);
    n88::markSector(disk, 5, 11, 0x00, 0x00, 0x40);
    return n88Image(disk);
}

// A FAT whose every free cluster links into one cycle, and a directory of
// 192 entries that all point into it.
Bytes n88Cyclic() {
    Disk disk = n88::formattedDisk();
    const std::vector<int> clusters = n88::freeClusters();
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        n88::setFat(disk, clusters[i],
                    static_cast<std::uint8_t>(clusters[(i + 1) % clusters.size()]));
    }
    for (int index = 0; index < n88::kEntries; ++index) {
        n88::putEntry(disk, index, n88::nameField("CYCLE", ""), n88::kBasic,
                      static_cast<std::uint8_t>(
                          clusters[static_cast<std::size_t>(index * 7) % clusters.size()]));
    }
    return n88Image(disk);
}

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

    // N88-BASIC disks, with every fault of the file system.
    out.push_back({"n88-files", n88Files()});
    out.push_back({"n88-chain-faults", n88ChainFaults()});
    out.push_back({"n88-disk-faults", n88DiskFaults()});
    out.push_back({"n88-cyclic", n88Cyclic()});
    Disk notReserved = n88Disk();
    n88::addFile(notReserved, 0, n88::nameField("FILE", ""), n88::kBasic, {10}, text(10));
    n88::setFat(notReserved, n88::kSystemClusters[1], 0x00);
    out.push_back({"n88-not-reserved", n88Image(notReserved)});
    Disk otherMedia = n88Disk();
    otherMedia.mediaType = 0x20;
    out.push_back({"n88-other-media", n88Image(otherMedia)});
    Disk second = n88Disk();
    n88::addFile(second, 0, n88::nameField("SECOND", ""), n88::kBasic, {10}, text(10));
    n88::keepTracks(second, {n88::kSystemTrack, 5});
    out.push_back({"n88-second-disk", fixture::image({bootOnlyDiskA(), second})});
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
