// d88info: shows what each disk of D88 image files holds, where the layout of
// a disk goes wrong, and whether d88cut would recognise the first disk and how
// much of each of its files it would read from it.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/shiftjistext.h"
#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "platform/platform.h"

namespace d88::info {
namespace {

constexpr const char* kProgramName = "d88info";
constexpr const char* kUsage = "Usage: d88info [--tracks] FILE...\n";
constexpr const char* kHelp =
    "Shows what each disk of D88 image files holds: its place, size, media type and\n"
    "name, its tracks and the faults of its layout, and for the first disk whether\n"
    "d88cut recognises it as Disk A and how many bytes of each file it would read.\n"
    "\n"
    "  --tracks   also list every present track: C and H of its records, their\n"
    "             count, R numbers and size codes\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when a file could not be opened or\n"
    "the output could not be written, 2 for a wrong command line.\n";

// The track table starts at this offset of a disk header, 4 bytes per entry;
// with all 164 entries it ends where the header does.
constexpr std::int64_t kTrackTableOffset = 0x20;
constexpr std::int64_t kTrackEntrySize = 4;
constexpr std::int64_t kDiskHeaderSize = 0x2B0;

// A count field claims at most 65,535 sectors; one record more than that
// shows a track that no count can describe, so the listing stops there.
constexpr int kMaxRecords = 0x10000;

struct MediaName {
    int type;
    const char* name;
};

constexpr MediaName kMediaNames[] = {
    {0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}, {0x30, "1D"}, {0x40, "1DD"},
};

// What the records of one present track hold.
struct TrackSummary {
    int index = 0;
    int records = 0;
    std::set<int> cylinders;
    std::set<int> heads;
    std::set<int> recordNumbers;
    std::set<int> sizeCodes;
    std::set<int> claimedCounts;
};

// The tracks of the current disk and what is wrong with its layout.
struct DiskSummary {
    int tableEntries = D88Image::kTrackCount;
    std::vector<TrackSummary> tracks;
    std::int64_t sectors = 0;
    // How many records carry each size code.
    std::int64_t sizeCodeUse[256] = {};
    std::set<int> beyondSize;
    std::set<int> countsDisagree;
};

// The reader of the file being shown; it holds one file at a time.
D88Image image;

// Every cut is read into this buffer, as d88cut reads it.
std::uint8_t cutBuffer[diska::kCutBufferBytes];

// The records of the track being summarised.
std::vector<SectorRecord> records(kMaxRecords);

const char* mediaName(int type) {
    for (const MediaName& media : kMediaNames) {
        if (media.type == type) {
            return media.name;
        }
    }
    return "unknown";
}

std::string counted(std::int64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Sorted numbers as compact ranges, such as "1-4,6,9-16".
std::string ranges(const std::set<int>& numbers) {
    std::string text;
    for (auto it = numbers.begin(); it != numbers.end();) {
        const int first = *it;
        int last = first;
        while (++it != numbers.end() && *it == last + 1) {
            last = *it;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(first);
        if (last != first) {
            text += '-' + std::to_string(last);
        }
    }
    return text;
}

std::string tracksText(const std::set<int>& tracks) {
    return (tracks.size() == 1 ? "track " : "tracks ") + ranges(tracks);
}

// The number of track table entries that are offsets. A track that starts
// inside the table ends it there: the entries from that point on are the
// bytes of the track's first record. Each entry is judged by the entries
// before it only, since those record bytes, read as offsets, could otherwise
// end the table sooner.
int tableEntries() {
    std::int64_t firstTrack = kDiskHeaderSize;
    for (int t = 0; t < D88Image::kTrackCount; ++t) {
        if (kTrackTableOffset + kTrackEntrySize * (t + 1) > firstTrack) {
            return t;
        }
        const std::int32_t offset = image.trackOffset(t);
        if (offset > 0) {
            firstTrack = std::min<std::int64_t>(firstTrack, offset);
        }
    }
    return D88Image::kTrackCount;
}

// The bytes of a present track reach to the next track that starts after it,
// or to the end of the disk.
std::int64_t trackBytes(int track, int entries) {
    const std::int32_t start = image.trackOffset(track);
    std::int64_t end = image.diskSize();
    for (int t = 0; t < entries; ++t) {
        const std::int32_t offset = image.trackOffset(t);
        if (image.trackUsable(t) && offset > start) {
            end = std::min<std::int64_t>(end, offset);
        }
    }
    return end - start;
}

TrackSummary summariseTrack(int track, int entries, DiskSummary& disk) {
    TrackSummary summary;
    summary.index = track;
    summary.records =
        image.listRecords(track, trackBytes(track, entries), records.data(), kMaxRecords);
    for (int i = 0; i < summary.records; ++i) {
        const SectorRecord& record = records[static_cast<std::size_t>(i)];
        summary.cylinders.insert(record.id.c);
        summary.heads.insert(record.id.h);
        summary.recordNumbers.insert(record.id.r);
        summary.sizeCodes.insert(record.id.n);
        summary.claimedCounts.insert(record.sectorCount);
        ++disk.sizeCodeUse[record.id.n];
    }
    return summary;
}

bool countsDisagree(const TrackSummary& track) {
    return std::any_of(track.claimedCounts.begin(), track.claimedCounts.end(),
                       [&](int count) { return count != track.records; });
}

DiskSummary summariseDisk() {
    DiskSummary disk;
    disk.tableEntries = tableEntries();
    for (int t = 0; t < disk.tableEntries; ++t) {
        if (image.trackUsable(t)) {
            disk.tracks.push_back(summariseTrack(t, disk.tableEntries, disk));
            const TrackSummary& track = disk.tracks.back();
            disk.sectors += track.records;
            if (countsDisagree(track)) {
                disk.countsDisagree.insert(t);
            }
        } else if (image.trackOffset(t) != 0) {
            disk.beyondSize.insert(t);
        }
    }
    return disk;
}

void printTrack(const TrackSummary& track) {
    std::printf("    track %3d: ", track.index);
    if (track.records == 0) {
        std::printf("0 sectors\n");
        return;
    }
    std::printf("C %s H %s, %s", ranges(track.cylinders).c_str(), ranges(track.heads).c_str(),
                counted(track.records, "sector").c_str());
    if (countsDisagree(track)) {
        std::printf(" (headers claim %s)", ranges(track.claimedCounts).c_str());
    }
    std::printf(", R %s, N %s\n", ranges(track.recordNumbers).c_str(),
                ranges(track.sizeCodes).c_str());
}

// Says whether d88cut recognises the current disk as Disk A and, if so, how
// many bytes of each file come from it. The reads are d88cut's own: the boot
// sector into a buffer that starts zero, every cut through readRun.
void printDiskA() {
    std::uint8_t boot[diska::kBootSectorBytes] = {};
    const int got =
        image.readSector(diska::kBootTrack, diska::kBootCylinder, diska::kBootHead,
                         diska::kBootRecord, diska::kBootSizeCode, boot, diska::kBootSectorBytes);
    if (!diska::isDiskA(boot)) {
        std::printf("    d88cut: not Disk A: ");
        if (got == 0) {
            std::printf("the boot sector (track %d C %d H %d R %d N %d) is missing or empty\n",
                        diska::kBootTrack, diska::kBootCylinder, diska::kBootHead,
                        diska::kBootRecord, diska::kBootSizeCode);
        } else if (static_cast<std::size_t>(got) <
                   diska::kSignatureStart + diska::kSignatureBytes) {
            std::printf("the boot sector holds only %s\n", counted(got, "byte").c_str());
        } else {
            std::printf("boot sector bytes %zu-%zu are \"", diska::kSignatureStart,
                        diska::kSignatureStart + diska::kSignatureBytes - 1);
            console::writeShiftJis(stdout, std::string_view(reinterpret_cast<const char*>(boot) +
                                                                diska::kSignatureStart,
                                                            diska::kSignatureBytes));
            std::printf("\"\n");
        }
        return;
    }
    std::printf("    d88cut: Disk A recognised\n");
    for (const diska::CutEntry& cut : diska::cutTable) {
        const int total = cut.skip + cut.length;
        const int got = image.readRun(cut.track, cut.c, cut.h, cut.r, cut.n, cutBuffer, total);
        const int fromDisk = got > cut.skip ? got - cut.skip : 0;
        std::printf("      %-7s %5d of %5d bytes", cut.name, fromDisk, cut.length);
        if (got < total) {
            // The run read got / chunk whole sectors and stopped at the next.
            const int chunk = 128 << cut.n;
            SectorAddress at{cut.track, cut.c, cut.h, cut.r, cut.n};
            for (int i = 0; i < got / chunk; ++i) {
                at = image.nextInRun(at);
            }
            const int held = image.readSector(at.track, at.c, at.h, at.r, at.n, cutBuffer,
                                              std::min(chunk, total - got));
            std::printf(", first missing: track %d C %d H %d R %d", at.track, at.c, at.h, at.r);
            if (held > 0) {
                std::printf(" (short: %s)", counted(held, "byte").c_str());
            }
        }
        std::printf("\n");
    }
}

// The file's size, to tell whether a disk runs past its end; 0 when it cannot
// be told.
std::uintmax_t fileSize(const char* path) {
    std::error_code error;
    // The name is UTF-8 on Windows, which u8path knows; elsewhere it is kept
    // as it is.
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    return error ? 0 : size;
}

void printDisk(int index, std::uintmax_t fileBytes, bool listTracks) {
    if (!image.selectDisk(index)) {
        std::printf("  disk %d: its header cannot be read\n", index);
        return;
    }
    const std::int32_t size = image.diskSize();
    const std::uint32_t sizeField = static_cast<std::uint32_t>(size);
    std::printf("  disk %d: offset %lld, size %lu", index,
                static_cast<long long>(image.diskOffset()), static_cast<unsigned long>(sizeField));
    // A field of 2 GiB or more is a negative size to the reader.
    if (size < 0) {
        std::printf(" (read as %ld)", static_cast<long>(size));
    }
    std::printf(", media %s (0x%02X), name \"", mediaName(image.mediaType()), image.mediaType());
    console::writeShiftJis(stdout, image.diskName());
    std::printf("\"\n");

    const DiskSummary disk = summariseDisk();
    std::printf("    %s present, %s",
                counted(static_cast<std::int64_t>(disk.tracks.size()), "track").c_str(),
                counted(disk.sectors, "sector").c_str());
    if (disk.sectors > 0) {
        // The most used size code; of equally used ones the smallest.
        const std::int64_t* usual =
            std::max_element(std::begin(disk.sizeCodeUse), std::end(disk.sizeCodeUse));
        std::printf(", usual size code %d", static_cast<int>(usual - disk.sizeCodeUse));
    }
    std::printf("\n");

    if (disk.tableEntries < D88Image::kTrackCount) {
        std::printf("    anomaly: the track table holds %d entries; entries %d-%d are skipped\n",
                    disk.tableEntries, disk.tableEntries, D88Image::kTrackCount - 1);
    }
    if (!disk.beyondSize.empty()) {
        std::printf("    anomaly: track offset beyond the disk size: %s\n",
                    tracksText(disk.beyondSize).c_str());
    }
    const std::uintmax_t diskEnd = static_cast<std::uintmax_t>(image.diskOffset()) + sizeField;
    if (fileBytes > 0 && diskEnd > fileBytes) {
        std::printf("    anomaly: the disk size runs %ju bytes past the end of the file\n",
                    diskEnd - fileBytes);
    }
    if (!disk.countsDisagree.empty()) {
        std::printf("    anomaly: sector count differs from the records found: %s\n",
                    tracksText(disk.countsDisagree).c_str());
    }
    if (index == 0) {
        printDiskA();
    }
    if (listTracks) {
        for (const TrackSummary& track : disk.tracks) {
            printTrack(track);
        }
    }
}

// Shows one file. Returns false when it cannot be opened.
bool printFile(const char* path, bool listTracks) {
    errno = 0;
    if (!image.open(path)) {
        const int error = errno;
        std::fprintf(stderr, "%s: ", kProgramName);
        console::writeCommandLineText(stderr, path);
        std::fprintf(stderr, ": cannot open: %s\n", std::strerror(error));
        return false;
    }
    const std::uintmax_t fileBytes = fileSize(path);
    console::writeCommandLineText(stdout, path);
    std::printf(": %s\n", counted(image.diskCount(), "disk").c_str());
    for (int index = 0; index < image.diskCount(); ++index) {
        printDisk(index, fileBytes, listTracks);
    }
    return true;
}

int wrongCommandLine(const char* what, const char* argument) {
    std::fprintf(stderr, "%s: %s", kProgramName, what);
    console::writeCommandLineText(stderr, argument);
    std::fprintf(stderr, "\n%s", kUsage);
    return 2;
}

int run(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    bool listTracks = false;
    bool optionsEnded = false;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            paths.push_back(argv[i]);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--tracks") {
            listTracks = true;
        } else if (argument == "--help") {
            std::printf("%s\n%s", kUsage, kHelp);
            return 0;
        } else if (argument == "--version") {
            std::printf("%s %s\n", kProgramName, D88INFO_VERSION);
            return 0;
        } else {
            return wrongCommandLine("unknown option: ", argv[i]);
        }
    }
    if (paths.empty()) {
        return wrongCommandLine("no file named", "");
    }

    image.setSectorRange(diska::kFirstSector, diska::kLastSector);
    int status = 0;
    for (const char* path : paths) {
        if (!printFile(path, listTracks)) {
            status = 1;
        }
        // Flushing after each file keeps the report of a file ahead of the
        // message about the next, and finds a failed write at once.
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write the output: %s\n", kProgramName,
                         std::strerror(errno));
            return 1;
        }
    }
    return status;
}

}  // namespace
}  // namespace d88::info

#ifdef _WIN32
// Windows passes the command line in wide characters, so that any path
// arrives whole.
int wmain(int argc, wchar_t** argv) {
    d88::platform::Utf8Arguments arguments(argc, argv);
    return d88::info::run(argc, arguments.argv());
}
#else
int main(int argc, char** argv) { return d88::info::run(argc, argv); }
#endif
