// SPDX-License-Identifier: MIT
// What a D88 image file holds, as d88info reports it: its disks, their
// tracks, the faults of their layout and their N88-BASIC file systems, and
// whether d88cut recognises the file as Disk A and how much of each cut it
// reads. The analysis prints nothing;
// the programs' printers turn a report into text or JSON.
#ifndef ANALYSIS_ANALYSIS_H
#define ANALYSIS_ANALYSIS_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "n88basic/filesystem.h"

namespace d88::analysis {

// A set of byte values, one bit each.
class ByteSet {
public:
    void insert(std::uint8_t value) { words_[value >> 6] |= std::uint64_t{1} << (value & 63); }
    void insert(const ByteSet& other) {
        for (std::size_t word = 0; word < words_.size(); ++word) {
            words_[word] |= other.words_[word];
        }
    }
    bool contains(std::uint8_t value) const {
        return (words_[value >> 6] >> (value & 63) & 1) != 0;
    }
    bool empty() const { return words_ == std::array<std::uint64_t, 4>{}; }
    int size() const {
        int values = 0;
        for (std::uint64_t word : words_) {
            // The bits summed in pairs, fours and bytes: the target's baseline
            // has no instruction to count them, and the library's count
            // would be a call for each word.
            word -= word >> 1 & 0x5555555555555555U;
            word = (word & 0x3333333333333333U) + (word >> 2 & 0x3333333333333333U);
            word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FU;
            values += static_cast<int>(word * 0x0101010101010101U >> 56);
        }
        return values;
    }
    // Calls `visit` with each value, in ascending order.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (std::size_t word = 0; word < words_.size(); ++word) {
            int value = static_cast<int>(word * 64);
            for (std::uint64_t bits = words_[word]; bits != 0; bits >>= 1, ++value) {
                // Eight values at a time are passed while none of them is in.
                for (; (bits & 0xFF) == 0; bits >>= 8) {
                    value += 8;
                }
                if ((bits & 1) != 0) {
                    visit(value);
                }
            }
        }
    }

private:
    std::array<std::uint64_t, 4> words_{};
};

// The smallest of the distinct counts added, ascending, up to kCapacity of
// them, held in place: a track mostly claims one count, and the reports of
// thousands of tracks then take no allocation for theirs.
class CountList {
public:
    static constexpr std::size_t kCapacity = 16;

    CountList() = default;
    CountList(std::initializer_list<int> counts) {
        for (const int count : counts) {
            add(count);
        }
    }

    // Adds `count`, which the list does not hold. When the list is full, the
    // largest count goes, `count` if it is the largest.
    void add(int count) {
        if (size_ == kCapacity) {
            if (count > counts_[size_ - 1]) {
                return;
            }
            --size_;
        }
        int* const place = std::lower_bound(counts_.data(), counts_.data() + size_, count);
        std::copy_backward(place, counts_.data() + size_, counts_.data() + size_ + 1);
        *place = count;
        ++size_;
    }

