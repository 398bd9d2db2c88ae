// SPDX-License-Identifier: MIT
// The module under node, over every image of the table: its JSON document is
// d88info --json's, and its files are d88cut's, byte for byte. One instance
// reads them all, one after the other, as the page does.
"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");
const test = require("node:test");

const {site, cases, large, fallingCounts, kCutNames, native} = require("./common.js");
const createD88Module = require(path.join(site, "d88cut.js"));
const {readImage, cutSpans} = require(path.join(site, "image.js"));

function filesByName(files) {
    return Object.fromEntries(files.map(({cut, bytes}) => [cut.name, bytes]));
}

test("the module reads every image as d88info and d88cut do", async (t) => {
    const module = await createD88Module({
        wasmBinary: fs.readFileSync(path.join(site, "d88cut.wasm")),
    });
    for (const image of cases.concat([large, fallingCounts])) {
        await t.test(image.name, () => {
            const expected = native(image);
            const got = readImage(module, image.name, new Uint8Array(fs.readFileSync(image.path)));
            assert.strictEqual(got.text, expected.json);
            assert.deepStrictEqual(filesByName(got.files), expected.files);
            // The image stays in JavaScript's memory, so even the largest
            // costs the module little.
            assert.ok(module.HEAPU8.length <= 64 * 1024 * 1024,
                `module memory ${module.HEAPU8.length}`);
        });
    }
});

test("where each file lies: its length to the sector, and where a cut stops", async (t) => {
    const module = await createD88Module({
        wasmBinary: fs.readFileSync(path.join(site, "d88cut.wasm")),
    });
    const spans = cutSpans(module);
    const perTrack = spans.lastSector - spans.firstSector + 1;
    // A sector's place in the disk's order of the runs.
    const place = (track, r) => track * perTrack + r - spans.firstSector;
    assert.deepStrictEqual(spans.cuts.map((span) => span.name), kCutNames);
    for (const image of cases.filter((c) => ["sample.d88", "cut-short.d88", "missing-track.d77"]
        .includes(c.name))) {
        await t.test(image.name, () => {
            const got = readImage(module, image.name, new Uint8Array(fs.readFileSync(image.path)));
            got.file.diskA.cuts.forEach((cut, i) => {
                const span = spans.cuts[i];
                const sectors = place(span.lastTrack, span.lastR) - place(span.track, span.r) + 1;
                assert.strictEqual(sectors, Math.ceil(cut.length / 256), cut.name);
                if (cut.firstIncomplete) {
                    const at = place(cut.firstIncomplete.track, cut.firstIncomplete.r);
                    assert.ok(at >= place(span.track, span.r) &&
                        at <= place(span.lastTrack, span.lastR), cut.name);
                }
            });
        });
    }
});
