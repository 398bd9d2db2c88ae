// SPDX-License-Identifier: MIT
// Benchmarks of the D88 reader on images made by the fixture writer in a
// temporary folder. The ratio of reading a whole 2DD disk sector by sector to
// reading its file once is printed at the end of the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "benchmark/benchmark.h"
#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "fixtures/d88writer.h"

namespace {

namespace fs = std::filesystem;

// A 2DD disk: 160 tracks of 16 sectors of 256 bytes.
constexpr int kDiskTracks = 160;
constexpr int kDiskBytes = kDiskTracks * 16 * 256;
constexpr std::uint8_t k2ddMediaType = 0x10;

// A track's sector count is a 16-bit field, so no search examines more
// headers than this.
constexpr int kMostRecords = 0xFFFF;

const char* const kWholeDisk = "BM_ReadWholeDisk";
const char* const kFileOnce = "BM_ReadFileOnce";

struct Images {
    fs::path folder;
    std::string wholeDisk;
    std::string sample;
    std::string craftedTrack;
    std::size_t wholeDiskBytes = 0;
};

Images images;

// A fresh folder under the system's temporary folder, or an empty path when
// none can be made.
fs::path makeFolder() {
    std::random_device random;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    while (!error) {
        const fs::path folder = temporary / ("d88bench-" + std::to_string(random()));
        if (fs::create_directory(folder, error)) {
            return folder;
        }
    }
    return {};
}

// The image of BM_CraftedTrack: one track of 65,535 zero-length records,
// each claiming that many sectors, and the wanted sector R 1 behind them. The
// disk is built in place, as its records take some megabytes.
fixture::Bytes craftedImage() {
    std::vector<fixture::Disk> disks(1);
    fixture::Track& track = disks[0].tracks.emplace_back();
    fixture::Sector empty;
    empty.c = empty.h = empty.r = empty.n = 0xFF;
    empty.sectorCount = kMostRecords;
    track.sectors.assign(kMostRecords, empty);
    fixture::Sector& wanted = track.sectors.emplace_back();
    wanted.data = fixture::sectorData(0, 1);
    wanted.sectorCount = kMostRecords;
    return fixture::image(disks);
}

bool writeImages() {
    images.folder = makeFolder();
    if (images.folder.empty()) {
        return false;
    }
    images.wholeDisk = (images.folder / "2dd.d88").string();
    images.sample = (images.folder / "sample.d88").string();
    images.craftedTrack = (images.folder / "crafted.d88").string();
    const fixture::Bytes wholeDisk =
        fixture::image({fixture::standardDisk(kDiskTracks, k2ddMediaType)});
    images.wholeDiskBytes = wholeDisk.size();
    return fixture::writeFile(images.wholeDisk, wholeDisk) &&
           fixture::writeFile(images.sample, fixture::image({fixture::diskA()})) &&
           fixture::writeFile(images.craftedTrack, craftedImage());
}

// Opens the 2DD image and reads every sector with one run from track 0,
// through the records 1 to 16 that the reader runs through by default.
void BM_ReadWholeDisk(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kDiskBytes);
    d88::D88Image reader;
    for (auto _ : state) {
        if (!reader.open(images.wholeDisk.c_str()) || !reader.selectDisk(0)) {
            state.SkipWithError("cannot open the 2DD image");
            break;
        }
        if (reader.readRun(0, 0, 0, 1, 1, buffer.data(), kDiskBytes) != kDiskBytes) {
            state.SkipWithError("the run did not read the whole disk");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDiskBytes);
}

// The baseline: opens the same file and reads it from start to end into
// memory with one read.
void BM_ReadFileOnce(benchmark::State& state) {
    // One byte to spare, so that the read meets the end of the file.
    std::vector<std::uint8_t> buffer(images.wholeDiskBytes + 1);
    for (auto _ : state) {
        std::FILE* file = std::fopen(images.wholeDisk.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("cannot open the 2DD image");
            break;
        }
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
        if (got != images.wholeDiskBytes) {
            state.SkipWithError("short read of the 2DD image");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDiskBytes);
}

// What a run of d88cut reads, without its console output and files: the
// image is opened, the boot sector checked and the five cuts read into the
// tool's staging buffer. Returns what went wrong, or null.
const char* cutSampleImage(d88::D88Image& reader) {
    if (!reader.open(images.sample.c_str())) {
        return "cannot open the sample image";
    }
    d88::diska::Cutter cutter(reader);
    if (!cutter.recognise().diskA()) {
        return "the sample image is not Disk A";
    }
    const char* incomplete = nullptr;
    cutter.cutAll([&](const d88::diska::Cut& cut) {
        if (!cut.result.complete && incomplete == nullptr) {
            incomplete = cut.entry->name;
        }
        benchmark::DoNotOptimize(cut.bytes);
        benchmark::ClobberMemory();
    });
    return incomplete;
}

void BM_CutSampleImage(benchmark::State& state) {
    d88::D88Image reader;
    for (auto _ : state) {
        if (const char* failure = cutSampleImage(reader)) {
            state.SkipWithError(failure);
            break;
        }
    }
}

// The longest search a readSector can make: it examines 65,535 headers,
// more than a megabyte of the file, and finds nothing, because the count
// of the last header examined ends the search before the wanted sector.
void BM_CraftedTrack(benchmark::State& state) {
    d88::D88Image reader;
    if (!reader.open(images.craftedTrack.c_str()) || !reader.selectDisk(0)) {
        state.SkipWithError("cannot open the crafted image");
        return;
    }
    std::uint8_t buffer[256];
    for (auto _ : state) {
        if (reader.readSector(0, 0, 0, 1, 1, buffer, sizeof buffer) != 0) {
            state.SkipWithError("the search went past the sector count");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
}

BENCHMARK(BM_ReadWholeDisk);
BENCHMARK(BM_ReadFileOnce);
BENCHMARK(BM_CutSampleImage);
BENCHMARK(BM_CraftedTrack);

// Prints as the plain console reporter does, whatever display format was
// asked for, and keeps the real time per iteration of every run, so that the
// ratio can be told at the end. With repetitions, their median counts.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.error_occurred) {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                times_[name].push_back(run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    void printRatio() {
        const double wholeDisk = time(kWholeDisk);
        const double fileOnce = time(kFileOnce);
        if (wholeDisk > 0 && fileOnce > 0) {
            std::printf("%s / %s = %.2f\n", kWholeDisk, kFileOnce, wholeDisk / fileOnce);
        } else {
            std::printf("%s / %s: not both were run\n", kWholeDisk, kFileOnce);
        }
    }

private:
    // The median that the library reported, or that of the runs it showed.
    double time(const std::string& name) {
        const auto reported = medians_.find(name);
        if (reported != medians_.end()) {
            return reported->second;
        }
        std::vector<double>& times = times_[name];
        if (times.empty()) {
            return 0;
        }
        std::sort(times.begin(), times.end());
        const std::size_t middle = times.size() / 2;
        return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    }

    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const bool written = writeImages();
    int status = 1;
    if (written) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printRatio();
        status = 0;
    } else {
        std::fprintf(stderr, "d88bench: cannot write the images into a temporary folder\n");
    }
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(images.folder, ignored);
    return status;
}
