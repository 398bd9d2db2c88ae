// SPDX-License-Identifier: MIT
// Fuzz target of the analysis that d88info prints. The input is a whole D88
// file, which the reader opens where it lies in memory. The report must agree
// with the plain reference reader's reads of the first disk, as d88cut makes
// them: the disks it counts, the Disk A verdict and each cut's bytes. Printed
// as text with the tracks and as JSON, it takes at most 4 bytes for each of
// the input's and 1 MiB more.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

#include "analysis/analysis.h"
#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "harness.h"
#include "referencereader.h"
#include "report/fileentry.h"
#include "report/jsonreport.h"
#include "report/textreport.h"

namespace {

using d88::fuzz::context;
using d88::fuzz::same;

// The reference reader's cuts go to a buffer of the tool's size, as in
// d88cut.
std::uint8_t cutBuffer[d88::diska::kCutBufferBytes];
}  // namespace

const char* const d88::fuzz::kProgramName = "d88analysis_fuzzer";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    context = d88::fuzz::Context{};
    context.step = "analysis";
    d88::D88Image image;
    image.open(std::make_unique<d88::MemoryView>(data, size));
    const d88::analysis::FileReport report =
        d88::analysis::analyse(image, static_cast<std::int64_t>(size));
    d88::fuzz::ReferenceReader reference(data, size);
    same(static_cast<int>(report.disks.size()), reference.diskCount(), "the disks reported");
    same(report.readError, 0, "the read error");
    for (const d88::analysis::DiskReport& disk : report.disks) {
        for (const d88::analysis::Anomaly& anomaly : disk.anomalies) {
            for (int track : anomaly.tracks) {
                same(track >= 0 && track < d88::kTrackTableEntries, true, "an anomaly's track");
            }
        }
    }

    d88::report::FileEntry file;
    file.path = "image.d88";
    file.size = static_cast<std::int64_t>(size);
    file.report = report;
    const long long mostBytes = 4 * static_cast<long long>(size) + (1 << 20);
    context.step = "printing";
    const auto textBytes = static_cast<long long>(d88::report::textReport(file, true).size());
    if (textBytes > mostBytes) {
        d88::fuzz::differ("the text's bytes, at most", textBytes, mostBytes);
    }
    const auto jsonBytes = static_cast<long long>(d88::report::jsonReport(file).size());
    if (jsonBytes > mostBytes) {
        d88::fuzz::differ("the JSON's bytes, at most", jsonBytes, mostBytes);
    }

    std::uint8_t boot[d88::diska::kBootSectorBytes] = {};
    reference.selectDisk(0);
    reference.readSector(d88::diska::kBootSector, boot, d88::diska::kBootSectorBytes);
    const bool diskA = d88::diska::isDiskA(boot);
    same(report.diskA.recognition.diskA(), diskA, "the verdict");
    same(report.diskA.cuts.size(), diskA ? std::size(d88::diska::cutTable) : 0, "the cuts");
    reference.setSectorRange(d88::diska::kFirstSector, d88::diska::kLastSector);
    for (const d88::analysis::CutReport& cut : report.diskA.cuts) {
        const d88::ReadResult run =
            reference.readRun({cut.cut->track, cut.cut->c, cut.cut->h, cut.cut->r, cut.cut->n},
                              cutBuffer, cut.cut->skip + cut.cut->length);
        same(cut.result.fromDisk, std::max(run.fromFile - cut.cut->skip, 0), "a cut's bytes");
        same(cut.result.error, 0, "a cut's error");
    }
    return 0;
}
