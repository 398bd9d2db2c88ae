// SPDX-License-Identifier: MIT
#include "diska/diska.h"

#include <algorithm>
#include <cstring>

namespace d88::diska {

bool isDiskA(const std::uint8_t* bootSector) {
    return std::memcmp(bootSector + kSignatureStart, diskASignature, kSignatureBytes) == 0;
}

ReadResult readBootSector(D88Image& image, std::uint8_t* buffer) {
    return image.readSector(kBootSector, buffer, kBootSectorBytes);
}

Recognition recognise(D88Image& image, std::uint8_t* buffer) {
    Recognition recognition;
    // A disk that cannot be selected has no boot sector to read; the read
    // then finds nothing.
    image.selectDisk(0);
    recognition.boot = readBootSector(image, buffer);
    recognition.diskA = isDiskA(buffer);
    return recognition;
}

CutResult readCut(D88Image& image, const CutEntry& cut, std::uint8_t* buffer) {
    image.setSectorRange(kFirstSector, kLastSector);
    const SectorAddress start{cut.track, cut.c, cut.h, cut.r, cut.n};
    const int total = cut.skip + cut.length;
    const ReadResult run = image.readRun(start, buffer, total);
    CutResult result;
    result.fromDisk = std::max(run.fromFile - cut.skip, 0);
    result.error = run.error;
    const int chunk = 128 << cut.n;
    const int whole = run.wholeSectors * chunk;
    if (whole >= total) {
        return result;
    }
    SectorAddress at = start;
    for (int i = 0; i < run.wholeSectors; ++i) {
        at = image.nextInRun(at);
    }
    // The run has put what the file holds of this sector at this very place
    // of the buffer, so reading it again changes nothing there.
    const ReadResult held = image.readSector(at, buffer + whole, std::min(chunk, total - whole));
    result.firstIncomplete = at;
    result.heldOfFirstIncomplete = held.fromFile;
    if (result.error == 0) {
        result.error = held.error;
    }
    return result;
}

}  // namespace d88::diska
