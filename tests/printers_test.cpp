// SPDX-License-Identifier: MIT
// In-process tests of d88info's two printers: reports built in code, the
// failures among them, are printed as text and as JSON, and the output is
// compared byte for byte.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "casename.h"
#include "diska/diska.h"
#include "diskimage/bytesource.h"
#include "fixtures/d88writer.h"
#include "fixtures/n88writer.h"
#include "gtest/gtest.h"
#include "n88basic/filesystem.h"
#include "report/fileentry.h"
#include "report/filesreport.h"
#include "report/jsonreport.h"
#include "report/sentences.h"
#include "report/textreport.h"

namespace {

using d88::analysis::CutReport;
using d88::analysis::DiskReport;
using d88::diska::Verdict;
using d88::report::FileEntry;

// The flag stays true for the whole suite, so the expected texts come from one mode, in which
// tracks get lines of their own after the lines of their disk.
std::string textOf(const FileEntry& file) { return d88::report::textReport(file, true); }

// The result is a whole document, with the format number, the files array and a closing newline,
// so an expected JSON has to hold that frame even for one file.
std::string jsonOf(const FileEntry& file) { return d88::report::jsonReport(file); }

// A disk of 2D media named "DISK A" at the file's start, with one track of
// records R 1-16 of 256 bytes.
DiskReport diskZero() {
    // The fields not set here keep their defaults, and the expected strings count on them: index
    // 0, offset 0, media type 0 and a write-protect byte of 0. A value changed here has to change
    // in disk0Text, track0Text and disk0Json too.
    DiskReport disk;
    disk.headerRead = true;
    // fileOf gives the file this same size, so the disk ends where the file ends and no bytes are
    // left over after it.
    disk.size = 348848;
    // The name is held twice, and a case has to set both: the string is printed as the name, and
    // the raw field is printed as nameBytes in the JSON.
    disk.name = "DISK A";
    // Six bytes are copied with no terminator. The other ten stay zero, which gives nameBytes of
    // 4449534b2041 followed by twenty zeros.
    std::memcpy(disk.nameField.data(), "DISK A", 6);
    d88::analysis::TrackReport track;
    track.records = 16;
    track.cylinders.insert(0);
    track.heads.insert(0);
    // A run of numbers shows both forms: the text shortens it to R 1-16, while the JSON lists the
    // sixteen numbers one by one.
    for (int r = 1; r <= 16; ++r) {
        track.recordNumbers.insert(static_cast<std::uint8_t>(r));
    }
    // A size code N stands for 128 shifted left by N bytes, so 1 gives the sectors of 256 bytes.
    track.sizeCodes.insert(1);
    // This is the record count that the records themselves claim. It agrees with the count above
    // and shows up in the JSON but not in the text.
    track.claimedCounts = {16};
    disk.tracks = {track};
    // The disk's total is filled in by hand and has to match the records of its track. The number
    // of tracks present has no field here and follows the length of the track list.
    disk.sectors = 16;
    disk.usualSizeCode = 1;
    return disk;
}

// The verdict on Disk A is left at its default, which prints as no-disk in the JSON and as no
// d88cut line in the text. A case that wants such a line sets the verdict itself.
FileEntry fileOf(const char* path) {
    FileEntry file;
    file.path = path;
    file.size = 348848;
    file.report.disks = {diskZero()};
    return file;
}

// A cut that ends short at `at`, of which the file holds `held` bytes when
// it is `found`.
d88::diska::CutResult incomplete(int fromDisk, const d88::SectorAddress& at, int held, bool found) {
    // Whatever is not set below keeps its default, so the result is not complete and has no error.
    // Assigning it over an older result therefore also clears an error that was there.
    d88::diska::CutResult result;
    // This count includes the held bytes of the incomplete sector: a cut with 8192 whole bytes and
    // 100 held ones is given 8292.
    result.fromDisk = fromDisk;
    result.firstIncomplete = at;
    result.heldOfFirstIncomplete = held;
    // The held count alone cannot tell a stored sector of no bytes from one that is absent. With 0
    // held, found prints as short: 0 bytes, and not found prints as missing with no such note.
    result.firstIncompleteFound = found;
    return result;
}

// The cuts of a recognised Disk A: DRIVER1 whole, DRIVER2 all read but its
// read failed, MUS00 short by a sector that the file holds 100 bytes of,
// MUS01 failed on its way, MUS02 missing from its first sector on.
std::vector<CutReport> cutsWithFailures() {
    // The order follows the cut table, and the indexes below rely on it: 0 and 1 are DRIVER1 and
    // DRIVER2, and 2 to 4 are MUS00 to MUS02.
    std::vector<CutReport> cuts;
    // The loop variable has to be a reference, because its address is kept in the report. A copy
    // would leave the pointer dangling after the first turn.
    for (const d88::diska::CutEntry& entry : d88::diska::cutTable) {
        CutReport cut;
        cut.cut = &entry;
        // The cuts start with their full length read but not yet marked complete, since the
        // printers take completeness from its own flag and not from the byte counts.
        cut.result.fromDisk = entry.length;
        cuts.push_back(cut);
    }
    cuts[0].result.complete = true;
    // The bytes read still equal the length, 1536 of 1536, so this cut shows that an error is
    // printed, and complete is false, even when no byte is lacking.
    cuts[1].result.error = EIO;
    // Two whole tracks of 16 sectors of 256 bytes make 8192, and the 100 held bytes bring it to
    // 8292 of 12288. The address is track, C, H, R and N, with track 33 being 2 * 16 + 1.
    cuts[2].result = incomplete(2 * 4096 + 100, {33, 16, 1, 1, 1}, 100, true);
    // One whole track of 4096 bytes came through before the failure.
    cuts[3].result = incomplete(4096, {35, 17, 1, 1, 1}, 0, false);
    // Set after the assignment above, which would otherwise wipe it. With both an address and an
    // error, the text names the error alone, while the JSON gives both.
    cuts[3].result.error = EIO;
    // With no bytes read and no error, the text gives the first sector as missing.
    cuts[4].result = incomplete(0, {37, 18, 1, 1, 1}, 0, false);
    return cuts;
}

// A file whose disk 1 the reader read again at disk 0's place, which holds a
// data CRC error: its report is disk 0's, but for the flagged records, which
// disk 0 alone lists.
FileEntry diskReadAgain() {
    // The steps below depend on their order: the counts are set first, then the disk is copied,
    // then the record list is added, and the copy is appended last.
    FileEntry file = fileOf("again.d88");
    // The reference points into the disk list. Appending to that list can move its elements, so
    // the reference is not used after the push at the end.
    d88::analysis::TrackReport& track = file.report.disks[0].tracks[0];
    track.withErrors = 1;
    track.statuses.insert(0xB0);
    // The copy is taken after the error count and the status are set but before the flagged
    // records are, so both disks print 1 with errors and the copy's list stays empty.
    DiskReport again = file.report.disks[0];
    again.index = 1;
    // This index makes the text print the note that names disk 0, and makes the JSON carry a
    // sameAs member.
    again.sameAs = 0;
    // A flagged record is its position in the track counted from 0, its C, H, R and N, and its
    // state as density, deleted mark and status. Position 2 is thus the third record, R 3, with
    // status 0xB0.
    track.flaggedRecords = {{2, {0, 0, 3, 1}, {0x00, 0x00, 0xB0}}};
    file.report.disks.push_back(again);
    return file;
}

// A report, and the text and the JSON that print it; an empty JSON is not
// compared, where it holds nothing that the cases before do not show.
struct ReportCase {
    // A short name of the case, printed when a test fails. It is a plain pointer, so it has to
    // point to text that lives as long as the tests, as a string literal does.
    const char* what;
    FileEntry file;
    std::string text;
    std::string json;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// ReportCase. Without it, a failure would print the raw bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.what; }

// The cases are kept in order from the fuller ones to their variants. A case that leaves its JSON
// empty leans on one before it, so moving or removing a case can lose coverage without a test
// failing.
std::vector<ReportCase> reportCases() {
    // The message is asked of the running system, since its wording differs between platforms. It
    // is copied into a string at once because a later strerror call may overwrite the buffer.
    const std::string eio = std::strerror(EIO);
    // A failed read and a failed open have the same JSON form and differ in the during member. The
    // read form is used at up to three levels of one document: file, disk or track, and cut or
    // boot sector.
    const std::string readError = R"({"during":"read","message":")" + eio + R"("})";
    const std::string openError =
        R"({"during":"open","message":")" + std::string(std::strerror(ENOENT)) + R"("})";
    std::vector<ReportCase> cases;

    {
        // For a file that was never opened, the JSON entry ends after the error, with no size,
        // disks or diskA. The text report is empty.
        FileEntry file;
        file.path = "missing.d88";
        file.openError = ENOENT;
        cases.push_back(
            {"an open error", file, "",
             R"({"format":1,"files":[{"path":"missing.d88","error":)" + openError + "}]}\n"});
    }
    {
        // Once the file is open its size is known, so the entry has its full set of members, with
        // an empty disk list and no Disk A. The text is still empty, because there is no disk to
        // print.
        FileEntry file;
        file.path = "unread.d88";
        file.size = 4096;
        file.report.readError = EIO;
        cases.push_back({"a read error before any disk", file, "",
                         R"({"format":1,"files":[{"path":"unread.d88","error":)" + readError +
                             R"(,"size":4096,"disks":[],"trailing":null,)"
                             R"("diskA":{"verdict":"no-disk","recognised":false}}]})"
                             "\n"});
    }

    // The disk's lines and its track line are kept in separate strings because remarks such as the
    // d88cut lines, anomalies and notes are printed between them.
    const std::string disk0Text =
        "  disk 0: offset 0, size 348848, media 2D (0x00), name \"DISK A\"\n"
        "    1 track present, 16 sectors, usual size code 1\n";
    // The track index is padded to three places here, while the remarks about a disk give it
    // unpadded, as in track 32 and track  32.
    const std::string track0Text = "    track   0: C 0 H 0, 16 sectors, R 1-16, N 1\n";
    // The disk, and its write-protect byte as the JSON gives it.
    const auto disk0Json = [](bool carriesSignature,
                              const std::string& writeProtect =
                                  R"("writeProtect":0,"writeProtected":false,)") {
        // The write-protect members come in as one finished piece with its closing comma, so a
        // case can replace the number and the flag together. The first argument has to match what
        // the case puts in carriesSignature.
        return std::string(
                   R"({"index":0,"headerRead":true,"offset":0,"size":348848,"sizeAsRead":348848,)"
                   R"("mediaType":0,"media":"2D",)") +
               writeProtect +
               R"("name":"DISK A",)"
               R"("nameBytes":"4449534b204100000000000000000000","nameFillsField":false,)"
               R"("tableEntries":164,"tracksPresent":1,"sectors":16,"usualSizeCode":1,)"
               R"("bytesPastFileEnd":0,"sectorStates":{"plain":0,"statuses":[],"deletedMarks":[],)"
               R"("densities":[]},"anomalies":[],"carriesSignature":)" +
               (carriesSignature ? "true" : "false") +
               R"(,"fileSystem":null,"fileSystemReason":"no-disk",)"
               R"("tracks":[{"index":0,"error":null,"records":16,"cylinders":[0],"heads":[0],)"
               R"("recordNumbers":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],"sizeCodes":[1],)"
               R"("claimedCounts":[16],)"
               R"("withErrors":0,"deletedData":0,"singleDensity":0,"statuses":[],"deletedMarks":[],)"
               R"("densities":[],"idsOffTrack":0,"duplicateIds":0,"flaggedRecords":[]}]})";
    };
    // The note of a write-protect byte of 0x01, which the format does not
    // define.
    const std::string notProtecting =
        "    note: the write-protect byte is 0x01, which the D88 format does not define: 0x00 is "
        "writable and 0x10 protected, and readers differ on other values\n";
    // Seventeen bytes in hex take two digits each, which makes 34 zeros. It fits the cases that
    // leave the boot sector's bytes at their default.
    const std::string zeroSignature = std::string(34, '0');
    // The piece begins with a comma because it is appended after the entry of track 0. Apart from
    // its index and error, such a track prints zero counts and empty lists.
    const auto unreadTrack = [&](int index) {
        return R"(,{"index":)" + std::to_string(index) + R"(,"error":)" + readError +
               R"(,"records":0,"cylinders":[],"heads":[],"recordNumbers":[],"sizeCodes":[],)"
               R"("claimedCounts":[],)"
               R"("withErrors":0,"deletedData":0,"singleDensity":0,"statuses":[],"deletedMarks":[],)"
               R"("densities":[],"idsOffTrack":0,"duplicateIds":0,"flaggedRecords":[]})";
    };
    {
        // One failure shows at two levels here: the file's own error, and the error of the disk
        // whose header could not be read.
        FileEntry file = fileOf("two.d88");
        // With headerRead left false, the JSON entry of this disk holds its index, that flag and
        // the error and nothing else, and the text gives it a single line.
        DiskReport disk1;
        disk1.index = 1;
        disk1.error = EIO;
        file.report.disks.push_back(disk1);
        file.report.readError = EIO;
        // The bytes are left at zero, so none of them is printable and the text lists seventeen
        // values of 00 in hex instead of quoting them.
        file.report.diskA.recognition.verdict = Verdict::kOtherContents;
        // The first two values come out in the JSON as bytes and fromFile. The last one, 0, means
        // no error, so no error member follows the boot sector.
        file.report.diskA.recognition.boot = {256, 256, 1, 0};
        cases.push_back(
            {"a read error in disk 1's header", file,
             "two.d88: 2 disks\n" + disk0Text +
                 "    d88cut: not Disk A: boot sector bytes 1-17 are 00 00 00 00 00 00 00 00 00 "
                 "00 00 00 00 00 00 00 00\n" +
                 track0Text + "  disk 1: cannot read its header: " + eio + "\n",
             R"({"format":1,"files":[{"path":"two.d88","error":)" + readError +
                 R"(,"size":348848,"disks":[)" + disk0Json(false) +
                 R"(,{"index":1,"headerRead":false,"error":)" + readError +
                 R"(}],"trailing":null,"diskA":{"verdict":"other-contents","recognised":false,)"
                 R"("bootSector":{"bytes":256,"fromFile":256,"signatureBytes":")" +
                 zeroSignature + R"("},"foundSizeCode":null,"cuts":[]}}]})" + "\n"});
    }
    {
        // The disk's tracks are known, but its boot sector cannot be read. The text still lists
        // the track after the line that says so.
        FileEntry file = fileOf("unreadable.d88");
        file.report.readError = EIO;
        file.report.diskA.recognition.verdict = Verdict::kBootSectorUnreadable;
        // Just the error is set, so the boot sector prints with 0 bytes and a signature of zeros,
        // followed by an error member that the other verdicts here do not have.
        file.report.diskA.recognition.boot.error = EIO;
        cases.push_back(
            {"a boot sector that cannot be read", file,
             "unreadable.d88: 1 disk\n" + disk0Text +
                 "    d88cut: not Disk A: cannot read the boot sector (track 0 C 0 H 0 R 1 N 1): " +
                 eio + "\n" + track0Text,
             R"({"format":1,"files":[{"path":"unreadable.d88","error":)" + readError +
                 R"(,"size":348848,"disks":[)" + disk0Json(false) +
                 R"(],"trailing":null,"diskA":{"verdict":"boot-sector-unreadable","recognised":false,)"
                 R"("bootSector":{"bytes":0,"fromFile":0,"signatureBytes":")" +
                 zeroSignature + R"("},"error":)" + readError +
                 R"(,"foundSizeCode":null,"cuts":[]}}]})" + "\n"});
    }
    {
        // This case takes the cuts through their outcomes in one report: complete, failed with all
        // bytes read, stopped at a short sector, failed on the way, and missing from the start.
        FileEntry file = fileOf("cuts.d88");
        file.report.readError = EIO;
        // The flag is set by hand and is not derived from the verdict below. On the first disk it
        // changes the JSON alone, as the text already says that Disk A was recognised.
        file.report.disks[0].carriesSignature = true;
        file.report.diskA.recognition.verdict = Verdict::kRecognised;
        file.report.diskA.recognition.boot = {256, 256, 1, 0};
        file.report.diskA.cuts = cutsWithFailures();
        // For MUS01 the text has room for one reason and gives the read error, while its JSON also
        // keeps the address of track 35 where the cut stopped.
        cases.push_back(
            {"Disk A with cuts that fail", file,
             "cuts.d88: 1 disk\n" + disk0Text +
                 "    d88cut: Disk A recognised\n"
                 "      DRIVER1  1024 of  1024 bytes\n"
                 "      DRIVER2  1536 of  1536 bytes, cannot read: " +
                 eio +
                 "\n"
                 "      MUS00    8292 of 12288 bytes, first missing: track 33 C 16 H 1 R 1 "
                 "(short: 100 bytes)\n"
                 "      MUS01    4096 of 10752 bytes, cannot read: " +
                 eio +
                 "\n"
                 "      MUS02       0 of 11520 bytes, first missing: track 37 C 18 H 1 R 1\n" +
                 track0Text,
             R"({"format":1,"files":[{"path":"cuts.d88","error":)" + readError +
                 R"(,"size":348848,"disks":[)" + disk0Json(true) +
                 R"(],"trailing":null,"diskA":{"verdict":"recognised","recognised":true,)"
                 R"("bootSector":{"bytes":256,"fromFile":256,"signatureBytes":")" +
                 zeroSignature +
                 R"("},"foundSizeCode":null,"cuts":[)"
                 R"({"name":"DRIVER1","length":1024,"fromDisk":1024,"complete":true,)"
                 R"("firstIncomplete":null,"error":null,"flaggedSectors":0,)"
                 R"("firstFlagged":null,"flaggedKinds":[]},)"
                 R"({"name":"DRIVER2","length":1536,"fromDisk":1536,"complete":false,)"
                 R"("firstIncomplete":null,"error":)" +
                 readError +
                 R"(,"flaggedSectors":0,"firstFlagged":null,"flaggedKinds":[]},{"name":"MUS00","length":12288,"fromDisk":8292,"complete":false,)"
                 R"("firstIncomplete":{"track":33,"c":16,"h":1,"r":1,"n":1,"held":100,)"
                 R"("missing":false,"state":{"density":0,"deletedMark":0,"status":0,"statusWords":null},"misread":null},)"
                 R"("error":null,"flaggedSectors":0,"firstFlagged":null,"flaggedKinds":[]},)"
                 R"({"name":"MUS01","length":10752,"fromDisk":4096,"complete":false,)"
                 R"("firstIncomplete":{"track":35,"c":17,"h":1,"r":1,"n":1,"held":0,)"
                 R"("missing":true,"state":null,"misread":null},"error":)" +
                 readError +
                 R"(,"flaggedSectors":0,"firstFlagged":null,"flaggedKinds":[]},{"name":"MUS02","length":11520,"fromDisk":0,"complete":false,)"
                 R"("firstIncomplete":{"track":37,"c":18,"h":1,"r":1,"n":1,"held":0,)"
                 R"("missing":true,"state":null,"misread":null},"error":null,"flaggedSectors":0,"firstFlagged":null,"flaggedKinds":[]}]}}]})"
                 "\n"});
    }
    {
        // A sector stored with no data bytes is found, and short.
        FileEntry file = fileOf("empty-sector.d88");
        // The same setup of signature, verdict, boot sector and cuts is repeated in the cases
        // about cuts, which then trim the list to what they need.
        file.report.disks[0].carriesSignature = true;
        file.report.diskA.recognition.verdict = Verdict::kRecognised;
        file.report.diskA.recognition.boot = {256, 256, 1, 0};
        file.report.diskA.cuts = cutsWithFailures();
        // Keeping the first cut alone leaves out the failures of the other four, which the case
        // before has shown. The reference below is taken after this, when the list no longer
        // changes.
        file.report.diskA.cuts.resize(1);
        CutReport& driver1 = file.report.diskA.cuts[0];
        // 512 bytes are two sectors of 256, which goes with a stop at R 3. As the sector is found,
        // the JSON has missing as false and a state object, where a missing sector has a null
        // state.
        driver1.result = incomplete(512, {30, 15, 0, 3, 1}, 0, true);
        cases.push_back(
            {"a cut that a sector of no bytes ends", file,
             "empty-sector.d88: 1 disk\n" + disk0Text +
                 "    d88cut: Disk A recognised\n"
                 "      DRIVER1   512 of  1024 bytes, first missing: track 30 C 15 H 0 R 3 "
                 "(short: 0 bytes)\n" +
                 track0Text,
             R"({"format":1,"files":[{"path":"empty-sector.d88","error":null,)"
             R"("size":348848,"disks":[)" +
                 disk0Json(true) +
                 R"(],"trailing":null,"diskA":{"verdict":"recognised","recognised":true,)"
                 R"("bootSector":{"bytes":256,"fromFile":256,"signatureBytes":")" +
                 zeroSignature +
                 R"("},"foundSizeCode":null,"cuts":[)"
                 R"({"name":"DRIVER1","length":1024,"fromDisk":512,"complete":false,)"
                 R"("firstIncomplete":{"track":30,"c":15,"h":0,"r":3,"n":1,"held":0,)"
                 R"("missing":false,"state":{"density":0,"deletedMark":0,"status":0,"statusWords":null},"misread":null},"error":null,"flaggedSectors":0,"firstFlagged":null,"flaggedKinds":[]}]}}]})"
                 "\n"});
    }
    {
        // Tracks whose listing failed: one line for them all, and one each
        // among the tracks; they hold nothing known.
        FileEntry file = fileOf("unreadable-tracks.d88");
        file.report.readError = EIO;
        // The three indexes follow one another, so the summary line joins them as 31-33, while the
        // track lines below still name them singly.
        for (const int t : {31, 32, 33}) {
            d88::analysis::TrackReport unread;
            unread.index = t;
            // With an error and no records, these tracks add to the number present, which becomes
            // 4, but not to the sectors, which stay at 16.
            unread.error = EIO;
            file.report.disks[0].tracks.push_back(unread);
        }
        // The disk's lines are written out here because disk0Text and disk0Json fix the track
        // count at 1 and close the track list after track 0.
        cases.push_back(
            {"tracks that cannot be read", file,
             "unreadable-tracks.d88: 1 disk\n"
             "  disk 0: offset 0, size 348848, media 2D (0x00), name \"DISK A\"\n"
             "    4 tracks present, 16 sectors, usual size code 1\n"
             "    tracks 31-33: cannot read: " +
                 eio + "; their sectors are unknown\n" + track0Text +
                 "    track  31: cannot read: " + eio + "\n    track  32: cannot read: " + eio +
                 "\n    track  33: cannot read: " + eio + "\n",
             R"({"format":1,"files":[{"path":"unreadable-tracks.d88","error":)" + readError +
                 R"(,"size":348848,"disks":[)"
                 R"({"index":0,"headerRead":true,"offset":0,"size":348848,"sizeAsRead":348848,)"
                 R"("mediaType":0,"media":"2D","writeProtect":0,"writeProtected":false,)"
                 R"("name":"DISK A",)"
                 R"("nameBytes":"4449534b204100000000000000000000","nameFillsField":false,)"
                 R"("tableEntries":164,"tracksPresent":4,"sectors":16,"usualSizeCode":1,)"
                 R"("bytesPastFileEnd":0,"sectorStates":{"plain":0,"statuses":[],"deletedMarks":[],)"
                 R"("densities":[]},"anomalies":[],"carriesSignature":false,)"
                 R"("fileSystem":null,"fileSystemReason":"no-disk",)"
                 R"("tracks":[{"index":0,"error":null,"records":16,"cylinders":[0],"heads":[0],)"
                 R"("recordNumbers":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],"sizeCodes":[1],)"
                 R"("claimedCounts":[16],)"
                 R"("withErrors":0,"deletedData":0,"singleDensity":0,"statuses":[],"deletedMarks":[],)"
                 R"("densities":[],"idsOffTrack":0,"duplicateIds":0,"flaggedRecords":[]})" +
                 unreadTrack(31) + unreadTrack(32) + unreadTrack(33) +
                 R"(]}],"trailing":null,"diskA":{"verdict":"no-disk","recognised":false}}]})"
                 "\n"});
    }
    {
        // One failed track checks the singular wording: track 32 and its sectors, where the case
        // above has tracks 31-33 and their sectors.
        FileEntry file = fileOf("unreadable-track.d88");
        file.report.readError = EIO;
        d88::analysis::TrackReport unread;
        unread.index = 32;
        unread.error = EIO;
        file.report.disks[0].tracks.push_back(unread);
        // The empty JSON skips that comparison, since the form of a failed track is already
        // covered by the three tracks above.
        cases.push_back({"a track that cannot be read", file,
                         "unreadable-track.d88: 1 disk\n"
                         "  disk 0: offset 0, size 348848, media 2D (0x00), name \"DISK A\"\n"
                         "    2 tracks present, 16 sectors, usual size code 1\n"
                         "    track 32: cannot read: " +
                             eio + "; its sectors are unknown\n" + track0Text +
                             "    track  32: cannot read: " + eio + "\n",
                         ""});
    }
    {
        // A size of 0 finds the same header again.
        FileEntry file;
        file.path = "zero.d88";
        file.size = 688;
        // This disk starts from nothing instead of diskZero, so it has an empty name and no
        // tracks. With no usual size code set, the text ends its line after 0 sectors.
        DiskReport disk;
        disk.headerRead = true;
        // The anomaly concerns the disk as a whole, so its track list is empty and the sentence
        // names no track.
        disk.anomalies = {{d88::analysis::AnomalyKind::kDiskSizeBelowHeader, {}}};
        file.report.disks = {disk};
        cases.push_back({"a size of 0", file,
                         "zero.d88: 1 disk\n"
                         "  disk 0: offset 0, size 0, media 2D (0x00), name \"\"\n"
                         "    0 tracks present, 0 sectors\n"
                         "    anomaly: the disk size is 0, so the next disk is this same header, "
                         "read again at the same place\n",
                         ""});
    }
    {
        // A track that starts at entry 160: the entries from there on are
        // its bytes, which the reader takes as offsets.
        FileEntry file = fileOf("short-table.d88");
        // The reference is used to shape the report before the push below copies the file into the
        // case.
        DiskReport& disk = file.report.disks[0];
        // A full table has 164 entries. Stopping at 160 leaves the last four, 160 to 163, to the
        // anomaly that follows.
        disk.tableEntries = 160;
        // The two lists check both ways to print indexes: neighbours are joined, so 160, 161, 162
        // and 163 become 160-163, and indexes with a gap are given with a comma, as 160,163.
        disk.anomalies = {{d88::analysis::AnomalyKind::kShortTrackTable, {160, 161, 162, 163}},
                          {d88::analysis::AnomalyKind::kOffsetBeyondDiskSize, {160, 163}}};
        cases.push_back({"a short track table", file,
                         "short-table.d88: 1 disk\n" + disk0Text +
                             "    anomaly: the first track starts inside the track table: "
                             "entries 160-163 are its bytes, which the reader takes as offsets\n"
                             "    anomaly: track offset beyond the disk size: tracks 160,163\n" +
                             track0Text,
                         ""});
    }

    {
        // Cuts that took bytes from sectors whose state is not plain: one
        // with a data CRC error, and three, the first stored with a deleted
        // mark in single density.
        FileEntry file = fileOf("flagged.d88");
        file.report.disks[0].carriesSignature = true;
        file.report.diskA.recognition.verdict = Verdict::kRecognised;
        file.report.diskA.recognition.boot = {256, 256, 1, 0};
        // The first of these cuts is complete, and it stays so below: a cut can have its full 1024
        // bytes and still be reported for the state of its sectors.
        file.report.diskA.cuts = cutsWithFailures();
        file.report.diskA.cuts.resize(1);
        // A second copy of DRIVER1 lets both wordings stand in one report. The references to the
        // results are taken after this push, since it can move the elements.
        file.report.diskA.cuts.push_back(file.report.diskA.cuts[0]);
        d88::diska::CutResult& one = file.report.diskA.cuts[0].result;
        // One sector of one kind is said in a single phrase, with its address in brackets. The
        // status 0xB0 appears in the JSON as 176.
        one.flagged = {{{30, 15, 0, 3, 1}, {0x00, 0x00, 0xB0}}};
        d88::diska::CutResult& three = file.report.diskA.cuts[1].result;
        // The first sector has two marks at once, density 0x40 and deleted mark 0x10, so it counts
        // under two kinds: 3 sectors give 2 with errors, 1 deleted and 1 in single density, which
        // add up to 4.
        three.flagged = {{{30, 15, 0, 2, 1}, {0x40, 0x10, 0x00}},
                         {{30, 15, 0, 5, 1}, {0x00, 0x00, 0xB0}},
                         {{30, 15, 0, 6, 1}, {0x00, 0x00, 0xB0}}};
        // Kinds are printed with statuses first, then deleted marks, then densities. So
        // firstFlagged is R 2, the first in the list, although the first kind printed begins at R
        // 5. The word first appears where a kind has more than one sector.
        cases.push_back(
            {"cuts with flagged sectors", file,
             "flagged.d88: 1 disk\n" + disk0Text +
                 "    d88cut: Disk A recognised\n"
                 "      DRIVER1  1024 of  1024 bytes, 1 sector stored with a data CRC error "
                 "(track 30 C 15 H 0 R 3)\n"
                 "      DRIVER1  1024 of  1024 bytes, 3 sectors stored with errors or marks: 2 "
                 "with a data CRC error (first: track 30 C 15 H 0 R 5), 1 with a deleted-data "
                 "mark (track 30 C 15 H 0 R 2), 1 in single density (track 30 C 15 H 0 R 2)\n" +
                 track0Text,
             R"({"format":1,"files":[{"path":"flagged.d88","error":null,)"
             R"("size":348848,"disks":[)" +
                 disk0Json(true) +
                 R"(],"trailing":null,"diskA":{"verdict":"recognised","recognised":true,)"
                 R"("bootSector":{"bytes":256,"fromFile":256,"signatureBytes":")" +
                 zeroSignature +
                 R"("},"foundSizeCode":null,"cuts":[)"
                 R"({"name":"DRIVER1","length":1024,"fromDisk":1024,"complete":true,)"
                 R"("firstIncomplete":null,"error":null,"flaggedSectors":1,)"
                 R"("firstFlagged":{"track":30,"c":15,"h":0,"r":3,"n":1,"density":0,)"
                 R"("deletedMark":0,"status":176,"statusWords":"data CRC error"},)"
                 R"("flaggedKinds":[{"byte":"status","value":176,"sectors":1,)"
                 R"("first":{"track":30,"c":15,"h":0,"r":3,"n":1}}]},)"
                 R"({"name":"DRIVER1","length":1024,"fromDisk":1024,"complete":true,)"
                 R"("firstIncomplete":null,"error":null,"flaggedSectors":3,)"
                 R"("firstFlagged":{"track":30,"c":15,"h":0,"r":2,"n":1,"density":64,)"
                 R"("deletedMark":16,"status":0,"statusWords":null},)"
                 R"("flaggedKinds":[{"byte":"status","value":176,"sectors":2,)"
                 R"("first":{"track":30,"c":15,"h":0,"r":5,"n":1}},)"
                 R"({"byte":"deletedMark","value":16,"sectors":1,)"
                 R"("first":{"track":30,"c":15,"h":0,"r":2,"n":1}},)"
                 R"({"byte":"density","value":64,"sectors":1,)"
                 R"("first":{"track":30,"c":15,"h":0,"r":2,"n":1}}]}]}}]})"
                 "\n"});
    }
    {
        // Cuts that stop at a record stored with a state: DRIVER2 at R 8,
        // stored with no data mark and no bytes, and MUS01 at a missing R 5,
        // which may be the record stored with an ID CRC error as R 245.
        FileEntry file = fileOf("stops.d88");
        file.report.disks[0].carriesSignature = true;
        file.report.diskA.recognition.verdict = Verdict::kRecognised;
        file.report.diskA.recognition.boot = {256, 256, 1, 0};
        file.report.diskA.cuts = cutsWithFailures();
        // Two cuts are kept, and the third is added further down as a copy that is then turned
        // into MUS01.
        file.report.diskA.cuts.resize(2);
        file.report.diskA.cuts[0].result.complete = true;
        d88::diska::CutResult& driver2 = file.report.diskA.cuts[1].result;
        // The assignment also removes the read error that cutsWithFailures gave DRIVER2, so the
        // text can name the sector instead. The 768 bytes are three whole sectors of 256.
        driver2 = incomplete(768, {30, 15, 0, 8, 1}, 0, true);
        // The state belongs to the sector where the cut stops. It is added to the note on its
        // length in the text, and 0xF0 appears as status 240 in the JSON.
        driver2.firstIncompleteState = {0x00, 0x00, 0xF0};
        // After this push the driver2 reference may no longer be valid, and it is not used again.
        file.report.diskA.cuts.push_back(file.report.diskA.cuts[1]);
        // The name and the length are printed from the table entry, so changing the pointer is
        // enough to turn the copy into MUS01 with 10752 bytes.
        file.report.diskA.cuts[2].cut = &d88::diska::cutTable[3];
        d88::diska::CutResult& mus01 = file.report.diskA.cuts[2].result;
        // This replaces the whole result copied from DRIVER2, its state included. The sector is
        // not found, so the JSON has a null state and the text has no note on its length.
        mus01 = incomplete(1024, {34, 17, 0, 5, 1}, 0, false);
        // The position counts from 0, so 4 is the fifth record of the track, the place where R 5
        // would stand in a track numbered from 1.
        mus01.misreadPosition = 4;
        // The stored ID keeps C 17, H 0 and N 1, and its R is 245, or 0xF5, against the 0x05 that
        // was looked for. The text offers it as a candidate and still calls the sector missing.
        mus01.misread = {{17, 0, 245, 1}, 16, 256, {0x00, 0x00, 0xA0}};
        cases.push_back(
            {"cuts that stop at a record stored with a state", file,
             "stops.d88: 1 disk\n" + disk0Text +
                 "    d88cut: Disk A recognised\n"
                 "      DRIVER1  1024 of  1024 bytes\n"
                 "      DRIVER2   768 of  1536 bytes, first missing: track 30 C 15 H 0 R 8 "
                 "(short: 0 bytes, stored with no data mark (0xF0))\n"
                 "      MUS01    1024 of 10752 bytes, first missing: track 34 C 17 H 0 R 5; a "
                 "record stored with an ID CRC error (0xA0) as C 17 H 0 R 245 N 1 may be it\n" +
                 track0Text,
             R"({"format":1,"files":[{"path":"stops.d88","error":null,)"
             R"("size":348848,"disks":[)" +
                 disk0Json(true) +
                 R"(],"trailing":null,"diskA":{"verdict":"recognised","recognised":true,)"
                 R"("bootSector":{"bytes":256,"fromFile":256,"signatureBytes":")" +
                 zeroSignature +
                 R"("},"foundSizeCode":null,"cuts":[)"
                 R"({"name":"DRIVER1","length":1024,"fromDisk":1024,"complete":true,)"
                 R"("firstIncomplete":null,"error":null,"flaggedSectors":0,)"
                 R"("firstFlagged":null,"flaggedKinds":[]},)"
                 R"({"name":"DRIVER2","length":1536,"fromDisk":768,"complete":false,)"
                 R"("firstIncomplete":{"track":30,"c":15,"h":0,"r":8,"n":1,"held":0,)"
                 R"("missing":false,"state":{"density":0,"deletedMark":0,"status":240,)"
                 R"("statusWords":"no data mark"},"misread":null},"error":null,)"
                 R"("flaggedSectors":0,"firstFlagged":null,"flaggedKinds":[]},)"
                 R"({"name":"MUS01","length":10752,"fromDisk":1024,"complete":false,)"
                 R"("firstIncomplete":{"track":34,"c":17,"h":0,"r":5,"n":1,"held":0,)"
                 R"("missing":true,"state":null,"misread":{"position":4,"c":17,"h":0,"r":245,)"
                 R"("n":1,"density":0,"deletedMark":0,"status":160,"statusWords":"ID CRC error"}},)"
                 R"("error":null,"flaggedSectors":0,"firstFlagged":null,"flaggedKinds":[]}]}}]})"
                 "\n"});
    }
    {
        // A record of a data CRC error that holds fewer bytes than its chunk.
        FileEntry file = fileOf("short-crc.d88");
        file.report.diskA.recognition.verdict = Verdict::kRecognised;
        file.report.diskA.recognition.boot = {256, 256, 1, 0};
        file.report.diskA.cuts = cutsWithFailures();
        file.report.diskA.cuts.resize(1);
        d88::diska::CutResult& driver1 = file.report.diskA.cuts[0].result;
        // Two whole sectors of 256 bytes and 100 bytes of the third make 612, which is why the
        // held count and the total have to be changed together.
        driver1 = incomplete(612, {30, 15, 0, 3, 1}, 100, true);
        driver1.firstIncompleteState = {0x00, 0x00, 0xB0};
        // The same sector is listed here as well because the cut took bytes from it. It is
        // therefore named twice in the line, once as the place where the cut stops and once among
        // the sectors stored with errors.
        driver1.flagged = {{{30, 15, 0, 3, 1}, {0x00, 0x00, 0xB0}}};
        cases.push_back(
            {"a cut that stops at a short record with a data CRC error", file,
             "short-crc.d88: 1 disk\n" + disk0Text +
                 "    d88cut: Disk A recognised\n"
                 "      DRIVER1   612 of  1024 bytes, first missing: track 30 C 15 H 0 R 3 "
                 "(short: 100 bytes, stored with a data CRC error (0xB0)), 1 sector stored with a "
                 "data CRC error (track 30 C 15 H 0 R 3)\n" +
                 track0Text,
             ""});
    }
    {
        // The bytes after the last disk that holds anything: a header of
        // size 0 there, which the reader reads as disks of nothing, is said
        // once, and the text leaves those disks out, while the JSON lists
        // them as the reader reads them.
        FileEntry file = fileOf("zeros.d88");
        // The file is 1024 bytes longer than its disk, which makes 349872. The offset and the byte
        // count in trailing below have to agree with this.
        file.size = 348848 + 1024;
        // The entry starts where disk 0 ends and has a size of 0, so a reader that steps ahead by
        // that size lands on the same header again.
        DiskReport phantom;
        phantom.index = 1;
        phantom.headerRead = true;
        phantom.offset = 348848;
        phantom.anomalies = {{d88::analysis::AnomalyKind::kDiskSizeBelowHeader, {}}};
        // Copied before it gets its own index, so it keeps the offset and the anomaly. It names
        // disk 1, the first entry at that place, and not disk 0.
        DiskReport again = phantom;
        again.index = 2;
        again.sameAs = 1;
        file.report.disks.push_back(phantom);
        file.report.disks.push_back(again);
        // The values are the disk before the bytes, their offset, their number, whether they are
        // zeros, and how many listed disks are made of nothing. With 3 disks listed and 2 of
        // those, the text counts 1 disk.
        file.report.trailing = {0, 348848, 1024, true, 2};
        // The sameAs member is handed in as text with its comma, or as an empty string, because
        // the first of the two disks has no such member at all.
        const auto phantomJson = [](int index, const char* sameAs) {
            return R"({"index":)" + std::to_string(index) + R"(,"headerRead":true,)" + sameAs +
                   R"("offset":348848,"size":0,"sizeAsRead":0,"mediaType":0,"media":"2D",)"
                   R"("writeProtect":0,"writeProtected":false,"name":"",)"
                   R"("nameBytes":"00000000000000000000000000000000","nameFillsField":false,)"
                   R"("tableEntries":164,"tracksPresent":0,"sectors":0,"usualSizeCode":null,)"
                   R"("bytesPastFileEnd":0,"sectorStates":{"plain":0,"statuses":[],)"
                   R"("deletedMarks":[],"densities":[]},"anomalies":[)"
                   R"({"kind":"disk-size-below-header","tracks":[]}],"carriesSignature":false,)"
                   R"("fileSystem":null,"fileSystemReason":"no-disk","tracks":[]})";
        };
        // The text groups the digits of the byte count, as in 1,024, while the JSON gives the
        // plain number 1024.
        cases.push_back({"zeros after the last disk", file,
                         "zeros.d88: 1 disk\n"
                         "  note: 1,024 bytes of zeros after disk 0, which hold no disk\n" +
                             disk0Text + track0Text,
                         R"({"format":1,"files":[{"path":"zeros.d88","error":null,)"
                         R"("size":349872,"disks":[)" +
                             disk0Json(false) + "," + phantomJson(1, "") + "," +
                             phantomJson(2, R"("sameAs":1,)") +
                             R"(],"trailing":{"afterDisk":0,"offset":348848,"bytes":1024,)"
                             R"("zeros":true,"phantomDisks":2},)"
                             R"("diskA":{"verdict":"no-disk","recognised":false}}]})"
                             "\n"});
        // The case before holds its own copy of the file, so the same object can be changed and
        // used again.
        file.path = "named.d88";
        // Without the zeros the note has to give another reason why there is no disk, so it tells
        // that the header there gives a size of 0.
        file.report.trailing.zeros = false;
        cases.push_back({"bytes after the last disk that give a size of 0", file,
                         "named.d88: 1 disk\n"
                         "  note: 1,024 bytes after disk 0, which hold no disk: the header "
                         "there gives a size of 0\n" +
                             disk0Text + track0Text,
                         ""});
    }
    {
        FileEntry file = fileOf("tail.d88");
        file.size = 348848 + 300;
        // There are 300 bytes and no disks of nothing, so the JSON lists disk 0 alone. The bytes
        // are not zeros, and the note says just that they are too few.
        file.report.trailing = {0, 348848, 300, false, 0};
        cases.push_back({"bytes too few for a header after the last disk", file,
                         "tail.d88: 1 disk\n"
                         "  note: 300 bytes after disk 0, too few for a disk header\n" +
                             disk0Text + track0Text,
                         R"({"format":1,"files":[{"path":"tail.d88","error":null,)"
                         R"("size":349148,"disks":[)" +
                             disk0Json(false) +
                             R"(],"trailing":{"afterDisk":0,"offset":348848,"bytes":300,)"
                             R"("zeros":false,"phantomDisks":0},)"
                             R"("diskA":{"verdict":"no-disk","recognised":false}}]})"
                             "\n"});
        file.path = "zero.d88";
        // A single byte checks the singular, 1 byte, together with the mention of zeros in a rest
        // that is too short for a header.
        file.size = 348848 + 1;
        file.report.trailing = {0, 348848, 1, true, 0};
        cases.push_back({"a zero after the last disk", file,
                         "zero.d88: 1 disk\n"
                         "  note: 1 byte of zeros after disk 0, too few for a disk header\n" +
                             disk0Text + track0Text,
                         ""});
    }
    {
        // The text escapes a quote, a backslash and a byte that is no
        // character as the console does; JsonNameDecodesToTheStoredName
        // gives the JSON of the same name.
        FileEntry file = fileOf("name.d88");
        DiskReport& disk = file.report.disks[0];
        // The hex escape has to stay last in the literal, because a hex digit right after it would
        // be read as part of the escape.
        disk.name = "A\"B\\C\xFD";
        // The field is cleared before the copy so that no bytes of the earlier name can remain
        // behind a shorter one.
        disk.nameField = {};
        std::memcpy(disk.nameField.data(), disk.name.data(), disk.name.size());
        // The text puts a backslash before the quote and before the backslash itself, and writes
        // the last byte as \xfd with lower-case digits.
        cases.push_back(
            {"a name with a quote, a backslash and a byte that is no character", file,
             "name.d88: 1 disk\n"
             "  disk 0: offset 0, size 348848, media 2D (0x00), name \"A\\\"B\\\\C\\xfd\"\n"
             "    1 track present, 16 sectors, usual size code 1\n" +
                 track0Text,
             ""});
    }
    {
        // A disk read again names the disk that it is, whose track lines
        // name the flagged records; its own lines name none.
        const std::string trackText =
            "    track   0: C 0 H 0, 16 sectors, R 1-16, N 1; 1 with "
            "errors (data CRC error (0xB0))";
        // trackText ends without a newline, since the line of disk 0 goes on with its flagged
        // record while that of disk 1 stops there. Both have the same counts.
        cases.push_back({"a disk read again at the place of disk 0", diskReadAgain(),
                         "again.d88: 2 disks\n" + disk0Text + trackText +
                             "; R 3: data CRC error (0xB0)\n"
                             "  disk 1: offset 0, size 348848, media 2D (0x00), name \"DISK A\"\n"
                             "    1 track present, 16 sectors, usual size code 1\n"
                             "    note: the same disk as disk 0, read again at its place; disk 0 "
                             "lists its flagged records\n" +
                             trackText + "\n",
                         ""});
    }
    {
        // Records whose states differ in double and high density alone are
        // said as one state, in the order of their first record.
        FileEntry file = fileOf("grouped.d88");
        d88::analysis::TrackReport& track = file.report.disks[0].tracks[0];
        // Two errors share one status value, so the set holds one entry and the text names it once
        // for both.
        track.withErrors = 2;
        track.statuses.insert(0xB0);
        track.deletedData = 1;
        track.deletedMarks.insert(0x10);
        // The list is out of position order on purpose: R 5 comes first, so the group of 0xB0 is
        // printed before R 2. Within the group the numbers are sorted, which turns 5 and 3 into R
        // 3,5.
        track.flaggedRecords = {{4, {0, 0, 5, 1}, {0x00, 0x00, 0xB0}},
                                {1, {0, 0, 2, 1}, {0x00, 0x10, 0x00}},
                                {2, {0, 0, 3, 1}, {0x01, 0x00, 0xB0}}};
        cases.push_back({"flagged records of one state in double and high density", file,
                         "grouped.d88: 1 disk\n" + disk0Text +
                             "    track   0: C 0 H 0, 16 sectors, R 1-16, N 1; 2 with errors "
                             "(data CRC error (0xB0)), 1 deleted; R 3,5: data CRC error (0xB0); "
                             "R 2: deleted mark 0x10\n",
                         ""});
    }
    {
        // A deleted sector stored with both the mark and the status, as the
        // analysis counts it: once, by its status.
        FileEntry file = fileOf("deleted.d88");
        DiskReport& disk = file.report.disks[0];
        // Fifteen plain sectors and the one below make up the sixteen of the disk.
        disk.plainSectors = 15;
        // The status is counted and the count of deleted marks stays empty, so the sector appears
        // once in the line of states. A count there too would print it a second time.
        disk.statusCounts = {{0x10, 1}};
        // This kind of anomaly prints no byte values, so its last set is empty.
        disk.anomalies = {{d88::analysis::AnomalyKind::kDeletedData, {0}, {}}};
        cases.push_back({"a deleted sector counted once", file,
                         "deleted.d88: 1 disk\n" + disk0Text +
                             "    sector states: 15 plain, 1 deleted data (0x10)\n"
                             "    anomaly: sectors stored as deleted data: track 0\n" +
                             track0Text,
                         ""});
    }
    {
        // Stored states: a write-protected disk whose track 0 holds a data
        // CRC error, an unknown status, a deleted mark, a single-density
        // sector, an ID of another track and an ID twice.
        FileEntry file = fileOf("states.d88");
        DiskReport& disk = file.report.disks[0];
        // 0x10 is the defined value for a protected disk, so the text gives the plain note with
        // the value, and the JSON has 16 and true.
        disk.writeProtect = 0x10;
        disk.plainSectors = 12;
        // The counts are pairs of a byte value and a number of sectors. Here 0x01 has no words of
        // its own and prints as status 0x01, with null for its words in the JSON, while 0xB0
        // prints as a data CRC error.
        disk.statusCounts = {{0x01, 1}, {0xB0, 1}};
        disk.deletedMarkCounts = {{0x10, 1}};
        disk.densityCounts = {{0x40, 1}};
        d88::analysis::TrackReport& track = disk.tracks[0];
        // The track keeps its own counts and sets, apart from those of the disk: the disk's go
        // into the line of sector states, and these into the line of the track.
        track.withErrors = 2;
        track.statuses.insert(0x01);
        track.statuses.insert(0xB0);
        track.deletedData = 1;
        track.deletedMarks.insert(0x10);
        track.singleDensity = 1;
        track.densities.insert(0x40);
        // These two are faults of the sector IDs and not of a stored state, so they appear in the
        // track's counts and as anomalies but not among the sector states.
        track.idsOffTrack = 1;
        track.duplicateIds = 1;
        // R 3 and R 7 share a state and are printed together as R 3,7, although records of other
        // states lie between them. The JSON keeps the five records apart, in list order.
        track.flaggedRecords = {{2, {0, 0, 3, 1}, {0x00, 0x00, 0xB0}},
                                {3, {0, 0, 4, 1}, {0x00, 0x00, 0x01}},
                                {4, {0, 0, 5, 1}, {0x00, 0x10, 0x00}},
                                {5, {0, 0, 6, 1}, {0x40, 0x00, 0x00}},
                                {6, {0, 0, 7, 1}, {0x00, 0x00, 0xB0}}};
        // The values go with the anomaly itself. The JSON calls them statuses for sector errors
        // and densities for single density, and leaves the member out for the other three kinds.
        d88::analysis::ByteSet errors;
        errors.insert(0x01);
        errors.insert(0xB0);
        d88::analysis::ByteSet single;
        single.insert(0x40);
        // The anomalies are printed in the order of this list, in the text as in the JSON.
        disk.anomalies = {{d88::analysis::AnomalyKind::kSectorErrors, {0}, errors},
                          {d88::analysis::AnomalyKind::kDeletedData, {0}, {}},
                          {d88::analysis::AnomalyKind::kSingleDensity, {0}, single},
                          {d88::analysis::AnomalyKind::kIdsOffTrack, {0}, {}},
                          {d88::analysis::AnomalyKind::kDuplicateIds, {0}, {}}};
        cases.push_back(
            {"stored states", file,
             "states.d88: 1 disk\n" + disk0Text +
                 "    sector states: 12 plain, 1 with status 0x01, 1 data CRC error (0xB0), 1 "
                 "with deleted mark 0x10, 1 of density 0x40 (single)\n"
                 "    anomaly: sectors stored with errors (status 0x01, data CRC error (0xB0)): "
                 "track 0\n"
                 "    anomaly: sectors stored as deleted data: track 0\n"
                 "    anomaly: sectors stored in a density other than the disk's, density 0x40 "
                 "(single): track 0\n"
                 "    anomaly: sector IDs whose C and H are not the track's (2C+H): track 0\n"
                 "    anomaly: records with the ID of an earlier record of the track, which the "
                 "reader never finds: track 0\n"
                 "    note: the disk is write-protected (0x10)\n"
                 "    track   0: C 0 H 0, 16 sectors, R 1-16, N 1; 2 with errors (status 0x01, "
                 "data CRC error (0xB0)), 1 deleted, 1 of density 0x40 (single), 1 ID off the "
                 "track, 1 duplicate ID; R 3,7: data CRC error (0xB0); R 4: status 0x01; R 5: "
                 "deleted mark 0x10; R 6: density 0x40 (single)\n",
             R"({"format":1,"files":[{"path":"states.d88","error":null,"size":348848,"disks":[)"
             R"({"index":0,"headerRead":true,"offset":0,"size":348848,"sizeAsRead":348848,)"
             R"("mediaType":0,"media":"2D","writeProtect":16,"writeProtected":true,)"
             R"("name":"DISK A","nameBytes":"4449534b204100000000000000000000",)"
             R"("nameFillsField":false,"tableEntries":164,"tracksPresent":1,"sectors":16,)"
             R"("usualSizeCode":1,"bytesPastFileEnd":0,"sectorStates":{"plain":12,)"
             R"("statuses":[{"value":1,"words":null,"sectors":1},)"
             R"({"value":176,"words":"data CRC error","sectors":1}],)"
             R"("deletedMarks":[{"value":16,"sectors":1}],)"
             R"("densities":[{"value":64,"words":"single","sectors":1}]},"anomalies":[)"
             R"({"kind":"sectors-with-errors","tracks":[0],"statuses":[1,176]},)"
             R"({"kind":"deleted-data","tracks":[0]},)"
             R"({"kind":"single-density","tracks":[0],"densities":[64]},)"
             R"({"kind":"ids-off-track","tracks":[0]},{"kind":"duplicate-ids","tracks":[0]}],)"
             R"("carriesSignature":false,)"
             R"("fileSystem":null,"fileSystemReason":"no-disk",)"
             R"("tracks":[{"index":0,"error":null,"records":16,)"
             R"("cylinders":[0],"heads":[0],"recordNumbers":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],)"
             R"("sizeCodes":[1],"claimedCounts":[16],"withErrors":2,"deletedData":1,)"
             R"("singleDensity":1,"statuses":[1,176],"deletedMarks":[16],"densities":[64],)"
             R"("idsOffTrack":1,"duplicateIds":1,"flaggedRecords":[)"
             R"({"position":2,"c":0,"h":0,"r":3,"n":1,"density":0,"deletedMark":0,"status":176,)"
             R"("statusWords":"data CRC error"},)"
             R"({"position":3,"c":0,"h":0,"r":4,"n":1,"density":0,"deletedMark":0,"status":1,)"
             R"("statusWords":null},)"
             R"({"position":4,"c":0,"h":0,"r":5,"n":1,"density":0,"deletedMark":16,"status":0,)"
             R"("statusWords":null},)"
             R"({"position":5,"c":0,"h":0,"r":6,"n":1,"density":64,"deletedMark":0,"status":0,)"
             R"("statusWords":null},)"
             R"({"position":6,"c":0,"h":0,"r":7,"n":1,"density":0,"deletedMark":0,"status":176,)"
             R"("statusWords":"data CRC error"}]}]}],"trailing":null,)"
             R"("diskA":{"verdict":"no-disk","recognised":false}}]})"
             "\n"});
    }
    {
        // Each state's words, one row each: a status of each kind, a deleted
        // mark and a density without words, and a write-protect byte that
        // does not protect.
        struct Row {
            // The status under test, the name of the case, and the words that follow the count in
            // the line of states. The last two differ where the sentence needs a with, as in 1
            // with no address mark.
            int status;
            const char* what;
            const char* words;
        };
        // 0xFF stands for a status without words, so it is printed as a number. The other five
        // rows each have their own phrase.
        for (const Row& row : {Row{0x10, "deleted data (0x10)", "deleted data (0x10)"},
                               Row{0xA0, "ID CRC error (0xA0)", "ID CRC error (0xA0)"},
                               Row{0xB0, "data CRC error (0xB0)", "data CRC error (0xB0)"},
                               Row{0xE0, "no address mark (0xE0)", "with no address mark (0xE0)"},
                               Row{0xF0, "no data mark (0xF0)", "with no data mark (0xF0)"},
                               Row{0xFF, "status 0xFF", "with status 0xFF"}}) {
            FileEntry file = fileOf("status.d88");
            DiskReport& disk = file.report.disks[0];
            // 0x01 does not have the bit 0x10, so the disk is not called protected. It is not a
            // defined value either, so the note on the write-protect byte is expected in these
            // cases.
            disk.writeProtect = 0x01;
            disk.plainSectors = 15;
            disk.statusCounts = {{row.status, 1}};
            // Neither 0x02 as a deleted mark nor 0x03 as a density has words, so the text prints
            // the bare hex values, unlike density 0x40, which adds single.
            disk.deletedMarkCounts = {{0x02, 1}};
            disk.densityCounts = {{0x03, 1}};
            cases.push_back({row.what, file,
                             "status.d88: 1 disk\n" + disk0Text +
                                 "    sector states: 15 plain, 1 " + row.words +
                                 ", 1 with deleted mark 0x02, 1 of density 0x03\n" + notProtecting +
                                 track0Text,
                             ""});
        }
    }
    {
        // A disk whose sectors differ from plain ones only by their density.
        FileEntry file = fileOf("density.d88");
        DiskReport& disk = file.report.disks[0];
        // No status or deleted mark is counted, so this checks that a density alone is enough to
        // bring out the line of sector states.
        disk.plainSectors = 15;
        disk.densityCounts = {{0x40, 1}};
        cases.push_back({"a disk flagged only by its density", file,
                         "density.d88: 1 disk\n" + disk0Text +
                             "    sector states: 15 plain, 1 of density 0x40 (single)\n" +
                             track0Text,
                         ""});
    }
    {
        // The disk is protected by bit 0x10 of its write-protect byte,
        // whatever the other bits hold; another bit alone does not protect.
        const struct {
            // The rows hold the name of the case, the byte, the note expected in the text, and the
            // two JSON members that take the place of the default ones in disk0Json.
            const char* what;
            int writeProtect;
            std::string note;
            std::string json;
        } bytes[] = {
            // The format defines 0x00 and 0x10 alone; the JSON gives the bit
            // of 0x10, and the byte, for a reader to decide.
            {"a write-protect byte of 0x30", 0x30,
             "    note: the write-protect byte is 0x30, which the D88 format does not define: 0x00 "
             "is writable and 0x10 protected, and readers differ on other values\n",
             R"("writeProtect":48,"writeProtected":true,)"},
            {"a write-protect byte of 0x01", 0x01, notProtecting,
             R"("writeProtect":1,"writeProtected":false,)"},
        };
        // 0x30 holds the bit 0x10 and counts as protected, with 48 and true in the JSON. 0x01 does
        // not, and gives 1 and false. Both differ from the two defined values, so the text has the
        // same note for either.
        for (const auto& byte : bytes) {
            FileEntry file = fileOf("protect.d88");
            file.report.disks[0].writeProtect = byte.writeProtect;
            cases.push_back(
                {byte.what, file, "protect.d88: 1 disk\n" + disk0Text + byte.note + track0Text,
                 R"({"format":1,"files":[{"path":"protect.d88","error":null,"size":348848,)"
                 R"("disks":[)" +
                     disk0Json(false, byte.json) +
                     R"(],"trailing":null,"diskA":{"verdict":"no-disk","recognised":false}}]})"
                     "\n"});
        }
    }

    return cases;
}

