// SPDX-License-Identifier: MIT
// The D88 format, as this reader uses it.
//
// A file holds one or more disk images back to back; each starts where the
// previous one ends. A disk image begins with a 688-byte header:
//
//   0x00  16   disk name, 8-bit text, NUL-terminated when shorter than 16
//   0x1A   1   write protection: 0x10 when the disk is protected, else 0x00
//   0x1B   1   media type
//   0x1C   4   disk size in bytes, counted from the first byte of the header
//   0x20 656   track table: 164 little-endian offsets from the header's first
//              byte; 0, or any offset beyond the disk size, means the track
//              is absent
//
// A track is a sequence of sector records with nothing between them. Each
// record is a 16-byte header followed at once by the sector's data:
//
//   0  4   sector ID: C (cylinder), H (head), R (record number), N (size code)
//   4  2   number of sectors in this track
//   6  1   density: 0x00 double, 0x01 high, 0x40 single (FM)
//   7  1   deleted-data mark: 0x00 normal, 0x10 deleted
//   8  1   the controller's status when the disk was imaged: 0x00 normal,
//          0x10 deleted data, 0xA0 ID CRC error, 0xB0 data CRC error,
//          0xE0 no address mark, 0xF0 no data mark
//   9  5   reserved
//  14  2   number of data bytes that follow the header
//
// The reader hands the three state bytes on as stored; which sectors it finds
// and which bytes it copies do not depend on them.
//
// All multi-byte fields are little-endian. Disk sizes and track offsets are
// held as signed 32-bit values, so a field of 2 GiB or more reads as negative:
// a negative track offset marks the track absent, as 0 does, and a negative
// disk size makes every track absent.
// Files of 2 GiB or more lie outside what the reader handles. Positions built
// from the fields are summed in 64 bits, so that no field can overflow them,
// and a position before the start or beyond the end of the file reads
// nothing.
#include "diskimage/d88image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "filesource.h"
#include "window.h"

namespace d88 {

namespace {

constexpr std::size_t kNameOffset = 0x00;
constexpr std::size_t kWriteProtectOffset = 0x1A;
constexpr std::size_t kMediaTypeOffset = 0x1B;
constexpr std::size_t kDiskSizeOffset = 0x1C;

constexpr std::size_t kCylinderOffset = 0;
constexpr std::size_t kHeadOffset = 1;
constexpr std::size_t kRecordOffset = 2;
constexpr std::size_t kSizeCodeOffset = 3;
constexpr std::size_t kSectorCountOffset = 4;
constexpr std::size_t kDensityOffset = 6;
constexpr std::size_t kDeletedMarkOffset = 7;
constexpr std::size_t kStatusOffset = 8;
constexpr std::size_t kDataSizeOffset = 14;

// 128 << n must stay a positive int.
constexpr int kMaxSizeCode = 23;

std::int32_t readSigned32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(readLe32(bytes));
}

SectorState stateOf(const std::uint8_t* header) {
    return {header[kDensityOffset], header[kDeletedMarkOffset], header[kStatusOffset]};
}

// The place of a value among the four ID bytes, as readLe32 decodes them.
std::int64_t idPart(int value, std::size_t offset) {
    return value < 0 || value > 0xFF ? -1 : std::int64_t{value} << (8 * offset);
}

}  // namespace

std::string errorText(int error) {
    if (error == EFBIG) {
        return "a stream is read into memory only up to " + std::to_string(kMaxStreamBytes >> 20) +
               " MiB";
    }
    return std::strerror(error);
}

const char* statusName(int status) {
    switch (status) {
        case 0x10:
            return "deleted data";
        case 0xA0:
            return "ID CRC error";
        case 0xB0:
            return "data CRC error";
        case 0xE0:
            return "no address mark";
        case 0xF0:
            return "no data mark";
        default:
            return nullptr;
    }
}

const char* densityName(int density) {
    switch (density) {
        case 0x00:
            return "double";
        case 0x01:
            return "high";
        case 0x40:
            return "single";
        default:
            return nullptr;
    }
}

