// SPDX-License-Identifier: MIT
// The rows of the page's table that every engine runs: for each image, what
// the page shows is what the native programs' output says it must be. The
// verdict has the mark and the style of its kind and names the files; the map
// has a cell for every track position, each in its state, with a mark for
// each R of its sectors in that sector's state, an accessible name that says
// the state and the files that lie there as the engine itself computes it,
// and d88info's line as its description; each file's bar is in its state.
// Then the keyboard and the pointer on the map, and the words that must not
// break across lines.
"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");

const {site, kCutNames, temporaryFolder} = require("./common.js");

// The track positions, 2C+H, of each medium's cylinders and sides.
const kMediaTracks = {"2D": 80, "2DD": 160, "2HD": 154, "1D": 40, "1DD": 80};
const kTrackWords = {whole: "every sector whole", partial: "some sectors missing or short",
    errors: "sectors stored with errors", absent: "no sectors"};
// Worst first.
const kSectorRank = ["error", "short", "deleted", "density", "plain"];
const kVerdictKinds = ["complete", "incomplete", "damaged", "not-disk-a", "not-d88", "error"];

// Where each of d88cut's files lies on Disk A, as the module tells the page.
async function loadSpans() {
    const createD88Module = require(path.join(site, "d88cut.js"));
    const {cutSpans} = require(path.join(site, "image.js"));
    const module = await createD88Module(
        {wasmBinary: fs.readFileSync(path.join(site, "d88cut.wasm"))});
    return cutSpans(module);
}

// The lines of d88info's text report that the page shows in d88info's
// sentences, as the page puts them: the file's remarks; for each disk its
// remarks, why it is not Disk A, and its tracks; and what keeps each cut
// from being complete.
function sentenceLines(text) {
    const upper = (words) => words[0].toUpperCase() + words.slice(1);
    const lines = {remarks: [], disks: [], cuts: []};
    for (const line of text.split("\n")) {
        const disk = lines.disks[lines.disks.length - 1];
        let match;
        if ((match = /^ {2}(disk \d+): (.*)$/.exec(line))) {
            const unread = match[2].startsWith("cannot read its header: ");
            lines.disks.push({remarks: unread ? [`${upper(match[1])}: ${match[2]}`] : [],
                tracks: []});
        } else if ((match = /^ {2}(\S[^:]*): (.*)$/.exec(line))) {
            lines.remarks.push(`${upper(match[1])}: ${match[2]}`);
        } else if ((match = /^ {4}track +(\d+): (.*)$/.exec(line))) {
            disk.tracks.push(`Track ${match[1]}: ${match[2]}`);
        } else if ((match = /^ {4}d88cut: not Disk A: (.*)$/.exec(line))) {
            disk.remarks.push(`Not Disk A: ${match[1]}`);
        } else if ((match = /^ {6}\S+ +\d+ of +\d+ bytes(?:, (.*))?$/.exec(line))) {
            lines.cuts.push(match[1]);
        } else if ((match = /^ {4}(\S[^:]*): (.*)$/.exec(line)) && match[1] !== "d88cut") {
            disk.remarks.push(`${upper(match[1])}: ${match[2]}`);
        }
    }
    return lines;
}

function names(list) {
    return list.length < 2 ? list.join("") :
        `${list.slice(0, -1).join(", ")} and ${list[list.length - 1]}`;
}

// The verdict, {kind, text}, from the native JSON document and text report.
function expectedVerdict(file, text) {
    if (file.disks.length === 0) {
        return {kind: "not-d88", text: "Not Disk A: the file holds no D88 disk header."};
    }
    const diskA = file.diskA;
    if (!diskA.recognised) {
        const carrying = file.disks.filter((disk) => disk.index > 0 && disk.carriesSignature);
        if (carrying.length > 0) {
            return {kind: "not-disk-a", text: "Not Disk A: disk 0 is not Disk A. " +
                `Disk${carrying.length === 1 ? "" : "s"} ${names(carrying.map((d) => d.index))} ` +
                `${carrying.length === 1 ? "carries" : "carry"} its signature; d88cut reads ` +
                "disk 0 only."};
        }
        const why = /^ {4}d88cut: not Disk A: (.*)$/m.exec(text)[1];
        return {kind: "not-disk-a", text: `Not Disk A: ${why}.`};
    }
    const incomplete = diskA.cuts.filter((cut) => !cut.complete).map((cut) => cut.name);
    const flagged = diskA.cuts.filter((cut) => cut.flaggedSectors > 0).map((cut) => cut.name);
    const held = `${flagged.length === 1 ? "holds" : "hold"} bytes of sectors stored with ` +
        `errors or marks: ${names(flagged)}.`;
    if (incomplete.length > 0) {
        return {kind: "incomplete", text: `Disk A: ${incomplete.length} of the 5 files ` +
            `${incomplete.length === 1 ? "is" : "are"} incomplete: ${names(incomplete)}.` +
            (flagged.length === 0 ? "" : ` ${flagged.length} ${held}`)};
    }
    if (flagged.length > 0) {
        return {kind: "damaged",
            text: `Disk A: ${flagged.length} of the 5 files ${held} No file is incomplete.`};
    }
    return {kind: "complete", text: "Disk A: all five files are complete."};
}

