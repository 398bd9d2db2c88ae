// SPDX-License-Identifier: MIT
// Fuzz target of the N88-BASIC file system. The input is a whole D88 file,
// which the reader opens where it lies in memory. The file system of every
// disk in it is read and compared with the plain decoding of the harness,
// which reads the input through the reference reader: the verdict, the FAT
// read and its counts, the disk's problems, and every entry with its chain,
// sectors, problems, host name and salvaged bytes. A difference is a finding,
// like a crash. What a disk's result holds is bounded by the disk: no more
// sectors than the layout's, and at most two problems for each of them.
#include <cstdint>
#include <memory>

#include "diskimage/d88image.h"
#include "harness.h"
#include "n88basic/filesystem.h"
#include "n88reference.h"
#include "referencereader.h"

namespace {

using d88::fuzz::context;
using d88::fuzz::same;
using d88::n88basic::Entry;
using d88::n88basic::FileSystem;
using d88::n88basic::Problem;
using d88::n88basic::SectorUse;

void sameAddress(const d88::SectorAddress& library, const d88::SectorAddress& reference) {
    same(library.track, reference.track, "the track");
    same(library.c, reference.c, "C");
    same(library.h, reference.h, "H");
    same(library.r, reference.r, "R");
    same(library.n, reference.n, "N");
}

void sameState(const d88::SectorState& library, const d88::SectorState& reference) {
    same(library.density, reference.density, "the density");
    same(library.deletedMark, reference.deletedMark, "the deleted mark");
    same(library.status, reference.status, "the status");
}

// Compares by position, so both sides must list their problems in the same order, not just hold
// the same ones. The sizes come first: differ() does not return, so `reference[i]` exists for each
// index of the loop.
void sameProblems(const std::vector<Problem>& library, const std::vector<Problem>& reference) {
    same(static_cast<long long>(library.size()), static_cast<long long>(reference.size()),
         "the problems");
    for (std::size_t i = 0; i < library.size(); ++i) {
        const Problem& got = library[i];
        const Problem& want = reference[i];
        // The message shows the problem's position as a record: "record 2" is the third problem of
        // the list, not a sector number.
        context.record = static_cast<int>(i);
        same(static_cast<int>(got.kind), static_cast<int>(want.kind), "a problem's kind");
        same(got.entry, want.entry, "a problem's entry");
        same(got.begin, want.begin, "a problem's first byte");
        same(got.end, want.end, "a problem's end");
        same(got.cluster, want.cluster, "a problem's cluster");
        same(got.value, want.value, "a problem's value");
        same(got.otherEntry, want.otherEntry, "a problem's other entry");
        sameAddress(got.sector, want.sector);
        sameState(got.state, want.state);
    }
    // Otherwise a later difference would still name the last problem looked at.
    context.record = d88::fuzz::Context::kUnset;
}

// Goes from the directory fields to the chain, the sectors, the problems and then the salvaged
// bytes, so the report names the earliest step that differs. The sizes of the clusters and sectors
// are compared before their items, which keeps the indexing of `want` in range.
void sameEntry(const FileSystem& fs, const Entry& got, const Entry& want,
               const std::vector<std::uint8_t>& wantBytes) {
    // The directory index, not the position in the list: deleted entries are left out of the list,
    // so the two can differ.
    context.entry = want.index;
    same(got.index, want.index, "the index");
    for (std::size_t i = 0; i < got.nameBytes.size(); ++i) {
        same(got.nameBytes[i], want.nameBytes[i], "a byte of the name");
    }
    same(got.attribute, want.attribute, "the attribute");
    same(got.firstCluster, want.firstCluster, "the first cluster");
    same(static_cast<int>(got.type), static_cast<int>(want.type), "the type");
    same(static_cast<long long>(got.hostName.size()), static_cast<long long>(want.hostName.size()),
         "the host name's length");
    d88::fuzz::sameBytes(reinterpret_cast<const std::uint8_t*>(got.hostName.data()),
                         reinterpret_cast<const std::uint8_t*>(want.hostName.data()),
                         got.hostName.size(), "the host name");
    same(got.sameNameAs, want.sameNameAs, "the entry of the same name");
    same(static_cast<long long>(got.clusters.size()), static_cast<long long>(want.clusters.size()),
         "the clusters");
    for (std::size_t i = 0; i < got.clusters.size(); ++i) {
        same(got.clusters[i], want.clusters[i], "a cluster");
    }
    same(got.lastClusterSectors, want.lastClusterSectors, "the last cluster's sectors");
    same(got.size, want.size, "the size");
    same(got.textLength, want.textLength, "the text's length");
    same(got.textEnded, want.textEnded, "the text's end");
    same(got.loadAddress, want.loadAddress, "the load address");
    same(got.endAddress, want.endAddress, "the end address");
    same(static_cast<long long>(got.sectors.size()), static_cast<long long>(want.sectors.size()),
         "the sectors");
    for (std::size_t i = 0; i < got.sectors.size(); ++i) {
        const SectorUse& use = got.sectors[i];
        const SectorUse& expected = want.sectors[i];
        // Taken from the reference, so a wrong address in the library is reported beside the
        // expected one.
        context.at = expected.at;
        sameAddress(use.at, expected.at);
        sameState(use.state, expected.state);
        same(static_cast<int>(use.condition), static_cast<int>(expected.condition),
             "the sector's condition");
        same(use.held, expected.held, "the bytes held");
        same(use.offset, expected.offset, "the sector's offset");
    }
    // Resetting the track is enough, as differ() leaves out the whole address while it is unset.
    context.at.track = d88::fuzz::Context::kUnset;
    sameProblems(got.problems, want.problems);
    // Built by the library from its own entry, after that entry has matched. The reference's bytes
    // count 256 for each sector, even one short or missing, so the lengths agree only if the
    // library fills gaps too.
    const std::vector<std::uint8_t> bytes = d88::n88basic::fileBytes(fs, got);
    same(static_cast<long long>(bytes.size()), static_cast<long long>(wantBytes.size()),
         "the bytes salvaged");
    d88::fuzz::sameBytes(bytes.data(), wantBytes.data(), bytes.size(), "the file");
    context.entry = d88::fuzz::Context::kUnset;
}

void compareDisk(d88::D88Image& image, const d88::fuzz::ReferenceReader& reader) {
    context.step = "the file system";
    const FileSystem fs = d88::n88basic::read(image);
    const d88::fuzz::ReferenceFileSystem reference = d88::fuzz::referenceFileSystem(reader);
    const FileSystem& want = reference.fileSystem;
    same(static_cast<int>(fs.verdict), static_cast<int>(want.verdict), "the verdict");
    same(fs.readError, 0, "the read error");
    // The layout must be set exactly when the disk is recognised; the bound at the end of this
    // function reads through that pointer.
    same(fs.recognised(), fs.layout != nullptr, "the layout");
    if (!fs.recognised()) {
        // The sizes are unsigned counts, so their sum is 0 just when entries, problems and data
        // are each empty.
        same(static_cast<long long>(fs.entries.size() + fs.problems.size() + fs.data.size()), 0,
             "what a disk of no file system holds");
        return;
    }
    same(fs.fatCopy, want.fatCopy, "the FAT copy");
    same(fs.fatCopiesAgree, want.fatCopiesAgree, "the copies' agreement");
    same(static_cast<long long>(fs.fat.size()), static_cast<long long>(want.fat.size()),
         "the FAT's values");
    d88::fuzz::sameBytes(fs.fat.data(), want.fat.data(), fs.fat.size(), "the FAT");
    same(fs.freeClusters, want.freeClusters, "the free clusters");
    same(fs.reservedClusters, want.reservedClusters, "the reserved clusters");
    same(fs.usedClusters, want.usedClusters, "the used clusters");
    // Each FAT value falls under one of the three counts, so they must add up to the cluster count
    // of the library's own layout table, which the reference does not use.
    same(fs.usedClusters + fs.freeClusters + fs.reservedClusters,
         d88::n88basic::kLayouts[0].clusterCount, "the clusters counted");
    context.step = "the disk's problems";
    sameProblems(fs.problems, want.problems);
    context.step = "the entries";
    same(static_cast<long long>(fs.entries.size()), static_cast<long long>(want.entries.size()),
         "the entries");
    long long sectors = 0;
    long long problems = 0;
    for (std::size_t i = 0; i < fs.entries.size(); ++i) {
        // The reference adds one item to `bytes` with each entry, so the one index serves the
        // three lists.
        sameEntry(fs, fs.entries[i], want.entries[i], reference.bytes[i]);
        sectors += static_cast<long long>(fs.entries[i].sectors.size());
        problems += static_cast<long long>(fs.entries[i].problems.size());
    }
    const long long layoutSectors = d88::n88basic::sectorCount(*fs.layout);
    // A cluster belongs to one file at most, so even a FAT of cycles and shared clusters cannot
    // make the files hold more sectors than the disk has.
    if (sectors > layoutSectors) {
        d88::fuzz::differ("the sectors of the files, at most", sectors, layoutSectors);
    }
    // A sector can be both flagged and short, and a chain adds at most one fault to its entry. Two
    // entries with 5 sectors between them may thus have 2 * 5 + 2 = 12 problems.
    const long long mostProblems = 2 * sectors + static_cast<long long>(fs.entries.size());
    if (problems > mostProblems) {
        d88::fuzz::differ("the problems of the files, at most", problems, mostProblems);
    }
}

}  // namespace

const char* const d88::fuzz::kProgramName = "n88basic_fuzzer";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The context outlives a call, as the fuzzer runs many inputs in one process, so each input
    // starts from a cleared one.
    context = d88::fuzz::Context{};
    context.step = "open";
    d88::D88Image image;
    image.open(std::make_unique<d88::MemoryView>(data, size));
    d88::fuzz::ReferenceReader reader(data, size);
    // Must come before the loop, which selects by the same index on both sides.
    same(image.diskCount(), reader.diskCount(), "the disk count");
    // One index after the disks selects none.
    for (int disk = 0; disk <= image.diskCount(); ++disk) {
        // Clears what the last disk left behind, the step included.
        context = d88::fuzz::Context{};
        context.disk = disk;
        image.selectDisk(disk);
        reader.selectDisk(disk);
        compareDisk(image, reader);
    }
    return 0;
}
