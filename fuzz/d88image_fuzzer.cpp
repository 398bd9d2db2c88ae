// SPDX-License-Identifier: MIT
// Fuzz target of the D88 reader. The input is a whole D88 file, which the
// reader opens from memory. Every disk found in it is read the way d88cut
// reads Disk A, and then some: runs from other starts, and the listings of
// every track that d88cut and d88info use. Each result, and each byte the
// reads leave in their buffers, is compared with what the plain reference
// reader gives for the same input; a difference is a finding, like a crash.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "analysis/analysis.h"
#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "referencereader.h"

namespace {

using d88::fuzz::ReferenceReader;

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

// Every read goes to a buffer of the tool's size, as in d88cut: one for the
// library and one for the reference reader, filled alike at the start of each
// input, so that the bytes a read leaves alone compare too.
std::uint8_t buffer[d88::diska::kCutBufferBytes];
std::uint8_t referenceBuffer[d88::diska::kCutBufferBytes];
constexpr std::uint8_t kFill = 0xA5;

// Room for as many IDs as the buffers hold bytes of them.
d88::SectorId ids[d88::diska::kCutBufferBytes / sizeof(d88::SectorId)];

// Room for the most records that a track listing of d88info asks for.
constexpr int kMaxRecords = 0x10000;
d88::SectorRecord records[kMaxRecords];
d88::SectorRecord referenceRecords[kMaxRecords];

// What is being compared, for the message of a difference.
char context[160];

[[noreturn]] void differ(const char* what, long long library, long long reference) {
    std::fprintf(stderr, "d88image_fuzzer: %s: %s is %lld, the reference reader gives %lld\n",
                 context, what, library, reference);
    std::abort();
}

void same(long long library, long long reference, const char* what) {
    if (library != reference) {
        differ(what, library, reference);
    }
}

void sameBytes(const std::uint8_t* library, const std::uint8_t* reference, std::size_t count,
               const char* what) {
    if (std::memcmp(library, reference, count) != 0) {
        const auto firstDifference = std::mismatch(library, library + count, reference);
        std::snprintf(context + std::strlen(context), sizeof context - std::strlen(context),
                      ", %s byte %td", what, firstDifference.first - library);
        differ("the byte", *firstDifference.first, *firstDifference.second);
    }
}

void sameResult(const d88::ReadResult& library, const d88::ReadResult& reference) {
    same(library.bytes, reference.bytes, "bytes");
    same(library.fromFile, reference.fromFile, "fromFile");
    same(library.wholeSectors, reference.wholeSectors, "wholeSectors");
    same(library.error, reference.error, "error");
}

void describe(int disk, const char* operation, const d88::SectorAddress& at, int bytes) {
    std::snprintf(context, sizeof context,
                  "disk %d: %s of %d bytes at track %d C %d H %d R %d N %d", disk, operation, bytes,
                  at.track, at.c, at.h, at.r, at.n);
}

// Reads the sector at `at` with both readers and compares the results, the
// plain count and the buffers as far as the read reaches.
void compareSector(d88::D88Image& image, const ReferenceReader& reference, int disk,
                   const d88::SectorAddress& at, int maxBytes) {
    describe(disk, "readSector", at, maxBytes);
    const d88::ReadResult expected = reference.readSector(at, referenceBuffer, maxBytes);
    same(image.readSector(at.track, at.c, at.h, at.r, at.n, buffer, maxBytes), expected.bytes,
         "the plain count");
    sameResult(image.readSector(at, buffer, maxBytes), expected);
    sameBytes(buffer, referenceBuffer, static_cast<std::size_t>(maxBytes), "buffer");
}

void compareRun(d88::D88Image& image, const ReferenceReader& reference, int disk,
                const d88::SectorAddress& start, int totalBytes) {
    describe(disk, "readRun", start, totalBytes);
    const d88::ReadResult expected = reference.readRun(start, referenceBuffer, totalBytes);
    same(image.readRun(start.track, start.c, start.h, start.r, start.n, buffer, totalBytes),
         expected.bytes, "the plain count");
    sameResult(image.readRun(start, buffer, totalBytes), expected);
    sameBytes(buffer, referenceBuffer, static_cast<std::size_t>(totalBytes), "buffer");
}

void compareTrack(d88::D88Image& image, const ReferenceReader& reference, int disk, int track) {
    std::snprintf(context, sizeof context, "disk %d: track %d", disk, track);
    same(image.trackUsable(track), reference.trackUsable(track), "trackUsable");
    same(image.trackOffset(track), reference.trackOffset(track), "trackOffset");

    const int listed = image.listSectorIds(track, ids, d88::diska::kCutBufferBytes);
    same(listed, reference.listSectorIds(track, referenceBuffer, d88::diska::kCutBufferBytes),
         "listSectorIds");
    // The IDs go where the reference reader writes them, so that the buffers
    // stay alike for the reads after.
    std::memcpy(buffer, ids, static_cast<std::size_t>(listed));
    sameBytes(buffer, referenceBuffer, static_cast<std::size_t>(listed), "listSectorIds buffer");

    const int stored = image.listRecords(track, image.diskSize(), records, kMaxRecords);
    same(stored, reference.listRecords(track, reference.diskSize(), referenceRecords, kMaxRecords),
         "listRecords");
    for (int i = 0; i < stored; ++i) {
        std::snprintf(context, sizeof context, "disk %d: track %d, record %d", disk, track, i);
        const d88::SectorRecord& got = records[i];
        const d88::SectorRecord& want = referenceRecords[i];
        same(got.id.c, want.id.c, "C");
        same(got.id.h, want.id.h, "H");
        same(got.id.r, want.id.r, "R");
        same(got.id.n, want.id.n, "N");
        same(got.sectorCount, want.sectorCount, "the sector count");
        same(got.dataSize, want.dataSize, "the data size");
    }
}

// Compares everything the readers tell of the current disk, or of none.
void compareDisk(d88::D88Image& image, const ReferenceReader& reference, int disk) {
    std::snprintf(context, sizeof context, "disk %d", disk);
    same(image.mediaType(), reference.mediaType(), "the media type");
    same(image.diskOffset(), reference.diskOffset(), "the disk offset");
    same(image.diskSize(), reference.diskSize(), "the disk size");
    const char* name = image.diskName();
    sameBytes(reinterpret_cast<const std::uint8_t*>(name),
              reinterpret_cast<const std::uint8_t*>(reference.diskName()),
              d88::D88Image::kNameLength + 1, "name");

    compareSector(image, reference, disk, d88::diska::kBootSector, d88::diska::kBootSectorBytes);
    for (const d88::diska::CutEntry& cut : d88::diska::cutTable) {
        compareRun(image, reference, disk, {cut.track, cut.c, cut.h, cut.r, cut.n},
                   cut.skip + cut.length);
    }
    for (const d88::SectorAddress& start : kRunStarts) {
        compareRun(image, reference, disk, start, d88::diska::kCutBufferBytes);
    }
    for (int track = -1; track <= d88::kTrackTableEntries; ++track) {
        compareTrack(image, reference, disk, track);
    }
    // The listings are compared as far as they write; this finds a byte
    // written beyond that.
    std::snprintf(context, sizeof context, "disk %d: after the listings", disk);
    sameBytes(buffer, referenceBuffer, sizeof buffer, "buffer");
}

// The analysis that d88info prints runs on every input too, from a reader of
// its own: its report must agree with the reference reader's reads of the
// first disk, as d88cut makes them.
void checkAnalysis(const std::uint8_t* data, std::size_t size, ReferenceReader& reference) {
    std::snprintf(context, sizeof context, "analysis");
    d88::D88Image image;
    image.open(std::make_unique<d88::MemoryView>(data, size));
    const d88::analysis::FileReport report =
        d88::analysis::analyse(image, static_cast<std::int64_t>(size));
    same(static_cast<int>(report.disks.size()), reference.diskCount(), "the disks reported");
    same(report.readError, 0, "the read error");
    for (const d88::analysis::DiskReport& disk : report.disks) {
        for (const d88::analysis::Anomaly& anomaly : disk.anomalies) {
            for (int track : anomaly.tracks) {
                same(track >= 0 && track < d88::kTrackTableEntries, true, "an anomaly's track");
            }
        }
    }

    std::uint8_t boot[d88::diska::kBootSectorBytes] = {};
    reference.selectDisk(0);
    reference.readSector(d88::diska::kBootSector, boot, d88::diska::kBootSectorBytes);
    const bool diskA = d88::diska::isDiskA(boot);
    same(report.diskA.verdict == d88::analysis::Verdict::kRecognised, diskA, "the verdict");
    same(report.diskA.cuts.size(), diskA ? std::size(d88::diska::cutTable) : 0, "the cuts");
    reference.setSectorRange(d88::diska::kFirstSector, d88::diska::kLastSector);
    for (const d88::analysis::CutReport& cut : report.diskA.cuts) {
        const d88::ReadResult run =
            reference.readRun({cut.cut->track, cut.cut->c, cut.cut->h, cut.cut->r, cut.cut->n},
                              referenceBuffer, cut.cut->skip + cut.cut->length);
        same(cut.result.fromDisk, std::max(run.fromFile - cut.cut->skip, 0), "a cut's bytes");
        same(cut.result.error, 0, "a cut's error");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::snprintf(context, sizeof context, "open");
    d88::D88Image image;
    same(image.open(std::make_unique<d88::MemoryView>(data, size)), true, "open");
    ReferenceReader reference(data, size);
    image.setSectorRange(d88::diska::kFirstSector, d88::diska::kLastSector);
    reference.setSectorRange(d88::diska::kFirstSector, d88::diska::kLastSector);
    same(image.diskCount(), reference.diskCount(), "the disk count");

    std::memset(buffer, kFill, sizeof buffer);
    std::memset(referenceBuffer, kFill, sizeof referenceBuffer);
    // One index before the disks and one after them select none.
    for (int disk = -1; disk <= image.diskCount(); ++disk) {
        std::snprintf(context, sizeof context, "disk %d", disk);
        same(image.selectDisk(disk), reference.selectDisk(disk), "selectDisk");
        compareDisk(image, reference, disk);
    }
    std::snprintf(context, sizeof context, "after the reads");
    same(image.error(), 0, "the kept error");
    checkAnalysis(data, size, reference);
    return 0;
}