const char* mediaName(int mediaType) {
    switch (mediaType) {
        case kMedia2D:
            return "2D";
        case kMedia2DD:
            return "2DD";
        case kMedia2HD:
            return "2HD";
        case kMedia1D:
            return "1D";
        case kMedia1DD:
            return "1DD";
        default:
            return "unknown";
    }
}

namespace {

// The rank of a kind's byte in StateKind's order: an error status first, the
// status of deleted data next among the marks, and densities last.
int rankOf(const StateKind& kind) {
    switch (kind.byte) {
        case StateKind::Byte::kStatus:
            return kind.value == kDeletedDataStatus ? 1 : 0;
        case StateKind::Byte::kDeletedMark:
            return 2;
        case StateKind::Byte::kDensity:
            return 3;
    }
    return 3;
}

}  // namespace

bool StateKind::operator<(const StateKind& other) const {
    const int rank = rankOf(*this);
    const int otherRank = rankOf(other);
    return rank != otherRank ? rank < otherRank : value < other.value;
}

std::vector<StateKind> stateKinds(const SectorState& state) {
    std::vector<StateKind> kinds;
    const bool markedDeleted = state.deletedMark == kDeletedMark;
    if (state.status != 0 && !(state.status == kDeletedDataStatus && markedDeleted)) {
        kinds.push_back({StateKind::Byte::kStatus, state.status});
    }
    if (state.deletedMark != 0) {
        kinds.push_back({StateKind::Byte::kDeletedMark, state.deletedMark});
    }
    if (state.density != 0 && state.density != kHighDensity) {
        kinds.push_back({StateKind::Byte::kDensity, state.density});
    }
    return kinds;
}

std::vector<KindCount> countKinds(const std::vector<FlaggedSector>& flagged) {
    std::vector<KindCount> counts;
    for (const FlaggedSector& sector : flagged) {
        for (const StateKind& kind : stateKinds(sector.state)) {
            const auto place = std::lower_bound(
                counts.begin(), counts.end(), kind,
                [](const KindCount& count, const StateKind& k) { return count.kind < k; });
            if (place != counts.end() && place->kind == kind) {
                ++place->sectors;
            } else {
                counts.insert(place, {kind, 1, sector.at});
            }
        }
    }
    return counts;
}

// The window is default-initialised: its buffer is filled before it is read.
D88Image::D88Image() : window_(new Window) {}

D88Image::~D88Image() { open(nullptr); }

bool D88Image::open(const char* name) {
    if (name == nullptr) {
        return open(std::unique_ptr<ByteSource>());
    }
    // The file held until now goes first, so that two streams read into
    // memory are never held at once.
    open(std::unique_ptr<ByteSource>());
    int error = 0;
    std::unique_ptr<ByteSource> source = openFileSource(name, error);
    return openOpened(std::move(source), error);
}

bool D88Image::openFile(std::FILE* file) {
    open(std::unique_ptr<ByteSource>());
    int error = 0;
    std::unique_ptr<ByteSource> source = openFileSource(file, error);
    return openOpened(std::move(source), error);
}

bool D88Image::openOpened(std::unique_ptr<ByteSource> source, int error) {
    if (!source) {
        window_->noteError(error);
        errno = error;
        return false;
    }
    const bool opened = open(std::move(source));
    // A stream of which nothing is kept opens with no disk, and the reason.
    if (error != 0) {
        window_->noteError(error);
    }
    return opened;
}

bool D88Image::open(std::unique_ptr<ByteSource> source) {
    // Nothing of an earlier file stays in the window.
    window_->open(std::move(source));
    diskCount_ = 0;
    forgetDisk();
    if (!window_->isOpen()) {
        return true;
    }
    // A folder opens on POSIX systems, but reading it fails: it is not a file
    // that can be opened as an image. A failure after some bytes is left to
    // the reads that need the bytes.
    window_->startCall();
    if (window_->bring(0, kDiskHeaderSize, 0) == 0 && window_->callError() != 0) {
        const int error = window_->error();
        window_->open(nullptr);
        window_->noteError(error);
        errno = error;
        return false;
    }
    scanDisks();
    return true;
}

int D88Image::error() const { return window_->error(); }