// The class has no state of its own, so the cases do not depend on one another and can be run
// singly or in any order.
class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, TextAndJsonOfReports) {
    const ReportCase& c = GetParam();
    // An EXPECT lets the test go on after a difference, so the JSON is still compared when the
    // text is wrong.
    EXPECT_EQ(textOf(c.file), c.text);
    // Where the JSON holds nothing that the cases before do not show.
    if (!c.json.empty()) {
        EXPECT_EQ(jsonOf(c.file), c.json);
    }
}

// GoogleTest needs the names of the cases in a suite to be unique, so a new case has to get a name
// that CaseName does not already give to another.
INSTANTIATE_TEST_SUITE_P(PrintersTest, ReportTest, ::testing::ValuesIn(reportCases()),
                         testing_support::CaseName());

// The document holds every file printed, in order, with a comma between
// them and nothing more.
TEST(PrintersTest, JsonOfSeveralFiles) {
    // The same entry is printed first and last, which shows that an open error leaves nothing
    // behind in the printer that would change a later entry.
    FileEntry missing;
    missing.path = "missing.d88";
    missing.openError = ENOENT;
    // A file of 0 bytes that opens is no error: it has a size of 0 and no disks, unlike the
    // missing file, which has no size at all.
    FileEntry empty;
    empty.path = "empty.d88";
    empty.size = 0;
    std::string document;
    // The printer writes into the string it is given, so the string is declared before it and
    // outlives it.
    d88::report::JsonPrinter printer(document);
    printer.print(missing);
    printer.print(empty);
    printer.print(missing);
    // The closing brackets and the newline come from this call, so the document is complete only
    // after it, and no file can be added later.
    printer.finish();
    const std::string missingJson =
        R"({"path":"missing.d88","error":{"during":"open","message":")" +
        std::string(std::strerror(ENOENT)) + R"("}})";
    EXPECT_EQ(document,
              R"({"format":1,"files":[)" + missingJson +
                  R"(,{"path":"empty.d88","error":null,"size":0,"disks":[],"trailing":null,)"
                  R"("diskA":{"verdict":"no-disk","recognised":false}},)" +
                  missingJson + "]}\n");
}

