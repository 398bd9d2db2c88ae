// SPDX-License-Identifier: MIT
#include "report/filesreport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/text.h"
#include "report/jsonwriter.h"
#include "report/sentences.h"

namespace d88::report {

namespace {

using n88basic::Entry;
using n88basic::FileSystem;
using n88basic::FileType;
using n88basic::Layout;
using n88basic::Problem;
using n88basic::ProblemKind;
using n88basic::Verdict;

// Visits the layouts that a disk of `mediaType` is read in.
template <typename Visit>
void forLayoutsOf(int mediaType, Visit visit) {
    // Goes through kLayouts in table order and calls visit for each match, so a media type shared
    // by several layouts gives several calls, and one that no layout reads gives none.
    for (const Layout& layout : n88basic::kLayouts) {
        if (n88basic::readsMediaType(layout, mediaType)) {
            visit(layout);
        }
    }
}

// Where a layout keeps each of its FAT copies: "track 37 C 18 H 1 R 14-16".
std::string fatPlace(const Layout& layout) {
    // The phrase for the first copy's sector ends with its R number, so adding "-" and the last
    // copy's sector turns it into a range: 14 and 16 give "R 14-16". The sectors between are not
    // looked at, so the text holds for copies in consecutive sectors.
    const SectorAddress first{layout.systemTrack, layout.systemCylinder, layout.systemHead,
                              layout.fatSectors[0], layout.sizeCode};
    return sectorPhrase(first) + "-" + std::to_string(layout.fatSectors[n88basic::kFatCopies - 1]);
}

// The FAT copy, from 1, that the system track's record `r` holds; 0 for none.
int fatCopyOf(const Layout& layout, int r) {
    // Compares the record number alone, so r has to come from a sector of the system track; the
    // same number on another track would match as well.
    for (int copy = 0; copy < n88basic::kFatCopies; ++copy) {
        if (layout.fatSectors[copy] == r) {
            return copy + 1;
        }
    }
    return 0;
}

std::string clusterText(int cluster) { return "cluster " + hexByte(cluster); }

// "track 37 C 18 H 1 R 14, stored plain".
std::string storedSector(const Problem& problem) {
    return sectorPhrase(problem.sector) + ", stored " + storedStateWords(problem.state);
}

// The bytes of a file that a problem concerns, "bytes 2048-2303: ", or
// nothing for a problem of no bytes.
std::string bytesText(const Problem& problem) {
    // The range is half open: end is one past the last byte, and end equal to begin means no bytes
    // at all.
    if (problem.end <= problem.begin) {
        return {};
    }
    if (problem.end - problem.begin == 1) {
        return "byte " + std::to_string(problem.begin) + ": ";
    }
    // The last byte is end - 1, so begin 2048 and end 2304 print as "bytes 2048-2303: ".
    return "bytes " + std::to_string(problem.begin) + "-" + std::to_string(problem.end - 1) + ": ";
}

// The entry with directory index `index`, by its host name and index.
std::string entryText(const FileSystem& fileSystem, int index) {
    // Looks for the directory index stored in the entry, not for a position in the vector, as the
    // two need not agree.
    for (const Entry& entry : fileSystem.entries) {
        if (entry.index == index) {
            return entry.hostName + " (entry " + std::to_string(index) + ")";
        }
    }
    // No listed entry has this index; the number alone still tells which one is meant.
    return "entry " + std::to_string(index);
}

// Where a chain fault lies: the FAT copy read for a FAT value, the entry's
// directory sector for its first cluster.
std::string chainPlace(const FileSystem& fileSystem, const Problem& problem) {
    // A negative cluster means that the faulty link is the directory entry's own, with no FAT
    // value before it; problem.sector is then a sector of the directory, and looking it up as a
    // FAT copy would be meaningless.
    if (problem.cluster < 0) {
        return " (directory, " + storedSector(problem) + ")";
    }
    return " (FAT copy " + std::to_string(fatCopyOf(*fileSystem.layout, problem.sector.r)) + ", " +
           storedSector(problem) + ")";
}

// What the cluster that a link leads to is, as "cluster 0x20, " goes on:
// "which is free".
std::string linkTarget(const FileSystem& fileSystem, const Problem& problem) {
    // chainSentence words kLinkToNoCluster and kLastCountTooLarge itself and returns before it
    // gets here, so of the kinds that problemSentence passes on, kFirstClusterOutOfRange is the
    // one that takes the default.
    switch (problem.kind) {
        case ProblemKind::kCycle:
            return "which the file holds already";
        case ProblemKind::kFreeClusterInChain:
            return "which is free";
        case ProblemKind::kReservedClusterInChain:
            return "which is reserved";
        case ProblemKind::kSharedCluster:
            return "which " + entryText(fileSystem, problem.otherEntry) + " holds";
        default:
            return "which is no cluster of the disk";
    }
}

// Words a fault in a file's chain of clusters. problem.cluster is the cluster whose FAT value is
// at fault, or negative when the fault is in the entry's first cluster, and problem.value is the
// faulty value itself. Two kinds have sentences of their own; the others share a frame that
// linkTarget completes. The layout must be set, since the place and the sector counts come from
// it.
std::string chainSentence(const FileSystem& fileSystem, const Problem& problem) {
    const std::string place = chainPlace(fileSystem, problem);
    switch (problem.kind) {
        case ProblemKind::kLinkToNoCluster:
            return "the FAT links " + clusterText(problem.cluster) + " to " +
                   hexByte(problem.value) + ", which is no cluster; the file ends with " +
                   clusterText(problem.cluster) + place;
        // A last cluster's FAT value is kFatLastBase plus the number of sectors used. With 26
        // sectors to a cluster, a value of kFatLastBase + 30 reads "using 30 of its 26 sectors".
        case ProblemKind::kLastCountTooLarge:
            return "the FAT marks " + clusterText(problem.cluster) + " as the last, using " +
                   std::to_string(problem.value - n88basic::kFatLastBase) + " of its " +
                   std::to_string(fileSystem.layout->sectorsPerCluster) + " sectors (" +
                   hexByte(problem.value) + "); the file holds it whole" + place;
        default:
            break;
    }
    // The entry's own link: the file holds nothing.
    if (problem.cluster < 0) {
        // There is no earlier cluster to name as the file's end, so this sentence speaks of the
        // first cluster and calls the file empty.
        return "its first cluster is " + hexByte(problem.value) + ", " +
               linkTarget(fileSystem, problem) + "; the file is empty" + place;
    }
    return "the FAT links " + clusterText(problem.cluster) + " to " + clusterText(problem.value) +
           ", " + linkTarget(fileSystem, problem) + "; the file ends with " +
           clusterText(problem.cluster) + place;
}

// Adds to a fault in a FAT sector whether it touches the copy in use. `what` describes the sector
// and its fault, and goes between the copy's number and that verdict.
std::string fatSectorSentence(const FileSystem& fileSystem, const Problem& problem,
                              const std::string& what) {
    const int copy = fatCopyOf(*fileSystem.layout, problem.sector.r);
    // fatCopy counts from 0 and fatCopyOf from 1; without the + 1 the comparison below would pick
    // the wrong copy. With fatCopy 0, a fault in copy 2 ends with "copy 1 is read".
    const int read = fileSystem.fatCopy + 1;
    return "FAT copy " + std::to_string(copy) + ", " + what + "; " +
           (copy == read ? "it is the copy read, as the image holds it"
                         : "copy " + std::to_string(read) + " is read");
}

void writeProblems(console::Text& out, const char* indent, const FileSystem& fileSystem,
                   const std::vector<Problem>& problems) {
    for (const Problem& problem : problems) {
        // The sentence may name an entry, whose host name is shown as a file
        // name is.
        out << indent << "problem: ";
        out.commandLine(problemSentence(fileSystem, problem));
        out << '\n';
    }
}

// The names have at most seven letters, the width of the type column in writeDisk; a longer one
// would push the rest of its row to the right.
const char* typeName(FileType type) {
    switch (type) {
        case FileType::kAscii:
            return "ascii";
        case FileType::kBasic:
            return "basic";
        case FileType::kMachine:
            return "machine";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new type lacks its name.
    return "";
}

// The attribute's flags as letters: W write-protected, P encrypted (saved
// with ",P"), R read after write, "-" for each one not set.
std::string flagsText(std::uint8_t attribute) {
    // A flag keeps its place whether set or not, so the text is three characters wide and the
    // columns after it stay aligned: write-protected and read after write give "W-R".
    std::string flags = "---";
    if ((attribute & n88basic::kAttributeWriteProtected) != 0) {
        flags[0] = 'W';
    }
    if ((attribute & n88basic::kAttributeEncrypted) != 0) {
        flags[1] = 'P';
    }
    if ((attribute & n88basic::kAttributeReadAfterWrite) != 0) {
        flags[2] = 'R';
    }
    return flags;
}

// What the listing says of an entry after its name: the length of a text,
// the addresses of machine code, and a renaming.
std::string entryDetails(const FileSystem& fileSystem, const Entry& entry) {
    std::string details;
    // Puts "; " before every part but the first, so the parts below can be added in any
    // combination.
    const auto add = [&](const std::string& part) {
        details += (details.empty() ? "" : "; ") + part;
    };
    if (entry.type == FileType::kAscii) {
        add(entry.textEnded ? "text " + counted(entry.textLength, "byte") : "no end mark");
    } else if (entry.type == FileType::kMachine) {
        // Two addresses of four digits take 23 characters. Even with eight digits each, the text
        // has 31 and its final zero, which still fits in 40.
        char addresses[40];
        // A negative load address stands for a file that does not hold its addresses; it must not
        // reach the format, which would print it as a large hexadecimal number.
        if (entry.loadAddress >= 0) {
            std::snprintf(addresses, sizeof addresses, "load 0x%04X, end 0x%04X", entry.loadAddress,
                          entry.endAddress);
        } else {
            std::snprintf(addresses, sizeof addresses, "too short for its addresses");
        }
        add(addresses);
    }
    // sameNameAs is the directory index of the entry that has the name already, and negative when
    // there was no clash.
    if (entry.sameNameAs >= 0) {
        add(renamedSentence(fileSystem, entry));
    }
    return details;
}

// Writes one disk and stops at the first obstacle. The order of the checks matters: the file
// system is looked at only once the header has been read, and fileSystemSummary follows the layout
// pointer, so it comes after recognised().
void writeDisk(console::Text& out, const n88basic::DiskFileSystem& disk) {
    out << "  disk " << disk.index << ": ";
    if (!disk.headerRead) {
        out << "cannot read its header: " << errorText(disk.error) << '\n';
        return;
    }
    const FileSystem& fileSystem = disk.fileSystem;
    if (!fileSystem.recognised()) {
        out << "no N88-BASIC file system: " << noFileSystemReason(fileSystem, disk.mediaType)
            << '\n';
        return;
    }
    out << fileSystemSummary(fileSystem) << '\n';
    writeProblems(out, "    ", fileSystem, fileSystem.problems);
    if (fileSystem.entries.empty()) {
        return;
    }
    // The headings are spaced by hand to fit the widths in the format below: 7 for the type, 8 for
    // the attribute with its flags, 7 for the size and 8 for the clusters. Change both together.
    out << "    type    attr       bytes  clusters  name\n";
    for (const Entry& entry : fileSystem.entries) {
        // The arguments go through a printf-style format, so the casts give the size and the count
        // exactly the types that %lld and %d expect.
        out.format("    %-7s 0x%02X %s %7lld  %8d  ", typeName(entry.type), entry.attribute,
                   flagsText(entry.attribute).c_str(), static_cast<long long>(entry.size),
                   static_cast<int>(entry.clusters.size()));
        out.commandLine(entry.hostName);
        if (const std::string details = entryDetails(fileSystem, entry); !details.empty()) {
            out << "  (";
            // The details may hold the host name of another entry, from renamedSentence, so they
            // are written in the same way as the name itself.
            out.commandLine(details);
            out << ")";
        }
        out << '\n';
        writeProblems(out, "      ", fileSystem, entry.problems);
    }
}

// A file that could not be opened writes nothing here, not even its path.
void writeFiles(console::Text& out, const FilesEntry& file) {
    if (file.openError != 0) {
        return;
    }
    out.commandLine(file.path);
    out << ": " << counted(file.diskCount, "disk") << '\n';
    for (const n88basic::DiskFileSystem& disk : file.disks) {
        writeDisk(out, disk);
    }
}

}  // namespace

// Needs a recognised file system, as it reads the layout without a check. Reserved clusters are
// taken off the total: with 160 clusters, 4 of them reserved and 100 free, it says "100 of 156
// clusters free".
std::string fileSystemSummary(const FileSystem& fileSystem) {
    return std::string("N88-BASIC (") + fileSystem.layout->name + "), " +
           counted(static_cast<std::int64_t>(fileSystem.entries.size()), "file") + ", " +
           std::to_string(fileSystem.freeClusters) + " of " +
           std::to_string(fileSystem.layout->clusterCount - fileSystem.reservedClusters) +
           " clusters free";
}

// Explains the verdict in words, and returns an empty string for kN88Basic, where there is nothing
// to explain. mediaType is the disk's own; it selects the layouts whose places are named.
std::string noFileSystemReason(const FileSystem& fileSystem, int mediaType) {
    std::string places;
    const auto add = [&](const std::string& place) {
        places += (places.empty() ? "" : "; ") + place;
    };
    switch (fileSystem.verdict) {
        case Verdict::kN88Basic:
            return {};
        case Verdict::kNoDisk:
            return "no disk";
        case Verdict::kOtherMediaType:
            // Names all the layouts, since the sentence tells which disks would do; the FAT cases
            // below name just the layouts that read this media type.
            for (const Layout& layout : n88basic::kLayouts) {
                add(layout.name);
            }
            return std::string("the media type is ") + mediaName(mediaType) + " (" +
                   hexByte(mediaType) + "), and the file system is read off " + places + " disks";
        case Verdict::kNoFat:
            forLayoutsOf(mediaType, [&](const Layout& layout) {
                add(std::string(layout.name) + ": " + fatPlace(layout));
            });
            return "no copy of the FAT is stored whole (" + places + ")";
        case Verdict::kUnreadable:
            return "cannot read its FAT: " + errorText(fileSystem.readError);
        case Verdict::kSystemTrackNotReserved:
            forLayoutsOf(mediaType, [&](const Layout& layout) {
                add(std::string(layout.name) + ": clusters " + hexByte(layout.systemClusters[0]) +
                    " and " + hexByte(layout.systemClusters[1]));
            });
            return "no copy of the FAT marks the system track reserved (" + places + ")";
    }
    return {};
}

// Turns a problem into the one sentence that both the listing and the JSON document show. Many
// kinds use fileSystem.layout, so it must be set; for a disk's own problems both callers see to
// that by leaving out file systems that are not recognised.
std::string problemSentence(const FileSystem& fileSystem, const Problem& problem) {
    const std::string bytes = bytesText(problem);
    const std::string sector = sectorPhrase(problem.sector);
    const std::string stored = storedSector(problem);
    switch (problem.kind) {
        case ProblemKind::kSectorFlagged:
            return bytes + sector + " stored " + storedStateWords(problem.state) +
                   "; its bytes are as the image holds them";
        // begin is the offset in the file of the first byte that the sector lacks, and the file's
        // sectors start at multiples of sectorBytes, so the remainder is what the sector does
        // hold: begin 2176 with 256-byte sectors gives 128 of 256.
        case ProblemKind::kSectorShort:
            return bytes + stored + ", holds only " +
                   std::to_string(problem.begin % fileSystem.layout->sectorBytes) + " of its " +
                   std::to_string(fileSystem.layout->sectorBytes) +
                   " bytes; zeros stand for the rest";
        case ProblemKind::kSectorMissing:
            return bytes + sector + " is missing; zeros stand for its bytes";
        case ProblemKind::kLinkToNoCluster:
        case ProblemKind::kLastCountTooLarge:
        case ProblemKind::kCycle:
        case ProblemKind::kFreeClusterInChain:
        case ProblemKind::kReservedClusterInChain:
        case ProblemKind::kSharedCluster:
        case ProblemKind::kFirstClusterOutOfRange:
            return bytes + chainSentence(fileSystem, problem);
        // problem.value is what the differing copy holds for the cluster, and fileSystem.fat what
        // the copy read holds. The cluster indexes fat directly, so it must be neither negative
        // nor past its end.
        case ProblemKind::kFatCopiesDiffer:
            return "FAT copy " + std::to_string(fatCopyOf(*fileSystem.layout, problem.sector.r)) +
                   " (" + stored + ") differs from copy " + std::to_string(fileSystem.fatCopy + 1) +
                   ", which is read: " + clusterText(problem.cluster) + " is " +
                   hexByte(problem.value) + " there and " +
                   hexByte(fileSystem.fat[static_cast<std::size_t>(problem.cluster)]) +
                   " in the copy read";
        case ProblemKind::kDirectorySectorFlagged:
            return "the directory's " + sector + " stored " + storedStateWords(problem.state) +
                   "; its entries are read as the image holds them";
        case ProblemKind::kDirectorySectorShort:
            return "the directory's " + stored +
                   ", is short; zeros stand for the rest, and its entries there read as deleted";
        case ProblemKind::kDirectorySectorMissing:
            return "the directory's " + sector + " is missing; its entries read as deleted";
        case ProblemKind::kFatSectorFlagged:
            return fatSectorSentence(fileSystem, problem,
                                     sector + ", stored " + storedStateWords(problem.state));
        case ProblemKind::kFatSectorShort:
            return fatSectorSentence(fileSystem, problem, stored + ", is short");
        case ProblemKind::kFatSectorMissing:
            return fatSectorSentence(fileSystem, problem, sector + ", is missing");
    }
    return {};
}

// Finds the entry that kept the name by its directory index; the result is empty when no entry in
// the list has that index.
std::string renamedSentence(const FileSystem& fileSystem, const Entry& entry) {
    for (const Entry& first : fileSystem.entries) {
        if (first.index == entry.sameNameAs) {
            return "renamed: entry " + std::to_string(first.index) + " has its name, " +
                   first.hostName;
        }
    }
    return {};
}

// The text is built whole in memory and then handed over in one call, whose result tells the
// caller how the writing went.
bool printFiles(std::FILE* out, const FilesEntry& file) {
    console::Text text;
    writeFiles(text, file);
    return console::write(out, text);
}

std::string filesText(const FilesEntry& file) {
    console::Text text;
    writeFiles(text, file);
    return text.bytes();
}

// Builds a JSON object whose "disks" array follows the order of file.disks, with "entries" in the
// order of the directory listing. Neither carries a name or an index, so a reader has to match
// them to their disks and files by position. The sentences come from the same functions as the
// printed listing, so the two agree.
std::string filesSentenceDocument(const FilesEntry& file) {
    std::vector<char> buffer;
    JsonWriter out(buffer);
    // Writes the "problems" key and its array even for an empty list, so disks and entries have
    // the same shape with or without problems.
    const auto problems = [&](const FileSystem& fileSystem, const std::vector<Problem>& list) {
        out.key("problems");
        out.beginArray();
        for (const Problem& problem : list) {
            out.string(problemSentence(fileSystem, problem));
        }
        out.endArray();
    };
    out.beginObject();
    out.key("disks");
    out.beginArray();
    for (const n88basic::DiskFileSystem& disk : file.disks) {
        const FileSystem& fileSystem = disk.fileSystem;
        const bool recognised = disk.headerRead && fileSystem.recognised();
        out.beginObject();
        out.key("fileSystem");
        stringOrNull(out, recognised ? fileSystemSummary(fileSystem) : "");
        out.key("reason");
        // A recognised disk needs no case of its own, as noFileSystemReason returns an empty
        // string for it. With an unread header the verdict is not consulted.
        stringOrNull(out, disk.headerRead ? noFileSystemReason(fileSystem, disk.mediaType) : "");
        // The disk's problems are passed on only when it is recognised, as writeDisk does, because
        // their sentences may need the layout.
        problems(fileSystem, recognised ? fileSystem.problems : std::vector<Problem>());
        out.key("entries");
        out.beginArray();
        for (const Entry& entry : fileSystem.entries) {
            out.beginObject();
            out.key("details");
            stringOrNull(out, entryDetails(fileSystem, entry));
            problems(fileSystem, entry.problems);
            out.endObject();
        }
        out.endArray();
        out.endObject();
    }
    out.endArray();
    out.endObject();
    // The length comes from the writer, not from the vector that it writes into.
    return std::string(buffer.data(), out.size()) + "\n";
}

}  // namespace d88::report
