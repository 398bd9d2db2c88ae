// SPDX-License-Identifier: MIT
// Writes the four images of the bounded-work regression into a folder, at
// the sizes that it names: falling.d88 (1 MiB), rising.d88 (8 MiB),
// shared.d88 (64 MiB) and chain.d88 (1.3 MiB). bench/hostile.sh times d88info
// on them.
#include <cstdio>
#include <string>

#include "fixtures/hostile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FOLDER\n", argc > 0 ? argv[0] : "makehostile");
        return 2;
    }
    const struct {
        const char* name;
        fixture::Bytes bytes;
    } images[] = {
        {"falling.d88", fixture::fallingCounts(65535)},
        {"rising.d88", fixture::risingCounts(65535)},
        {"shared.d88", fixture::sharedTrack(65534)},
        {"chain.d88", fixture::chain()},
    };
    for (const auto& image : images) {
        const std::string path = argv[1] + std::string("/") + image.name;
        if (!fixture::writeFile(path, image.bytes)) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
