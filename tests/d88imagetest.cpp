// SPDX-License-Identifier: MIT
#include "d88imagetest.h"

namespace reader_test {

Bytes pattern(std::size_t bytes, unsigned seed) {
    Bytes data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        // The sum wraps to 8 bits. The period of 251 does not divide 256, so data shifted by one
        // 256-byte sector differs: byte 0 is seed * 13, byte 256 is 5 more.
        data[i] = static_cast<std::uint8_t>((i % 251) + seed * 13);
    }
    return data;
}

// Also true when `from` is at or past the end, where no byte is checked.
bool allFill(const Bytes& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] != kFill) {
            return false;
        }
    }
    return true;
}

std::vector<Sector> filler(int c, int h, int firstR, std::size_t bytes) {
    std::vector<Sector> records;
    if (bytes < kRecordHeader) {
        return records;
    }
    const std::size_t count = (bytes + kLargestRecord - 1) / kLargestRecord;
    std::size_t left = bytes;
    for (std::size_t i = 0; i < count; ++i) {
        // Dividing by the records still to come leaves no remainder behind: 10 bytes over 3
        // records go 3, 3, 4, and the last takes all that is left.
        const std::size_t size = left / (count - i);
        records.push_back(makeSector(c, h, firstR + static_cast<int>(i), 1,
                                     pattern(size - kRecordHeader, 20 + static_cast<unsigned>(i))));
        left -= size;
    }
    return records;
}

Track leadIn(int index) {
    // Index 5 becomes C 2, H 1.
    return Track{index, filler(index / 2, index % 2, 1, kWindow - kBeforeEdge - kDiskHeader)};
}

Bytes storedIds(const Track& track) {
    Bytes ids;
    for (const Sector& sector : track.sectors) {
        ids.insert(ids.end(), {sector.c, sector.h, sector.r, sector.n});
    }
    return ids;
}

std::array<int, 4> counts(const d88::ReadResult& result) {
    return {result.bytes, result.fromFile, result.wholeSectors, result.error};
}

}  // namespace reader_test