// The JSON names the disk that a disk read again is, whose tracks list the
// flagged records, and so do the page's sentences.
TEST(PrintersTest, DiskReadAgainNamesTheFirst) {
    const FileEntry file = diskReadAgain();
    const std::string json = jsonOf(file);
    // The search text includes sameAs right after headerRead, so it finds disk 1 and fixes the
    // place of that member at the same time.
    const std::size_t disk1 = json.find(R"({"index":1,"headerRead":true,"sameAs":0,"offset":0,)");
    // The checks below count from this position, so the test stops here if the disk is not found.
    ASSERT_NE(disk1, std::string::npos) << json;
    // The opening of disk 1 up to the member is 29 characters long. As the search starts at the
    // beginning of the document, a sameAs in disk 0 would be found earlier and fail the
    // comparison.
    EXPECT_EQ(json.find(R"("sameAs")"), disk1 + 29) << "disk 0 names no other disk";
    EXPECT_NE(json.find(R"("flaggedRecords":[{"position":2,"c":0,"h":0,"r":3,)"),
              std::string::npos);
    // The search starts at disk 1 and ends with the brackets that close its track, its track list
    // and the disk list, so the empty list it finds is that of the last disk.
    EXPECT_NE(json.find(R"("flaggedRecords":[]}]}])", disk1), std::string::npos);
    // The string opens with a quote that is not closed, because disk 0 goes on with its flagged
    // record and disk 1 ends the sentence there.
    const std::string track0 =
        R"x("C 0 H 0, 16 sectors, R 1-16, N 1; 1 with errors (data CRC error (0xB0)))x";
    // Pieces that contain a closing bracket followed by a quote need the delimiter x, since that
    // pair would end a raw string without one.
    EXPECT_EQ(
        d88::report::sentenceDocument(file),
        R"({"remarks":[],"disks":[{"name":"DISK A","fileSystem":null,"remarks":[],"tracks":[)" +
            track0 +
            R"x(; R 3: data CRC error (0xB0)"]},{"name":"DISK A","fileSystem":null,"remarks":[{"label":"note",)x"
            R"("sentence":)"
            R"("the same disk as disk 0, read again at its place; disk 0 lists its flagged )"
            R"(records"}],"tracks":[)" +
            track0 +
            R"("]}],"notDiskA":null,"cuts":[],"cutStates":[]})"
            "\n");
}

