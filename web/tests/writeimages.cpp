// SPDX-License-Identifier: MIT
// Writes the images that the page's tests read, into cases/ of the folder
// named on the command line, and beside it the largest image the page takes,
// large.d88, falling-counts.d88, whose layout once made the report take
// minutes, and 64 disks of N88-BASIC files each, n88-cyclic.d88 of broken
// chains in full directories and n88-full.d88 of whole files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/d88writer.h"
#include "fixtures/hostile.h"
#include "fixtures/n88writer.h"

namespace {

using fixture::Bytes;

// Disk A, cut short by the end of the file inside track 36, R 5: MUS01 ends
// in a short sector, and MUS02 is all left over from the cuts before it.
Bytes cutShort() {
    Bytes bytes = fixture::image({fixture::diskA()});
    constexpr std::size_t kTrackBytes = 16 * (fixture::kSectorHeaderSize + 256);
    bytes.resize(fixture::kDiskHeaderSize + 36 * kTrackBytes + 4 * (16 + 256) + 16 + 100);
    return bytes;
}

// Disk A without track 39, which ends MUS02.
Bytes missingTrack() {
    fixture::Disk disk = fixture::smallDiskA();
    disk.tracks.pop_back();
    return fixture::image({disk});
}

// Disk A with its boot sector alone: every file is left over, and DRIVER1
// starts with the boot sector.
Bytes bootSectorOnly() {
    fixture::Disk disk = fixture::smallDiskA();
    disk.tracks.resize(1);
    return fixture::image({disk});
}

// Disk A on a 2DD disk of 160 tracks.
Bytes diskA2dd() {
    fixture::Disk disk = fixture::standardDisk(160, 0x10);
    disk.name = "DISK A 2DD";
    disk.tracks[0] = fixture::diskA().tracks[0];
    return fixture::image({disk});
}

// A 2DD disk whose boot sector holds another text than Disk A's signature.
Bytes otherDisk() { return fixture::image({fixture::standardDisk(160, 0x10)}); }

// Disk A, then a 2HD disk that carries the signature too.
Bytes twoDisks() {
    fixture::Disk second = fixture::diskA();
    second.mediaType = 0x20;
    second.name = "SECOND";
    return fixture::image({fixture::smallDiskA(), second});
}

// Names in Shift_JIS: katakana and the codes where decoders of Shift_JIS
// often differ (wave dash, minus, parallel, NEC and IBM extensions, the
// private use area, half-width katakana). The first fills its 16 bytes.
Bytes japaneseNames() {
    fixture::Disk first = fixture::smallDiskA();
    first.name = "\x83\x66\x83\x42\x83\x58\x83\x4E\x81\x60\x81\x7C\x87\x40\xFA\x40";
    fixture::Disk second = fixture::standardDisk(4, 0x00);
    second.name = "\x81\x5F\x81\x61\xF0\x40\xED\x40\xEE\xFC\x82\xA0\xB1\xDF";
    return fixture::image({first, second});
}

// A name of bytes that are no text: a backslash, a quote, control
// characters, bytes that start no character, a lead byte without its trail,
// unassigned codes; and a boot sector that is no text either.
Bytes notText() {
    fixture::Disk disk = fixture::standardDisk(2, 0x00);
    disk.name = std::string("A\\\"\x01\x1B\x7F\x80\xA0\xFD\x81\x7F\x85\x40\xEB\x40\x81", 16);
    Bytes& boot = disk.tracks[0].sectors[0].data;
    for (std::size_t i = 0; i < boot.size(); ++i) {
        boot[i] = static_cast<std::uint8_t>(i * 7);
    }
    return fixture::image({disk});
}

// Bytes of no D88 file at all, long enough to hold a disk header.
Bytes noise() {
    Bytes bytes(3000);
    std::uint32_t state = 1;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

// 128 MiB, the most the page reads: 64 disks, the first Disk A, and zeros
// after them, which the reader never looks at.
Bytes large() {
    std::vector<fixture::Disk> disks{fixture::diskA()};
    disks.resize(64, fixture::standardDisk(164, 0x10));
    Bytes bytes = fixture::image(disks);
    bytes.resize(std::size_t{128} << 20);
    return bytes;
}

// A track table of 160 entries: the first track starts inside the table.
Bytes shortTrackTable() {
    fixture::Disk disk = fixture::diskA();
    disk.trackTableEntries = 160;
    return fixture::image({disk});
}

// Track 1 at an offset of 2 GiB, and track 3 beyond the disk size.
Bytes farOffsets() {
    Bytes bytes = fixture::image({fixture::standardDisk(4, 0x00)});
    fixture::putTrackOffset(bytes, 0, 1, 0x80000000);
    fixture::putTrackOffset(bytes, 0, 3, 0x100000);
    return bytes;
}

// A disk size that ends 4 records into track 39, which the reader and MUS02
// read whole.
Bytes recordsPastDiskEnd() {
    Bytes bytes = fixture::image({fixture::diskA()});
    fixture::putLe32(bytes, fixture::kDiskSizeOffset,
                     static_cast<std::uint32_t>(fixture::standardRecordOffset(39, 5)));
    return bytes;
}

// A disk size of 100, smaller than a header, then a disk of size 0, read
// again and again at one place.
Bytes sizesBelowHeader() {
    fixture::Disk tiny;
    tiny.sizeField = 100;
    fixture::Disk empty;
    empty.sizeField = 0;
    return fixture::image({tiny, empty});
}

// Records whose sector counts disagree with the records found, and more
// counts claimed than are listed.
Bytes countsDisagree() {
    fixture::Disk disk = fixture::standardDisk(4, 0x00);
    for (fixture::Sector& sector : disk.tracks[1].sectors) {
        sector.sectorCount = 20;
    }
    disk.tracks[2].sectors.clear();
    for (int count = 40; count >= 1; --count) {
        disk.tracks[2].sectors.push_back(fixture::makeSector(1, 0, 1, 0, {}, count));
    }
    return fixture::image({disk});
}

// Disk A whose MUS01 ends at a sector of 0 bytes.
Bytes emptySector() {
    fixture::Disk disk = fixture::smallDiskA();
    for (fixture::Track& track : disk.tracks) {
        if (track.index == 36) {
            track.sectors[4].data.clear();
        }
    }
    return fixture::image({disk});
}

// Disk A with a sector of MUS00 stored with a data CRC error, and one of
// track 50 with deleted data: a file whole but of a damaged sector.
Bytes sectorErrors() {
    fixture::Disk disk = fixture::diskA();
    for (fixture::Track& track : disk.tracks) {
        if (track.index == 33) {
            track.sectors[2].status = 0xB0;
        } else if (track.index == 50) {
            track.sectors[0].deletedMark = 0x10;
        }
    }
    return fixture::image({disk});
}

// Disk A as a worn disk gives it: a data CRC error and a deleted sector in
// MUS00, an ID CRC error in MUS01, whose track 36 lost its last 8 records,
// a short sector in MUS02, whose track 38 the table leaves out, and, beyond
// the files, a track of data CRC errors, one in single density, and tracks
// 70 and 79 left out.
Bytes wornDisk() {
    fixture::Disk disk = fixture::diskA();
    disk.name = "WORN";
    for (fixture::Track& track : disk.tracks) {
        std::vector<fixture::Sector>& sectors = track.sectors;
        switch (track.index) {
            case 33:
                sectors[2].status = 0xB0;
                sectors[8].deletedMark = 0x10;
                sectors[8].status = 0x10;
                break;
            case 35:
                sectors[1].status = 0xA0;
                break;
            case 36:
                sectors.resize(8);
                for (fixture::Sector& sector : sectors) {
                    sector.sectorCount = 16;
                }
                break;
            case 37:
                sectors[4].data.resize(100);
                break;
            case 52:
                for (int r = 4; r <= 7; ++r) {
                    sectors[r - 1].status = 0xB0;
                }
                break;
            case 61:
                sectors[4].density = 0x40;
                break;
            default:
                break;
        }
    }
    disk.tracks.erase(std::remove_if(disk.tracks.begin(), disk.tracks.end(),
                                     [](const fixture::Track& track) {
                                         return track.index == 38 || track.index == 70 ||
                                                track.index == 79;
                                     }),
                      disk.tracks.end());
    return fixture::image({disk});
}

// A disk that is not Disk A, then Disk A: d88cut reads the first alone.
Bytes diskASecond() {
    fixture::Disk first = fixture::standardDisk(80, 0x00);
    first.name = "OTHER";
    return fixture::image({first, fixture::diskA()});
}

// One track of 256 records with no data, R 0-255 in every state, at which all
// 164 entries of the table point: a map of a sector mark per R on every track
// from a file of 5 KiB.
Bytes everyRShared() {
    fixture::Disk disk;
    disk.mediaType = 0x20;
    fixture::Track track;
    constexpr std::uint8_t kStatuses[] = {0x00, 0xB0, 0x10, 0xA0, 0xE0, 0xF0};
    for (int r = 0; r < 256; ++r) {
        fixture::Sector sector = fixture::makeSector(0, 0, r, 1, {});
        sector.status = kStatuses[r % std::size(kStatuses)];
        sector.density = r % 7 == 0 ? 0x40 : 0x00;
        track.sectors.push_back(sector);
    }
    disk.tracks.push_back(track);
    Bytes bytes = fixture::image({disk});
    const std::uint32_t start = static_cast<std::uint32_t>(fixture::trackStart(bytes, 0, 0));
    for (int t = 1; t < fixture::kTrackTableEntries; ++t) {
        fixture::putTrackOffset(bytes, 0, t, start);
    }
    return bytes;
}

namespace n88 = fixture::n88;

// Readable text of `count` bytes, lines of 64, starting at `first`, without
// the end mark of a text.
Bytes text(std::size_t count, char first) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(i % 64 == 63 ? '\n' : first + i % 26);
    }
    return out;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An N88-BASIC disk of a file of each type, sound: LETTER.TXT, text over
// clusters 20, 5 and 90, the last one using 3 sectors (0xC3), with its 0x1A
// 8 bytes into its last sector; a deleted entry; GAME.BAS, tokenized BASIC
// that ends exactly on its second cluster (0xC8), write-protected and
// encrypted; LOADER, machine code of 2 sectors that loads at 0xC000 and ends
// at 0xC1FF, read after write. Then names that a host file system would
// refuse or take for another: katakana (ｱｲｳ.BAS), a path (../X.BAS), a device
// of Windows (CON), a quote and a star, and a second entry of the katakana
// name.
fixture::Disk soundFiles() {
    fixture::Disk disk = n88::formattedDisk();
    disk.name = "FILES";
    n88::addFile(disk, 0, n88::nameField("LETTER", "TXT"), n88::kAscii, {20, 5, 90},
                 concat(text(2 * n88::kClusterBytes + 2 * n88::kSectorBytes + 8, 'A'), {0x1A}));
    n88::addFile(disk, 1, n88::nameField("OLD", "BAS"), n88::kBasic, {7}, text(10, 'o'));
    n88::putEntryBytes(disk, 1, {n88::kDeleted});
    n88::setFat(disk, 7, n88::kFree);
    n88::addFile(disk, 2, n88::nameField("GAME", "BAS"),
                 n88::kBasic | n88::kWriteProtected | n88::kEncrypted, {40, 41},
                 text(2 * n88::kClusterBytes, 'a'));
    n88::addFile(disk, 3, n88::nameField("LOADER", ""), n88::kMachine | n88::kReadAfterWrite, {60},
                 concat({0x00, 0xC0, 0xFF, 0xC1}, text(2 * n88::kSectorBytes - 4, 'k')));
    const Bytes katakana = {0xB1, 0xB2, 0xB3, 0x20, 0x20, 0x20, 'B', 'A', 'S'};
    n88::addFile(disk, 4, katakana, n88::kBasic, {1}, text(10, 'a'));
    n88::addFile(disk, 5, n88::nameField("../X", "BAS"), n88::kBasic, {2}, text(20, 'b'));
    n88::addFile(disk, 6, n88::nameField("CON", ""), n88::kBasic, {3}, text(30, 'c'));
    n88::addFile(disk, 7, n88::nameField("A\"*B", "TXT"), n88::kAscii, {4},
                 concat(text(40, 'd'), {0x1A}));
    n88::addFile(disk, 8, katakana, n88::kBasic, {6}, text(50, 'e'));
    return disk;
}

// An N88-BASIC disk whose files are damaged, and whose FAT copies differ:
// GAME.BAS holds a sector stored with a data CRC error (track 5 R 3);
// DATA.TXT's chain links cluster 30 to cluster 33, which is free; SOUND's
// sector track 25 R 4 is missing; OK.BAS is whole; BAD's first cluster is
// 0xA5, no cluster of the disk, so that it holds nothing; and copy 3 of the
// FAT gives cluster 100 another value.
fixture::Disk damagedFiles() {
    fixture::Disk disk = n88::formattedDisk();
    disk.name = "DAMAGED";
    n88::addFile(disk, 0, n88::nameField("GAME", "BAS"), n88::kBasic, {10, 11, 12},
                 text(3 * n88::kClusterBytes, 'g'));
    n88::markSector(disk, 5, 3, 0xB0);
    n88::addFile(disk, 1, n88::nameField("DATA", "TXT"), n88::kAscii, {30, 31},
                 concat(text(n88::kClusterBytes + 300, 'd'), {0x1A}));
    n88::setFat(disk, 30, 33);
    n88::addFile(disk, 2, n88::nameField("SOUND", ""), n88::kMachine, {50},
                 concat({0x00, 0x90, 0xFF, 0x97}, text(n88::kClusterBytes - 4, 's')));
    n88::removeSector(disk, 25, 4);
    n88::addFile(disk, 3, n88::nameField("OK", "BAS"), n88::kBasic, {70}, text(700, 'k'));
    n88::putEntry(disk, 4, n88::nameField("BAD", ""), n88::kBasic, 0xA5);
    n88::setFat(disk, 100, 0x00, n88::kCopy3);
    return disk;
}

// Two disks of N88-BASIC files, each with a GAME.BAS of its own.
Bytes twoFileSystems() {
    fixture::Disk first = n88::formattedDisk();
    first.name = "FIRST";
    n88::addFile(first, 0, n88::nameField("GAME", "BAS"), n88::kBasic, {12}, text(600, 'f'));
    n88::addFile(first, 1, n88::nameField("README", "TXT"), n88::kAscii, {13},
                 concat(text(90, 'r'), {0x1A}));
    fixture::Disk second = n88::formattedDisk();
    second.name = "SECOND";
    n88::addFile(second, 0, n88::nameField("GAME", "BAS"), n88::kBasic, {12, 14},
                 text(n88::kClusterBytes + 10, 's'));
    n88::markSector(second, 7, 1, 0x00, 0x10);
    return fixture::image({first, second});
}

// Disk A, then a disk of N88-BASIC files.
Bytes diskAThenFiles() {
    fixture::Disk files = n88::formattedDisk();
    files.name = "AFTER";
    n88::addFile(files, 0, n88::nameField("NOTES", "TXT"), n88::kAscii, {33},
                 concat(text(1000, 'n'), {0x1A}));
    return fixture::image({fixture::smallDiskA(), files});
}

// 64 disks whose FATs are one cycle through every cluster and whose
// directories are full, every entry starting somewhere in it, so that each
// chain meets a cycle or a cluster of another file and every entry has a
// problem: 12,288 files of 157 clusters in all.
Bytes cyclicFileSystems() {
    fixture::Disk disk = n88::formattedDisk();
    const std::vector<int> clusters = n88::freeClusters();
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        n88::setFat(disk, clusters[i],
                    static_cast<std::uint8_t>(clusters[(i + 1) % clusters.size()]));
    }
    for (int index = 0; index < n88::kEntries; ++index) {
        n88::putEntry(disk, index, n88::nameField("C" + std::to_string(index), ""), n88::kAscii,
                      static_cast<std::uint8_t>(
                          clusters[static_cast<std::size_t>(index) * 7 % clusters.size()]));
    }
    return fixture::image(std::vector<fixture::Disk>(64, disk));
}

