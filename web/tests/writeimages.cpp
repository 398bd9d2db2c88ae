// SPDX-License-Identifier: MIT
// Writes the images that the page's tests read, into cases/ of the folder
// named on the command line, and beside it the largest image the page takes,
// large.d88, and falling-counts.d88, whose layout once made the report take
// minutes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/d88writer.h"
#include "fixtures/hostile.h"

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
        {"large.d88", large()},
        // All the tracks at one track of 65,535 records that claim falling
        // counts: 1 MiB.
        {"falling-counts.d88", fixture::fallingCounts(65535)},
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
