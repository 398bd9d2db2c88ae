// SPDX-License-Identifier: MIT
#include "n88reference.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace d88::fuzz {

namespace {

using n88basic::Entry;
using n88basic::FileSystem;
using n88basic::FileType;
using n88basic::Problem;
using n88basic::ProblemKind;
using n88basic::SectorCondition;
using n88basic::SectorUse;
using n88basic::Verdict;

// The 2D layout: the system track, its records, and the clusters.
constexpr int kSystemTrack = 37;
constexpr int kFirstDirectoryRecord = 1;
constexpr int kDirectoryRecords = 12;
constexpr int kFatRecords[3] = {14, 15, 16};
constexpr int kClusterCount = 160;
constexpr int kSectorsPerCluster = 8;
constexpr int kSectorsPerTrack = 16;
constexpr int kSectorSize = 256;
// The two clusters of the system track: a track holds 16 / 8 = 2 clusters, so track 37 has 74 and
// 75, 0x4A and 0x4B.
constexpr int kSystemClusterA = 0x4A;
constexpr int kSystemClusterB = 0x4B;
constexpr int kEntryCount = 192;
constexpr int kEntrySize = 16;
constexpr int kClusterSize = kSectorsPerCluster * kSectorSize;

// The media types that D88 names other than 2D's.
constexpr int kOtherMediaTypes[] = {0x10, 0x20, 0x30, 0x40};

// One sector as the reference reader reads it.
struct Sector {
    SectorAddress at{};
    std::uint8_t bytes[kSectorSize] = {};
    int held = 0;
    bool found = false;
    SectorState state{};