// The state of a record as its header stores it.
function recordState({status, deletedMark, density}) {
    if (status !== 0 && status !== 0x10) {
        return "error";
    }
    if (deletedMark !== 0 || status === 0x10) {
        return "deleted";
    }
    return density !== 0 && density !== 0x01 ? "density" : "plain";
}

// What the map must show, from the native JSON document and text report and
// the files' places: each cell {track, state, name, description, sectors:
// [[R, state]]}, and each file's bar {name, state}; null without a map.
function expectedMap(file, text, spans) {
    const disk = file.disks[0];
    if (!disk || !disk.headerRead) {
        return null;
    }
    const lines = new Map(sentenceLines(text).disks[0].tracks.map((line) => {
        const [, index, sentence] = /^Track (\d+): (.*)$/.exec(line);
        return [Number(index), sentence];
    }));
    const byIndex = new Map(disk.tracks.map((track) => [track.index, track]));
    const diskA = file.diskA.recognised ? file.diskA.cuts : [];
    const cuts = diskA.map((cut, i) => ({span: spans.cuts[i], cut}));
    const positions = Math.max(kMediaTracks[disk.media] || 0,
        ...disk.tracks.map((track) => track.index + 1),
        ...cuts.map(({span}) => span.lastTrack + 1));
    const cells = [];
    for (let index = 0; index < positions; ++index) {
        const listed = byIndex.get(index);
        const own = listed &&
            (listed.sameRecordsAs === undefined ? listed : byIndex.get(listed.sameRecordsAs));
        const stops = diskA.map((cut) => cut.firstIncomplete)
            .filter((at) => at && at.track === index);
        let state = "absent";
        const sectors = new Map();
        if (own && own.records > 0) {
            const claimed = own.claimedCounts || own.smallestClaimedCounts;
            state = own.withErrors > 0 ? "errors" : stops.length > 0 ||
                own.distinctClaimedCounts > 1 || claimed.some((n) => n !== own.records)
                ? "partial" : "whole";
            for (const r of own.recordNumbers) {
                sectors.set(r, "plain");
            }
            const worsen = (r, worse) => {
                if (kSectorRank.indexOf(worse) < kSectorRank.indexOf(sectors.get(r))) {
                    sectors.set(r, worse);
                }
            };
            for (const record of own.flaggedRecords || []) {
                worsen(record.r, recordState(record));
            }
            for (const stop of stops.filter((at) => !at.missing)) {
                worsen(stop.r, "short");
            }
        }
        const lying = cuts.filter(({span}) => span.track <= index && index <= span.lastTrack)
            .map(({span}) => span.name);
        cells.push({track: index, state,
            name: `Track ${index}: ${kTrackWords[state]}` + (lying.length === 0 ? "" :
                `; ${names(lying)} ${lying.length === 1 ? "lies" : "lie"} on it`),
            description: listed ? lines.get(index) : "Not present in the image",
            sectors: [...sectors]});
    }
    return {cells, cuts: cuts.map(({cut}) => ({name: cut.name,
        state: !cut.complete ? "incomplete" : cut.flaggedSectors > 0 ? "flagged" : "complete"}))};
}

// What the page shows of the verdict and the map.
function readShown() {
    const status = document.getElementById("status");
    return {
        verdict: {kind: status.className, text: status.textContent,
            mark: getComputedStyle(status, "::before").content,
            border: getComputedStyle(status).borderStyle},
        cells: [...document.querySelectorAll("#disk-map [data-track]")].map((cell) => ({
            track: Number(cell.dataset.track), state: cell.dataset.state,
            name: cell.getAttribute("aria-label"),
            description: cell.querySelector(":scope > title").textContent,
            sectors: [...cell.querySelectorAll("[data-sector]")].map((sector) =>
                [Number(sector.dataset.sector), sector.dataset.state]),
        })),
        focusable: [...document.querySelectorAll("#disk-map [data-track]")].map((cell) =>
            cell.getAttribute("tabindex")),
        cuts: [...document.querySelectorAll("#disk-map [data-cut]")].map((group) =>
            ({name: group.dataset.cut, state: group.dataset.state})),
    };
}

