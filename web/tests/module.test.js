// SPDX-License-Identifier: MIT
// The module under node, over every image of the table: its JSON documents
// are d88info --json's and d88files --json's, and its files are d88cut's and
// d88files --extract's, byte for byte. One instance reads them all, one after
// the other, as the page does.
"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");
const test = require("node:test");

const {site, cases, large, fallingCounts, n88Cyclic, kCutNames, native} = require("./common.js");
const createD88Module = require(path.join(site, "d88cut.js"));
const {readImage, cutSpans} = require(path.join(site, "image.js"));

function filesByName(files) {
    return Object.fromEntries(files.map(({cut, bytes}) => [cut.name, bytes]));
}

// The N88-BASIC files by the paths that d88files --extract writes them to:
// each disk's in disk-N/ when more than one disk holds the file system.
function extracted(fileSystems) {
    return Object.fromEntries(fileSystems.flatMap(({disk, entries}) => entries.map(
        ({entry, bytes}) => [(fileSystems.length > 1 ? `disk-${disk.index}/` : "") + entry.name,
            bytes])));
}

test("the module reads every image as d88info and d88cut do", async (t) => {
    const module = await createD88Module({
        wasmBinary: fs.readFileSync(path.join(site, "d88cut.wasm")),
    });
    for (const image of cases.concat([large, fallingCounts, n88Cyclic])) {
        await t.test(image.name, () => {
            const expected = native(image);
            const got = readImage(module, image.name, new Uint8Array(fs.readFileSync(image.path)));
            assert.strictEqual(got.text, expected.json);
            assert.deepStrictEqual(filesByName(got.files), expected.files);
            assert.strictEqual(got.listing, expected.listing);
            const files = extracted(got.fileSystems);
            assert.deepStrictEqual(Object.keys(files).sort(), Object.keys(expected.extracted).sort());
            assert.deepStrictEqual(files, expected.extracted);
            // The image stays in JavaScript's memory, so even the largest
            // costs the module little; 64 disks of N88-BASIC files cost it
            // the bytes of their sectors, and their documents.
            assert.ok(module.HEAPU8.length <= (image === n88Cyclic ? 128 : 64) * 1024 * 1024,
                `module memory ${module.HEAPU8.length}`);
        });
    }
});

// Each N88-BASIC file's runs, as the page draws them, are its clusters in
// chain order: cluster c is track c / 2, R (c % 2) × 8 + 1 to + 8, of which the
// last cluster gives the sectors that the file uses.
test("where each N88-BASIC file lies: its clusters, sector by sector", async (t) => {
    const module = await createD88Module({
        wasmBinary: fs.readFileSync(path.join(site, "d88cut.wasm")),
    });
    for (const image of cases.filter((c) => c.name.startsWith("n88-"))) {
        await t.test(image.name, () => {
            const got = readImage(module, image.name, new Uint8Array(fs.readFileSync(image.path)));
            assert.ok(got.fileSystems.length > 0);
            for (const {spans, entries} of got.fileSystems) {
                assert.deepStrictEqual(spans, {firstSector: 1, lastSector: 16});
                for (const {entry, runs} of entries) {
                    const sectors = entry.clusters.flatMap((cluster, i) =>
                        Array.from({length: i === entry.clusters.length - 1
                            ? entry.lastClusterSectors : 8}, (_, k) =>
                            (cluster >> 1) * 16 + (cluster % 2) * 8 + k));
                    const fromRuns = runs.flatMap((run) => {
                        const first = run.track * 16 + run.r - 1;
                        const last = run.lastTrack * 16 + run.lastR - 1;
                        return Array.from({length: last - first + 1}, (_, k) => first + k);
                    });
                    assert.deepStrictEqual(fromRuns, sectors, entry.name);
                    // Each run goes as far as the sectors go on, one after
                    // the other.
                    runs.slice(1).forEach((run, i) => assert.notStrictEqual(
                        run.track * 16 + run.r - 1, runs[i].lastTrack * 16 + runs[i].lastR,
                        entry.name));
                }
            }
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