    // A sector is whole by the bytes it gave. One that was found but gave fewer than 256, even
    // none, is short; missing means that no record was found.
    SectorCondition condition() const {
        if (held == kSectorSize) {
            return SectorCondition::kWhole;
        }
        return found ? SectorCondition::kShort : SectorCondition::kMissing;
    }
    // Double and high density are the media's.
    bool plain() const {
        return (state.density == 0x00 || state.density == 0x01) && state.deletedMark == 0 &&
               state.status == 0;
    }
};

// Derives the ID from the track, so track 37 is looked for as C 18, H 1. N 1 stands for 256 bytes.
// `bytes` starts as zeros, so what the read does not fill stays zero, and the state keeps its
// initial value unless a sector was flagged.
Sector readSector(const ReferenceReader& reader, int track, int r) {
    Sector sector;
    sector.at = {track, track / 2, track % 2, r, 1};
    const ReadResult got = reader.readSector(sector.at, sector.bytes, kSectorSize);
    sector.held = got.fromFile;
    if (got.flaggedSectors > 0) {
        sector.state = got.firstFlaggedState;
    }
    // A record of its ID that the search comes upon, whatever data it holds.
    sector.found = got.found;
    return sector;
}

Problem problemAt(ProblemKind kind, const Sector& sector) {
    Problem problem;
    problem.kind = kind;
    problem.sector = sector.at;
    problem.state = sector.state;
    return problem;
}

// A missing sector gives that one problem. A sector both flagged and short gives two, flagged
// first, an order that the comparison with the library depends on.
void diskSectorProblems(std::vector<Problem>& out, const Sector& sector, ProblemKind flagged,
                        ProblemKind shortKind, ProblemKind missing) {
    const SectorCondition condition = sector.condition();
    if (condition == SectorCondition::kMissing) {
        out.push_back(problemAt(missing, sector));
        return;
    }
    if (!sector.plain()) {
        out.push_back(problemAt(flagged, sector));
    }
    if (condition == SectorCondition::kShort) {
        out.push_back(problemAt(shortKind, sector));
    }
}

// Below 160 a value links to the next cluster, 0xC1 to 0xC8 end a file with 1 to 8 sectors used,
// 0xFE is reserved and 0xFF free. 0xA0 to 0xC0 and 0xC9 to 0xFD are illegal.
bool legalValue(int value) {
    return value < kClusterCount || (value >= 0xC1 && value <= 0xC8) || value == 0xFE ||
           value == 0xFF;
}

FileType typeOfAttribute(int attribute) {
    if (attribute & 0x80) {
        return FileType::kBasic;
    }
    if (attribute & 0x01) {
        return FileType::kMachine;
    }
    return FileType::kAscii;
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string escapeByte(int byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", byte);
    return text;
}

std::string showByte(int byte) {
    // The percent sign is escaped because it starts an escape itself, and the dot so that the one
    // before the extension is the only one in a host name.
    const std::string refused = "/\\:*?\"<>|%.";
    if (byte >= 0x20 && byte <= 0x7E &&
        refused.find(static_cast<char>(byte)) == std::string::npos) {
        return std::string(1, static_cast<char>(byte));
    }
    if (byte >= 0xA1 && byte <= 0xDF) {
        // 0xA1 to 0xDF map in order to the halfwidth forms U+FF61 to U+FF9F, three bytes each in
        // UTF-8. 0xB1 becomes U+FF71, stored as EF BD B1.
        const int code = 0xFF61 + (byte - 0xA1);
        std::string utf8;
        utf8 += static_cast<char>(0xE0 | (code >> 12));
        utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (code & 0x3F));
        return utf8;
    }
    return escapeByte(byte);
}

// Takes the 9 bytes as 6 of name and 3 of extension, each padded with spaces. Just the trailing
// ones are cut; a space inside a name is kept.
std::string plainHostName(const std::uint8_t* field) {
    int nameLength = 6;
    while (nameLength > 0 && field[nameLength - 1] == ' ') {
        --nameLength;
    }
    int extensionLength = 3;
    while (extensionLength > 0 && field[6 + extensionLength - 1] == ' ') {
        --extensionLength;
    }
    const std::string word = upperCase(std::string(field, field + nameLength));
    // Windows reserves these words in any case and with any extension, so the test uses the
    // upper-cased name alone. Escaping the first byte is enough to break the word: con becomes
    // %63on.
    const bool device =
        word == "CON" || word == "PRN" || word == "AUX" || word == "NUL" ||
        (word.size() == 4 && (word.compare(0, 3, "COM") == 0 || word.compare(0, 3, "LPT") == 0) &&
         word[3] >= '0' && word[3] <= '9');
    std::string name;
    if (nameLength == 0) {
        name = "%20";
    }
    for (int i = 0; i < nameLength; ++i) {
        name += device && i == 0 ? escapeByte(field[i]) : showByte(field[i]);
    }
    if (extensionLength > 0) {
        name += ".";
        for (int i = 0; i < extensionLength; ++i) {
            name += showByte(field[6 + i]);
        }
    }
    return name;
}

// Walks the chain of `entry`, with `taken` the clusters that the files before
// it hold, as cluster and directory index, and gives its fault.
bool walkChain(Entry& entry, const std::vector<std::uint8_t>& fat,
               std::vector<std::pair<int, int>>& taken, Problem& fault) {
    // A true result means that `fault` is filled in. The loop must end, as each round that goes on
    // adds a cluster not yet in `taken`.
    fault.entry = entry.index;
    int link = entry.firstCluster;
    int from = -1;
    // Also guards the index into `fat`. `fault.cluster` stays unset, which tells the caller to
    // blame the directory sector.
    if (link >= kClusterCount) {
        fault.kind = ProblemKind::kFirstClusterOutOfRange;
        fault.value = link;
        return true;
    }
    while (true) {
        int owner = -1;
        for (const auto& [cluster, index] : taken) {
            if (cluster == link) {
                owner = index;
            }
        }
        const int value = fat[static_cast<std::size_t>(link)];
        // The entry's own clusters are in `taken` as well, so meeting one of them is a cycle. This
        // must be tested before the shared case, which would also match.
        if (owner == entry.index) {
            fault.kind = ProblemKind::kCycle;
        } else if (owner >= 0) {
            fault.kind = ProblemKind::kSharedCluster;
            fault.otherEntry = owner;
        } else if (value == 0xFF) {
            fault.kind = ProblemKind::kFreeClusterInChain;
        } else if (value == 0xFE) {
            fault.kind = ProblemKind::kReservedClusterInChain;
        } else {
            // Claimed before its value is judged, so a cluster that ends in a bad value still
            // belongs to the file.
            taken.emplace_back(link, entry.index);
            entry.clusters.push_back(link);
            if (value < kClusterCount) {
                from = link;
                link = value;
                continue;
            }
            if (value >= 0xC1 && value <= 0xC8) {
                entry.lastClusterSectors = value - 0xC0;
                return false;
            }
            // The value does not tell how many sectors are used, so the whole cluster is kept, and
            // the fault covers its bytes: for a third cluster, 4096 to 6144.
            entry.lastClusterSectors = kSectorsPerCluster;
            fault.kind = value >= 0xC9 && value <= 0xCF ? ProblemKind::kLastCountTooLarge
                                                        : ProblemKind::kLinkToNoCluster;
            fault.cluster = link;
            fault.value = value;
            fault.begin = static_cast<std::int64_t>(entry.clusters.size() - 1) * kClusterSize;
            fault.end = fault.begin + kClusterSize;
            return true;
        }
        // The link itself is at fault here, and `from` holds it. With 10 linking to 11 and 11 back
        // to 10, the value is 10, the cluster 11 and the range 2048 to 4096. If the first cluster
        // is refused, `from` is -1 and the file stays empty.
        fault.value = link;
        if (from >= 0) {
            entry.lastClusterSectors = kSectorsPerCluster;
            fault.cluster = from;
            fault.begin = static_cast<std::int64_t>(entry.clusters.size() - 1) * kClusterSize;
            fault.end = fault.begin + kClusterSize;
        }
        return true;
    }
}

}  // namespace