function reports() {
    return performance.getEntriesByName("d88cut:report").length;
}

// Chooses `file` in the picker of `page` and waits for its answer.
async function choose(page, file) {
    const before = await page.evaluate(reports);
    await page.choose(file);
    await page.waitFor((n) => performance.getEntriesByName("d88cut:report").length > n, before);
}

// The cells whose accessible name the engine is asked for, which takes
// Firefox a few tenths of a second each: the first, and the first of each
// other state than whole.
function namedCells(cells) {
    return [cells[0]].concat(["partial", "errors", "absent"].map((state) =>
        cells.find((cell) => cell.state === state))).filter((cell) => cell !== undefined);
}

// The verdict's marks and styles, by kind, as the rows have seen them.
class VerdictMarks {
    constructor() {
        this.seen = new Map();
    }

    add({kind, mark, border}) {
        const before = this.seen.get(kind);
        if (before) {
            assert.deepStrictEqual({mark, border}, before, kind);
        }
        this.seen.set(kind, {mark, border});
    }

    // Every kind has been seen, each with a mark and a border of its own.
    check() {
        assert.deepStrictEqual([...this.seen.keys()].sort(), [...kVerdictKinds].sort());
        const marks = [...this.seen.values()].map(({mark}) => mark);
        const borders = [...this.seen.values()].map(({border}) => border);
        assert.ok(marks.every((mark) => mark !== "none" && mark !== "normal"), `${marks}`);
        assert.strictEqual(new Set(marks).size, marks.length, `${marks}`);
        assert.strictEqual(new Set(borders).size, borders.length, `${borders}`);
    }
}

// The rows of one image: chooses it and checks the verdict and the map
// against the native programs' output `want`.
async function checkImage(page, image, want, spans, marks) {
    await choose(page, image.path);
    const file = JSON.parse(want.json).files[0];
    const shown = await page.evaluate(readShown);
    const verdict = expectedVerdict(file, want.text);
    assert.strictEqual(shown.verdict.kind, verdict.kind);
    assert.strictEqual(shown.verdict.text, verdict.text);
    marks.add(shown.verdict);
    const map = expectedMap(file, want.text, spans);
    if (map === null) {
        assert.deepStrictEqual(shown.cells, []);
        return;
    }
    assert.deepStrictEqual(shown.cells.map(({track, state}) => [track, state]),
        map.cells.map(({track, state}) => [track, state]));
    assert.deepStrictEqual(shown.cells.map(({name, description}) => [name, description]),
        map.cells.map(({name, description}) => [name, description]));
    assert.deepStrictEqual(shown.cells.map(({sectors}) => sectors),
        map.cells.map(({sectors}) => sectors));
    for (const cell of shown.cells) {
        assert.notStrictEqual(cell.name, cell.description);
    }
    // One stop in the tab order, and every cell can take the focus.
    assert.deepStrictEqual(shown.focusable, map.cells.map((cell, i) => i === 0 ? "0" : "-1"));
    assert.deepStrictEqual(shown.cuts, map.cuts);
    assert.deepStrictEqual(shown.cuts.map((cut) => cut.name),
        file.diskA.recognised ? kCutNames : []);
    for (const cell of namedCells(map.cells)) {
        assert.ok(await page.hasName(`#disk-map [data-track="${cell.track}"]`, cell.name),
            `${page.engine} names track ${cell.track} "${cell.name}"`);
    }
    assert.deepStrictEqual(await withUnfolded(page, brokenWords), []);
}

// An image over 128 MiB, refused before it is read: the error's own kind.
async function checkRefused(page, marks) {
    const folder = temporaryFolder();
    try {
        const file = path.join(folder, "too-large.d88");
        fs.writeFileSync(file, "");
        fs.truncateSync(file, 128 * 1024 * 1024 + 1);
        await page.choose(file);
        await page.waitFor(() => document.getElementById("status").className === "error");
        const {verdict} = await page.evaluate(readShown);
        assert.match(verdict.text, /^too-large\.d88: cannot read: .*128 MiB/);
        marks.add(verdict);
    } finally {
        fs.rmSync(folder, {recursive: true, force: true});
    }
}

