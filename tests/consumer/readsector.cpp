// SPDX-License-Identifier: MIT
// readsector FILE: writes a one-sector D88 image to FILE, reads its sector
// back with the installed (or embedded) reader and checks it with Disk A's
// library. Exits 0 when every byte and the signature are as written.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diska/diska.h"
#include "diskimage/d88image.h"

namespace {

constexpr std::size_t kDiskHeaderBytes = d88::kDiskHeaderSize;
constexpr std::size_t kRecordHeaderBytes = d88::kSectorHeaderSize;
constexpr std::size_t kSectorBytes = 256;

void putLe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = value & 0xFF;
    bytes[at + 1] = value >> 8 & 0xFF;
}

void putLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    putLe16(bytes, at, value & 0xFFFF);
    putLe16(bytes, at + 2, value >> 16);
}

// One disk whose track 0 holds one record, C 0 H 0 R 1 N 1, with Disk A's
// signature at bytes 1 to 17 and distinct bytes elsewhere.
std::vector<std::uint8_t> diskImage(const std::uint8_t* sector) {
    std::vector<std::uint8_t> image(kDiskHeaderBytes + kRecordHeaderBytes + kSectorBytes);
    std::memcpy(image.data(), "CONSUMER", 8);
    putLe32(image, 0x1C, static_cast<std::uint32_t>(image.size()));
    putLe32(image, d88::kTrackTableOffset, kDiskHeaderBytes);
    const std::size_t record = kDiskHeaderBytes;
    image[record + 2] = 1;                      // R
    image[record + 3] = 1;                      // N: 256 bytes
    putLe16(image, record + 4, 1);              // sectors on the track
    putLe16(image, record + 14, kSectorBytes);  // data bytes
    std::memcpy(&image[record + kRecordHeaderBytes], sector, kSectorBytes);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: readsector FILE\n");
        return 2;
    }
    std::uint8_t written[kSectorBytes];
    for (std::size_t i = 0; i < kSectorBytes; ++i) {
        written[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    std::memcpy(written + d88::diska::kSignatureStart, d88::diska::diskASignature,
                d88::diska::kSignatureBytes);
    const std::vector<std::uint8_t> image = diskImage(written);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(image.data(), 1, image.size(), file) != image.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }

    d88::D88Image reader;
    if (!reader.open(argv[1]) || reader.diskCount() != 1 || !reader.selectDisk(0)) {
        std::fprintf(stderr, "readsector: %s: no disk found\n", argv[1]);
        return 1;
    }
    std::uint8_t read[kSectorBytes] = {};
    const d88::ReadResult got =
        reader.readSector(d88::diska::kBootSector, read, static_cast<int>(sizeof read));
    if (got.error != 0) {
        std::fprintf(stderr, "readsector: %s: cannot read: %s\n", argv[1],
                     d88::errorText(got.error).c_str());
        return 1;
    }
    if (got.bytes != static_cast<int>(kSectorBytes) ||
        std::memcmp(read, written, kSectorBytes) != 0) {
        std::fprintf(stderr, "readsector: the sector read back holds %d bytes, not those written\n",
                     got.bytes);
        return 1;
    }
    d88::SectorId ids[2] = {};
    const d88::IdList listed = reader.listSectorIds(0, ids, static_cast<int>(sizeof ids));
    if (listed.bytes != static_cast<int>(sizeof ids[0]) || listed.error != 0 || ids[0].r != 1 ||
        ids[0].n != 1) {
        std::fprintf(stderr, "readsector: track 0 does not list the one sector written\n");
        return 1;
    }
    if (!d88::diska::isDiskA(read)) {
        std::fprintf(stderr, "readsector: the sector read back does not carry the signature\n");
        return 1;
    }
    std::printf("track 0 C 0 H 0 R 1: %d bytes as written, Disk A's signature\n", got.bytes);
    return 0;
}
