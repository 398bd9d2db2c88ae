// SPDX-License-Identifier: MIT
#include "report/sentences.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/shiftjistext.h"
#include "report/fileentry.h"
#include "report/filesreport.h"
#include "report/jsonwriter.h"

namespace d88::report {

namespace {

using analysis::AnomalyKind;
using diska::Verdict;

// Sorted numbers as compact ranges, such as "1-4,6,9-16".
template <typename Numbers>
std::string ranges(const Numbers& numbers) {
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

std::string ranges(const analysis::ByteSet& set) {
    std::vector<int> values;
    set.forEach([&](int value) { values.push_back(value); });
    return ranges(values);
}

// A status in words with its value, such as "data CRC error (0xB0)", or
// "status 0x01" for one without words.
std::string statusText(int status) {
    const char* name = statusName(status);
    return name != nullptr ? std::string(name) + " (" + hexByte(status) + ")"
                           : "status " + hexByte(status);
}

// The statuses of `set`, but for that of deleted data when `errorsOnly`.
std::string statusesText(const analysis::ByteSet& set, bool errorsOnly) {
    std::string text;
    set.forEach([&](int status) {
        if (!errorsOnly || status != kDeletedDataStatus) {
            text += (text.empty() ? "" : ", ") + statusText(status);
        }
    });
    return text;
}

// A density byte with its word when it has one, such as "0x40 (single)".
std::string densityText(int density) {
    const char* name = densityName(density);
    return name != nullptr ? hexByte(density) + " (" + name + ")" : hexByte(density);
}

// What a sector's stored state says, each byte that is not 0: "data CRC
// error (0xB0), deleted mark 0x10, density 0x40 (single)".
std::string stateText(const SectorState& state) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (state.status != 0) {
        add(statusText(state.status));
    }
    if (state.deletedMark != 0) {
        add("deleted mark " + hexByte(state.deletedMark));
    }
    // Double and high density are those of the media.
    if (state.density != 0 && state.density != kHighDensity) {
        add("density " + densityText(state.density));
    }
    return text;
}

// What a sector is stored with, as a sentence goes on from "stored": "with a
// data CRC error (0xB0)", "with an ID CRC error (0xA0)", "with no data mark
// (0xF0), deleted mark 0x10".
std::string storedWithText(const SectorState& state) {
    const char* name = statusName(state.status);
    const std::string_view words = name != nullptr ? name : "";
    const bool error = words.size() >= 5 && words.substr(words.size() - 5) == "error";
    return std::string("with ") + (!error ? "" : words[0] == 'I' ? "an " : "a ") + stateText(state);
}

std::string densitiesText(const analysis::ByteSet& set) {
    std::string text;
    set.forEach([&](int density) { text += (text.empty() ? "" : ", ") + densityText(density); });
    return text;
}

std::string tracksText(const std::vector<int>& tracks) {
    return (tracks.size() == 1 ? "track " : "tracks ") + ranges(tracks);
}

// The counts that a track's headers claim: all of them as ranges, or when
// they are too many to be listed, the smallest and how many more there are.
std::string claimedCountsText(const analysis::TrackReport& track) {
    if (track.moreClaimedCounts == 0) {
        return ranges(track.claimedCounts);
    }
    const std::int64_t distinct =
        static_cast<std::int64_t>(track.claimedCounts.size()) + track.moreClaimedCounts;
    const int smallest = track.claimedCounts.front();
    if (track.largestClaimedCount - smallest + 1 == distinct) {
        return std::to_string(smallest) + '-' + std::to_string(track.largestClaimedCount);
    }
    return ranges(track.claimedCounts) + " and " + std::to_string(track.moreClaimedCounts) +
           " more up to " + std::to_string(track.largestClaimedCount);
}

// The flagged records of a track by their states, each state with the R of
// the records that store it, in the order of its first record: "; R 1-10:
// data CRC error (0xB0); R 12: deleted data (0x10)". The records are sorted by
// their state as stateText says it, double and high density alike, and then
// by their place, so that each state's records lie together in a time that
// grows with the records, however many states they store.
std::string flaggedRecordsText(const analysis::TrackReport& track) {
    const std::vector<analysis::FlaggedRecord>& records = track.flaggedRecords;
    const auto key = [&records](std::size_t i) {
        const SectorState& state = records[i].state;
        const int density = state.density == kHighDensity ? 0 : state.density;
        return density << 16 | state.deletedMark << 8 | state.status;
    };
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return key(a) != key(b) ? key(a) < key(b) : a < b;
    });
    struct Group {
        std::size_t first;
        std::vector<int> rs;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || key(order[i]) != key(order[i - 1])) {
            groups.push_back({order[i], {}});
        }
        groups.back().rs.push_back(records[order[i]].id.r);
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.first < b.first; });
    std::string text;
    for (Group& group : groups) {
        std::sort(group.rs.begin(), group.rs.end());
        group.rs.erase(std::unique(group.rs.begin(), group.rs.end()), group.rs.end());
        text += "; R " + ranges(group.rs) + ": " + stateText(records[group.first].state);
    }
    return text;
}

}  // namespace

