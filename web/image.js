// SPDX-License-Identifier: MIT
// The page's calls into the module: an image in, and out the JSON document
// that d88info --json prints for it, the sentences of d88info's text report,
// and the files that d88cut writes. The tests under node load this script as
// well.
"use strict";

// Larger images are refused before they are read: the bound that the
// programs put on a stream read into memory.
const kMaxImageBytes = 128 * 1024 * 1024;

// Reads `bytes`, a Uint8Array, as a file named `name` with `module`, an
// instance of the module. Returns the document as text, its one file's report,
// the sentences of d88info's text report for it, and the files that d88cut
// writes, in its order: {cut, bytes} with `cut` the report's entry.
function readImage(module, name, bytes) {
    let text;
    let sentences;
    module.image = bytes;
    try {
        text = module.UTF8ToString(module.ccall("d88_read", "number", ["string"], [name]));
        sentences = JSON.parse(module.UTF8ToString(module._d88_sentences()));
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
    return {text, file, sentences, files};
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