// 64 disks of whole files, one in every cluster: 10,048 files of a cluster
// each.
Bytes fullFileSystems() {
    fixture::Disk disk = n88::formattedDisk();
    const std::vector<int> clusters = n88::freeClusters();
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        n88::addFile(disk, static_cast<int>(i), n88::nameField("P" + std::to_string(i), ""),
                     n88::kAscii, {clusters[i]}, text(n88::kClusterBytes - 1, 'p'));
    }
    return fixture::image(std::vector<fixture::Disk>(64, disk));
}

struct Case {
    const char* name;
    Bytes bytes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FOLDER\n", argc > 0 ? argv[0] : "writeimages");
        return 2;
    }
    const std::string folder = argv[1];
    // The table is written afresh, with no image of an earlier one left.
    std::error_code error;
    std::filesystem::remove_all(folder + "/cases", error);
    std::filesystem::create_directories(folder + "/cases", error);
    const std::string text = "This is no disk image.\n";
    const std::vector<Case> cases = {
        {"cases/sample.d88", fixture::image({fixture::diskA()})},
        {"cases/disk-a-2dd.d88", diskA2dd()},
        {"cases/cut-short.d88", cutShort()},
        {"cases/missing-track.d77", missingTrack()},
        {"cases/boot-sector-only.d88", bootSectorOnly()},
        {"cases/other-disk.d88", otherDisk()},
        {"cases/two-disks.d88", twoDisks()},
        {"cases/japanese-names.d88", japaneseNames()},
        {"cases/not-text.d88", notText()},
        {"cases/empty.d88", {}},
        {"cases/text.txt", Bytes(text.begin(), text.end())},
        {"cases/noise.bin", noise()},
        {"cases/short-track-table.d88", shortTrackTable()},
        {"cases/far-offsets.d88", farOffsets()},
        {"cases/records-past-disk-end.d88", recordsPastDiskEnd()},
        {"cases/sizes-below-header.d88", sizesBelowHeader()},
        {"cases/counts-disagree.d88", countsDisagree()},
        {"cases/empty-sector.d88", emptySector()},
        {"cases/sector-errors.d88", sectorErrors()},
        {"cases/worn-disk.d88", wornDisk()},
        {"cases/disk-a-second.d88", diskASecond()},
        {"cases/every-r-shared.d88", everyRShared()},
        {"cases/65-disks.d88", fixture::image(std::vector<fixture::Disk>(65))},
        {"cases/falling-counts-small.d88", fixture::fallingCounts(300)},
        {"cases/rising-counts.d88", fixture::risingCounts(300, 2)},
        {"cases/shared-track.d88", fixture::sharedTrack(300, 2)},
        {"cases/chain.d88", fixture::chain(4, 4096, 300)},
        {"cases/n88-files.d88", fixture::image({soundFiles()})},
        {"cases/n88-damaged.d88", fixture::image({damagedFiles()})},
        {"cases/n88-two-disks.d88", twoFileSystems()},
        {"cases/n88-after-disk-a.d88", diskAThenFiles()},
        {"large.d88", large()},
        // All the tracks at one track of 65,535 records that claim falling
        // counts: 1 MiB.
        {"falling-counts.d88", fixture::fallingCounts(65535)},
        // 64 disks of N88-BASIC files: cyclic FATs under full directories,
        // and whole files in every cluster.
        {"n88-cyclic.d88", cyclicFileSystems()},
        {"n88-full.d88", fullFileSystems()},
    };
    for (const Case& image : cases) {
        const std::string path = folder + "/" + image.name;
        if (!fixture::writeFile(path, image.bytes)) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