// The JSON's strings decode to the name as stored: a quote and a backslash
// as themselves, a byte that is no character as U+FFFD, and the bytes in
// nameBytes.
TEST(PrintersTest, JsonNameDecodesToTheStoredName) {
    FileEntry file = fileOf("name.d88");
    DiskReport& disk = file.report.disks[0];
    // The six bytes are 41 22 42 5c 43 fd in hex, the start of the nameBytes looked for below. The
    // last of them is not valid UTF-8 on its own.
    disk.name = "A\"B\\C\xFD";
    disk.nameField = {};
    std::memcpy(disk.nameField.data(), disk.name.data(), disk.name.size());
    const std::string json = jsonOf(file);
    // The middle piece is an ordinary literal because escapes are not read in a raw one. Its three
    // bytes are U+FFFD in UTF-8, and the original byte can still be found in nameBytes.
    EXPECT_NE(json.find(R"("name":"A\"B\\C)"
                        "\xEF\xBF\xBD"
                        R"(","nameBytes":"4122425c43fd00000000000000000000",)"),
              std::string::npos)
        << json;
}

// Bytes 1-17 show best quoted when more than half of them are printable
// ASCII, from 0x20 to 0x7E.
TEST(PrintersTest, SignatureBytesAreTextWhenMostlyPrintable) {
    // Two rows sit on either side of the limit. Half of 17 is 8.5, so 9 printable bytes make text
    // and 8 do not. They also use the ends of the range: a space and 0x7E count, 0x7F and 0x1F do
    // not.
    const struct {
        const char* what;
        // Rows that hold a NUL or repeat one byte build the string with an explicit length, since
        // a plain C string would stop at the NUL.
        std::string bytes;
        bool text;
    } cases[] = {
        {"the signature", d88::diska::diskASignature, true},
        {"a near miss", "DOZU  -NCS-  Syt ", true},
        {"shifted by one, ending in NUL", std::string("OZU  -NCS-  Sys \0", 17), true},
        {"the fill of a formatted sector", std::string(17, '\xE5'), false},
        {"all zero", std::string(17, '\0'), false},
        {"9 printable of 17", std::string("ABCDEFGH ") + std::string(8, '\x7F'), true},
        {"8 printable of 17", std::string("~ABCDEFG") + std::string(9, '\x1F'), false},
        {"Shift_JIS text", std::string(16, '\x83') + "A", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Another length would shift the share of printable bytes and spoil the limit, so a row of
        // the wrong size stops the test.
        ASSERT_EQ(c.bytes.size(), 17u);
        // A boot sector of 256 bytes whose bytes 1-17 are the case's, the
        // rest zero.
        std::vector<std::uint8_t> boot(256, 0);
        // The copy starts at index 1 because byte 0 lies before the signature. The function gets
        // the whole sector and has to find bytes 1-17 itself.
        std::copy(c.bytes.begin(), c.bytes.end(), boot.begin() + 1);
        EXPECT_EQ(d88::report::signatureBytesAreText(boot.data()), c.text);
    }
}

// The sentences for the page are the text report's, each once: the remarks
// of the file and of each disk, why the first disk is not Disk A, its
// signature quoted as the text report quotes it, the tracks, and what keeps
// each cut from being complete.
struct SentenceCase {
    // The members are used as in ReportCase, but there is one expected string, which is always
    // compared.
    const char* what;
    FileEntry file;
    std::string sentences;
};

void PrintTo(const SentenceCase& c, std::ostream* out) { *out << c.what; }

// The sentences come without the label and the indent that the text report puts before them, as
// these are given in separate members or left to the page.
std::vector<SentenceCase> sentenceCases() {
    const std::string eio = std::strerror(EIO);
    // The quotes are part of the string, so it can be placed in the tracks array as it stands. The
    // track's index is not part of its sentence.
    const std::string track0 = R"("C 0 H 0, 16 sectors, R 1-16, N 1")";
    std::vector<SentenceCase> cases;
    {
        FileEntry file = fileOf("unreadable-track.d88");
        // The flag belongs to the whole file, so its sentence is found in the remarks of the file
        // and not in those of a disk.
        file.report.moreThanMaxDisks = true;
        d88::analysis::TrackReport unread;
        unread.index = 32;
        unread.error = EIO;
        // The failed track gives two sentences: a remark labelled track 32, placed before the
        // anomalies, and an entry in the list of tracks.
        file.report.disks[0].tracks.push_back(unread);
        file.report.disks[0].anomalies = {{d88::analysis::AnomalyKind::kRecordsPastDiskEnd, {0}}};
        // A disk without a header still takes its place in the list, with an empty name and no
        // tracks, so positions in the array keep matching the disk numbers.
        DiskReport disk1;
        disk1.index = 1;
        disk1.error = EIO;
        file.report.disks.push_back(disk1);
        cases.push_back(
            {"a track and a header that cannot be read, and more than 64 disks", file,
             R"({"remarks":[{"label":"note","sentence":"the file holds more disks than the 64 )"
             R"(that are read"}],"disks":[{"name":"DISK A","fileSystem":null,"remarks":[{"label":"track 32","sentence":"cannot )"
             R"(read: )" +
                 eio +
                 R"(; its sectors are unknown"},{"label":"anomaly","sentence":"records run )"
                 R"(past the disk's end: track 0; d88cut reads them"}],"tracks":[)" +
                 track0 + R"(,"cannot read: )" + eio +
                 R"("]},{"name":"","fileSystem":null,"remarks":[{"label":"disk 1","sentence":"cannot read its header: )" +
                 eio +
                 R"("}],"tracks":[]}],"notDiskA":null,"cuts":[],"cutStates":[]})"
                 "\n"});
    }
    {
        // A signature of text with a quote and a backslash in it.
        FileEntry file = fileOf("quoted.d88");
        // The flag is set by hand while the name stays at six characters, so the sentence follows
        // the flag and not the length of the name.
        file.report.disks[0].nameFillsField = true;
        // The signature is put on a disk other than the first, which is what brings out the note.
        // On the first disk the flag gives no such sentence.
        DiskReport disk1 = diskZero();
        disk1.index = 1;
        disk1.carriesSignature = true;
        // Without tracks the second disk checks that an empty array is printed for them.
        disk1.tracks.clear();
        file.report.disks.push_back(disk1);
        file.report.diskA.recognition.verdict = Verdict::kOtherContents;
        // The literal is exactly 17 characters long once its escapes are read, which is the length
        // expected for bytes 1-17, and a shorter one would let the copy run past its end.
        std::memcpy(file.report.diskA.bootSector.data() + d88::diska::kSignatureStart,
                    "HELLO \"WORLD\\\" DI", d88::diska::kSignatureBytes);
        // The signature is escaped twice, once for the quotes of the sentence and once for JSON. A
        // quote in it thus becomes three backslashes and a quote, and a backslash becomes four
        // backslashes.
        cases.push_back(
            {"a quoted signature, and the notes of disks", file,
             R"({"remarks":[],"disks":[{"name":"DISK A","fileSystem":null,"remarks":[{"label":"note","sentence":"the name fills )"
             R"(all 16 bytes with no NUL after it, so it may have been cut short"}],"tracks":[)" +
                 track0 +
                 R"(]},{"name":"DISK A","fileSystem":null,"remarks":[{"label":"note","sentence":"disk 1 carries Disk A's )"
                 R"(signature; d88cut looks only at the first disk"}],"tracks":[]}],)"
                 R"("notDiskA":"boot sector bytes 1-17 are \"HELLO \\\"WORLD\\\\\\\" DI\"",)"
                 R"("cuts":[],"cutStates":[]})"
                 "\n"});
    }
    {
        // The words of d88info's line of an N88-BASIC file system.
        FileEntry file = fileOf("files.d88");
        // The names of the N88-BASIC verdicts are written in full below, because the short name
        // Verdict in this namespace is the one for Disk A.
        d88::n88basic::FileSystem& fileSystem = file.report.disks[0].fileSystem;
        fileSystem.verdict = d88::n88basic::Verdict::kN88Basic;
        // The report keeps a pointer to an entry of the layout table, from which the words
        // N88-BASIC (2D) are taken.
        fileSystem.layout = &d88::n88basic::kLayouts[0];
        // The entries stay empty, since the summary needs no more than their number.
        fileSystem.entries.resize(2);
        // Free clusters are set against those that files can use. The 3 reserved ones below are
        // not among them, which gives 150 of 157.
        fileSystem.freeClusters = 150;
        fileSystem.reservedClusters = 3;
        cases.push_back(
            {"an N88-BASIC file system", file,
             R"({"remarks":[],"disks":[{"name":"DISK A","fileSystem":"N88-BASIC (2D), 2 files, )"
             R"(150 of 157 clusters free","remarks":[],"tracks":[)" +
                 track0 + R"(]}],"notDiskA":null,"cuts":[],"cutStates":[]})" + "\n"});
    }
    {
        FileEntry file = fileOf("cuts.d88");
        // A recognised disk has nothing to explain, so notDiskA is null and the list of cuts is
        // filled instead.
        file.report.diskA.recognition.verdict = Verdict::kRecognised;
        file.report.diskA.cuts = cutsWithFailures();
        d88::diska::CutResult& flagged = file.report.diskA.cuts[0].result;
        // This cut is complete, so its place in cuts is null, while the two sectors give a
        // sentence in cutStates. The arrays run side by side with five places each, and an index
        // means the same cut in both.
        flagged.flagged = {{{30, 15, 0, 2, 1}, {0x00, 0x00, 0xB0}},
                           {{30, 15, 0, 3, 1}, {0x00, 0x00, 0xB0}}};
        cases.push_back(
            {"cuts with failures, and one of sectors stored with errors", file,
             R"({"remarks":[],"disks":[{"name":"DISK A","fileSystem":null,"remarks":[],"tracks":[)" +
                 track0 + R"(]}],"notDiskA":null,"cuts":[null,"cannot read: )" + eio +
                 R"x(","first missing: track 33 C 16 H 1 R 1 (short: 100 bytes)",)x"
                 R"("cannot read: )" +
                 eio + R"(","first missing: track 37 C 18 H 1 R 1"],)" +
                 R"x("cutStates":["2 sectors stored with a data CRC error (first: track 30 C 15 H )x"
                 R"x(0 R 2)",)x"
                 R"(null,null,null,null]})" +
                 "\n"});
    }
    return cases;
}

