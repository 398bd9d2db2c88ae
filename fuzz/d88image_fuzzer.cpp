// SPDX-License-Identifier: MIT
// Fuzz target of the D88 reader. The input is a whole D88 file, which the
// reader opens where it lies in memory. Every disk found in it is read the
// way d88cut reads Disk A, and then some: runs from other starts, and the
// listings of every track that d88cut and d88info use. Each result, and each
// byte that a read may reach in its buffer, is compared with what the plain
// reference reader gives for the same input; a difference is a finding, like
// a crash. The rest of the library's buffers is poisoned while it reads, so
// that a write beyond what a read may reach is a finding too.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "harness.h"
#include "referencereader.h"

namespace {

using d88::fuzz::context;
using d88::fuzz::Context;
using d88::fuzz::Opening;
using d88::fuzz::ReferenceReader;
using d88::fuzz::same;
using d88::fuzz::sameBytes;

// Runs read besides the cuts, each as far as the buffer reaches: on from the
// boot sector across sides and cylinders, 128-byte sectors from the last
// record number, 512-byte sectors from the last track off the end of the
// table, and the largest size code the reader takes and one beyond it.
constexpr d88::SectorAddress kRunStarts[] = {
    {0, 0, 0, d88::diska::kFirstSector, 1},
    {1, 0, 1, d88::diska::kLastSector, 0},
    {d88::kTrackTableEntries - 1, 81, 1, d88::diska::kFirstSector, 2},
    {0, 0, 0, d88::diska::kFirstSector, 23},
    {0, 0, 0, d88::diska::kFirstSector, 24},
};
// The largest size code that a run takes, as 128 << n stays a positive int.
constexpr int kMaxSizeCode = 23;
// A record holds at most this many data bytes.
constexpr int kMaxDataSize = 0xFFFF;

// Every read goes to a buffer of the tool's size, as in d88cut: one for the
// library and one for the reference reader. Both start zero, and the library
// may write only where the reference read reached, so they stay alike from
// one read and one input to the next, and the bytes that a read leaves alone
// compare too. The library's buffers start at AddressSanitizer's 8-byte
// granule, so that the poisoning is exact to the byte.
alignas(8) std::uint8_t buffer[d88::diska::kCutBufferBytes];
std::uint8_t referenceBuffer[d88::diska::kCutBufferBytes];

// Room for the most records that a track listing of d88info asks for.
constexpr int kMaxRecords = 0x10000;
alignas(8) d88::SectorRecord records[kMaxRecords];
d88::SectorRecord referenceRecords[kMaxRecords];

// The starts of the current disk's usable tracks, in ascending order.
std::int32_t trackStarts[d88::kTrackTableEntries];
int trackStartCount = 0;

void sameState(const d88::SectorState& library, const d88::SectorState& reference) {
    same(library.density, reference.density, "the density");
    same(library.deletedMark, reference.deletedMark, "the deleted mark");
    same(library.status, reference.status, "the status");
}

void sameResult(const d88::ReadResult& library, const d88::ReadResult& reference) {
    same(library.bytes, reference.bytes, "bytes");
    same(library.fromFile, reference.fromFile, "fromFile");
    same(library.wholeSectors, reference.wholeSectors, "wholeSectors");
    same(library.error, reference.error, "error");
    same(library.stoppedAt.track, reference.stoppedAt.track, "stoppedAt's track");
    same(library.stoppedAt.c, reference.stoppedAt.c, "stoppedAt's C");
    same(library.stoppedAt.h, reference.stoppedAt.h, "stoppedAt's H");
    same(library.stoppedAt.r, reference.stoppedAt.r, "stoppedAt's R");
    same(library.stoppedAt.n, reference.stoppedAt.n, "stoppedAt's N");
    same(library.flaggedSectors, reference.flaggedSectors, "flaggedSectors");
    const d88::SectorAddress& at = library.firstFlagged;
    const d88::SectorAddress& want = reference.firstFlagged;
    same(at.track, want.track, "the first flagged track");
    same(at.c, want.c, "the first flagged C");
    same(at.h, want.h, "the first flagged H");
    same(at.r, want.r, "the first flagged R");
    same(at.n, want.n, "the first flagged N");
    sameState(library.firstFlaggedState, reference.firstFlaggedState);
}

void describe(const char* operation, const d88::SectorAddress& at, int bytes) {
    context.step = operation;
    context.bytes = bytes;
    context.at = at;
    context.track = Context::kUnset;
    context.record = Context::kUnset;
}

// Reads the sector at `at` with both readers and compares the results, the
// plain count and the bytes that the read may reach.
void compareSector(d88::D88Image& image, const ReferenceReader& reference,
                   const d88::SectorAddress& at, int maxBytes) {
    describe("readSector", at, maxBytes);
    const d88::ReadResult expected = reference.readSector(at, referenceBuffer, maxBytes);
    const Opening open(buffer, static_cast<std::size_t>(expected.bytes));
    same(image.readSector(at.track, at.c, at.h, at.r, at.n, buffer, maxBytes), expected.bytes,
         "the plain count");
    sameResult(image.readSector(at, buffer, maxBytes), expected);
    sameBytes(buffer, referenceBuffer, static_cast<std::size_t>(expected.bytes), "the buffer");
}

// A run may write the chunks it counts, and what the sector that ended it
// delivered: at most one chunk, and no more than a record holds.
int runReach(const d88::SectorAddress& start, int totalBytes, const d88::ReadResult& run) {
    if (start.n < 0 || start.n > kMaxSizeCode || run.bytes >= totalBytes) {
        return run.bytes;
    }
    return run.bytes + std::min({128 << start.n, totalBytes - run.bytes, kMaxDataSize});
}

void compareRun(d88::D88Image& image, const ReferenceReader& reference,
                const d88::SectorAddress& start, int totalBytes) {
    describe("readRun", start, totalBytes);
    const d88::ReadResult expected = reference.readRun(start, referenceBuffer, totalBytes);
    const int reach = runReach(start, totalBytes, expected);
    const Opening open(buffer, static_cast<std::size_t>(reach));
    same(image.readRun(start.track, start.c, start.h, start.r, start.n, buffer, totalBytes),
         expected.bytes, "the plain count");
    sameResult(image.readRun(start, buffer, totalBytes), expected);
    sameBytes(buffer, referenceBuffer, static_cast<std::size_t>(reach), "the buffer");
}

// Takes note of where the current disk's tracks start, for the listings.
void noteTrackStarts(const ReferenceReader& reference) {
    trackStartCount = 0;
    for (int track = 0; track < d88::kTrackTableEntries; ++track) {
        if (reference.trackUsable(track)) {
            trackStarts[trackStartCount++] = reference.trackOffset(track);
        }
    }
    std::sort(trackStarts, trackStarts + trackStartCount);
}

// The bytes that d88info lists of a track: up to the next track that starts
// after it, or to the end of the disk. So only the last track reaches that
// far, and the listings of a disk read each record about once.
std::int64_t trackBytes(const ReferenceReader& reference, int track) {
    const std::int32_t start = reference.trackOffset(track);
    const std::int32_t* next = std::upper_bound(trackStarts, trackStarts + trackStartCount, start);
    const std::int64_t end = next == trackStarts + trackStartCount ? reference.diskSize() : *next;
    return end - start;
}

void compareTrack(d88::D88Image& image, const ReferenceReader& reference, int track) {
    context.step = "the listings";
    context.bytes = Context::kUnset;
    context.at.track = Context::kUnset;
    context.track = track;
    context.record = Context::kUnset;
    same(image.trackUsable(track), reference.trackUsable(track), "trackUsable");
    same(image.trackOffset(track), reference.trackOffset(track), "trackOffset");

    const int listed = reference.listSectorIds(track, referenceBuffer, d88::diska::kCutBufferBytes);
    {
        const Opening open(buffer, static_cast<std::size_t>(listed));
        // The IDs go where the reference reader writes their bytes.
        const d88::IdList list = image.listSectorIds(
            track, reinterpret_cast<d88::SectorId*>(buffer), d88::diska::kCutBufferBytes);
        same(list.bytes, listed, "listSectorIds");
        same(list.error, 0, "the error of listSectorIds");
        sameBytes(buffer, referenceBuffer, static_cast<std::size_t>(listed),
                  "the buffer of listSectorIds");
    }

    const std::int64_t bytes = trackBytes(reference, track);
    const int stored = reference.listRecords(track, bytes, referenceRecords, kMaxRecords);
    const Opening open(records, sizeof(d88::SectorRecord) * static_cast<std::size_t>(stored));
    same(image.listRecords(track, bytes, records, kMaxRecords).records, stored, "listRecords");
    for (int i = 0; i < stored; ++i) {
        context.record = i;
        const d88::SectorRecord& got = records[i];
        const d88::SectorRecord& want = referenceRecords[i];
        same(got.id.c, want.id.c, "C");
        same(got.id.h, want.id.h, "H");
        same(got.id.r, want.id.r, "R");
        same(got.id.n, want.id.n, "N");
        same(got.sectorCount, want.sectorCount, "the sector count");
        same(got.dataSize, want.dataSize, "the data size");
        sameState(got.state, want.state);
    }
}

// Compares everything the readers tell of the current disk, or of none.
void compareDisk(d88::D88Image& image, const ReferenceReader& reference) {
    context.step = "the header";
    same(image.mediaType(), reference.mediaType(), "the media type");
    same(image.writeProtect(), reference.writeProtect(), "the write-protect byte");
    same(image.diskOffset(), reference.diskOffset(), "the disk offset");
    same(image.diskSize(), reference.diskSize(), "the disk size");
    // The name is the text up to its first NUL; what follows the NUL in the
    // field is not part of it.
    const std::size_t nameLength = std::strlen(reference.diskName());
    same(static_cast<long long>(std::strlen(image.diskName())), static_cast<long long>(nameLength),
         "the name's length");
    sameBytes(reinterpret_cast<const std::uint8_t*>(image.diskName()),
              reinterpret_cast<const std::uint8_t*>(reference.diskName()), nameLength, "the name");

    compareSector(image, reference, d88::diska::kBootSector, d88::diska::kBootSectorBytes);
    for (const d88::diska::CutEntry& cut : d88::diska::cutTable) {
        compareRun(image, reference, {cut.track, cut.c, cut.h, cut.r, cut.n},
                   cut.skip + cut.length);
    }
    for (const d88::SectorAddress& start : kRunStarts) {
        compareRun(image, reference, start, d88::diska::kCutBufferBytes);
    }
    noteTrackStarts(reference);
    for (int track = -1; track <= d88::kTrackTableEntries; ++track) {
        compareTrack(image, reference, track);
    }
}

bool poisonBuffers() {
    d88::fuzz::poison(buffer, sizeof buffer);
    d88::fuzz::poison(records, sizeof records);
    return true;
}

}  // namespace

const char* const d88::fuzz::kProgramName = "d88image_fuzzer";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] static const bool poisoned = poisonBuffers();

    context = Context{};
    context.step = "open";
    d88::D88Image image;
    same(image.open(std::make_unique<d88::MemoryView>(data, size)), true, "open");
    ReferenceReader reference(data, size);
    image.setSectorRange(d88::diska::kFirstSector, d88::diska::kLastSector);
    reference.setSectorRange(d88::diska::kFirstSector, d88::diska::kLastSector);
    same(image.diskCount(), reference.diskCount(), "the disk count");

    // One index before the disks and one after them select none.
    for (int disk = -1; disk <= image.diskCount(); ++disk) {
        context = Context{};
        context.disk = disk;
        context.step = "selectDisk";
        same(image.selectDisk(disk), reference.selectDisk(disk), "selectDisk");
        compareDisk(image, reference);
    }
    context = Context{};
    context.step = "after the reads";
    same(image.error(), 0, "the kept error");
    return 0;
}
