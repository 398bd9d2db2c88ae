// SPDX-License-Identifier: MIT
// The sentences of the text report that say more than a disk's facts, each
// put together in one place for both the text report and the page.
#ifndef INFO_SENTENCES_H
#define INFO_SENTENCES_H

#include <string>
#include <vector>

#include "analysis/analysis.h"

namespace d88::info {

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

// Why the first disk is not Disk A, in UTF-8; empty when it is, or when there
// is no disk.
std::string notDiskASentence(const analysis::DiskAReport& diskA);

// What keeps a cut of Disk A from being complete; empty when it is complete.
std::string cutShortfallSentence(const analysis::CutReport& cut);

// How many of the sectors that a cut took bytes from have a stored state that
// is not plain, and the first of them; empty when none has.
std::string cutStatesSentence(const analysis::CutReport& cut);

// A track's records, as the line of the track lists them, with the states
// of its sectors when they are not all plain.
std::string trackSentence(const analysis::TrackReport& track);

}  // namespace d88::info

#endif