std::int64_t D88Image::fileSize() const { return window_->sourceSize(); }

void D88Image::scanDisks() {
    // Only whole headers count; the scan does not check that a disk's size
    // reaches past its own header, so a size of 0 finds the same header again.
    // The headers after the first are read aside, so that the window keeps
    // the first disk for the reads that come next.
    std::int64_t position = 0;
    std::uint8_t header[kDiskHeaderSize];
    while (diskCount_ < kMaxDisks &&
           window_->readAside(position, header, kDiskHeaderSize) == kDiskHeaderSize) {
        diskOffsets_[diskCount_++] = position;
        position += readSigned32(header + kDiskSizeOffset);
    }
}

ReadResult D88Image::readFile(std::int64_t offset, std::uint8_t* buffer, int bytes) {
    ReadResult result;
    if (!window_->isOpen() || bytes <= 0) {
        return result;
    }
    window_->startCall();
    result.bytes =
        static_cast<int>(window_->readAside(offset, buffer, static_cast<std::size_t>(bytes)));
    result.fromFile = result.bytes;
    result.error = window_->callError();
    return result;
}

void D88Image::setSectorRange(int first, int last) {
    firstSector_ = first;
    lastSector_ = last;
}

bool D88Image::selectDisk(int index) {
    if (!window_->isOpen()) {
        return false;
    }
    forgetDisk();
    if (index < 0 || index >= diskCount_) {
        return false;
    }
    std::uint8_t header[kDiskHeaderSize];
    const std::int64_t offset = diskOffsets_[index];
    if (window_->readAt(offset, header, kDiskHeaderSize, offset) != kDiskHeaderSize) {
        return false;
    }
    diskOffset_ = offset;
    for (int t = 0; t < kTrackTableEntries; ++t) {
        trackOffsets_[t] = readSigned32(header + kTrackTableOffset + kTrackEntrySize * t);
    }
    mediaType_ = header[kMediaTypeOffset];
    writeProtect_ = header[kWriteProtectOffset];
    diskSize_ = readSigned32(header + kDiskSizeOffset);
    std::copy_n(header + kNameOffset, kNameLength, diskNameField_);
    return true;
}

ReadResult D88Image::readSector(const SectorAddress& at, std::uint8_t* buffer, int maxBytes) {
    window_->startCall();
    ReadResult result = findSector(searchOf(at), at.r, buffer, maxBytes);
    if (result.flaggedSectors != 0) {
        result.firstFlagged = at;
    }
    result.wholeSectors =
        maxBytes > 0 && result.bytes == maxBytes && result.fromFile == maxBytes ? 1 : 0;
    result.error = window_->callError();
    return result;
}

D88Image::TrackSearch D88Image::searchOf(const SectorAddress& at) const {
    TrackSearch search;
    search.track = at.track;
    if (trackUsable(at.track)) {
        search.start = diskOffset_ + trackOffsets_[at.track];
    }
    const std::int64_t c = idPart(at.c, kCylinderOffset);
    const std::int64_t h = idPart(at.h, kHeadOffset);
    const std::int64_t n = idPart(at.n, kSizeCodeOffset);
    search.id = c < 0 || h < 0 || n < 0 ? -1 : c | h | n;
    return search;
}