// Runs `fn` in `page` with every folded part unfolded, once the lists that
// the page makes on unfolding are there, and folds them again.
async function withUnfolded(page, fn, ...args) {
    await page.evaluate(() => {
        for (const details of document.querySelectorAll("details:not([open])")) {
            details.dataset.unfolded = "";
            details.open = true;
        }
    });
    try {
        await page.waitFor(() => [...document.querySelectorAll("details[open] > ul.tracks")]
            .every((list) => list.childElementCount > 0));
        return await page.evaluate(fn, ...args);
    } finally {
        await page.evaluate(() => {
            for (const details of document.querySelectorAll("details[data-unfolded]")) {
                details.open = false;
                delete details.dataset.unfolded;
            }
        });
    }
}

// Every "--json" and "R 1-4" in the report and the verdict lies on one line.
function brokenWords() {
    const broken = [];
    for (const root of [document.getElementById("status"), document.getElementById("report")]) {
        const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            for (const match of node.textContent.matchAll(/--json|\bR \d+-\d+/g)) {
                const range = document.createRange();
                range.setStart(node, match.index);
                range.setEnd(node, match.index + match[0].length);
                const tops = new Set([...range.getClientRects()].map((rect) =>
                    Math.round(rect.top)));
                if (tops.size > 1) {
                    broken.push(`${match[0]} in "${node.parentNode.textContent}"`);
                }
            }
        }
    }
    return broken;
}

// The line under the map: not announced, since a screen reader says the
// focused cell itself, and more than its name or its description alone.
function trackLine() {
    const line = document.querySelector(".track-line");
    const active = document.activeElement;
    return {text: line.textContent, live: line.getAttribute("aria-live"),
        focused: active.dataset.track === undefined ? null : Number(active.dataset.track)};
}

function lineOf(cell) {
    return `${cell.name}. ${cell.description}`;
}

// Waits a while for the line under the map to say `text`, as an engine may
// hand the page a pointer's move after the command that makes it returns.
async function settled(page, text) {
    await page.waitFor((expected) =>
        document.querySelector(".track-line").textContent === expected, text).catch(() => {});
}

// The keyboard and the pointer on the map of `image`, a Disk A whose
// track 39 is missing, and a worn disk.
async function checkMapByKeyboard(page, missingTrack, want, spans) {
    await choose(page, missingTrack.path);
    const cells = expectedMap(JSON.parse(want.json).files[0], want.text, spans).cells;
    // ArrowDown from track 29 reaches track 39, which the table leaves out.
    await page.evaluate(() => document.querySelector('#disk-map [data-track="29"]').focus());
    await page.press("ArrowDown");
    let line = await page.evaluate(trackLine);
    assert.strictEqual(line.focused, 39);
    assert.strictEqual(cells[39].state, "absent");
    assert.strictEqual(line.text, lineOf(cells[39]));
    assert.strictEqual(line.live, null);
    assert.notStrictEqual(line.text, cells[39].name);
    assert.notStrictEqual(line.text, cells[39].description);
    // The pointer on a track tells it; once the keyboard moves, the line
    // follows the focus, even when the page moves under the resting pointer.
    await page.pointAt('#disk-map [data-track="5"]');
    await settled(page, lineOf(cells[5]));
    assert.strictEqual((await page.evaluate(trackLine)).text, lineOf(cells[5]));
    await page.press("ArrowLeft");
    await page.press("ArrowUp");
    await page.evaluate(() => window.scrollBy(0, 40));
    await delay(200);
    line = await page.evaluate(trackLine);
    assert.strictEqual(line.focused, 28);
    assert.strictEqual(line.text, lineOf(cells[28]));
    // A pointer that moves again tells its track.
    await page.pointAt('#disk-map [data-track="7"]');
    await settled(page, lineOf(cells[7]));
    assert.strictEqual((await page.evaluate(trackLine)).text, lineOf(cells[7]));
    // Home and End reach the first and the last position.
    await page.press("End");
    assert.strictEqual((await page.evaluate(trackLine)).focused, cells.length - 1);
    await page.press("Home");
    assert.strictEqual((await page.evaluate(trackLine)).focused, 0);
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = {loadSpans, sentenceLines, expectedMap, checkImage, checkRefused, choose,
    reports, VerdictMarks, checkMapByKeyboard, withUnfolded};
