// SPDX-License-Identifier: MIT
#include <cstring>
#include <string>

#include "console/shiftjistext.h"
#include "media.h"
#include "nlohmann/json.hpp"
#include "report.h"

namespace d88::info {

namespace {

// Fields keep the order in which they are set, which reads best.
using json = nlohmann::ordered_json;

// The version of the document's layout. It grows when a field changes its
// meaning or goes; new fields may come without it.
constexpr int kFormat = 1;

std::string hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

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
    }
    return "";
}

const char* verdictName(analysis::Verdict verdict) {
    switch (verdict) {
        case analysis::Verdict::kRecognised:
            return "recognised";
        case analysis::Verdict::kNoDisk:
            return "no-disk";
        case analysis::Verdict::kBootSectorMissing:
            return "boot-sector-missing";
        case analysis::Verdict::kBootSectorUnreadable:
            return "boot-sector-unreadable";
        case analysis::Verdict::kBootSectorOtherSizeCode:
            return "boot-sector-other-size-code";
        case analysis::Verdict::kBootSectorShort:
            return "boot-sector-short";
        case analysis::Verdict::kOtherContents:
            return "other-contents";
    }
    return "";
}

json errorJson(const char* during, int error) {
    return {{"during", during}, {"message", errorText(error)}};
}

json setJson(const analysis::ByteSet& set) {
    json values = json::array();
    set.forEach([&](int value) { values.push_back(value); });
    return values;
}

json trackJson(const analysis::TrackReport& track) {
    return {{"index", track.index},
            {"records", track.records},
            {"cylinders", setJson(track.cylinders)},
            {"heads", setJson(track.heads)},
            {"recordNumbers", setJson(track.recordNumbers)},
            {"sizeCodes", setJson(track.sizeCodes)},
            {"claimedCounts", track.claimedCounts}};
}

json diskJson(const analysis::DiskReport& disk) {
    json out = {{"index", disk.index}, {"headerRead", disk.selected}};
    if (!disk.selected) {
        out["error"] = errorJson("read", disk.error);
        return out;
    }
    out["offset"] = disk.offset;
    out["size"] = static_cast<std::uint32_t>(disk.size);
    out["sizeAsRead"] = disk.size;
    out["mediaType"] = disk.mediaType;
    out["media"] = mediaName(disk.mediaType);
    out["name"] = console::shiftJisToUtf8(disk.name);
    out["nameBytes"] = hex(disk.nameField.data(), disk.nameField.size());
    out["nameFillsField"] = disk.nameFillsField;
    out["tableEntries"] = disk.tableEntries;
    out["tracksPresent"] = disk.tracks.size();
    out["sectors"] = disk.sectors;
    out["usualSizeCode"] = disk.usualSizeCode >= 0 ? json(disk.usualSizeCode) : json(nullptr);
    out["bytesPastFileEnd"] = disk.bytesPastFileEnd;
    out["anomalies"] = json::array();
    for (const analysis::Anomaly& anomaly : disk.anomalies) {
        out["anomalies"].push_back(
            {{"kind", anomalyName(anomaly.kind)}, {"tracks", anomaly.tracks}});
    }
    out["carriesSignature"] = disk.carriesSignature;
    out["tracks"] = json::array();
    for (const analysis::TrackReport& track : disk.tracks) {
        out["tracks"].push_back(trackJson(track));
    }
    return out;
}

json cutJson(const analysis::CutReport& cut) {
    const diska::CutResult& result = cut.result;
    json out = {{"name", cut.cut->name},
                {"length", cut.cut->length},
                {"fromDisk", result.fromDisk},
                {"complete", result.error == 0 && result.fromDisk == cut.cut->length},
                {"firstIncomplete", nullptr},
                {"error", nullptr}};
    if (result.fromDisk < cut.cut->length) {
        const SectorAddress& at = result.firstIncomplete;
        out["firstIncomplete"] = {{"track", at.track}, {"c", at.c},
                                  {"h", at.h},         {"r", at.r},
                                  {"n", at.n},         {"held", result.heldOfFirstIncomplete}};
    }
    if (result.error != 0) {
        out["error"] = errorJson("read", result.error);
    }
    return out;
}

json diskAJson(const analysis::DiskAReport& diskA) {
    json out = {{"verdict", verdictName(diskA.verdict)},
                {"recognised", diskA.verdict == analysis::Verdict::kRecognised}};
    if (diskA.verdict == analysis::Verdict::kNoDisk) {
        return out;
    }
    out["bootSector"] = {{"bytes", diskA.boot.bytes},
                         {"fromFile", diskA.boot.fromFile},
                         {"signatureBytes", hex(diskA.bootSector.data() + diska::kSignatureStart,
                                                diska::kSignatureBytes)}};
    if (diskA.verdict == analysis::Verdict::kBootSectorUnreadable) {
        out["error"] = errorJson("read", diskA.boot.error);
    }
    out["foundSizeCode"] = diskA.foundSizeCode >= 0 ? json(diskA.foundSizeCode) : json(nullptr);
    out["cuts"] = json::array();
    for (const analysis::CutReport& cut : diskA.cuts) {
        out["cuts"].push_back(cutJson(cut));
    }
    return out;
}

json fileJson(const FileEntry& file) {
    json out = {{"path", file.path}, {"error", nullptr}};
    if (file.openError != 0) {
        out["error"] = errorJson("open", file.openError);
        return out;
    }
    if (file.report.readError != 0) {
        out["error"] = errorJson("read", file.report.readError);
    }
    out["size"] = file.size >= 0 ? json(file.size) : json(nullptr);
    out["disks"] = json::array();
    for (const analysis::DiskReport& disk : file.report.disks) {
        out["disks"].push_back(diskJson(disk));
    }
    if (file.report.moreThanMaxDisks) {
        out["notes"] = json::array({json{{"kind", "more-than-64-disks"}}});
    }
    out["diskA"] = diskAJson(file.report.diskA);
    return out;
}

}  // namespace

// The document is {"format": 1, "files": [...]} on one line, for scripts.
// Its frame is written around the files' objects, which nlohmann/json writes.
JsonPrinter::JsonPrinter(std::FILE* out) : out_(out) {
    std::fprintf(out_, "{\"format\":%d,\"files\":[", kFormat);
}

void JsonPrinter::print(const FileEntry& file) {
    // A path is the system's bytes, which need not be UTF-8; what is not
    // UTF-8 becomes U+FFFD rather than an invalid document.
    const std::string text = fileJson(file).dump(-1, ' ', false, json::error_handler_t::replace);
    std::fprintf(out_, "%s%s", first_ ? "" : ",", text.c_str());
    first_ = false;
}

void JsonPrinter::finish() { std::fprintf(out_, "]}\n"); }

}  // namespace d88::info