ReferenceFileSystem referenceFileSystem(const ReferenceReader& reader) {
    ReferenceFileSystem out;
    FileSystem& fs = out.fileSystem;
    if (reader.diskOffset() < 0) {
        fs.verdict = Verdict::kNoDisk;
        return out;
    }
    if (std::find(std::begin(kOtherMediaTypes), std::end(kOtherMediaTypes), reader.mediaType()) !=
        std::end(kOtherMediaTypes)) {
        fs.verdict = Verdict::kOtherMediaType;
        return out;
    }

    std::vector<Sector> fats;
    int chosen = -1;
    int fallback = -1;
    bool anyWhole = false;
    for (int copy = 0; copy < 3; ++copy) {
        fats.push_back(readSector(reader, kSystemTrack, kFatRecords[copy]));
        const Sector& fat = fats.back();
        if (fat.held != kSectorSize) {
            continue;
        }
        anyWhole = true;
        if (fat.bytes[kSystemClusterA] != 0xFE || fat.bytes[kSystemClusterB] != 0xFE) {
            continue;
        }
        // The first copy with both system clusters reserved is the fallback; a chosen one must
        // also hold legal values and be stored without flags. If the first copy is flagged and the
        // second is plain and legal, the second wins.
        if (fallback < 0) {
            fallback = copy;
        }
        bool legal = true;
        for (int c = 0; c < kClusterCount; ++c) {
            legal = legal && legalValue(fat.bytes[c]);
        }
        if (chosen < 0 && legal && fat.plain()) {
            chosen = copy;
        }
    }
    if (chosen < 0) {
        chosen = fallback;
    }
    if (chosen < 0) {
        fs.verdict = anyWhole ? Verdict::kSystemTrackNotReserved : Verdict::kNoFat;
        return out;
    }
    fs.verdict = Verdict::kN88Basic;
    fs.fatCopy = chosen;
    const Sector& fatSector = fats[static_cast<std::size_t>(chosen)];
    fs.fat.assign(fatSector.bytes, fatSector.bytes + kClusterCount);
    for (std::uint8_t value : fs.fat) {
        fs.freeClusters += value == 0xFF;
        fs.reservedClusters += value == 0xFE;
    }
    fs.usedClusters = kClusterCount - fs.freeClusters - fs.reservedClusters;

    std::vector<Sector> directory;
    for (int i = 0; i < kDirectoryRecords; ++i) {
        directory.push_back(readSector(reader, kSystemTrack, kFirstDirectoryRecord + i));
        diskSectorProblems(fs.problems, directory.back(), ProblemKind::kDirectorySectorFlagged,
                           ProblemKind::kDirectorySectorShort,
                           ProblemKind::kDirectorySectorMissing);
    }
    // The order of the list is directory sectors, FAT sectors, then differing copies, and it must
    // stay so for the comparison by position.
    for (const Sector& fat : fats) {
        diskSectorProblems(fs.problems, fat, ProblemKind::kFatSectorFlagged,
                           ProblemKind::kFatSectorShort, ProblemKind::kFatSectorMissing);
    }
    fs.fatCopiesAgree = true;
    for (int copy = 0; copy < 3; ++copy) {
        const Sector& fat = fats[static_cast<std::size_t>(copy)];
        if (copy == chosen || fat.held != kSectorSize) {
            continue;
        }
        for (int c = 0; c < kClusterCount; ++c) {
            if (fat.bytes[c] != fs.fat[static_cast<std::size_t>(c)]) {
                Problem problem = problemAt(ProblemKind::kFatCopiesDiffer, fat);
                problem.cluster = c;
                problem.value = fat.bytes[c];
                fs.problems.push_back(problem);
                fs.fatCopiesAgree = false;
                break;
            }
        }
    }

    // Shared by the entries in directory order, so a contested cluster goes to the first entry
    // whose chain reaches it.
    std::vector<std::pair<int, int>> taken;
    std::vector<std::string> baseNames;
    for (int index = 0; index < kEntryCount; ++index) {
        // Entry 37 lies in the third sector, 37 / 16 = 2, at byte 5 * 16 = 80. Where the read
        // filled nothing in, the entries are still zero and are skipped like deleted ones.
        const Sector& sector = directory[static_cast<std::size_t>(index / 16)];
        const std::uint8_t* bytes = sector.bytes + (index % 16) * kEntrySize;
        // Ends the directory: entries after it are ignored, while a deleted one is merely passed
        // over.
        if (bytes[0] == 0xFF) {
            break;
        }
        if (bytes[0] == 0x00) {
            continue;
        }
        Entry entry;
        entry.index = index;
        std::copy(bytes, bytes + 9, entry.nameBytes.begin());
        entry.attribute = bytes[9];
        entry.firstCluster = bytes[10];
        entry.type = typeOfAttribute(entry.attribute);

        Problem fault;
        const bool faulted = walkChain(entry, fs.fat, taken, fault);
        if (faulted) {
            // A FAT value is at fault, or the entry's first cluster.
            const Sector& stored = fault.cluster >= 0 ? fatSector : sector;
            fault.sector = stored.at;
            fault.state = stored.state;
        }

        std::vector<std::uint8_t> file;
        for (std::size_t k = 0; k < entry.clusters.size(); ++k) {
            const int sectors =
                k + 1 < entry.clusters.size() ? kSectorsPerCluster : entry.lastClusterSectors;
            for (int s = 0; s < sectors; ++s) {
                // Sector 3 of cluster 11 is number 91: track 5, R 12, as records count from 1.
                const int number = entry.clusters[k] * kSectorsPerCluster + s;
                const Sector data =
                    readSector(reader, number / kSectorsPerTrack, number % kSectorsPerTrack + 1);
                const std::int64_t offset = static_cast<std::int64_t>(file.size());
                entry.sectors.push_back({data.at, data.state, data.condition(), data.held, offset});
                // Adds 256 bytes even for a short or missing sector, so the offsets of later
                // sectors hold.
                file.insert(file.end(), data.bytes, data.bytes + kSectorSize);
                Problem problem = problemAt(ProblemKind::kSectorMissing, data);
                problem.entry = index;
                if (data.condition() == SectorCondition::kMissing) {
                    problem.begin = offset;
                    problem.end = offset + kSectorSize;
                    entry.problems.push_back(problem);
                    continue;
                }
                // The two ranges meet at the bytes held: with 100 held at offset 256, the flagged
                // part is 256 to 356 and the short part 356 to 512.
                if (!data.plain()) {
                    problem.kind = ProblemKind::kSectorFlagged;
                    problem.begin = offset;
                    problem.end = offset + data.held;
                    entry.problems.push_back(problem);
                }
                if (data.condition() == SectorCondition::kShort) {
                    problem.kind = ProblemKind::kSectorShort;
                    problem.begin = offset + data.held;
                    problem.end = offset + kSectorSize;
                    entry.problems.push_back(problem);
                }
            }
        }
        if (faulted) {
            entry.problems.push_back(fault);
        }
        entry.size = static_cast<std::int64_t>(file.size());
        if (entry.type == FileType::kAscii) {
            entry.textLength =
                static_cast<std::int64_t>(std::find(file.begin(), file.end(), 0x1A) - file.begin());
            entry.textEnded = entry.textLength < entry.size;
        } else if (entry.type == FileType::kMachine && file.size() >= 4) {
            // Little-endian: the bytes 00 C0 FF C1 give 0xC000 and 0xC1FF.
            entry.loadAddress = file[0] | file[1] << 8;
            entry.endAddress = file[2] | file[3] << 8;
        }

        const std::string base = plainHostName(entry.nameBytes.data());
        int same = 0;
        // Compares the names without marks. `baseNames` and `fs.entries` grow together, so `j`
        // fits both.
        for (std::size_t j = 0; j < baseNames.size(); ++j) {
            if (upperCase(baseNames[j]) == upperCase(base)) {
                if (same == 0) {
                    entry.sameNameAs = fs.entries[j].index;
                }
                ++same;
            }
        }
        entry.hostName = base;
        if (same > 0) {
            const std::size_t dot = base.find('.');
            // Two percent signs in a row cannot come from an escape, which has hex digits after
            // its sign, so a mark stands out. A third GAME.BAS becomes GAME%%3.BAS.
            const std::string mark = "%%" + std::to_string(same + 1);
            entry.hostName = dot == std::string::npos
                                 ? base + mark
                                 : base.substr(0, dot) + mark + base.substr(dot);
        }
        baseNames.push_back(base);
        fs.entries.push_back(entry);
        out.bytes.push_back(file);
    }
    return out;
}

}  // namespace d88::fuzz
