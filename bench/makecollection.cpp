// SPDX-License-Identifier: MIT
// Writes a collection of D88 images into a folder, for bench/measure.sh to
// time d88info over it beside cat: Disk A, 2D and 2DD disks, files of two
// disks, and some with the faults that d88info names.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/d88writer.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s FOLDER COUNT\n", argc > 0 ? argv[0] : "makecollection");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/image%04d.d88", i);
        const std::string path = argv[1] + std::string(name);
        if (!fixture::writeFile(path, collectionImage(i))) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