ReadResult D88Image::findSector(const TrackSearch& search, int r, std::uint8_t* buffer,
                                int maxBytes) {
    if (search.start < 0 || maxBytes < 0) {
        return {};
    }
    const std::int64_t trackStart = search.start;
    const std::int64_t record = idPart(r, kRecordOffset);
    // -1, which no header gives, when a part of the ID is not a byte.
    const std::int64_t id = search.id < 0 || record < 0 ? -1 : search.id | record;
    // Every call starts again at the track's first record; the first record
    // whose ID matches wins, and the count in the header just examined bounds
    // the search.
    Window& window = *window_;
    std::int64_t position = trackStart;
    for (unsigned examined = 0;;) {
        if (window.bring(position, kSectorHeaderSize, trackStart) < kSectorHeaderSize) {
            return {};
        }
        // The headers that lie wholly in the window are examined there, by
        // their place in it; the first that does not brings the window along.
        const std::uint8_t* const held = window.bytes();
        const std::size_t lastHeader = window.held() - kSectorHeaderSize;
        std::size_t from = static_cast<std::size_t>(position - window.start());
        while (from <= lastHeader) {
            // While the records keep the data size of this one, the next
            // header's place is known before its size field is loaded, so the
            // loads of successive headers overlap instead of each waiting for
            // the one before it.
            const unsigned dataSize = readLe16(held + from + kDataSizeOffset);
            const std::size_t step = kSectorHeaderSize + dataSize;
            for (; from <= lastHeader && readLe16(held + from + kDataSizeOffset) == dataSize;
                 from += step) {
                const std::uint8_t* header = held + from;
                const unsigned sectorCount = readLe16(header + kSectorCountOffset);
                // A header that claims no sectors ends the search unmatched,
                // as the count test below does for it.
                if (readLe32(header) == id && sectorCount != 0) {
                    // The copy may move the window off the header.
                    const SectorState state = stateOf(header);
                    ReadResult found =
                        copyData(from + kSectorHeaderSize, static_cast<int>(dataSize), buffer,
                                 maxBytes, trackStart);
                    found.found = true;
                    found.state = state;
                    if (found.fromFile > 0 && !state.plain()) {
                        found.flaggedSectors = 1;
                        found.firstFlaggedState = state;
                    }
                    return found;
                }
                if (++examined >= sectorCount) {
                    return {};
                }
            }
        }
        position = window.start() + static_cast<std::int64_t>(from);
    }
}

void D88Image::readSectors(int track, const SectorId* ids, int count, std::uint8_t* const* buffers,
                           int maxBytes, ReadResult* results, bool aside) {
    std::fill(results, results + std::max(count, 0), ReadResult{});
    if (!trackUsable(track) || maxBytes < 0 || count <= 0) {
        return;
    }
    window_->startCall();
    const std::int64_t trackStart = diskOffset_ + trackOffsets_[track];
    // Read aside, the track's first bytes come into a buffer of their own, and
    // the window moves only for what lies past them.
    std::vector<std::uint8_t> chunk;
    if (aside && !(window_->start() <= trackStart &&
                   trackStart + static_cast<std::int64_t>(kAsideBytes) <=
                       window_->start() + static_cast<std::int64_t>(window_->held()))) {
        chunk.resize(kAsideBytes);
        chunk.resize(window_->readAhead(trackStart, chunk.data(), kAsideBytes));
    }
    const std::int64_t chunkEnd = trackStart + static_cast<std::int64_t>(chunk.size());
    const auto inChunk = [&](std::int64_t from, std::int64_t bytes) {
        return from >= trackStart && bytes <= chunkEnd - from;
    };
    // The IDs as readLe32 decodes a header's, sorted with their places, so
    // that each record is looked up among them in a few steps however many
    // are asked for.
    std::vector<std::pair<std::uint32_t, int>> wanted;
    wanted.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        wanted.emplace_back(std::uint32_t{ids[i].c} | std::uint32_t{ids[i].h} << 8 |
                                std::uint32_t{ids[i].r} << 16 | std::uint32_t{ids[i].n} << 24,
                            i);
    }
    std::sort(wanted.begin(), wanted.end());
    int left = count;
    // The search's own rules, for all the IDs at once: records in stored
    // order, the first whose ID matches wins, and the count in the header
    // just examined bounds the search.
    std::int64_t position = trackStart;
    for (unsigned examined = 0; left > 0;) {
        const std::uint8_t* header = nullptr;
        if (inChunk(position, kSectorHeaderSize)) {
            header = chunk.data() + (position - trackStart);
        } else if (window_->bring(position, kSectorHeaderSize, trackStart) >= kSectorHeaderSize) {
            header = window_->bytes() + (position - window_->start());
        } else {
            break;
        }
        const unsigned sectorCount = readLe16(header + kSectorCountOffset);
        const unsigned dataSize = readLe16(header + kDataSizeOffset);
        if (sectorCount == 0) {
            break;
        }
        const std::uint32_t id = readLe32(header);
        const SectorState state = stateOf(header);
        auto match = std::lower_bound(wanted.begin(), wanted.end(), std::make_pair(id, -1));
        for (; match != wanted.end() && match->first == id; ++match) {
            ReadResult& got = results[match->second];
            if (got.found) {
                continue;
            }
            const std::int64_t dataStart = position + kSectorHeaderSize;
            const int bytes = std::min(static_cast<int>(dataSize), maxBytes);
            if (inChunk(dataStart, bytes)) {
                std::copy_n(chunk.data() + (dataStart - trackStart), bytes, buffers[match->second]);
                got.bytes = bytes;
                got.fromFile = bytes;
            } else {
                // A copy may move the window off the header, which the next
                // copy of the same record brings back.
                window_->bring(position, kSectorHeaderSize, trackStart);
                const auto data =
                    static_cast<std::size_t>(position - window_->start()) + kSectorHeaderSize;
                got = copyData(data, static_cast<int>(dataSize), buffers[match->second], maxBytes,
                               trackStart);
            }
            got.found = true;
            got.state = state;
            if (got.fromFile > 0 && !state.plain()) {
                const SectorId& at = ids[match->second];
                got.flaggedSectors = 1;
                got.firstFlagged = {track, at.c, at.h, at.r, at.n};
                got.firstFlaggedState = state;
            }
            got.wholeSectors = maxBytes > 0 && got.bytes == maxBytes && got.fromFile == maxBytes;
            --left;
        }
        position += kSectorHeaderSize + dataSize;
        if (++examined >= sectorCount) {
            break;
        }
    }
    const int error = window_->callError();
    for (int i = 0; i < count; ++i) {
        results[i].error = error;
    }
}

