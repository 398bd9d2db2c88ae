// SPDX-License-Identifier: MIT
// What d88files says of the N88-BASIC file systems of an image: the listing
// of each disk's files, the sentences of its problems and of a disk without
// the file system, and the warnings of an extraction. d88info's line and the
// JSON of both programs take their words from here too.
#ifndef REPORT_FILESREPORT_H
#define REPORT_FILESREPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "n88basic/filesystem.h"

namespace d88::report {

// What d88files reports of one image named on its command line.
struct FilesEntry {
    // As the command line names it.
    std::string path;
    // The errno of a failed open; nothing else is known then.
    int openError = 0;
    // The errno of the first read of the image that failed, 0 when none did.
    int readError = 0;
    // The disks that the reader finds in it, and those of them read: all of
    // them, or the one chosen.
    int diskCount = 0;
    std::vector<n88basic::DiskFileSystem> disks;
};

// The words of a disk's file system, after "disk N: ": "N88-BASIC (2D), 12
// files, 34 of 152 clusters free", where the clusters counted are those not
// reserved.
std::string fileSystemSummary(const n88basic::FileSystem& fileSystem);

// Why a disk holds no N88-BASIC file system, after "no N88-BASIC file
// system: ", such as "no copy of the FAT marks the system track (clusters
// 0x4A and 0x4B) reserved"; `mediaType` is the disk's.
std::string noFileSystemReason(const n88basic::FileSystem& fileSystem, int mediaType);

// What a problem of the disk or of an entry's file says, and of a file's
// problem the byte range first when it has bytes, such as "bytes 2048-2303:
// track 3 C 1 H 1 R 1 stored with a data CRC error; its bytes are as the
// image holds them". Every sentence names the sector and its stored state.
// The sentences here are UTF-8, and name entries by their host names, which
// a console shows as it shows a file name (console::Text::commandLine).
std::string problemSentence(const n88basic::FileSystem& fileSystem,
                            const n88basic::Problem& problem);

// That `entry` is renamed because an earlier entry has its name: "renamed:
// entry 3 has its name, PROG.BAS".
std::string renamedSentence(const n88basic::FileSystem& fileSystem, const n88basic::Entry& entry);

// The listing of `file`, in one piece: its path and its disks, each with its
// file system and its files, one line each, and its problems beneath them.
// A file that cannot be opened prints nothing here. Returns false when the
// write fails.
bool printFiles(std::FILE* out, const FilesEntry& file);

// The same text, as printFiles writes it to a file.
std::string filesText(const FilesEntry& file);

// The sentences of the listing of `file` that say more than its facts, in
// UTF-8, as one JSON document on one line, for the page, which shows them in
// these words: {"disks": [{"fileSystem": its words after "disk N: ", or
// null, "reason": why it holds no N88-BASIC file system, or null when it
// does or its header cannot be read, "problems": [the disk's problems],
// "entries": [{"details": what the listing says after the entry's name
// between parentheses, or null, "problems": [the file's problems]}]}]}. The
// disks and the entries are those of the JSON report, in its order.
std::string filesSentenceDocument(const FilesEntry& file);

}  // namespace d88::report

#endif
