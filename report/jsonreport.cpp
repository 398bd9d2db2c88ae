// SPDX-License-Identifier: MIT
#include "report/jsonreport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/shiftjistext.h"
#include "report/jsonwriter.h"

namespace d88::report {

namespace {

// The version of the document's layout. It grows when a field changes its
// meaning or goes; new fields may come without it.
constexpr int kFormat = 1;

// Scripts match on these strings, so renaming one breaks them just as renaming a field would. The
// switch has no default label, so a compiler that warns of unhandled enumerators points out a kind
// added without a name; the empty string after it answers a value outside the cases.
const char* anomalyName(analysis::AnomalyKind kind) {
    switch (kind) {
        case analysis::AnomalyKind::kShortTrackTable:
            return "short-track-table";
        case analysis::AnomalyKind::kOffsetBeyondDiskSize:
            return "offset-beyond-disk-size";
        case analysis::AnomalyKind::kOffsetNegative:
            return "offset-negative";
        case analysis::AnomalyKind::kDiskPastFileEnd:
            return "disk-past-file-end";
        case analysis::AnomalyKind::kDiskSizeBelowHeader:
            return "disk-size-below-header";
        case analysis::AnomalyKind::kRecordsPastDiskEnd:
            return "records-past-disk-end";
        case analysis::AnomalyKind::kCountsDisagree:
            return "counts-disagree";
        case analysis::AnomalyKind::kSectorErrors:
            return "sectors-with-errors";
        case analysis::AnomalyKind::kDeletedData:
            return "deleted-data";
        case analysis::AnomalyKind::kSingleDensity:
            return "single-density";
        case analysis::AnomalyKind::kIdsOffTrack:
            return "ids-off-track";
        case analysis::AnomalyKind::kDuplicateIds:
            return "duplicate-ids";
    }
    return "";
}

// Scripts read this string to learn why the first disk is not Disk A. For kNoDisk it is, beside
// "recognised", all that writeDiskA writes, so it has to make sense without the fields that follow
// it for the other verdicts.
const char* verdictName(diska::Verdict verdict) {
    switch (verdict) {
        case diska::Verdict::kRecognised:
            return "recognised";
        case diska::Verdict::kNoDisk:
            return "no-disk";
        case diska::Verdict::kBootSectorMissing:
            return "boot-sector-missing";
        case diska::Verdict::kBootSectorUnreadable:
            return "boot-sector-unreadable";
        case diska::Verdict::kBootSectorOtherSizeCode:
            return "boot-sector-other-size-code";
        case diska::Verdict::kBootSectorShort:
            return "boot-sector-short";
        case diska::Verdict::kOtherContents:
            return "other-contents";
    }
    return "";
}

// A number, or null when it is negative: not known or not there.
void numberOrNull(JsonWriter& out, std::int64_t value) {
    // Zero is a value of its own here: 0 is written as 0, and -1 as null. Fields that are filled
    // this way must therefore keep their "not known" below zero.
    if (value >= 0) {
        out.number(value);
    } else {
        out.null();
    }
}

// Writes the key as well as the value, so it is called inside an open object that has no "error"
// yet. `during` says which operation failed, "open" or "read" with the present callers. Only the
// message of the errno goes into the document, not its number.
void writeError(JsonWriter& out, const char* during, int error) {
    out.key("error");
    out.beginObject();
    out.field("during", during);
    out.field("message", errorText(error));
    out.endObject();
}

// The name is taken as an array, not a pointer, because JsonWriter::key works out its length from
// the array's size at compile time. `numbers` may be any range whose elements convert to int; an
// empty one gives [].
template <std::size_t N, typename Numbers>
void writeNumbers(JsonWriter& out, const char (&name)[N], const Numbers& numbers) {
    out.key(name);
    out.beginArray();
    for (const int number : numbers) {
        out.number(number);
    }
    out.endArray();
}

template <std::size_t N>
void writeSet(JsonWriter& out, const char (&name)[N], const analysis::ByteSet& set) {
    // The key is written even for an empty set, which gives [], so a script need not test for the
    // field.
    out.key(name);
    out.beginArray();
    set.forEach([&](int value) { out.number(value); });
    out.endArray();
}

// Counts of a state byte's values: each value, its words when it has them,
// and how many sectors store it.
template <std::size_t N>
void writeValueCounts(JsonWriter& out, const char (&name)[N],
                      const std::vector<analysis::ValueCount>& counts, const char* (*words)(int)) {
    out.key(name);
    out.beginArray();
    for (const analysis::ValueCount& count : counts) {
        out.beginObject();
        // The braces around the value choose the overload: a plain int converts equally well to
        // std::int64_t and to bool, so field() would be ambiguous without them. They also refuse a
        // narrowing conversion, which a cast would let through.
        out.field("value", std::int64_t{count.value});
        // Two cases differ here. Without a `words` function the field "words" is left out of each
        // object, as for the deleted marks; with one that returns null for this value, the field
        // is there and holds null.
        if (words != nullptr) {
            out.key("words");
            if (const char* text = words(count.value)) {
                out.string(text);
            } else {
                out.null();
            }
        }
        out.field("sectors", count.sectors);
        out.endObject();
    }
    out.endArray();
}

// The fields of a sector's ID, inside an object.
void writeId(JsonWriter& out, const SectorId& id) {
    // The fields go straight into the caller's object, beside what it has already written.
    // writeAddress uses the same four keys, so the two must not be called for one object.
    out.field("c", std::int64_t{id.c});
    out.field("h", std::int64_t{id.h});
    out.field("r", std::int64_t{id.r});
    out.field("n", std::int64_t{id.n});
}

// The fields of a sector's stored state, with the words of its status,
// inside an object.
void writeState(JsonWriter& out, const SectorState& state) {
    out.field("density", std::int64_t{state.density});
    out.field("deletedMark", std::int64_t{state.deletedMark});
    out.field("status", std::int64_t{state.status});
    out.key("statusWords");
    // Status 0 gets null whatever statusName returns for it, so "statusWords" holds text only when
    // there is something to remark on. A status that has no words gets null too, and its number
    // stands just before.
    if (const char* words = statusName(state.status); words != nullptr && state.status != 0) {
        out.string(words);
    } else {
        out.null();
    }
}

// A track that holds the records of an earlier one refers to it instead of
// listing them again. Claimed counts too many to be listed are the smallest
// of them, under a name of their own, with how many there are and the
// largest.
void writeTrack(JsonWriter& out, const analysis::TrackReport& track) {
    out.beginObject();
    out.field("index", std::int64_t{track.index});
    // Every track carries "error", null when its read did not fail. The fields after it are
    // written in both cases, so a track with an error still reports what its report holds.
    if (track.error != 0) {
        writeError(out, "read", track.error);
    } else {
        out.key("error");
        out.null();
    }
    out.field("records", std::int64_t{track.records});
    // 0 is a reference like any other, and only a negative value means none. The object ends here
    // for such a track, without the sets, the counts and "flaggedRecords"; a script that wants
    // them follows the reference.
    if (track.sameRecordsAs >= 0) {
        out.field("sameRecordsAs", std::int64_t{track.sameRecordsAs});
        out.endObject();
        return;
    }
    writeSet(out, "cylinders", track.cylinders);
    writeSet(out, "heads", track.heads);
    writeSet(out, "recordNumbers", track.recordNumbers);
    writeSet(out, "sizeCodes", track.sizeCodes);
    // Just one of the two names appears, so a script that finds "claimedCounts" knows that the
    // list is whole. Otherwise the total is the listed ones plus the rest: with 8 in the list and
    // moreClaimedCounts at 5, "distinctClaimedCounts" is 13.
    if (track.moreClaimedCounts == 0) {
        writeNumbers(out, "claimedCounts", track.claimedCounts);
    } else {
        writeNumbers(out, "smallestClaimedCounts", track.claimedCounts);
        out.field("distinctClaimedCounts",
                  static_cast<std::int64_t>(track.claimedCounts.size()) + track.moreClaimedCounts);
        out.field("largestClaimedCount", std::int64_t{track.largestClaimedCount});
    }
    out.field("withErrors", std::int64_t{track.withErrors});
    out.field("deletedData", std::int64_t{track.deletedData});
    out.field("singleDensity", std::int64_t{track.singleDensity});
    writeSet(out, "statuses", track.statuses);
    writeSet(out, "deletedMarks", track.deletedMarks);
    writeSet(out, "densities", track.densities);
    out.field("idsOffTrack", std::int64_t{track.idsOffTrack});
    out.field("duplicateIds", std::int64_t{track.duplicateIds});
    out.key("flaggedRecords");
    out.beginArray();
    for (const analysis::FlaggedRecord& record : track.flaggedRecords) {
        out.beginObject();
        out.field("position", std::int64_t{record.position});
        // The ID and the state become fields of the record's own object, next to "position". Their
        // keys do not overlap, which a key added to either helper has to respect.
        writeId(out, record.id);
        writeState(out, record.state);
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

// The fields of a sector's address, inside an object.
void writeAddress(JsonWriter& out, const SectorAddress& at) {
    // Like writeId, this opens no object. The callers that go on with writeState rely on the two
    // sets of keys being distinct, since both land in one object.
    out.field("track", std::int64_t{at.track});
    out.field("c", std::int64_t{at.c});
    out.field("h", std::int64_t{at.h});
    out.field("r", std::int64_t{at.r});
    out.field("n", std::int64_t{at.n});
}

// Serves two fields: writeFileSystem writes the name for kN88Basic as the "kind" of a recognised
// file system, and the others as "fileSystemReason". A new verdict needs a name that reads well in
// the field it ends up in.
const char* fileSystemReasonName(n88basic::Verdict verdict) {
    switch (verdict) {
        case n88basic::Verdict::kN88Basic:
            return "n88-basic";
        case n88basic::Verdict::kNoDisk:
            return "no-disk";
        case n88basic::Verdict::kOtherMediaType:
            return "other-media-type";
        case n88basic::Verdict::kNoFat:
            return "no-fat";
        case n88basic::Verdict::kUnreadable:
            return "unreadable";
        case n88basic::Verdict::kSystemTrackNotReserved:
            return "system-track-not-reserved";
    }
    return "";
}

// One set of names covers the problems of a disk and those of a file, since writeProblem calls
// this for both. Which of the two a problem belongs to shows from the list that it stands in.
const char* problemKindName(n88basic::ProblemKind kind) {
    using n88basic::ProblemKind;
    switch (kind) {
        case ProblemKind::kSectorFlagged:
            return "sector-flagged";
        case ProblemKind::kSectorShort:
            return "sector-short";
        case ProblemKind::kSectorMissing:
            return "sector-missing";
        case ProblemKind::kLinkToNoCluster:
            return "link-to-no-cluster";
        case ProblemKind::kLastCountTooLarge:
            return "last-count-too-large";
        case ProblemKind::kCycle:
            return "cycle";
        case ProblemKind::kFreeClusterInChain:
            return "free-cluster-in-chain";
        case ProblemKind::kReservedClusterInChain:
            return "reserved-cluster-in-chain";
        case ProblemKind::kSharedCluster:
            return "shared-cluster";
        case ProblemKind::kFirstClusterOutOfRange:
            return "first-cluster-out-of-range";
        case ProblemKind::kFatCopiesDiffer:
            return "fat-copies-differ";
        case ProblemKind::kDirectorySectorFlagged:
            return "directory-sector-flagged";
        case ProblemKind::kDirectorySectorShort:
            return "directory-sector-short";
        case ProblemKind::kDirectorySectorMissing:
            return "directory-sector-missing";
        case ProblemKind::kFatSectorFlagged:
            return "fat-sector-flagged";
        case ProblemKind::kFatSectorShort:
            return "fat-sector-short";
        case ProblemKind::kFatSectorMissing:
            return "fat-sector-missing";
    }
    return "";
}

const char* fileTypeName(n88basic::FileType type) {
    switch (type) {
        case n88basic::FileType::kAscii:
            return "ascii";
        case n88basic::FileType::kBasic:
            return "basic";
        case n88basic::FileType::kMachine:
            return "machine";
    }
    return "";
}

// "whole" does reach the document: writeEntry also lists a sector that is whole but whose stored
// state is not plain.
const char* conditionName(n88basic::SectorCondition condition) {
    switch (condition) {
        case n88basic::SectorCondition::kWhole:
            return "whole";
        case n88basic::SectorCondition::kShort:
            return "short";
        case n88basic::SectorCondition::kMissing:
            return "missing";
    }
    return "";
}

// A problem of the disk, or of a file with `fileBytes`, which gives the
// bytes of the file that it concerns.
void writeProblem(JsonWriter& out, const n88basic::Problem& problem, bool fileBytes) {
    out.beginObject();
    out.field("kind", problemKindName(problem.kind));
    // A disk's problem has no file whose bytes could be counted, so the two fields are left out
    // rather than written as null.
    if (fileBytes) {
        out.field("begin", problem.begin);
        out.field("end", problem.end);
    }
    // These three numbers do not apply to every kind of problem. The keys are written all the
    // same, with null for a negative number, so that every problem has the same shape.
    out.key("cluster");
    numberOrNull(out, problem.cluster);
    out.key("value");
    numberOrNull(out, problem.value);
    out.key("otherEntry");
    numberOrNull(out, problem.otherEntry);
    // The address and the state get an object of their own here, which keeps "status" and the like
    // apart from the problem's own fields. It is written whatever the kind is.
    out.key("sector");
    out.beginObject();
    writeAddress(out, problem.sector);
    writeState(out, problem.state);
    out.endObject();
    out.endObject();
}

void writeProblems(JsonWriter& out, const std::vector<n88basic::Problem>& problems,
                   bool fileBytes) {
    out.key("problems");
    out.beginArray();
    for (const n88basic::Problem& problem : problems) {
        writeProblem(out, problem, fileBytes);
    }
    out.endArray();
}

// The fields "fileSystem", null when the disk holds none, and
// "fileSystemReason", why not, or null.
void writeFileSystem(JsonWriter& out, const n88basic::FileSystem& fileSystem) {
    // Both keys are always written, and one of the two is null: a recognised file system has no
    // reason, and a reason stands where there is no file system.
    out.key("fileSystem");
    // This return has to come before the fields below, which follow the `layout` pointer; it is
    // followed only for a recognised file system.
    if (!fileSystem.recognised()) {
        out.null();
        out.field("fileSystemReason", fileSystemReasonName(fileSystem.verdict));
        return;
    }
    out.beginObject();
    out.field("kind", fileSystemReasonName(fileSystem.verdict));
    out.field("layout", fileSystem.layout->name);
    out.field("fatCopy", std::int64_t{fileSystem.fatCopy});
    out.field("fatCopiesAgree", fileSystem.fatCopiesAgree);
    out.field("clusters", std::int64_t{fileSystem.layout->clusterCount});
    out.field("freeClusters", std::int64_t{fileSystem.freeClusters});
    out.field("reservedClusters", std::int64_t{fileSystem.reservedClusters});
    out.field("usedClusters", std::int64_t{fileSystem.usedClusters});
    // The number of entries is given here as well because writeDisk writes this object without
    // listing the entries; only writeFilesDisk adds the list.
    out.field("files", static_cast<std::int64_t>(fileSystem.entries.size()));
    writeProblems(out, fileSystem.problems, false);
    out.endObject();
    out.key("fileSystemReason");
    out.null();
}

void writeEntry(JsonWriter& out, const n88basic::Entry& entry) {
    out.beginObject();
    out.field("index", std::int64_t{entry.index});
    out.field("name", entry.hostName);
    // The bytes of the name as the entry holds them, next to the host name made for it. With the
    // hex a script can compare names exactly, without depending on how the text was converted.
    out.field("nameBytes",
              hexText(std::string_view(reinterpret_cast<const char*>(entry.nameBytes.data()),
                                       entry.nameBytes.size())));
    out.field("attribute", std::int64_t{entry.attribute});
    out.field("type", fileTypeName(entry.type));
    // The three booleans are single bits picked out of the attribute byte. "attribute" above keeps
    // the whole byte, so bits without a boolean of their own are still in the document.
    out.field("writeProtected", (entry.attribute & n88basic::kAttributeWriteProtected) != 0);
    out.field("encrypted", (entry.attribute & n88basic::kAttributeEncrypted) != 0);
    out.field("readAfterWrite", (entry.attribute & n88basic::kAttributeReadAfterWrite) != 0);
    out.field("firstCluster", std::int64_t{entry.firstCluster});
    writeNumbers(out, "clusters", entry.clusters);
    out.field("lastClusterSectors", std::int64_t{entry.lastClusterSectors});
    out.field("size", entry.size);
    const bool ascii = entry.type == n88basic::FileType::kAscii;
    out.key("textLength");
    numberOrNull(out, entry.textLength);
    out.key("textEnded");
    // False has a meaning only for an ASCII file, so the other types get null and a script cannot
    // take their false for a finding. The numbers around it need no such test, because a negative
    // one already becomes null.
    if (ascii) {
        out.boolean(entry.textEnded);
    } else {
        out.null();
    }
    out.key("loadAddress");
    numberOrNull(out, entry.loadAddress);
    out.key("endAddress");
    numberOrNull(out, entry.endAddress);
    out.key("sameNameAs");
    numberOrNull(out, entry.sameNameAs);
    out.field("whole", entry.whole());
    // The sectors stored whole and plain follow from the clusters; the
    // others are listed.
    out.key("unsoundSectors");
    out.beginArray();
    for (const n88basic::SectorUse& use : entry.sectors) {
        // Both conditions must hold for a sector to be passed over. One that is whole but stored
        // with an error or a mark is listed with the condition "whole", and one that is short or
        // missing is listed even when its state is plain. An empty list thus means that every
        // sector of the entry is whole and plain.
        if (use.condition == n88basic::SectorCondition::kWhole && use.state.plain()) {
            continue;
        }
        out.beginObject();
        writeAddress(out, use.at);
        writeState(out, use.state);
        out.field("condition", conditionName(use.condition));
        out.field("held", std::int64_t{use.held});
        out.field("offset", use.offset);
        out.endObject();
    }
    out.endArray();
    writeProblems(out, entry.problems, true);
    out.endObject();
}

void writeFilesDisk(JsonWriter& out, const n88basic::DiskFileSystem& disk) {
    out.beginObject();
    out.field("index", std::int64_t{disk.index});
    out.field("headerRead", disk.headerRead);
    // With no header there is nothing to say of the media or the files, so the object ends after
    // "error" and has none of the later keys. A script should look at "headerRead" first. A disk
    // whose header was read has no "error" key.
    if (!disk.headerRead) {
        writeError(out, "read", disk.error);
        out.endObject();
        return;
    }
    out.field("mediaType", std::int64_t{disk.mediaType});
    writeFileSystem(out, disk.fileSystem);
    out.key("entries");
    out.beginArray();
    for (const n88basic::Entry& entry : disk.fileSystem.entries) {
        writeEntry(out, entry);
    }
    out.endArray();
    out.endObject();
}

// Chosen over the FileEntry overload by the argument's type when JsonPrinter::printFile is
// instantiated, so both must keep the same name and parameters.
void writeFile(JsonWriter& out, const FilesEntry& file) {
    out.beginObject();
    writePath(out, file.path);
    if (file.openError != 0) {
        writeError(out, "open", file.openError);
        out.endObject();
        return;
    }
    // Unlike a failed open, a failed read does not end the object: the disks that were read before
    // or despite it still follow.
    if (file.readError != 0) {
        writeError(out, "read", file.readError);
    } else {
        out.key("error");
        out.null();
    }
    // Not always the length of "disks": when one disk of an image that holds three was chosen,
    // this is 3 and the array has one element.
    out.field("diskCount", std::int64_t{file.diskCount});
    out.key("disks");
    out.beginArray();
    for (const n88basic::DiskFileSystem& disk : file.disks) {
        writeFilesDisk(out, disk);
    }
    out.endArray();
    out.endObject();
}

void writeDisk(JsonWriter& out, const analysis::DiskReport& disk) {
    out.beginObject();
    out.field("index", std::int64_t{disk.index});
    out.field("headerRead", disk.headerRead);
    // The same short form as in writeFilesDisk: the object closes after "error", and none of the
    // keys below exist for this disk.
    if (!disk.headerRead) {
        writeError(out, "read", disk.error);
        out.endObject();
        return;
    }
    // A disk read again at an earlier one's place is that disk, whose tracks
    // list its flagged records.
    if (disk.sameAs >= 0) {
        out.field("sameAs", std::int64_t{disk.sameAs});
    }
    out.field("offset", disk.offset);
    // The size is given twice because the same 32 bits can be read in two ways. If disk.size is
    // -16, "size" is 4294967280, the unsigned reading, and "sizeAsRead" is -16. For sizes that are
    // not negative the two agree.
    out.field("size", std::int64_t{static_cast<std::uint32_t>(disk.size)});
    out.field("sizeAsRead", std::int64_t{disk.size});
    out.field("mediaType", std::int64_t{disk.mediaType});
    out.field("media", mediaName(disk.mediaType));
    out.field("writeProtect", std::int64_t{disk.writeProtect});
    // Only the one bit decides this; the byte itself stands in "writeProtect", so other values of
    // it are not lost.
    out.field("writeProtected", (disk.writeProtect & analysis::kWriteProtected) != 0);
    out.field("name", console::shiftJisToUnicode(disk.name));
    // Hex of the whole name field, not just of the part that makes up `name`, so what the
    // conversion to Unicode cannot carry can still be read here.
    out.field("nameBytes",
              hexText(std::string_view(reinterpret_cast<const char*>(disk.nameField.data()),
                                       disk.nameField.size())));
    out.field("nameFillsField", disk.nameFillsField);
    out.field("tableEntries", std::int64_t{disk.tableEntries});
    out.field("tracksPresent", static_cast<std::int64_t>(disk.tracks.size()));
    out.field("sectors", disk.sectors);
    out.key("usualSizeCode");
    numberOrNull(out, disk.usualSizeCode);
    out.field("bytesPastFileEnd", disk.bytesPastFileEnd);
    out.key("sectorStates");
    out.beginObject();
    out.field("plain", disk.plainSectors);
    // statusName and densityName supply the "words" of their values. The deleted marks pass
    // nullptr, so their objects have no such field.
    writeValueCounts(out, "statuses", disk.statusCounts, statusName);
    writeValueCounts(out, "deletedMarks", disk.deletedMarkCounts, nullptr);
    writeValueCounts(out, "densities", disk.densityCounts, densityName);
    out.endObject();
    out.key("anomalies");
    out.beginArray();
    for (const analysis::Anomaly& anomaly : disk.anomalies) {
        out.beginObject();
        out.field("kind", anomalyName(anomaly.kind));
        writeNumbers(out, "tracks", anomaly.tracks);
        // Only these two kinds carry values, and each names its list after the byte that the
        // values come from. For the other kinds `anomaly.values` is not written, so a new kind
        // that fills it needs a branch here.
        if (anomaly.kind == analysis::AnomalyKind::kSectorErrors) {
            writeSet(out, "statuses", anomaly.values);
        } else if (anomaly.kind == analysis::AnomalyKind::kSingleDensity) {
            writeSet(out, "densities", anomaly.values);
        }
        out.endObject();
    }
    out.endArray();
    out.field("carriesSignature", disk.carriesSignature);
    writeFileSystem(out, disk.fileSystem);
    out.key("tracks");
    out.beginArray();
    for (const analysis::TrackReport& track : disk.tracks) {
        writeTrack(out, track);
    }
    out.endArray();
    out.endObject();
}

// Spelled exactly as the fields that writeState writes for these bytes, so a script can use the
// name from "flaggedKinds" as a key into a sector's state. Rename them together.
const char* kindByteName(StateKind::Byte byte) {
    switch (byte) {
        case StateKind::Byte::kStatus:
            return "status";
        case StateKind::Byte::kDeletedMark:
            return "deletedMark";
        case StateKind::Byte::kDensity:
            return "density";
    }
    return "";
}

void writeCut(JsonWriter& out, const analysis::CutReport& cut) {
    const diska::CutResult& result = cut.result;
    out.beginObject();
    out.field("name", cut.cut->name);
    out.field("length", std::int64_t{cut.cut->length});
    out.field("fromDisk", std::int64_t{result.fromDisk});
    out.field("complete", result.complete);
    out.key("firstIncomplete");
    // Decided by the byte count, not by "complete". With a length of 1000 and 768 bytes from the
    // disk, the object describes the sector where the run stopped; with all 1000 from the disk it
    // is null.
    if (result.fromDisk < cut.cut->length) {
        const SectorAddress& at = result.firstIncomplete;
        out.beginObject();
        writeAddress(out, at);
        out.field("held", std::int64_t{result.heldOfFirstIncomplete});
        out.field("missing", !result.firstIncompleteFound);
        // What the image stores of the sector where the run stopped, or of a
        // record that may be it under a misread ID.
        out.key("state");
        // At most one of "state" and "misread" is not null. A sector that was found has its state;
        // one that was not found has "misread" if a record may be it, that is, if misreadPosition
        // is not negative; otherwise both are null.
        if (result.firstIncompleteFound) {
            out.beginObject();
            writeState(out, result.firstIncompleteState);
            out.endObject();
        } else {
            out.null();
        }
        out.key("misread");
        if (!result.firstIncompleteFound && result.misreadPosition >= 0) {
            out.beginObject();
            out.field("position", std::int64_t{result.misreadPosition});
            writeId(out, result.misread.id);
            writeState(out, result.misread.state);
            out.endObject();
        } else {
            out.null();
        }
        out.endObject();
    } else {
        out.null();
    }
    if (result.error != 0) {
        writeError(out, "read", result.error);
    } else {
        out.key("error");
        out.null();
    }
    out.field("flaggedSectors", static_cast<std::int64_t>(result.flagged.size()));
    out.key("firstFlagged");
    // The test is needed, since front() of an empty vector is undefined behaviour. "firstFlagged"
    // is null exactly when "flaggedSectors" is 0.
    if (!result.flagged.empty()) {
        out.beginObject();
        writeAddress(out, result.flagged.front().at);
        writeState(out, result.flagged.front().state);
        out.endObject();
    } else {
        out.null();
    }
    // Each kind of what the flagged sectors store, errors before marks, with
    // how many store it and the first that does.
    out.key("flaggedKinds");
    out.beginArray();
    // Unlike "firstFlagged", the "first" of a kind has only an address and no state, as "byte" and
    // "value" already tell what the kind is.
    for (const KindCount& count : countKinds(result.flagged)) {
        out.beginObject();
        out.field("byte", kindByteName(count.kind.byte));
        out.field("value", std::int64_t{count.kind.value});
        out.field("sectors", std::int64_t{count.sectors});
        out.key("first");
        out.beginObject();
        writeAddress(out, count.first);
        out.endObject();
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

void writeDiskA(JsonWriter& out, const analysis::DiskAReport& diskA) {
    const diska::Recognition& recognition = diskA.recognition;
    out.beginObject();
    out.field("verdict", verdictName(recognition.verdict));
    out.field("recognised", recognition.diskA());
    // Without a disk there is no boot sector to describe and nothing to cut, so "bootSector",
    // "foundSizeCode" and "cuts" are absent, not null.
    if (recognition.verdict == diska::Verdict::kNoDisk) {
        out.endObject();
        return;
    }
    out.key("bootSector");
    out.beginObject();
    out.field("bytes", std::int64_t{recognition.boot.bytes});
    out.field("fromFile", std::int64_t{recognition.boot.fromFile});
    // Only the kSignatureBytes bytes from offset kSignatureStart of the boot sector, as hex
    // because they need not be text. They are written for every verdict but kNoDisk, a recognised
    // disk included.
    out.field("signatureBytes",
              hexText(std::string_view(
                  reinterpret_cast<const char*>(diskA.bootSector.data()) + diska::kSignatureStart,
                  diska::kSignatureBytes)));
    out.endObject();
    // Here "error" appears only for this verdict. The objects of a file, a track and a cut differ,
    // as they write null when there is no error.
    if (recognition.verdict == diska::Verdict::kBootSectorUnreadable) {
        writeError(out, "read", recognition.boot.error);
    }
    out.key("foundSizeCode");
    numberOrNull(out, recognition.foundSizeCode);
    out.key("cuts");
    out.beginArray();
    for (const analysis::CutReport& cut : diskA.cuts) {
        writeCut(out, cut);
    }
    out.endArray();
    out.endObject();
}

void writeFile(JsonWriter& out, const FileEntry& file) {
    out.beginObject();
    writePath(out, file.path);
    if (file.openError != 0) {
        writeError(out, "open", file.openError);
        out.endObject();
        return;
    }
    // The disks found are written even after a failed read, so a script has to look at "error" to
    // know whether they may be fewer than the image has.
    if (file.report.readError != 0) {
        writeError(out, "read", file.report.readError);
    } else {
        out.key("error");
        out.null();
    }
    out.key("size");
    numberOrNull(out, file.size);
    out.key("disks");
    out.beginArray();
    for (const analysis::DiskReport& disk : file.report.disks) {
        writeDisk(out, disk);
    }
    out.endArray();
    out.key("trailing");
    // afterDisk serves as the test for presence: negative means that there is nothing to report,
    // while 0 is a valid disk. The reference is scoped to this if, and its else writes the null.
    if (const analysis::Trailing& trailing = file.report.trailing; trailing.afterDisk >= 0) {
        out.beginObject();
        out.field("afterDisk", std::int64_t{trailing.afterDisk});
        out.field("offset", trailing.offset);
        out.field("bytes", trailing.bytes);
        out.field("zeros", trailing.zeros);
        out.field("phantomDisks", std::int64_t{trailing.phantomDisks});
        out.endObject();
    } else {
        out.null();
    }
    // "notes" is left out when there is nothing to note. It is an array of objects with a "kind",
    // like the anomalies, so further notes can join it without a change of shape. The 64 is part
    // of a fixed string and does not follow a constant.
    if (file.report.moreThanMaxDisks) {
        out.key("notes");
        out.beginArray();
        out.beginObject();
        out.field("kind", "more-than-64-disks");
        out.endObject();
        out.endArray();
    }
    out.key("diskA");
    writeDiskA(out, file.report.diskA);
    out.endObject();
}

}  // namespace

// The document's frame is written around the files' objects, each of which
// is written into a buffer as the report is walked and goes out in one write.
JsonPrinter::JsonPrinter(std::FILE* out) : file_(out) { start(); }

// The printer keeps a pointer to `out`, so the string must outlive it. Text that the string
// already holds stays in front of the document.
JsonPrinter::JsonPrinter(std::string& out) : text_(&out) { start(); }

// Called from both constructors, after the initialiser that sets `file_` or `text_`, which emit
// needs. With kFormat at 1 it writes {"format":1,"files":[ and leaves the array open for print and
// finish.
void JsonPrinter::start() {
    const std::string frame = R"({"format":)" + std::to_string(kFormat) + R"(,"files":[)";
    emit(frame.data(), frame.size());
}

void JsonPrinter::print(const FileEntry& file) { printFile(file); }

void JsonPrinter::print(const FilesEntry& file) { printFile(file); }

// Each call makes a new writer, which starts again at the front of `buffer_` and overwrites the
// previous file's bytes. The buffer keeps the size it grew to, so later files seldom need to
// enlarge it.
template <typename Entry>
void JsonPrinter::printFile(const Entry& file) {
    JsonWriter writer(buffer_);
    // The new writer knows nothing of the files before it and would put no comma of its own, so
    // `first_` remembers it between calls. The comma goes into the buffer too and leaves with the
    // object in one write.
    if (!first_) {
        writer.separator();
    }
    writeFile(writer, file);
    // The count must come from the writer: the buffer may be longer than what was written. If an
    // earlier file grew it to 4096 bytes and this one takes 300, the other 3796 are leftovers.
    emit(buffer_.data(), writer.size());
    first_ = false;
}

// The 3 counts the two brackets and the newline, without the literal's terminating zero. The class
// has no destructor that does this, so the caller must call it once, after the last print; with no
// file printed, "files" is an empty array.
void JsonPrinter::finish() { emit("]}\n", 3); }

// Takes a count because the buffer's bytes do not end in a zero. Each constructor sets one of the
// two targets, so a null `file_` means that `text_` is set.
void JsonPrinter::emit(const char* bytes, std::size_t count) {
    if (file_ != nullptr) {
        std::fwrite(bytes, 1, count, file_);
    } else {
        text_->append(bytes, count);
    }
}

namespace {

// The printer appends to `document` directly, so finish has to run before the return for the
// string to hold a complete document. The result ends in a newline, as it does in a file.
template <typename Entry>
std::string documentOf(const Entry& file) {
    std::string document;
    JsonPrinter printer(document);
    printer.print(file);
    printer.finish();
    return document;
}

}  // namespace

std::string jsonReport(const FileEntry& file) { return documentOf(file); }

std::string jsonReport(const FilesEntry& file) { return documentOf(file); }

}  // namespace d88::report
