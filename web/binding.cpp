// SPDX-License-Identifier: MIT
// The page's way into the libraries. The page holds an image in JavaScript
// as Module.image, a Uint8Array, and gets back what d88info --json prints for
// a file of that name, the sentences of d88info's text report, and the files
// that d88cut writes for it, byte for byte.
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
#include "report/fileentry.h"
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
// sentences of the text report are then ready for d88_sentences, and the files
// that d88cut writes for d88_cut_file.
EMSCRIPTEN_KEEPALIVE const char* d88_read(const char* name) {
    using namespace d88::web;
    d88::report::FileEntry file;
    file.path = name;
    image.open(std::make_unique<PageSource>());
    file.size = image.fileSize();
    file.report = d88::analysis::analyse(image, file.size);
    document = d88::report::jsonReport(file);
    sentences = d88::report::sentenceDocument(file);
    cutAsD88cut();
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
