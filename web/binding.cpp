// SPDX-License-Identifier: MIT
// The page's way into the libraries. The page holds an image in JavaScript
// as Module.image, a Uint8Array, and gets back what d88info --json and
// d88files --json print for a file of that name, the sentences of their text
// reports, and the files that d88cut and d88files --extract write for it,
// byte for byte.
#include <emscripten.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "console/shiftjistext.h"
#include "diska/diska.h"
#include "diskimage/d88image.h"
#include "n88basic/filesystem.h"
#include "report/fileentry.h"
#include "report/filesreport.h"
#include "report/jsonreport.h"
#include "report/jsonwriter.h"
#include "report/sentences.h"

namespace d88::web {
namespace {

// clang-format off
EM_JS(double, pageImageBytes, (), {
    return Module.image.length;
});

// The module's memory may have grown since the last call, which replaces its
// views, so HEAPU8 is taken afresh.
EM_JS(double, readPageImage, (double offset, std::uint8_t* buffer, double bytes), {
    const image = Module.image;
    const end = Math.min(offset + bytes, image.length);
    if (offset >= end) {
        return 0;
    }
    HEAPU8.set(image.subarray(offset, end), buffer);
    return end - offset;
});
// clang-format on

// The image as the page holds it. It stays in JavaScript's memory and is read
// where the reader asks, so that a large image costs the module no more than
// the reader's window. Bytes in memory cannot fail to read.
class PageSource : public ByteSource {
public:
    std::size_t read(std::int64_t offset, std::uint8_t* buffer, std::size_t bytes,
                     int& /*error*/) override {
        return static_cast<std::size_t>(
            readPageImage(static_cast<double>(offset), buffer, static_cast<double>(bytes)));
    }
    std::int64_t size() override { return static_cast<std::int64_t>(pageImageBytes()); }
};

constexpr std::size_t kCutCount = std::size(diska::cutTable);

D88Image image;
std::string document;
// The sentences of d88info's text report for the image.
std::string sentences;
// What d88cut writes for each cut; empty when it writes no such file.
std::vector<std::uint8_t> cutFiles[kCutCount];
// What d88files reads of the image, with the bytes of its disks' sectors,
// what d88files --json prints for it, the sentences of its listing, and
// where each file's bytes lie (fileSpans).
report::FilesEntry filesRead;
std::string filesDocument;
std::string filesSentences;
std::string filesSpans;
// The bytes of the file that d88_file gave last.
std::vector<std::uint8_t> fileTaken;

// d88cut's reads, in its order, on the image opened afresh as d88cut opens
// it: the boot sector, and when it is Disk A's, every cut, with a staging
// buffer of its own for this image as d88cut's run has.
void cutAsD88cut() {
    image.open(std::make_unique<PageSource>());
    for (std::vector<std::uint8_t>& file : cutFiles) {
        file.clear();
    }
    diska::Cutter cutter(image);
    if (!cutter.recognise().diskA()) {
        return;
    }
    cutter.cutAll([](const diska::Cut& cut) {
        cutFiles[cut.entry - std::begin(diska::cutTable)].assign(cut.bytes, cut.bytes + cut.size);
    });
}

// The runs of sectors that d88cut cuts, as JSON: the R of the first and the
// last sector of each track, and in d88cut's order each file's name and the
// track and R of its first and its last sector.
std::string cutSpans() {
    std::string text = R"({"firstSector":)" + std::to_string(diska::kFirstSector) +
                       R"(,"lastSector":)" + std::to_string(diska::kLastSector) + R"(,"cuts":[)";
    for (const diska::CutEntry& cut : diska::cutTable) {
        const SectorAddress last = diska::lastSectorOf(cut);
        if (text.back() != '[') {
            text += ',';
        }
        text += std::string(R"({"name":")") + cut.name + R"(","track":)" +
                std::to_string(cut.track) + R"(,"r":)" + std::to_string(cut.r) +
                R"(,"lastTrack":)" + std::to_string(last.track) + R"(,"lastR":)" +
                std::to_string(last.r) + "}";
    }
    return text + "]}";
}

// Whether `sector` comes right after `before` in the order of a disk of
// `layout`: the next R of its track, or the first R of the next track after
// the last R of its own.
bool follows(const n88basic::Layout& layout, const SectorAddress& before,
             const SectorAddress& sector) {
    const int lastR = n88basic::kFirstRecord + layout.sectorsPerTrack - 1;
    return (sector.track == before.track && sector.r == before.r + 1) ||
           (sector.track == before.track + 1 && before.r == lastR &&
            sector.r == n88basic::kFirstRecord);
}

// Where the bytes of each file lie, as JSON: for each disk of the document
// that holds the file system, the R of the first and the last sector of its
// tracks; and for each entry, in the document's order, the length of what
// d88files --extract writes, and the runs of the sectors that the file takes
// bytes from, in file order, each as cutSpans gives a cut's: the track and R
// of its first sector and of its last. A run goes on while each sector comes
// right after the one before.
std::string fileSpans(const report::FilesEntry& read) {
    std::string text = R"({"disks":[)";
    for (std::size_t disk = 0; disk < read.disks.size(); ++disk) {
        const n88basic::FileSystem& fileSystem = read.disks[disk].fileSystem;
        text += disk == 0 ? "{" : ",{";
        if (const n88basic::Layout* layout = fileSystem.layout) {
            text += R"("firstSector":)" + std::to_string(n88basic::kFirstRecord) +
                    R"(,"lastSector":)" +
                    std::to_string(n88basic::kFirstRecord + layout->sectorsPerTrack - 1) + ",";
        }
        text += R"("entries":[)";
        for (std::size_t entry = 0; entry < fileSystem.entries.size(); ++entry) {
            text += std::string(entry == 0 ? "" : ",") + R"({"length":)" +
                    std::to_string(n88basic::fileLength(fileSystem.entries[entry],
                                                        n88basic::Contents::kToTheTextEnd)) +
                    R"(,"runs":[)";
            const std::vector<n88basic::SectorUse>& sectors = fileSystem.entries[entry].sectors;
            for (std::size_t first = 0; first < sectors.size();) {
                std::size_t last = first;
                while (last + 1 < sectors.size() &&
                       follows(*fileSystem.layout, sectors[last].at, sectors[last + 1].at)) {
                    ++last;
                }
                text += std::string(first == 0 ? "" : ",") + R"({"track":)" +
                        std::to_string(sectors[first].at.track) + R"(,"r":)" +
                        std::to_string(sectors[first].at.r) + R"(,"lastTrack":)" +
                        std::to_string(sectors[last].at.track) + R"(,"lastR":)" +
                        std::to_string(sectors[last].at.r) + "}";
                first = last + 1;
            }
            text += "]}";
        }
        text += "]}";
    }
    return text + "]}";
}

// Lets go of what was read of the image before, so that the module holds
// what it makes of one image at a time.
void forgetImage() {
    document = std::string();
    sentences = std::string();
    filesRead = report::FilesEntry();
    filesDocument = std::string();
    filesSentences = std::string();
    filesSpans = std::string();
    fileTaken = std::vector<std::uint8_t>();
}

// d88files' reads, on the image opened afresh: the file system of every
// disk, with the bytes of its sectors for the files.
void readAsD88files(const char* name) {
    image.open(std::make_unique<PageSource>());
    filesRead.path = name;
    filesRead.diskCount = image.diskCount();
    filesRead.disks = n88basic::readDisks(image, -1, true);
    filesRead.readError = image.error();
    filesDocument = report::jsonReport(filesRead);
    filesSentences = report::filesSentenceDocument(filesRead);
    filesSpans = fileSpans(filesRead);
}

std::string messages() {
    std::vector<char> buffer;
    report::JsonWriter writer(buffer);
    writer.beginObject();
    writer.field("cannotOpen", console::shiftJisToUnicode(report::kCannotOpen));
    writer.field("recognised", console::shiftJisToUnicode(report::kRecognised));
    writer.endObject();
    return std::string(buffer.data(), writer.size());
}

}  // namespace
}  // namespace d88::web

extern "C" {

// Reads the image that the page holds, named `name` (UTF-8), and returns the
// JSON document that d88info --json prints for a file of that name. The
// sentences of the text report are then ready for d88_sentences, the files
// that d88cut writes for d88_cut_file, and what d88files makes of the image
// for d88_files, d88_files_sentences, d88_file_spans and d88_file.
EMSCRIPTEN_KEEPALIVE const char* d88_read(const char* name) {
    using namespace d88::web;
    forgetImage();
    d88::report::FileEntry file;
    file.path = name;
    image.open(std::make_unique<PageSource>());
    file.size = image.fileSize();
    file.report = d88::analysis::analyse(image, file.size);
    document = d88::report::jsonReport(file);
    sentences = d88::report::sentenceDocument(file);
    cutAsD88cut();
    readAsD88files(name);
    image.open(nullptr);
    return document.c_str();
}

// The sentences of d88info's text report for the image that d88_read read
// last, as a JSON document (report/sentences.h says what it holds), for the
// page to show in d88info's words.
EMSCRIPTEN_KEEPALIVE const char* d88_sentences() { return d88::web::sentences.c_str(); }

// The bytes that d88cut writes into the file of cut `index`, as many as the
// cut's length; null when it writes no such file.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* d88_cut_file(int index) {
    using namespace d88::web;
    if (index < 0 || static_cast<std::size_t>(index) >= kCutCount || cutFiles[index].empty()) {
        return nullptr;
    }
    return cutFiles[index].data();
}

// The JSON document that d88files --json prints for the image that d88_read
// read last.
EMSCRIPTEN_KEEPALIVE const char* d88_files() { return d88::web::filesDocument.c_str(); }

// The sentences of d88files' listing of it, as a JSON document
// (report/filesreport.h says what it holds), for the page to show in
// d88files' words.
EMSCRIPTEN_KEEPALIVE const char* d88_files_sentences() { return d88::web::filesSentences.c_str(); }

// Where the bytes of each of its files lie, and the length of each (fileSpans).
EMSCRIPTEN_KEEPALIVE const char* d88_file_spans() { return d88::web::filesSpans.c_str(); }

// The bytes that d88files --extract writes for entry `entry` of disk `disk`,
// each counted from 0 in the order of d88_files' document, as many as
// d88_file_spans gives, until the next call; null when there is no such entry
// or it is empty.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* d88_file(int disk, int entry) {
    using namespace d88::web;
    const std::vector<d88::n88basic::DiskFileSystem>& disks = filesRead.disks;
    if (disk < 0 || static_cast<std::size_t>(disk) >= disks.size() || entry < 0 ||
        static_cast<std::size_t>(entry) >= disks[disk].fileSystem.entries.size()) {
        return nullptr;
    }
    const d88::n88basic::FileSystem& fileSystem = disks[disk].fileSystem;
    fileTaken = d88::n88basic::fileBytes(fileSystem, fileSystem.entries[entry],
                                         d88::n88basic::Contents::kToTheTextEnd);
    return fileTaken.empty() ? nullptr : fileTaken.data();
}

// d88cut's two messages in UTF-8, as a JSON document: {"cannotOpen",
// "recognised"}, for the page to say them in d88cut's own words.
EMSCRIPTEN_KEEPALIVE const char* d88_messages() {
    static const std::string messages = d88::web::messages();
    return messages.c_str();
}

// Where each of d88cut's files lies on Disk A (cutSpans), for the page's
// picture of the disk.
EMSCRIPTEN_KEEPALIVE const char* d88_cut_spans() {
    static const std::string spans = d88::web::cutSpans();
    return spans.c_str();
}
}
