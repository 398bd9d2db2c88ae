// SPDX-License-Identifier: MIT
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/commandlinetext.h"
#include "console/shiftjistext.h"
#include "media.h"
#include "report.h"

namespace d88::info {

namespace {

using analysis::AnomalyKind;
using diska::Verdict;

// Only a count of exactly 1 leaves the noun as it is, so 0 gives "0 sectors". The plural is a
// plain "s" at the end of the phrase, so a caller must pass a noun that takes it, as "duplicate
// ID" becomes "2 duplicate IDs".
std::string counted(std::int64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Sorted numbers as compact ranges, such as "1-4,6,9-16".
template <typename Numbers>
std::string ranges(const Numbers& numbers) {
    std::string text;
    for (auto it = numbers.begin(); it != numbers.end();) {
        const int first = *it;
        int last = first;
        // This loop moves the same iterator that the outer loop tests, which is why the outer one
        // has no step of its own; when it stops, the iterator stands on the first number of the
        // next run. For 1, 2, 3, 4, 6 it stops at 6 with last = 4, and the text becomes "1-4,6". A
        // repeated number is not last + 1, so it starts a new run: 3, 3 gives "3,3".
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

// For a ByteSet this overload is chosen over the template. It copies the values to a vector, whose
// call below goes to the template; the ranges are compact only as far as forEach hands the values
// over in ascending order.
std::string ranges(const analysis::ByteSet& set) {
    std::vector<int> values;
    set.forEach([&](int value) { values.push_back(value); });
    return ranges(values);
}

std::string hexByte(int value) {
    // Room for "0x", two digits and a NUL, with some to spare. The width in the format is a
    // minimum, so 10 gives "0x0A" while a value above 0xFF takes more digits, and snprintf cuts
    // what would pass the buffer.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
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
        // Deleted data is left out for errors because the callers report it on its own. The
        // separator depends on the text so far, not on the position in the set, so a status
        // skipped at the start leaves no stray comma.
        if (!errorsOnly || status != analysis::kDeletedDataStatus) {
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

// The plural follows the number of tracks, not of ranges: 3 and 4 give "tracks 3-4", and 5 alone
// gives "track 5".
std::string tracksText(const std::vector<int>& tracks) {
    return (tracks.size() == 1 ? "track " : "tracks ") + ranges(tracks);
}

// The counts that a track's headers claim: all of them as ranges, or when
// they are too many to be listed, the smallest and how many more there are.
std::string claimedCountsText(const analysis::TrackReport& track) {
    if (track.moreClaimedCounts == 0) {
        return ranges(track.claimedCounts);
    }
    // The listed counts and the number of those left out add up to how many different counts the
    // headers claim. The list must be sorted and must not be empty here, since its front is taken
    // as the smallest.
    const std::int64_t distinct =
        static_cast<std::int64_t>(track.claimedCounts.size()) + track.moreClaimedCounts;
    const int smallest = track.claimedCounts.front();
    // When the span from smallest to largest holds exactly as many integers as there are distinct
    // counts, none is skipped and one range says it all. With 1-4 listed, 6 more and a largest of
    // 10, the span is 10 and so is the total, giving "1-10"; with a largest of 12 the span is 12,
    // giving "1-4 and 6 more up to 12".
    if (track.largestClaimedCount - smallest + 1 == distinct) {
        return std::to_string(smallest) + '-' + std::to_string(track.largestClaimedCount);
    }
    return ranges(track.claimedCounts) + " and " + std::to_string(track.moreClaimedCounts) +
           " more up to " + std::to_string(track.largestClaimedCount);
}

// Writes exactly one line. The cases that leave nothing to list come first, and each ends the line
// itself before it returns, so the code after them can count on a track that was read, has records
// and does not repeat another track.
void printTrack(std::FILE* out, const analysis::TrackReport& track) {
    std::fprintf(out, "    track %3d: ", track.index);
    if (track.error != 0) {
        std::fprintf(out, "cannot read: %s\n", errorText(track.error).c_str());
        return;
    }
    // Track 0 is a valid answer, so a negative number stands for no such track.
    if (track.sameRecordsAs >= 0) {
        std::fprintf(out, "the same records as track %d\n", track.sameRecordsAs);
        return;
    }
    if (track.records == 0) {
        std::fprintf(out, "0 sectors\n");
        return;
    }
    std::fprintf(out, "C %s H %s, %s", ranges(track.cylinders).c_str(), ranges(track.heads).c_str(),
                 counted(track.records, "sector").c_str());
    if (track.countsDisagree()) {
        std::fprintf(out, " (headers claim %s)", claimedCountsText(track).c_str());
    }
    std::fprintf(out, ", R %s, N %s", ranges(track.recordNumbers).c_str(),
                 ranges(track.sizeCodes).c_str());
    // The states and IDs that are not as a sound track has them.
    std::string states;
    // Joins the remarks with commas. The string stays empty for a track with nothing to remark on,
    // and then the "; " that introduces the remarks is not printed either.
    const auto add = [&](const std::string& part) {
        states += (states.empty() ? "" : ", ") + part;
    };
    if (track.withErrors > 0) {
        // The statuses in brackets leave out deleted data, which the next remark counts, so that
        // it is not shown as an error.
        add(std::to_string(track.withErrors) + " with errors (" +
            statusesText(track.statuses, true) + ")");
    }
    if (track.deletedData > 0) {
        add(std::to_string(track.deletedData) + " deleted");
    }
    if (track.singleDensity > 0) {
        std::string densities;
        track.densities.forEach([&](int density) {
            densities += (densities.empty() ? "" : ", ") + densityText(density);
        });
        add(std::to_string(track.singleDensity) + " of density " + densities);
    }
    if (track.idsOffTrack > 0) {
        add(counted(track.idsOffTrack, "ID") + " off the track");
    }
    if (track.duplicateIds > 0) {
        add(counted(track.duplicateIds, "duplicate ID"));
    }
    if (!states.empty()) {
        std::fprintf(out, "; %s", states.c_str());
    }
    std::fprintf(out, "\n");
}

// The prefix is written before the kind is looked at, and every case ends the line. A new kind
// needs a case here, or its prefix would run into the next line of the report; the switch has no
// default, so a compiler can warn of a kind left out.
void printAnomaly(std::FILE* out, const analysis::DiskReport& disk,
                  const analysis::Anomaly& anomaly) {
    std::fprintf(out, "    anomaly: ");
    switch (anomaly.kind) {
        case AnomalyKind::kShortTrackTable:
            // tableEntries is how many entries come before the first track's data, and so also the
            // index of the first entry that is not real. With a table of 164 entries and
            // tableEntries 160, the line names entries 160-163.
            std::fprintf(out,
                         "the first track starts inside the track table: entries %d-%d are its "
                         "bytes, which the reader takes as offsets\n",
                         disk.tableEntries, kTrackTableEntries - 1);
            break;
        case AnomalyKind::kOffsetBeyondDiskSize:
            std::fprintf(out, "track offset beyond the disk size: %s\n",
                         tracksText(anomaly.tracks).c_str());
            break;
        case AnomalyKind::kOffsetNegative:
            // An offset with the top bit of its 32 bits set is negative as a signed number, which
            // the line words as a size that the user can follow.
            std::fprintf(out, "track offset of 2 GiB or more: %s\n",
                         tracksText(anomaly.tracks).c_str());
            break;
        case AnomalyKind::kDiskPastFileEnd:
            std::fprintf(out, "the disk size runs %lld bytes past the end of the file\n",
                         static_cast<long long>(disk.bytesPastFileEnd));
            break;
        case AnomalyKind::kDiskSizeBelowHeader:
            // The next disk is looked for at this one's offset plus its size. A size of 0
            // therefore leads back to this header, while a size of 100 leads to a place inside it,
            // so the two get different sentences.
            if (disk.size == 0) {
                std::fprintf(out,
                             "the disk size is 0, so the next disk is this same header, read "
                             "again at the same place\n");
                break;
            }
            std::fprintf(out,
                         "the disk size (%ld) is smaller than a disk header (%d bytes); the next "
                         "disk is read from inside this one\n",
                         static_cast<long>(disk.size), kDiskHeaderSize);
            break;
        case AnomalyKind::kRecordsPastDiskEnd:
            std::fprintf(out, "records run past the disk's end: %s; d88cut reads them\n",
                         tracksText(anomaly.tracks).c_str());
            break;
        case AnomalyKind::kCountsDisagree:
            std::fprintf(out, "sector count differs from the records found: %s\n",
                         tracksText(anomaly.tracks).c_str());
            break;
        case AnomalyKind::kSectorErrors:
            // What `values` holds depends on the kind: stored statuses here, density bytes for
            // kSingleDensity.
            std::fprintf(out, "sectors stored with errors (%s): %s\n",
                         statusesText(anomaly.values, true).c_str(),
                         tracksText(anomaly.tracks).c_str());
            break;
        case AnomalyKind::kDeletedData:
            std::fprintf(out, "sectors stored as deleted data: %s\n",
                         tracksText(anomaly.tracks).c_str());
            break;
        case AnomalyKind::kSingleDensity: {
            std::string densities;
            anomaly.values.forEach([&](int density) {
                densities += (densities.empty() ? "" : ", ") + densityText(density);
            });
            std::fprintf(out, "sectors stored in another density than double, density %s: %s\n",
                         densities.c_str(), tracksText(anomaly.tracks).c_str());
            break;
        }
        case AnomalyKind::kIdsOffTrack:
            // The formula gives the track number that an ID claims: C 18 with H 1 is track 37.
            std::fprintf(out, "sector IDs whose C and H are not the track's (2C+H): %s\n",
                         tracksText(anomaly.tracks).c_str());
            break;
        case AnomalyKind::kDuplicateIds:
            std::fprintf(out,
                         "records with the ID of an earlier record of the track, which the reader "
                         "never finds: %s\n",
                         tracksText(anomaly.tracks).c_str());
            break;
    }
}

// Finishes a line that the caller has begun, with its newline, in both forms. The sector must hold
// at least kSignatureStart + kSignatureBytes bytes, as nothing here checks its length.
void printSignatureBytes(std::FILE* out, const std::uint8_t* bootSector) {
    const std::uint8_t* bytes = bootSector + diska::kSignatureStart;
    std::fprintf(out, "boot sector bytes %zu-%zu are ", diska::kSignatureStart,
                 diska::kSignatureStart + diska::kSignatureBytes - 1);
    if (!signatureBytesAreText(bootSector)) {
        for (std::size_t i = 0; i < diska::kSignatureBytes; ++i) {
            std::fprintf(out, i == 0 ? "%02x" : " %02x", bytes[i]);
        }
        std::fprintf(out, "\n");
        return;
    }
    std::fprintf(out, "\"");
    // The length is given explicitly because bytes from the middle of a sector need not end in a
    // NUL.
    console::writeShiftJis(
        out, std::string_view(reinterpret_cast<const char*>(bytes), diska::kSignatureBytes));
    std::fprintf(out, "\"\n");
}

// Every verdict but kRecognised returns from inside the switch, after one line that says why, or
// after none when there is no disk. Only a recognised disk reaches the list of cuts, so a new
// verdict must either return or be meant to print them.
void printDiskA(std::FILE* out, const analysis::DiskAReport& diskA) {
    const SectorAddress& boot = diska::kBootSector;
    const diska::Recognition& recognition = diskA.recognition;
    switch (recognition.verdict) {
        case Verdict::kNoDisk:
            return;
        case Verdict::kBootSectorMissing:
            std::fprintf(out,
                         "    d88cut: not Disk A: the boot sector (track %d C %d H %d R %d N %d) "
                         "is missing or empty\n",
                         boot.track, boot.c, boot.h, boot.r, boot.n);
            return;
        case Verdict::kBootSectorUnreadable:
            std::fprintf(out,
                         "    d88cut: not Disk A: cannot read the boot sector (track %d C %d H %d "
                         "R %d N %d): %s\n",
                         boot.track, boot.c, boot.h, boot.r, boot.n,
                         errorText(recognition.boot.error).c_str());
            return;
        case Verdict::kBootSectorOtherSizeCode:
            std::fprintf(out,
                         "    d88cut: not Disk A: track %d holds R %d with size code %d; d88cut "
                         "reads it with size code %d\n",
                         boot.track, boot.r, recognition.foundSizeCode, boot.n);
            return;
        case Verdict::kBootSectorShort:
            std::fprintf(out, "    d88cut: not Disk A: the boot sector holds only %s\n",
                         counted(recognition.boot.bytes, "byte").c_str());
            return;
        case Verdict::kOtherContents:
            std::fprintf(out, "    d88cut: not Disk A: ");
            printSignatureBytes(out, diskA.bootSector.data());
            return;
        case Verdict::kRecognised:
            break;
    }
    std::fprintf(out, "    d88cut: Disk A recognised\n");
    for (const analysis::CutReport& cut : diskA.cuts) {
        const diska::CutResult& result = cut.result;
        std::fprintf(out, "      %-7s %5d of %5d bytes", cut.cut->name, result.fromDisk,
                     cut.cut->length);
        // A read error takes the place of the shortfall: when a cut has both, only the error is
        // printed. A complete cut gets neither and ends after its byte counts.
        if (result.error != 0) {
            std::fprintf(out, ", cannot read: %s", errorText(result.error).c_str());
        } else if (result.fromDisk < cut.cut->length) {
            const SectorAddress& at = result.firstIncomplete;
            std::fprintf(out, ", first missing: track %d C %d H %d R %d", at.track, at.c, at.h,
                         at.r);
            // The sector was found but holds too few bytes, so the line adds how many it has;
            // without this addition the sector is absent altogether.
            if (cut.firstIncompleteFound) {
                std::fprintf(out, " (short: %s)",
                             counted(result.heldOfFirstIncomplete, "byte").c_str());
            }
        }
        std::fprintf(out, "\n");
    }
}

// When the header could not be read, the index and the error are all that is printed, since the
// other fields come from the header. `diskA` describes the first disk of the file, but is passed
// for every disk and used only for index 0.
void printDisk(std::FILE* out, const analysis::DiskReport& disk, const analysis::DiskAReport& diskA,
               bool listTracks) {
    if (!disk.headerRead) {
        std::fprintf(out, "  disk %d: cannot read its header: %s\n", disk.index,
                     errorText(disk.error).c_str());
        return;
    }
    // The size goes through a 32-bit unsigned type first, to show the field as it is stored. Where
    // long has 64 bits, widening a negative size directly would print a huge number: 0x80000000
    // must appear as 2147483648, and the signed reading, -2147483648, follows in brackets.
    std::fprintf(out, "  disk %d: offset %lld, size %lu", disk.index,
                 static_cast<long long>(disk.offset),
                 static_cast<unsigned long>(static_cast<std::uint32_t>(disk.size)));
    // A field of 2 GiB or more is a negative size to the reader.
    if (disk.size < 0) {
        std::fprintf(out, " (read as %ld)", static_cast<long>(disk.size));
    }
    std::fprintf(out, ", media %s (0x%02X), name \"", mediaName(disk.mediaType), disk.mediaType);
    console::writeShiftJis(out, disk.name);
    std::fprintf(out, "\"\n");

    std::fprintf(out, "    %s present, %s",
                 counted(static_cast<std::int64_t>(disk.tracks.size()), "track").c_str(),
                 counted(disk.sectors, "sector").c_str());
    // Size code 0 is a real one, for sectors of 128 bytes, so a negative value marks that there is
    // no usual code.
    if (disk.usualSizeCode >= 0) {
        std::fprintf(out, ", usual size code %d", disk.usualSizeCode);
    }
    std::fprintf(out, "\n");
    if (disk.writeProtect != 0) {
        // Any byte other than 0 is reported, but only one with this bit set counts as protection;
        // the others are shown with their value and a remark that they have no effect.
        if ((disk.writeProtect & analysis::kWriteProtected) != 0) {
            std::fprintf(out, "    write-protected (0x%02X)\n", disk.writeProtect);
        } else {
            std::fprintf(out, "    write-protect byte 0x%02X, which does not protect it\n",
                         disk.writeProtect);
        }
    }
    // The line appears only when at least one of the three lists has an entry, so a disk whose
    // sectors are all plain gets none.
    if (!disk.statusCounts.empty() || !disk.deletedMarkCounts.empty() ||
        !disk.densityCounts.empty()) {
        std::fprintf(out, "    sector states: %lld plain",
                     static_cast<long long>(disk.plainSectors));
        for (const analysis::ValueCount& count : disk.statusCounts) {
            std::fprintf(out, ", %lld %s", static_cast<long long>(count.sectors),
                         statusText(count.value).c_str());
        }
        for (const analysis::ValueCount& count : disk.deletedMarkCounts) {
            std::fprintf(out, ", %lld with deleted mark 0x%02X",
                         static_cast<long long>(count.sectors), count.value);
        }
        for (const analysis::ValueCount& count : disk.densityCounts) {
            std::fprintf(out, ", %lld of density %s", static_cast<long long>(count.sectors),
                         densityText(count.value).c_str());
        }
        std::fprintf(out, "\n");
    }
    // The tracks that cannot be read get one line, with the first reason;
    // the track lines name each.
    std::vector<int> unread;
    int unreadError = 0;
    for (const analysis::TrackReport& track : disk.tracks) {
        if (track.error != 0) {
            unread.push_back(track.index);
            // Zero means that no error has been kept yet, so the first one stays and later tracks
            // do not replace it.
            unreadError = unreadError != 0 ? unreadError : track.error;
        }
    }
    if (!unread.empty()) {
        std::fprintf(out, "    %s: cannot read: %s; %s sectors are unknown\n",
                     tracksText(unread).c_str(), errorText(unreadError).c_str(),
                     unread.size() == 1 ? "its" : "their");
    }
    for (const analysis::Anomaly& anomaly : disk.anomalies) {
        printAnomaly(out, disk, anomaly);
    }
    if (disk.nameFillsField) {
        std::fprintf(out,
                     "    note: the name fills all %d bytes with no NUL after it, so it may "
                     "have been cut short\n",
                     D88Image::kNameLength);
    }
    // The first disk gets the full account, whether recognised or not; a later one is mentioned
    // only when it carries the signature, since its cuts are not made.
    if (disk.index == 0) {
        printDiskA(out, diskA);
    } else if (disk.carriesSignature) {
        std::fprintf(out,
                     "    note: disk %d carries Disk A's signature; d88cut looks only at the "
                     "first disk\n",
                     disk.index);
    }
    if (listTracks) {
        for (const analysis::TrackReport& track : disk.tracks) {
            printTrack(out, track);
        }
    }
}

}  // namespace

void printText(std::FILE* out, const FileEntry& file, bool listTracks) {
    // A read error alone does not silence the report: if at least one disk was found before it,
    // that much is printed. A file that was read without error but holds no disk prints "0 disks".
    if (file.openError != 0 || (file.report.disks.empty() && file.report.readError != 0)) {
        return;
    }
    console::writeCommandLineText(out, file.path);
    std::fprintf(out, ": %s\n",
                 counted(static_cast<std::int64_t>(file.report.disks.size()), "disk").c_str());
    if (file.report.moreThanMaxDisks) {
        std::fprintf(out, "  note: the file holds more disks than the %d that are read\n",
                     D88Image::kMaxDisks);
    }
    for (const analysis::DiskReport& disk : file.report.disks) {
        printDisk(out, disk, file.report.diskA, listTracks);
    }
}

bool signatureBytesAreText(const std::uint8_t* bootSector) {
    const std::uint8_t* bytes = bootSector + diska::kSignatureStart;
    // Only the ASCII range from space to "~" counts, so the bytes of Japanese text above 0x7F
    // weigh against it.
    const auto printable = std::count_if(bytes, bytes + diska::kSignatureBytes,
                                         [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
    // Doubling the count avoids the rounding of a halved length. Of 17 bytes, 9 printable ones
    // give 18 and pass, while 8 give 16 and do not.
    return static_cast<std::size_t>(printable) * 2 > diska::kSignatureBytes;
}

}  // namespace d88::info
