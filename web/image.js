// SPDX-License-Identifier: MIT
// The page's calls into the module: an image in, and out the JSON documents
// that d88info --json and d88files --json print for it, the sentences of
// their text reports, and the files that d88cut and d88files --extract write. The tests under node load this script as
// well.
"use strict";

// Larger images are refused before they are read: the bound that the
// programs put on a stream read into memory.
const kMaxImageBytes = 128 * 1024 * 1024;

// Reads `bytes`, a Uint8Array, as a file named `name` with `module`, an
// instance of the module. Returns the document as text, its one file's report,
// the sentences of d88info's text report for it, and the files that d88cut
// writes, in its order: {cut, bytes} with `cut` the report's entry. Then what
// d88files makes of it: the document of d88files --json as text (`listing`),
// its one file's report (`listingFile`), the sentences of its listing
// (`listed`), and for each disk of that document's one file that holds an N88-BASIC file
// system, {disk, said, spans, entries}: its report, the sentences of its
// listing, the R of its tracks' first and last sectors (spans), and for each
// entry {entry, said, runs, bytes}: its report, the sentences of its listing,
// where its bytes lie, and what d88files --extract writes for it.
function readImage(module, name, bytes) {
    let text;
    let sentences;
    let listing;
    let listed;
    let spans;
    module.image = bytes;
    try {
        text = module.UTF8ToString(module.ccall("d88_read", "number", ["string"], [name]));
        sentences = JSON.parse(module.UTF8ToString(module._d88_sentences()));
        listing = module.UTF8ToString(module._d88_files());
        listed = JSON.parse(module.UTF8ToString(module._d88_files_sentences()));
        spans = JSON.parse(module.UTF8ToString(module._d88_file_spans()));
    } finally {
        // The module reads what it needs during the call and keeps nothing of
        // the image after it.
        module.image = null;
    }
    const file = JSON.parse(text).files[0];
    const files = [];
    const cuts = file.diskA && file.diskA.cuts ? file.diskA.cuts : [];
    cuts.forEach((cut, index) => {
        const at = module._d88_cut_file(index);
        if (at !== 0) {
            // Taken after the call: a grown memory has replaced older views.
            files.push({cut, bytes: module.HEAPU8.slice(at, at + cut.length)});
        }
    });
    const listingFile = JSON.parse(listing).files[0];
    const fileSystems = [];
    listingFile.disks.forEach((disk, d) => {
        if (!disk.fileSystem) {
            return;
        }
        const {entries, ...diskSpans} = spans.disks[d];
        fileSystems.push({disk, said: listed.disks[d], spans: diskSpans,
            entries: disk.entries.map((entry, e) => {
                const {length, runs} = entries[e];
                const at = module._d88_file(d, e);
                return {entry, said: listed.disks[d].entries[e], runs,
                    bytes: at === 0 ? new Uint8Array(0) : module.HEAPU8.slice(at, at + length)};
            })});
    });
    return {text, file, sentences, files, listing, listingFile, listed, fileSystems};
}

// Where each of d88cut's files lies on Disk A: {firstSector, lastSector, the
// R of each track's first and last sector, cuts: [{name, track, r, lastTrack,
// lastR}] in d88cut's order}.
function cutSpans(module) {
    return JSON.parse(module.UTF8ToString(module._d88_cut_spans()));
}

// d88cut's two messages in UTF-8, as d88cut says them: {cannotOpen,
// recognised}.
function d88cutMessages(module) {
    return JSON.parse(module.UTF8ToString(module._d88_messages()));
}

if (typeof module === "object") {
    module.exports = {kMaxImageBytes, readImage, cutSpans, d88cutMessages};
}