class SentenceTest : public ::testing::TestWithParam<SentenceCase> {};

// One string holds the whole document, so a change in the order of its members fails the
// comparison just as a changed word does.
TEST_P(SentenceTest, SentencesOfReports) {
    const SentenceCase& c = GetParam();
    EXPECT_EQ(d88::report::sentenceDocument(c.file), c.sentences);
}

// The prefix is shared with the suite of ReportTest, and the two are told apart by the name of the
// class after it.
INSTANTIATE_TEST_SUITE_P(PrintersTest, SentenceTest, ::testing::ValuesIn(sentenceCases()),
                         testing_support::CaseName());

// The sentences of d88files' listing for the page are the listing's own, in
// its order: each disk's summary or why it holds no file system, the disk's
// problems, and each entry's details and problems. A header that cannot be
// read says neither.
TEST(PrintersTest, FilesSentencesAreTheListings) {
    namespace n88 = fixture::n88;
    // Unlike the reports above, this one is read from a disk image built in memory, so the test
    // covers the reader together with the printers.
    fixture::Disk files = n88::formattedDisk();
    // 300 characters and the closing 0x1A make 301 bytes, which need two sectors of 256. The
    // listing therefore shows 512 bytes stored and a text of 300.
    fixture::Bytes note(300, 'n');
    note.push_back(0x1A);
    n88::addFile(files, 0, n88::nameField("NOTE", "TXT"), n88::kAscii, {20}, note);
    // Cluster 20 lies on track 10, and its second sector holds bytes 256-511 of the file, so the
    // problem is expected under the first entry with that range.
    n88::markSector(files, 10, 2, 0xB0);
    // The name is the same as that of entry 0, so the listing gives this one another, NOTE%%2.TXT,
    // and says so. Its three bytes are listed as the 256 of one sector.
    n88::addFile(files, 1, n88::nameField("NOTE", "TXT"), n88::kBasic, {21}, {1, 2, 3});
    // Just the second copy of the FAT is changed, at cluster 100 or 0x64. The first copy is the
    // one read, so this gives a problem of the disk but leaves 155 of 157 clusters free, two being
    // used by the files.
    n88::setFat(files, 100, 0x00, n88::kCopy2);
    // The second disk has no file system, so the listing has to give the reason in place of a
    // summary.
    const fixture::Bytes image = fixture::image({files, fixture::standardDisk(2, 0x00)});
    d88::D88Image reader;
    // The reader takes over the source, while the image it was made from stays in scope until the
    // test ends.
    reader.open(std::make_unique<d88::MemorySource>(image));
    d88::report::FilesEntry file;
    file.path = "files.d88";
    file.diskCount = reader.diskCount();
    // With these arguments both disks of the image come back, in their order.
    file.disks = d88::n88basic::readDisks(reader, -1, false);
    // The image has two readable disks, so the failed header is added by hand as disk 2. The count
    // was taken before, which is why the text still says 2 disks.
    d88::n88basic::DiskFileSystem unread;
    unread.index = 2;
    unread.error = EIO;
    file.disks.push_back(unread);

    // The indent shows what a problem belongs to: four spaces for one of the disk, six for one of
    // the entry above it.
    EXPECT_EQ(d88::report::filesText(file),
              "files.d88: 2 disks\n"
              "  disk 0: N88-BASIC (2D), 2 files, 155 of 157 clusters free\n"
              "    problem: FAT copy 2 (track 37 C 18 H 1 R 15, stored plain) differs from copy "
              "1, which is read: cluster 0x64 is 0x00 there and 0xFF in the copy read\n"
              "    type    attr       bytes  clusters  name\n"
              "    ascii   0x00 ---     512         1  NOTE.TXT  (text 300 bytes)\n"
              "      problem: bytes 256-511: track 10 C 5 H 0 R 2 stored with a data CRC error; "
              "its bytes are as the image holds them\n"
              "    basic   0x80 ---     256         1  NOTE%%2.TXT  (renamed: entry 0 has its "
              "name, NOTE.TXT)\n"
              "  disk 1: no N88-BASIC file system: no copy of the FAT is stored whole (2D: "
              "track 37 C 18 H 1 R 14-16)\n"
              "  disk 2: cannot read its header: " +
                  std::string(std::strerror(EIO)) + "\n");
    // The words are those of the text above without labels and indents. Type, attribute, sizes and
    // names are left out, and the disk with the failed header has null both as its file system and
    // as its reason.
    EXPECT_EQ(d88::report::filesSentenceDocument(file),
              R"x({"disks":[{"fileSystem":"N88-BASIC (2D), 2 files, 155 of 157 clusters free",)x"
              R"x("reason":null,"problems":["FAT copy 2 (track 37 C 18 H 1 R 15, stored plain) )x"
              R"x(differs from copy 1, which is read: cluster 0x64 is 0x00 there and 0xFF in the )x"
              R"x(copy read"],"entries":[{"details":"text 300 bytes","problems":["bytes 256-511: )x"
              R"x(track 10 C 5 H 0 R 2 stored with a data CRC error; its bytes are as the image )x"
              R"x(holds them"]},{"details":"renamed: entry 0 has its name, NOTE.TXT",)x"
              R"x("problems":[]}]},{"fileSystem":null,"reason":"no copy of the FAT is stored )x"
              R"x(whole (2D: track 37 C 18 H 1 R 14-16)","problems":[],"entries":[]},)x"
              R"x({"fileSystem":null,"reason":null,"problems":[],"entries":[]}]})x"
              "\n");
}

}  // namespace
