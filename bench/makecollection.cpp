// SPDX-License-Identifier: MIT
// Writes a collection of D88 images into a folder, for bench/measure.sh to
// time d88info over it beside cat: Disk A, 2D and 2DD disks, files of two
// disks, and some with the faults that d88info names. With n88-basic, the
// collection that it times d88files over: N88-BASIC disks full of files of
// each type, some with the faults that d88files names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/d88writer.h"
#include "fixtures/n88writer.h"

namespace {

// One image of each kind in turn.
fixture::Bytes collectionImage(int index) {
    switch (index % 5) {
        case 0:
            return fixture::image({fixture::diskA()});
        case 1:
            return fixture::image({fixture::standardDisk(160, 0x10)});
        case 2:
            return fixture::image({fixture::standardDisk(80, 0x00), fixture::diskA()});
        case 3: {
            fixture::Disk counts = fixture::standardDisk(80, 0x00);
            for (fixture::Sector& sector : counts.tracks[7].sectors) {
                sector.sectorCount = 20;
            }
            counts.tracks.erase(counts.tracks.begin() + 30, counts.tracks.begin() + 40);
            return fixture::image({counts});
        }
        default: {
            fixture::Bytes shortImage = fixture::image({fixture::diskA()});
            shortImage.resize(shortImage.size() * 3 / 4);
            return shortImage;
        }
    }
}

namespace n88 = fixture::n88;

// A readable text of `count` bytes, different for each `seed`.
fixture::Bytes text(std::size_t count, int seed) {
    fixture::Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(i % 64 == 63 ? '\n' : 'A' + (i + seed) % 26);
    }
    return out;
}

// An N88-BASIC disk whose files fill it: files of one to four clusters in
// turn, a text of each fourth with its end mark, machine code of each fifth,
// and tokenized BASIC of the others.
fixture::Disk fullDisk(int seed) {
    fixture::Disk disk = n88::formattedDisk();
    int cluster = 1;
    for (int index = 0; index < n88::kEntries; ++index) {
        const int clusters = 1 + (index + seed) % 4;
        std::vector<int> chain;
        for (; static_cast<int>(chain.size()) < clusters && cluster < n88::kClusters; ++cluster) {
            if (cluster != n88::kSystemClusters[0] && cluster != n88::kSystemClusters[1]) {
                chain.push_back(cluster);
            }
        }
        if (chain.empty()) {
            break;
        }
        // The last cluster holds 1 to 8 sectors.
        const std::size_t size = (chain.size() - 1) * n88::kClusterBytes +
                                 (1 + (index * 3 + seed) % 8) * n88::kSectorBytes - 10;
        fixture::Bytes contents = text(size, seed + index);
        std::uint8_t attribute = n88::kBasic;
        if (index % 4 == 0) {
            attribute = n88::kAscii;
            contents.push_back(0x1A);
        } else if (index % 5 == 0) {
            attribute = n88::kMachine;
            contents[0] = 0x00;
            contents[1] = 0xC0;
        }
        char name[8];
        std::snprintf(name, sizeof name, "F%03d", index);
        n88::addFile(disk, index, n88::nameField(name, index % 4 == 0 ? "TXT" : "BAS"), attribute,
                     chain, contents);
    }
    return disk;
}

// One N88-BASIC image of each kind in turn.
fixture::Bytes n88Image(int index) {
    switch (index % 4) {
        case 0:
            return fixture::image({fullDisk(index)});
        case 1: {
            // Sectors stored with errors, a missing one, and a chain that runs
            // into a cluster of another file.
            fixture::Disk worn = fullDisk(index);
            n88::markSector(worn, 10, 3, 0xB0);
            n88::markSector(worn, 50, 12, 0xA0);
            n88::removeSector(worn, 60, 5);
            n88::setFat(worn, 30, 20);
            return fixture::image({worn});
        }
        case 2:
            return fixture::image({fullDisk(index), fullDisk(index + 1)});
        default: {
            // FAT copies that differ, and a disk of a few files.
            fixture::Disk few = n88::formattedDisk();
            n88::addFile(few, 0, n88::nameField("GAME", "BAS"), n88::kBasic, {40, 41, 42},
                         text(5000, index));
            n88::addFile(few, 1, n88::nameField("README", ""), n88::kAscii, {10}, text(700, index));
            n88::setFat(few, 42, n88::last(2), n88::kCopy3);
            return fixture::image({few});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool n88Basic = argc == 4 && std::string(argv[3]) == "n88-basic";
    if (argc != 3 && !n88Basic) {
        std::fprintf(stderr, "Usage: %s FOLDER COUNT [n88-basic]\n",
                     argc > 0 ? argv[0] : "makecollection");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/image%04d.d88", i);
        const std::string path = argv[1] + std::string(name);
        if (!fixture::writeFile(path, n88Basic ? n88Image(i) : collectionImage(i))) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