ReadResult D88Image::copyData(std::size_t from, int dataSize, std::uint8_t* buffer, int maxBytes,
                              std::int64_t trackStart) {
    ReadResult found;
    found.bytes = std::min(dataSize, maxBytes);
    const std::size_t bytes = static_cast<std::size_t>(found.bytes);
    // The data mostly lies in the window right after its header.
    std::size_t held = bytes;
    if (window_->held() - from >= bytes) {
        std::copy_n(window_->bytes() + from, bytes, buffer);
    } else {
        held = window_->readAt(window_->start() + static_cast<std::int64_t>(from), buffer, bytes,
                               trackStart);
    }
    found.fromFile = static_cast<int>(held);
    return found;
}

ReadResult D88Image::readRun(const SectorAddress& start, std::uint8_t* buffer, int totalBytes,
                             std::vector<FlaggedSector>* flagged) {
    ReadResult run;
    if (start.n < 0 || start.n > kMaxSizeCode) {
        return run;
    }
    window_->startCall();
    int chunk = 128 << start.n;
    SectorAddress at = start;
    run.stoppedAt = start;
    // The sectors of a track share its place and the C, H and N of their
    // IDs; the track, and C and H with it, changes only past the last record.
    TrackSearch search = searchOf(at);
    for (int sectors = 0; run.bytes < totalBytes; ++sectors) {
        chunk = std::min(chunk, totalBytes - run.bytes);
        // A missing or short sector ends the run; what it did deliver stays in
        // the buffer beyond the count returned.
        const ReadResult got = findSector(search, at.r, buffer + run.bytes, chunk);
        run.fromFile += got.fromFile;
        if (got.flaggedSectors != 0) {
            if (run.flaggedSectors++ == 0) {
                run.firstFlagged = at;
                run.firstFlaggedState = got.firstFlaggedState;
            }
            if (flagged != nullptr) {
                flagged->push_back({at, got.firstFlaggedState});
            }
        }
        if (got.bytes < chunk) {
            break;
        }
        run.bytes += chunk;
        const bool whole = run.wholeSectors == sectors && got.fromFile == chunk;
        at = nextInRun(at);
        if (whole) {
            ++run.wholeSectors;
            run.stoppedAt = at;
        }
        if (at.track != search.track) {
            search = searchOf(at);
        }
    }
    run.error = window_->callError();
    return run;
}

