// SPDX-License-Identifier: MIT
#include "report/textreport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/text.h"
#include "report/filesreport.h"
#include "report/sentences.h"

namespace d88::report {

namespace {

using diska::Verdict;

// Says nothing for a file without a disk. Any other verdict short of recognition gives one line
// with the reason and no cuts; a recognised disk gives a heading and then one line for each cut.
void writeDiskA(console::Text& out, const analysis::DiskAReport& diskA) {
    const Verdict verdict = diskA.recognition.verdict;
    if (verdict == Verdict::kNoDisk) {
        return;
    }
    if (verdict != Verdict::kRecognised) {
        out << "    d88cut: not Disk A: ";
        writeNotDiskA(out, diskA);
        out << '\n';
        return;
    }
    out << "    d88cut: Disk A recognised\n";
    for (const analysis::CutReport& cut : diskA.cuts) {
        out.format("      %-7s %5d of %5d bytes", cut.cut->name, cut.result.fromDisk,
                   cut.cut->length);
        // Either sentence may be empty, so the comma goes in with the part: a cut with nothing to
        // add ends after its byte counts.
        for (const std::string& part : {cutShortfallSentence(cut), cutStatesSentence(cut)}) {
            if (!part.empty()) {
                out << ", " << part;
            }
        }
        out << '\n';
    }
}

void writeRemarks(console::Text& out, const char* indent, const std::vector<Remark>& remarks) {
    for (const Remark& remark : remarks) {
        out << indent << remark.label << ": " << remark.sentence << '\n';
    }
}

void writeDisk(console::Text& out, const analysis::DiskReport& disk,
               const analysis::DiskAReport& diskA, bool listTracks) {
    // Without a header the fields below mean nothing, so only the remarks are written, indented by
    // two as there is no disk line to stand under.
    if (!disk.headerRead) {
        writeRemarks(out, "  ", diskRemarks(disk));
        return;
    }
    // The cast through 32 bits keeps a negative size from widening to 64 bits where long is that
    // wide: -2147483648 prints as 2147483648.
    out.format("  disk %d: offset %lld, size %lu", disk.index, static_cast<long long>(disk.offset),
               static_cast<unsigned long>(static_cast<std::uint32_t>(disk.size)));
    // A field of 2 GiB or more is a negative size to the reader.
    if (disk.size < 0) {
        out.format(" (read as %ld)", static_cast<long>(disk.size));
    }
    out.format(", media %s (0x%02X), name \"", mediaName(disk.mediaType), disk.mediaType);
    out.shiftJis(disk.name);
    out << "\"\n";

    out << "    " << counted(static_cast<std::int64_t>(disk.tracks.size()), "track") << " present, "
        << counted(disk.sectors, "sector");
    // Size code 0 is a real one; -1 stands for a disk with no sectors.
    if (disk.usualSizeCode >= 0) {
        out << ", usual size code " << disk.usualSizeCode;
    }
    out << '\n';
    if (disk.fileSystem.recognised()) {
        out << "    file system: " << fileSystemSummary(disk.fileSystem) << '\n';
    }
    writeRemarks(out, "    ", diskRemarks(disk));
    // The Disk A verdict and its cuts belong to the file's first disk only.
    if (disk.index == 0) {
        writeDiskA(out, diskA);
    }
    if (listTracks) {
        for (const analysis::TrackReport& track : disk.tracks) {
            out.format("    track %3d: ", track.index);
            out << trackSentence(track) << '\n';
        }
    }
}

void writeText(console::Text& out, const FileEntry& file, bool listTracks) {
    // Writes nothing when the file did not open, or when a read error left no disks. No disks
    // without an error still gives the count line, and an error after some disks were found still
    // lists those.
    if (file.openError != 0 || (file.report.disks.empty() && file.report.readError != 0)) {
        return;
    }
    // The disks that the reader reads in the bytes after the last one that
    // holds anything are said once, among the file's remarks.
    const analysis::Trailing& trailing = file.report.trailing;
    // afterDisk is an index, hence the 1 added: one real disk followed by 1 KiB of zeros is read
    // as 64 disks, but afterDisk is 0 and one disk is listed. At -1 all are listed.
    const std::size_t disks = trailing.afterDisk >= 0
                                  ? static_cast<std::size_t>(trailing.afterDisk) + 1
                                  : file.report.disks.size();
    out.commandLine(file.path);
    out << ": " << counted(static_cast<std::int64_t>(disks), "disk") << '\n';
    writeRemarks(out, "  ", fileRemarks(file.report));
    for (std::size_t i = 0; i < disks; ++i) {
        writeDisk(out, file.report.disks[i], file.report.diskA, listTracks);
    }
}

}  // namespace

// The whole text is built before any of it is written, and the result is that of the write.
bool printText(std::FILE* out, const FileEntry& file, bool listTracks) {
    console::Text text;
    writeText(text, file, listTracks);
    return console::write(out, text);
}

std::string textReport(const FileEntry& file, bool listTracks) {
    console::Text text;
    writeText(text, file, listTracks);
    return text.bytes();
}

}  // namespace d88::report