    const int* begin() const { return counts_.data(); }
    const int* end() const { return counts_.data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int front() const { return counts_[0]; }

private:
    std::array<int, kCapacity> counts_{};
    std::size_t size_ = 0;
};

// True when `list` holds `counts`, in their order.
inline bool operator==(const CountList& list, const std::vector<int>& counts) {
    return std::equal(list.begin(), list.end(), counts.begin(), counts.end());
}

// The bit of a disk's write-protect byte that protects it.
inline constexpr int kWriteProtected = 0x10;

// A record of a track whose stored state is not plain: its place among the
// track's records, from 0, its ID and its state.
struct FlaggedRecord {
    int position;
    SectorId id;
    SectorState state;
};

// What the records of one present track hold.
struct TrackReport {
    int index = 0;
    // The errno of a read of the file that cut the track's listing short, 0
    // when none did. What the track holds is then not known, and the fields
    // below stay empty.
    int error = 0;
    int records = 0;
    ByteSet cylinders;
    ByteSet heads;
    ByteSet recordNumbers;
    ByteSet sizeCodes;
    // The sector counts that the records' headers claim, ascending, each
    // once; a track mostly has one. When they claim more than the list
    // holds, the smallest.
    CountList claimedCounts;
    // The distinct counts claimed beyond those listed, 0 when the list is
    // whole, and the largest count claimed (-1 without records).
    int moreClaimedCounts = 0;
    int largestClaimedCount = -1;
    // The records whose stored state is not plain, by what they store: a
    // status that tells an error (other than 0 and 0x10, deleted data), a
    // deleted-data mark or the status of deleted data, and a density other
    // than the media's, double or high; the values of the status and the mark
    // other than 0, and of the density other than double and high, that the
    // records store, each once; and each such record that lies within the
    // disk, in stored order. The records that the reader reads past the
    // disk's end, in the bytes of the disks after it or past every disk, count
    // here but are not listed, so that no bytes of the file are listed for
    // each disk that reads on through them.
    int withErrors = 0;
    int deletedData = 0;
    int singleDensity = 0;
    ByteSet statuses;
    ByteSet deletedMarks;
    ByteSet densities;
    std::vector<FlaggedRecord> flaggedRecords;
    // The records whose C and H do not make this track's index as 2C+H, and
    // those with the same ID (C, H, R, N) as an earlier record of the track,
    // which a search never finds since it takes the first.
    int idsOffTrack = 0;
    int duplicateIds = 0;
    // The earlier track of the disk that starts where this one does, and so
    // holds the same records, -1 when none does. The report then holds that
    // track's records, sets and counts, which are not listed again, and not
    // its flagged records, which that track's report lists.
    int sameRecordsAs = -1;