SectorAddress D88Image::nextInRun(const SectorAddress& at) const {
    SectorAddress next = at;
    if (at.r != lastSector_) {
        ++next.r;
        return next;
    }
    ++next.track;
    next.r = firstSector_;
    if (at.h == 0) {
        next.h = 1;
    } else {
        next.h = 0;
        ++next.c;
    }
    return next;
}

IdList D88Image::listSectorIds(int track, SectorId* ids, int bufferBytes) {
    if (!trackUsable(track)) {
        return {};
    }
    window_->startCall();
    const std::int64_t trackStart = diskOffset_ + trackOffsets_[track];
    std::int64_t position = trackStart;
    const int maxIds = std::max(bufferBytes, 0) / static_cast<int>(sizeof(SectorId));
    int listed = 0;
    while (listed < maxIds) {
        if (window_->bring(position, kSectorHeaderSize, trackStart) < kSectorHeaderSize) {
            break;
        }
        const std::uint8_t* header = window_->bytes() + (position - window_->start());
        const int sectorCount = readLe16(header + kSectorCountOffset);
        // A header that claims no sectors ends the track, as it does for
        // readSector.
        if (sectorCount == 0) {
            break;
        }
        ids[listed++] = {header[kCylinderOffset], header[kHeadOffset], header[kRecordOffset],
                         header[kSizeCodeOffset]};
        position += kSectorHeaderSize + readLe16(header + kDataSizeOffset);
        if (listed == sectorCount) {
            break;
        }
    }
    return {listed * static_cast<int>(sizeof(SectorId)), window_->callError()};
}

RecordList D88Image::listRecords(int track, std::int64_t trackBytes, SectorRecord* records,
                                 int maxRecords) {
    if (!trackUsable(track)) {
        return {};
    }
    window_->startCall();
    const std::int64_t start = diskOffset_ + trackOffsets_[track];
    std::int64_t used = 0;
    int listed = 0;
    while (listed < maxRecords && trackBytes - used >= kSectorHeaderSize) {
        // Each header is read where the window holds it, as the searches
        // read them.
        if (window_->bring(start + used, kSectorHeaderSize, start) < kSectorHeaderSize) {
            break;
        }
        // The headers that the window holds whole are decoded without asking
        // it again, up to the track's end, and, as in the search, the loads
        // of successive headers of one data size overlap.
        const std::uint8_t* const held = window_->bytes();
        const std::int64_t end =
            std::min<std::int64_t>(window_->start() + window_->held(), start + trackBytes);
        const auto lastHeader =
            static_cast<std::size_t>(end - window_->start()) - kSectorHeaderSize;
        auto from = static_cast<std::size_t>(start + used - window_->start());
        while (listed < maxRecords && from <= lastHeader) {
            const unsigned dataSize = readLe16(held + from + kDataSizeOffset);
            const std::size_t step = kSectorHeaderSize + dataSize;
            for (; listed < maxRecords && from <= lastHeader &&
                   readLe16(held + from + kDataSizeOffset) == dataSize;
                 from += step) {
                const std::uint8_t* header = held + from;
                SectorRecord& record = records[listed++];
                record.id = {header[kCylinderOffset], header[kHeadOffset], header[kRecordOffset],
                             header[kSizeCodeOffset]};
                record.sectorCount = readLe16(header + kSectorCountOffset);
                record.dataSize = static_cast<int>(dataSize);
                record.state = stateOf(header);
            }
        }
        used = window_->start() + static_cast<std::int64_t>(from) - start;
    }
    return {listed, window_->callError()};
}

bool D88Image::trackUsable(int track) const {
    // The table of a disk that is no longer current stays behind, and its
    // negative offsets would pass the size of 0.
    return window_->isOpen() && diskOffset_ >= 0 && track >= 0 && track < kTrackTableEntries &&
           trackOffsets_[track] > 0 && trackOffsets_[track] <= diskSize_;
}

void D88Image::forgetDisk() {
    diskOffset_ = -1;
    diskSize_ = 0;
    mediaType_ = -1;
    writeProtect_ = -1;
    std::memset(diskNameField_, 0, sizeof diskNameField_);
}

}  // namespace d88