std::string withCommas(std::int64_t number) {
    std::string digits = std::to_string(number);
    const std::size_t sign = number < 0 ? 1 : 0;
    for (std::size_t at = digits.size(); at > sign + 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

std::string counted(std::int64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string hexByte(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string sectorPhrase(const SectorAddress& at) {
    return "track " + std::to_string(at.track) + " C " + std::to_string(at.c) + " H " +
           std::to_string(at.h) + " R " + std::to_string(at.r);
}

std::string trackSentence(const analysis::TrackReport& track) {
    if (track.error != 0) {
        return "cannot read: " + errorText(track.error);
    }
    if (track.sameRecordsAs >= 0) {
        return "the same records as track " + std::to_string(track.sameRecordsAs);
    }
    if (track.records == 0) {
        return "0 sectors";
    }
    std::string text = "C " + ranges(track.cylinders) + " H " + ranges(track.heads) + ", " +
                       counted(track.records, "sector");
    if (track.countsDisagree()) {
        text += " (headers claim " + claimedCountsText(track) + ")";
    }
    text += ", R " + ranges(track.recordNumbers) + ", N " + ranges(track.sizeCodes);
    // The states and IDs that are not as a sound track has them.
    std::string states;
    const auto add = [&](const std::string& part) {
        states += (states.empty() ? "" : ", ") + part;
    };
    if (track.withErrors > 0) {
        add(std::to_string(track.withErrors) + " with errors (" +
            statusesText(track.statuses, true) + ")");
    }
    if (track.deletedData > 0) {
        add(std::to_string(track.deletedData) + " deleted");
    }
    if (track.singleDensity > 0) {
        add(std::to_string(track.singleDensity) + " of density " + densitiesText(track.densities));
    }
    if (track.idsOffTrack > 0) {
        add(counted(track.idsOffTrack, "ID") + " off the track");
    }
    if (track.duplicateIds > 0) {
        add(counted(track.duplicateIds, "duplicate ID"));
    }
    if (!states.empty()) {
        text += "; " + states;
    }
    return text + flaggedRecordsText(track);
}

namespace {

// How many sectors store a status: "48 data CRC errors (0xB0)", "2 with no
// data mark (0xF0)", "1 deleted data (0x10)", "3 with status 0x01".
std::string statusCountText(const analysis::ValueCount& count) {
    const std::string sectors = std::to_string(count.sectors) + " ";
    const char* name = statusName(count.value);
    if (name == nullptr) {
        return sectors + "with status " + hexByte(count.value);
    }
    const std::string_view words = name;
    const std::string value = " (" + hexByte(count.value) + ")";
    if (words.substr(0, 3) == "no ") {
        return sectors + "with " + name + value;
    }
    const bool error = words.size() >= 5 && words.substr(words.size() - 5) == "error";
    return sectors + name + (error && count.sectors != 1 ? "s" : "") + value;
}

// The disk's sectors counted by stored state.
std::string sectorStatesSentence(const analysis::DiskReport& disk) {
    std::string text = std::to_string(disk.plainSectors) + " plain";
    for (const analysis::ValueCount& count : disk.statusCounts) {
        text += ", " + statusCountText(count);
    }
    for (const analysis::ValueCount& count : disk.deletedMarkCounts) {
        text += ", " + std::to_string(count.sectors) + " with deleted mark " + hexByte(count.value);
    }
    for (const analysis::ValueCount& count : disk.densityCounts) {
        text += ", " + std::to_string(count.sectors) + " of density " + densityText(count.value);
    }
    return text;
}

std::string anomalySentence(const analysis::DiskReport& disk, const analysis::Anomaly& anomaly) {
    switch (anomaly.kind) {
        case AnomalyKind::kShortTrackTable:
            return "the first track starts inside the track table: entries " +
                   std::to_string(disk.tableEntries) + '-' +
                   std::to_string(kTrackTableEntries - 1) +
                   " are its bytes, which the reader takes as offsets";
        case AnomalyKind::kOffsetBeyondDiskSize:
            return "track offset beyond the disk size: " + tracksText(anomaly.tracks);
        case AnomalyKind::kOffsetNegative:
            return "track offset of 2 GiB or more: " + tracksText(anomaly.tracks);
        case AnomalyKind::kDiskPastFileEnd:
            return "the disk size runs " + std::to_string(disk.bytesPastFileEnd) +
                   " bytes past the end of the file";
        case AnomalyKind::kDiskSizeBelowHeader:
            if (disk.size == 0) {
                return "the disk size is 0, so the next disk is this same header, read again at "
                       "the same place";
            }
            return "the disk size (" + std::to_string(disk.size) +
                   ") is smaller than a disk header (" + std::to_string(kDiskHeaderSize) +
                   " bytes); the next disk is read from inside this one";
        case AnomalyKind::kRecordsPastDiskEnd:
            return "records run past the disk's end: " + tracksText(anomaly.tracks) +
                   "; d88cut reads them";
        case AnomalyKind::kCountsDisagree:
            return "sector count differs from the records found: " + tracksText(anomaly.tracks);
        case AnomalyKind::kSectorErrors:
            return "sectors stored with errors (" + statusesText(anomaly.values, true) +
                   "): " + tracksText(anomaly.tracks);
        case AnomalyKind::kDeletedData:
            return "sectors stored as deleted data: " + tracksText(anomaly.tracks);
        case AnomalyKind::kSingleDensity:
            return "sectors stored in a density other than the disk's, density " +
                   densitiesText(anomaly.values) + ": " + tracksText(anomaly.tracks);
        case AnomalyKind::kIdsOffTrack:
            return "sector IDs whose C and H are not the track's (2C+H): " +
                   tracksText(anomaly.tracks);
        case AnomalyKind::kDuplicateIds:
            return "records with the ID of an earlier record of the track, which the reader "
                   "never finds: " +
                   tracksText(anomaly.tracks);
    }
    return {};
}

}  // namespace

std::vector<Remark> fileRemarks(const analysis::FileReport& report) {
    std::vector<Remark> remarks;
    if (report.moreThanMaxDisks) {
        remarks.push_back({"note", "the file holds more disks than the " +
                                       std::to_string(D88Image::kMaxDisks) + " that are read"});
    }
    if (const analysis::Trailing& trailing = report.trailing; trailing.afterDisk >= 0) {
        std::string text = withCommas(trailing.bytes) + (trailing.bytes == 1 ? " byte" : " bytes") +
                           (trailing.zeros ? " of zeros" : "") + " after disk " +
                           std::to_string(trailing.afterDisk);
        if (trailing.phantomDisks == 0) {
            text += ", too few for a disk header";
        } else if (trailing.zeros) {
            text += ", which hold no disk";
        } else {
            text += ", which hold no disk: the header there gives a size of 0";
        }
        remarks.push_back({"note", text});
    }
    return remarks;
}

std::vector<Remark> diskRemarks(const analysis::DiskReport& disk) {
    std::vector<Remark> remarks;
    if (!disk.headerRead) {
        remarks.push_back({"disk " + std::to_string(disk.index),
                           "cannot read its header: " + errorText(disk.error)});
        return remarks;
    }
    // The tracks that cannot be read get one line, with the first reason;
    // the track lines name each.
    std::vector<int> unread;
    int unreadError = 0;
    for (const analysis::TrackReport& track : disk.tracks) {
        if (track.error != 0) {
            unread.push_back(track.index);
            unreadError = unreadError != 0 ? unreadError : track.error;
        }
    }
    if (!disk.statusCounts.empty() || !disk.deletedMarkCounts.empty() ||
        !disk.densityCounts.empty()) {
        remarks.push_back({"sector states", sectorStatesSentence(disk)});
    }
    if (!unread.empty()) {
        remarks.push_back({tracksText(unread), "cannot read: " + errorText(unreadError) + "; " +
                                                   (unread.size() == 1 ? "its" : "their") +
                                                   " sectors are unknown"});
    }
    for (const analysis::Anomaly& anomaly : disk.anomalies) {
        remarks.push_back({"anomaly", anomalySentence(disk, anomaly)});
    }
    if (disk.writeProtect == analysis::kWriteProtected) {
        remarks.push_back(
            {"note", "the disk is write-protected (" + hexByte(disk.writeProtect) + ")"});
    } else if (disk.writeProtect != 0) {
        remarks.push_back({"note", "the write-protect byte is " + hexByte(disk.writeProtect) +
                                       ", which the D88 format does not define: 0x00 is "
                                       "writable and 0x10 protected, and readers differ on "
                                       "other values"});
    }
    // A disk read again at an earlier one's place: its tracks' lines name no
    // flagged records, which that disk's lines name.
    if (disk.sameAs >= 0) {
        remarks.push_back({"note", "the same disk as disk " + std::to_string(disk.sameAs) +
                                       ", read again at its place; disk " +
                                       std::to_string(disk.sameAs) + " lists its flagged records"});
    }
    if (disk.nameFillsField) {
        remarks.push_back({"note", "the name fills all " + std::to_string(D88Image::kNameLength) +
                                       " bytes with no NUL after it, so it may have been cut "
                                       "short"});
    }
    if (disk.index != 0 && disk.carriesSignature) {
        remarks.push_back({"note", "disk " + std::to_string(disk.index) +
                                       " carries Disk A's signature; d88cut looks only at the "
                                       "first disk"});
    }
    return remarks;
}

namespace {

void writeSignatureBytes(console::Text& out, const std::uint8_t* bootSector) {
    const std::uint8_t* bytes = bootSector + diska::kSignatureStart;
    out << "boot sector bytes " + std::to_string(diska::kSignatureStart) + '-' +
               std::to_string(diska::kSignatureStart + diska::kSignatureBytes - 1) + " are ";
    if (!signatureBytesAreText(bootSector)) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (std::size_t i = 0; i < diska::kSignatureBytes; ++i) {
            hex += i == 0 ? "" : " ";
            hex += kDigits[bytes[i] >> 4];
            hex += kDigits[bytes[i] & 0x0F];
        }
        out << hex;
        return;
    }
    out << "\"";
    out.shiftJis(std::string_view(reinterpret_cast<const char*>(bytes), diska::kSignatureBytes));
    out << "\"";
}

}  // namespace

void writeNotDiskA(console::Text& out, const analysis::DiskAReport& diskA) {
    const SectorAddress& boot = diska::kBootSector;
    const std::string bootSector = "(" + sectorPhrase(boot) + " N " + std::to_string(boot.n) + ")";
    const diska::Recognition& recognition = diskA.recognition;
    switch (recognition.verdict) {
        case Verdict::kNoDisk:
        case Verdict::kRecognised:
            return;
        case Verdict::kBootSectorMissing:
            out << "the boot sector " + bootSector + " is missing or empty";
            return;
        case Verdict::kBootSectorUnreadable:
            out << "cannot read the boot sector " + bootSector + ": " +
                       errorText(recognition.boot.error);
            return;
        case Verdict::kBootSectorOtherSizeCode:
            out << "track " + std::to_string(boot.track) + " holds R " + std::to_string(boot.r) +
                       " with size code " + std::to_string(recognition.foundSizeCode) +
                       "; d88cut reads it with size code " + std::to_string(boot.n);
            return;
        case Verdict::kBootSectorShort:
            out << "the boot sector holds only " + counted(recognition.boot.bytes, "byte");
            return;
        case Verdict::kOtherContents:
            writeSignatureBytes(out, diskA.bootSector.data());
            return;
    }
}

std::string notDiskASentence(const analysis::DiskAReport& diskA) {
    console::Text sentence(console::Text::Form::kUtf8);
    writeNotDiskA(sentence, diskA);
    return sentence.bytes();
}

namespace {

// What a kind of state says, as "10 sectors" goes on: "with a data CRC
// error", "with a deleted-data mark", "in single density".
std::string kindWords(const StateKind& kind) {
    switch (kind.byte) {
        case StateKind::Byte::kStatus:
            if (kind.value == kDeletedDataStatus) {
                return "with the status of deleted data";
            }
            if (const char* name = statusName(kind.value); name != nullptr) {
                // "an ID CRC error", "a data CRC error", "no data mark".
                const std::string_view words = name;
                return std::string("with ") +
                       (words.substr(0, 3) == "no " ? ""
                        : words[0] == 'I'           ? "an "
                                                    : "a ") +
                       name;
            }
            return "with status " + hexByte(kind.value);
        case StateKind::Byte::kDeletedMark:
            return kind.value == kDeletedMark ? "with a deleted-data mark"
                                              : "with deleted mark " + hexByte(kind.value);
        case StateKind::Byte::kDensity:
            if (const char* name = densityName(kind.value); name != nullptr) {
                return std::string("in ") + name + " density";
            }
            return "with density " + hexByte(kind.value);
    }
    return {};
}

}  // namespace

std::string storedStateWords(const SectorState& state) {
    const std::vector<StateKind> kinds = stateKinds(state);
    if (kinds.empty()) {
        return "plain";
    }
    std::string words;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        words += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kindWords(kinds[i]);
    }
    return words;
}

namespace {

// How many of the flagged sectors store each kind and where the kind is
// first stored, errors before marks; the sectors as a sentence's subject,
// with `verbs` "was" and "were" as it goes on: "1 sector was stored with a
// data CRC error (track 35 C 17 H 1 R 3)", "11 sectors stored with errors or
// marks: 10 with a data CRC error (first: track 32 C 16 H 0 R 1), 1 with a
// deleted-data mark (track 31 C 15 H 1 R 1)".
std::string storedSentence(const std::vector<FlaggedSector>& flagged, bool verbs) {
    const std::vector<KindCount> kinds = countKinds(flagged);
    const auto where = [](const KindCount& count) {
        return " (" + std::string(count.sectors == 1 ? "" : "first: ") + sectorPhrase(count.first) +
               ")";
    };
    std::string text = counted(static_cast<std::int64_t>(flagged.size()), "sector") +
                       (verbs ? flagged.size() == 1 ? " was" : " were" : "") + " stored ";
    if (kinds.size() == 1) {
        return text + kindWords(kinds[0].kind) + where(kinds[0]);
    }
    text += "with errors or marks:";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        text += (i == 0 ? " " : ", ") + std::to_string(kinds[i].sectors) + " " +
                kindWords(kinds[i].kind) + where(kinds[i]);
    }
    return text;
}

// The record of the track that may be the missing sector under an ID that
// the imaging tool misread: "a record stored with an ID CRC error (0xA0) as
// C 17 H 0 R 245 N 1".
std::string misreadPhrase(const diska::CutResult& result) {
    const SectorId& id = result.misread.id;
    return "a record stored " + storedWithText(result.misread.state) + " as C " +
           std::to_string(id.c) + " H " + std::to_string(id.h) + " R " + std::to_string(id.r) +
           " N " + std::to_string(id.n);
}

}  // namespace

std::string cutShortWarning(const diska::CutEntry& cut, const diska::CutResult& result) {
    std::string text = "only " + std::to_string(result.fromDisk) + " of " +
                       std::to_string(cut.length) +
                       " bytes were read from the disk; the rest is left over from earlier reads";
    // The run stopped at a sector that the imaging tool could not read
    // well: it is named, and what the image stores of it.
    const SectorAddress& at = result.firstIncomplete;
    if (result.firstIncompleteFound && !result.firstIncompleteState.plain()) {
        text += "; the run stopped at " + sectorPhrase(at) + ", stored " +
                storedWithText(result.firstIncompleteState) + " and " +
                counted(result.heldOfFirstIncomplete, "byte");
    } else if (!result.firstIncompleteFound && result.misreadPosition >= 0) {
        text += "; the run stopped at " + sectorPhrase(at) + ", which is missing; " +
                misreadPhrase(result) + " on its track may be it";
    }
    return text;
}

std::string cutStatesWarning(const diska::CutResult& result) {
    if (result.flagged.empty()) {
        return {};
    }
    return storedSentence(result.flagged, true) + "; " +
           (result.flagged.size() == 1 ? "its" : "their") + " bytes are as the image holds them";
}

std::string cutShortfallSentence(const analysis::CutReport& cut) {
    const diska::CutResult& result = cut.result;
    if (result.error != 0) {
        return "cannot read: " + errorText(result.error);
    }
    if (result.complete) {
        return {};
    }
    std::string text = "first missing: " + sectorPhrase(result.firstIncomplete);
    if (result.firstIncompleteFound) {
        text += " (short: " + counted(result.heldOfFirstIncomplete, "byte");
        if (!result.firstIncompleteState.plain()) {
            text += ", stored " + storedWithText(result.firstIncompleteState);
        }
        text += ")";
    } else if (result.misreadPosition >= 0) {
        text += "; " + misreadPhrase(result) + " may be it";
    }
    return text;
}

std::string cutStatesSentence(const analysis::CutReport& cut) {
    return cut.result.flagged.empty() ? std::string() : storedSentence(cut.result.flagged, false);
}

bool signatureBytesAreText(const std::uint8_t* bootSector) {
    const std::uint8_t* bytes = bootSector + diska::kSignatureStart;
    const auto printable = std::count_if(bytes, bytes + diska::kSignatureBytes,
                                         [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
    return static_cast<std::size_t>(printable) * 2 > diska::kSignatureBytes;
}

namespace {

template <std::size_t N>
void writeRemarks(JsonWriter& out, const char (&name)[N], const std::vector<Remark>& remarks) {
    out.key(name);
    out.beginArray();
    for (const Remark& remark : remarks) {
        out.beginObject();
        out.field("label", remark.label);
        out.field("sentence", remark.sentence);
        out.endObject();
    }
    out.endArray();
}

}  // namespace

std::string sentenceDocument(const FileEntry& file) {
    std::vector<char> buffer;
    JsonWriter writer(buffer);
    writer.beginObject();
    writeRemarks(writer, "remarks", fileRemarks(file.report));
    writer.key("disks");
    writer.beginArray();
    for (const analysis::DiskReport& disk : file.report.disks) {
        writer.beginObject();
        // The name as the text report shows it, between quotes, with the
        // escapes of bytes that are no character.
        writer.field("name", console::Text(console::Text::Form::kUtf8).shiftJis(disk.name).bytes());
        writer.key("fileSystem");
        stringOrNull(writer,
                     disk.fileSystem.recognised() ? fileSystemSummary(disk.fileSystem) : "");
        writeRemarks(writer, "remarks", diskRemarks(disk));
        writer.key("tracks");
        writer.beginArray();
        for (const analysis::TrackReport& track : disk.tracks) {
            writer.string(trackSentence(track));
        }
        writer.endArray();
        writer.endObject();
    }
    writer.endArray();
    writer.key("notDiskA");
    stringOrNull(writer, notDiskASentence(file.report.diskA));
    writer.key("cuts");
    writer.beginArray();
    for (const analysis::CutReport& cut : file.report.diskA.cuts) {
        stringOrNull(writer, cutShortfallSentence(cut));
    }
    writer.endArray();
    writer.key("cutStates");
    writer.beginArray();
    for (const analysis::CutReport& cut : file.report.diskA.cuts) {
        stringOrNull(writer, cutStatesSentence(cut));
    }
    writer.endArray();
    writer.endObject();
    return std::string(buffer.data(), writer.size()) + "\n";
}

}  // namespace d88::report