    // True when a header claims another count than the records found.
    bool countsDisagree() const;
};

enum class AnomalyKind {
    // A track starts inside the 164-entry table, so the entries from there
    // on are the first track's bytes, which the reader takes as offsets all
    // the same; `tracks` are those entries.
    kShortTrackTable,
    // Entries that point beyond the disk size, which the reader takes as
    // absent.
    kOffsetBeyondDiskSize,
    // Entries of 2 GiB or more, which would point before the disk; absent
    // too.
    kOffsetNegative,
    // The disk size reaches past the end of the file (`DiskReport::
    // bytesPastFileEnd`); `tracks` are the present ones that start there.
    kDiskPastFileEnd,
    // The disk size is smaller than a disk header, so the next disk's header
    // is read from inside this one; with a size of 0, it is this very header.
    kDiskSizeBelowHeader,
    // The sector counts of the last track lead the reader on past the disk's
    // end, and it reads the records there as the track's; the track's report
    // holds them too.
    kRecordsPastDiskEnd,
    // The records stored between a track's start and the next track (or the
    // disk's end) are not as many as their headers claim.
    kCountsDisagree,
    // Records whose status tells an error when the disk was imaged;
    // `values` are the statuses of the disk that do.
    kSectorErrors,
    // Records stored with a deleted-data mark or the status of deleted data.
    kDeletedData,
    // Records stored in a density other than the media's, double or high,
    // but for the usual FM track 0 of a 2HD disk; `values` are the
    // densities.
    kSingleDensity,
    // Records whose C and H are not those of their track (index 2C+H).
    kIdsOffTrack,
    // Records with the ID of an earlier record of their track.
    kDuplicateIds,
};

struct Anomaly {
    AnomalyKind kind;
    std::vector<int> tracks;
    ByteSet values = {};
};

// How many sectors of a disk store one value of a state byte.
struct ValueCount {
    int value;
    std::int64_t sectors;
};

struct DiskReport {
    int index = 0;
    // False when its header could not be read; nothing else is known then
    // but the reason, `error`.
    bool headerRead = false;
    int error = 0;
    std::int64_t offset = 0;
    // The size field as the reader holds it: negative from 2 GiB on.
    std::int32_t size = 0;
    int mediaType = 0;
    // The write-protect byte as stored: the disk is protected when it holds
    // bit 0x10.
    int writeProtect = 0;
    // The name up to its first NUL, Shift_JIS bytes, and the field as stored.
    std::string name;
    std::array<std::uint8_t, D88Image::kNameLength> nameField{};
    // The name fills its 16 bytes with no NUL after it, so it may have been
    // cut short when the image was written.
    bool nameFillsField = false;
    // The track table entries before the first track's start. The reader
    // takes all 164 as offsets, and the tracks are those that it reads.
    int tableEntries = kTrackTableEntries;
    std::vector<TrackReport> tracks;
    // The sectors of the tracks that were listed; those of a track whose
    // listing failed are not known.
    std::int64_t sectors = 0;
    // The most used size code, of equally used ones the smallest; -1 when the
    // disk holds no sector.
    int usualSizeCode = -1;
    // The sectors whose state is plain, and for each value other than 0 of
    // a status, a deleted-data mark and a density that the sectors store,
    // how many store it, ascending by value.
    std::int64_t plainSectors = 0;
    std::vector<ValueCount> statusCounts;
    std::vector<ValueCount> deletedMarkCounts;
    std::vector<ValueCount> densityCounts;
    // How far the disk size reaches past the end of the file; 0 when it does
    // not, or when the file's size is not known.
    std::int64_t bytesPastFileEnd = 0;
    std::vector<Anomaly> anomalies;
    // Its boot sector carries Disk A's signature.
    bool carriesSignature = false;
    // The earlier disk that the reader read at this same place, when a size
    // led it back there (0, or negative), -1 when none did. The report is then
    // that disk's, but its tracks list no flagged records, which that disk's
    // tracks list.
    int sameAs = -1;
    // Its N88-BASIC file system, or why it holds none: its system track as
    // n88basic::Reach::kDirectory reads it.
    n88basic::FileSystem fileSystem;
};

// A cut of Disk A as d88cut reads it. It holds what the cut read, but not
// its bytes, which live no longer than the Cutter.
struct CutReport {
    const diska::CutEntry* cut = nullptr;
    diska::CutResult result;
};

struct DiskAReport {
    // Whether disk 0 is Disk A, and why not, as diska decides it.
    diska::Recognition recognition;
    // The bytes that the read of the boot sector brought; where the sector
    // ends, zero.
    std::array<std::uint8_t, diska::kBootSectorBytes> bootSector{};
    // The five cuts, when the disk is recognised.
    std::vector<CutReport> cuts;
};

// What lies in the file after the last disk that holds anything, when no
// disk lies there: bytes too few for a disk header, or headers whose size is
// 0, so that the reader reads each as a disk of nothing, the same header
// again and again until it has read 64 disks.
struct Trailing {
    // The disk after which the bytes lie; -1 when nothing lies there.
    int afterDisk = -1;
    std::int64_t offset = 0;
    std::int64_t bytes = 0;
    // Every one of the bytes is zero.
    bool zeros = false;
    // The disks that the reader reads there, from the disk after `afterDisk`
    // to its last; 0 when the bytes are too few for a header.
    int phantomDisks = 0;
};

struct FileReport {
    // The disks that the reader finds, and after them a disk whose header
    // lies in the file but could not be read.
    std::vector<DiskReport> disks;
    // The file holds a whole header beyond the last of the 64 disks that the
    // reader reads, where the scan would look for a 65th.
    bool moreThanMaxDisks = false;
    Trailing trailing;
    DiskAReport diskA;
    // The errno of the first read of the file that failed, 0 when none did.
    int readError = 0;
};

// Analyses the image open in `image`. `fileSize` is the file's size in bytes,
// or -1 when it is not known; it tells whether a disk runs past the end.
FileReport analyse(D88Image& image, std::int64_t fileSize);

}  // namespace d88::analysis

#endif
