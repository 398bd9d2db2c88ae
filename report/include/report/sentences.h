// SPDX-License-Identifier: MIT
// The sentences that the programs and the page say about an image, each put
// together in one place for every front end that says it.
#ifndef REPORT_SENTENCES_H
#define REPORT_SENTENCES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "console/text.h"
#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "report/fileentry.h"

namespace d88::report {

// d88cut's two messages, in the system's own words: Shift_JIS text, code page
// 932. "ファイルをオープンできません." when the image cannot be opened, and
// "Disk Aを認識しました." when it is recognised.
inline constexpr std::string_view kCannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.";
inline constexpr std::string_view kRecognised =
    "Disk A\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.";

// A number with its thousands apart, "1,024".
std::string withCommas(std::int64_t number);

// "1 sector", "2 sectors".
std::string counted(std::int64_t count, const char* noun);

// A byte of a header as two hex digits after "0x", such as "0x0B".
std::string hexByte(int value);

// Where a sector lies, as every sentence names it: "track 35 C 17 H 1 R 3".
std::string sectorPhrase(const SectorAddress& at);

// How a sector is stored, after "stored": "plain", or the kinds of its
// state, such as "with a data CRC error", "in single density", "with a data
// CRC error and with a deleted-data mark".
std::string storedStateWords(const SectorState& state);

// A line that remarks on a file or a disk: "anomaly", "note", the sectors
// counted by stored state, the tracks that cannot be read, or the disk whose
// header cannot be read, then its sentence.
struct Remark {
    std::string label;
    std::string sentence;
};

// The file's remarks, in the order that the text report prints them.
std::vector<Remark> fileRemarks(const analysis::FileReport& report);

// The remarks on a disk, in the order that the text report prints them.
std::vector<Remark> diskRemarks(const analysis::DiskReport& disk);

// Why the first disk is not Disk A, written to `out`, where the signature's
// bytes take the form of the text; nothing when it is, or when there is no
// disk.
void writeNotDiskA(console::Text& out, const analysis::DiskAReport& diskA);

// The same in UTF-8; empty when there is nothing to say.
std::string notDiskASentence(const analysis::DiskAReport& diskA);

// True when bytes 1-17 of a boot sector are mostly printable text, which
// the sentences show quoted; others they show as hex.
bool signatureBytesAreText(const std::uint8_t* bootSector);

// What keeps a cut of Disk A from being complete; empty when it is complete.
std::string cutShortfallSentence(const analysis::CutReport& cut);

// How many of the sectors that a cut took bytes from have a stored state that
// is not plain, and the first of them; empty when none has.
std::string cutStatesSentence(const analysis::CutReport& cut);

// d88cut's warnings about a cut: that fewer bytes than its file holds came
// from the disk, and that the cut took bytes from sectors stored with
// errors or marks (empty when it took none).
std::string cutShortWarning(const diska::CutEntry& cut, const diska::CutResult& result);
std::string cutStatesWarning(const diska::CutResult& result);

// A track's records, as the line of the track lists them, with the states
// of its sectors when they are not all plain.
std::string trackSentence(const analysis::TrackReport& track);

// The sentences of the text report of `file` that say more than its facts, in
// UTF-8, as one JSON document on one line, for the page, which shows them in
// these words: {"remarks": [{"label", "sentence"}], "disks": [{"name": the
// disk's name as the text report shows it between its quotes, "fileSystem":
// the words of its N88-BASIC file system after "file system: ", or null,
// "remarks", "tracks": [sentence of each present track]}], "notDiskA": why the first
// disk is not Disk A or null, "cuts": [what keeps each cut from being
// complete, or null], "cutStates": [the sectors stored with errors or marks
// that each cut took bytes from, or null]}. The disks and the cuts are those
// of the JSON report, in its order.
std::string sentenceDocument(const FileEntry& file);

}  // namespace d88::report

#endif
