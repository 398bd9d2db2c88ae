// SPDX-License-Identifier: MIT
// The rows of the page's table that every engine runs: for each image, what
// the page shows is what the native programs' output says it must be. The
// verdict has the mark and the style of its kind and names the files; the map
// has a cell for every track position, each in its state, with a mark for
// each R of its sectors in that sector's state, an accessible name that says
// the state and the files that lie there as the engine itself computes it,
// and d88info's line as its description; each file's bar is in its state.
// The N88-BASIC files are listed as d88files lists them, and one of them,
// shown on the map by the keyboard, has its bar on its disk's map. Then the
// keyboard and the pointer on the map, and the words that must not break
// across lines.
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
const kVerdictKinds = ["complete", "incomplete", "damaged", "not-disk-a", "not-d88", "n88-basic",
    "error"];
// The 2D layout of N88-BASIC: 16 sectors a track, and cluster c on track
// c / 2, R (c % 2) × 8 + 1 to + 8.
const kSectorsPerTrack = 16;
const kClusterSectors = 8;
const kTypeWords = {ascii: "ASCII", basic: "BASIC", machine: "machine code"};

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

function count(n, noun) {
    return `${String(n).replace(/\B(?=(\d{3})+$)/g, ",")} ${noun}${n === 1 ? "" : "s"}`;
}

// The disks of d88files' document that hold an N88-BASIC file system.
function fileSystemDisks(listing) {
    return JSON.parse(listing).files[0].disks.filter((disk) => disk.fileSystem);
}

// What the verdict says of the N88-BASIC files of d88files' document: how
// many, and those that are not whole by the paths that d88files --extract
// writes them to, six at most, on the disks that hold them, six at most by
// their numbers; empty when no disk holds them.
function filesVerdict(listing, diskCount) {
    const disks = fileSystemDisks(listing);
    if (disks.length === 0) {
        return "";
    }
    const path = (disk, entry) => (disks.length > 1 ? `disk-${disk.index}/` : "") + entry.name;
    const entries = disks.flatMap((disk) => disk.entries.map((entry) => ({disk, entry})));
    const damaged = entries.filter(({entry}) => !entry.whole)
        .map(({disk, entry}) => path(disk, entry));
    const shown = damaged.length <= 6 ? damaged
        : damaged.slice(0, 5).concat([`${damaged.length - 5} others`]);
    const problems = disks.reduce((sum, disk) => sum + disk.fileSystem.problems.length, 0);
    const what = disks.length > 6 ? `N88-BASIC on ${disks.length} disks`
        : disks.length > 1 ? `N88-BASIC on disks ${names(disks.map((d) => d.index))}`
            : `N88-BASIC (${disks[0].fileSystem.layout})` +
                (diskCount > 1 ? ` on disk ${disks[0].index}` : "");
    return `${what}: ${count(entries.length, "file")}` + (entries.length === 0 ? "" :
        damaged.length === 0 ? ", none damaged" : `, ${damaged.length} damaged: ${names(shown)}`) +
        (problems === 0 ? "" : `; ${count(problems, "problem")} in ` +
            (disks.length > 1 ? "their directories and FATs" : "its directory and FAT")) + ".";
}

// The verdict, {kind, text}, from the native JSON documents and text report:
// of Disk A, then of the N88-BASIC files; of the files alone when disk 0 is
// not Disk A and a disk holds them.
function expectedVerdict(file, text, listing) {
    if (file.disks.length === 0) {
        return {kind: "not-d88", text: "Not Disk A: the file holds no D88 disk header."};
    }
    const files = filesVerdict(listing, file.disks.length);
    if (!file.diskA.recognised && files !== "") {
        return {kind: "n88-basic", text: files};
    }
    const {kind, text: said} = diskAVerdict(file, text);
    return {kind, text: files === "" ? said : `${said} ${files}`};
}

function diskAVerdict(file, text) {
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

// The tracks that an N88-BASIC file's clusters lie on, {track, r, lastR} in
// file order, one for each track of each cluster's used sectors.
function clusterRuns(entry) {
    return entry.clusters.map((cluster, i) => {
        const r = (cluster % 2) * kClusterSectors + 1;
        const used = i === entry.clusters.length - 1 ? entry.lastClusterSectors : kClusterSectors;
        return {track: cluster >> 1, r, lastR: r + used - 1};
    });
}

// A file's runs as the map's bar names them: "track 5 R 1 to track 6 R 8",
// joined where one goes on from the last sector of a track to the first of
// the next.
function runWords(entry) {
    const runs = [];
    for (const run of clusterRuns(entry)) {
        const last = runs[runs.length - 1];
        if (last && (last.lastTrack === run.track && last.lastR + 1 === run.r ||
            last.lastTrack + 1 === run.track && last.lastR === kSectorsPerTrack && run.r === 1)) {
            Object.assign(last, {lastTrack: run.track, lastR: run.lastR});
        } else {
            runs.push({track: run.track, r: run.r, lastTrack: run.track, lastR: run.lastR});
        }
    }
    return runs.map((run) => run.track !== run.lastTrack
        ? `track ${run.track} R ${run.r} to track ${run.lastTrack} R ${run.lastR}`
        : run.r === run.lastR ? `track ${run.track} R ${run.r}`
            : `track ${run.track} R ${run.r}-${run.lastR}`);
}

// What the map must show, from the native JSON document and text report and
// the files' places: each cell {track, state, name, description, sectors:
// [[R, state]]}, and each file's bar {name, state}; null without a map. It
// shows disk 0 with d88cut's files, or with `shown`, {disk, entry} of
// d88files' document, the disk of that N88-BASIC file, with the file's bar
// {name, state, title}.
function expectedMap(file, text, spans, shown = null) {
    const at = shown ? file.disks.findIndex((disk) => disk.index === shown.disk.index) : 0;
    const disk = file.disks[at];
    if (!disk || !disk.headerRead) {
        return null;
    }
    const lines = new Map(sentenceLines(text).disks[at].tracks.map((line) => {
        const [, index, sentence] = /^Track (\d+): (.*)$/.exec(line);
        return [Number(index), sentence];
    }));
    const byIndex = new Map(disk.tracks.map((track) => [track.index, track]));
    const diskA = file.diskA.recognised && disk.index === 0 ? file.diskA.cuts : [];
    const cuts = diskA.map((cut, i) => ({span: spans.cuts[i], cut}));
    const runs = shown ? clusterRuns(shown.entry) : [];
    const positions = Math.max(kMediaTracks[disk.media] || 0,
        ...disk.tracks.map((track) => track.index + 1),
        ...cuts.map(({span}) => span.lastTrack + 1), ...runs.map((run) => run.track + 1));
    // Where a run finds a sector missing or short: where a cut stops, and
    // each sector of the file shown that the image holds too little of.
    const allStops = diskA.map((cut) => cut.firstIncomplete).filter((stop) => stop)
        .concat(shown ? shown.entry.unsoundSectors.filter((use) => use.condition !== "whole")
            .map((use) => ({track: use.track, r: use.r, missing: use.condition === "missing"}))
            : []);
    const cells = [];
    for (let index = 0; index < positions; ++index) {
        const listed = byIndex.get(index);
        const own = listed &&
            (listed.sameRecordsAs === undefined ? listed : byIndex.get(listed.sameRecordsAs));
        const stops = allStops.filter((stop) => stop.track === index);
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
            .map(({span}) => span.name)
            .concat(runs.some((run) => run.track === index) ? [shown.entry.name] : []);
        cells.push({track: index, state,
            name: `Track ${index}: ${kTrackWords[state]}` + (lying.length === 0 ? "" :
                `; ${names(lying)} ${lying.length === 1 ? "lies" : "lie"} on it`),
            description: listed ? lines.get(index) : "Not present in the image",
            sectors: [...sectors]});
    }
    return {cells, cuts: cuts.map(({cut}) => ({name: cut.name,
        state: !cut.complete ? "incomplete" : cut.flaggedSectors > 0 ? "flagged" : "complete"})),
    files: shown ? [{name: shown.entry.name, state: shown.entry.whole ? "complete" : "damaged",
        title: `${shown.entry.name}${shown.entry.whole ? "" : ", damaged"}: ` +
            runWords(shown.entry).join(", ")}] : []};
}

// What the page must list of the N88-BASIC files, from d88files' document
// and its listing: for each disk that holds them its heading, its problems,
// and each file {disk, state, name, save, facts, problems}, in d88files'
// words.
function expectedFiles(listing, listingText) {
    const disks = [];
    let entry = null;
    for (const line of listingText.split("\n")) {
        let match;
        if ((match = /^ {2}disk (\d+): (N88-BASIC .*)$/.exec(line))) {
            disks.push({heading: `Disk ${match[1]}: ${match[2]}`, problems: [], entries: []});
            entry = null;
        } else if ((match = /^ {4}problem: (.*)$/.exec(line))) {
            disks[disks.length - 1].problems.push(`Problem: ${match[1]}`);
        } else if ((match =
            /^ {4}(?:ascii|basic|machine) +0x[0-9A-F]{2} \S{3} +\d+ +\d+ {2}(.*?)(?: {2}\((.*)\))?$/
                .exec(line))) {
            entry = {details: match[2], problems: []};
            disks[disks.length - 1].entries.push(entry);
        } else if ((match = /^ {6}problem: (.*)$/.exec(line))) {
            entry.problems.push(`Problem: ${match[1]}`);
        }
    }
    const listed = fileSystemDisks(listing);
    assert.strictEqual(listed.length, disks.length);
    return disks.map((disk, d) => ({heading: disk.heading, problems: disk.problems,
        entries: listed[d].entries.map((entry, e) => {
            const flags = [["writeProtected", "write-protected"], ["encrypted", "encrypted"],
                ["readAfterWrite", "read after write"]].filter(([key]) => entry[key])
                .map(([, words]) => words);
            const {details, problems} = disk.entries[e];
            return {disk: listed[d].index, state: entry.whole ? "complete" : "damaged",
                shown: entry.clusters.length > 0,
                name: entry.name, save: `Save ${entry.name}`,
                facts: [kTypeWords[entry.type], `${count(entry.size, "byte")} in ` +
                    count(entry.clusters.length, "cluster")].concat(flags).join(", ") +
                    (details === undefined ? "" : ` (${details})`),
                problems};
        })}));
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
        mapHeading: (document.querySelector("#report section.map > h3") || {}).textContent,
        focusable: [...document.querySelectorAll("#disk-map [data-track]")].map((cell) =>
            cell.getAttribute("tabindex")),
        cuts: [...document.querySelectorAll("#disk-map [data-cut]")].map((group) =>
            ({name: group.dataset.cut, state: group.dataset.state})),
        files: [...document.querySelectorAll("#disk-map [data-file]")].map((group) =>
            ({name: group.dataset.file, state: group.dataset.state,
                title: group.querySelector(":scope > title").textContent})),
        pressed: [...document.querySelectorAll("#report button.show")].map((button) =>
            button.getAttribute("aria-pressed")),
    };
}

// The N88-BASIC files as the page lists them.
function readFiles() {
    const texts = (root, selector) =>
        [...root.querySelectorAll(selector)].map((e) => e.textContent);
    const section = document.querySelector("#report section.file-systems");
    if (!section) {
        return [];
    }
    const disks = [];
    // The lists of a disk folded away lie in its details, after the summary
    // that holds its heading.
    const children = [...section.children].flatMap((child) => child.tagName === "DETAILS"
        ? [child.querySelector("summary > h4"), ...[...child.children].slice(1)] : [child]);
    for (const child of children) {
        if (child.tagName === "H4") {
            disks.push({heading: child.textContent, problems: [], entries: []});
        } else if (child.matches("ul.problems")) {
            disks[disks.length - 1].problems = texts(child, ":scope > li");
        } else if (child.matches("ul.entries")) {
            disks[disks.length - 1].entries = [...child.children].map((item) => ({
                disk: Number(item.dataset.disk),
                state: ["complete", "damaged"].find((state) => item.classList.contains(state)),
                shown: item.querySelector("button.show") !== null,
                name: item.querySelector("a[download]").download,
                save: item.querySelector("a[download]").textContent,
                facts: item.querySelector(".facts").textContent,
                problems: texts(item, "ul.problems > li")}));
        }
    }
    return disks;
}

// The N88-BASIC file that the rows show on the map: the first that is not
// whole, else the first of all; null when there is none.
function fileToShow(listing) {
    const entries = fileSystemDisks(listing).flatMap((disk) =>
        disk.entries.map((entry, position) => ({disk, entry, position})));
    return entries.find(({entry}) => !entry.whole) || entries[0] || null;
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
    const verdict = expectedVerdict(file, want.text, want.listing);
    assert.strictEqual(shown.verdict.kind, verdict.kind);
    assert.strictEqual(shown.verdict.text, verdict.text);
    marks.add(shown.verdict);
    assert.deepStrictEqual(await page.evaluate(readFiles),
        fileSystemDisks(want.listing).length === 0 ? []
            : expectedFiles(want.listing, want.listingText));
    const map = expectedMap(file, want.text, spans);
    if (map === null) {
        assert.deepStrictEqual(shown.cells, []);
    } else {
        await checkFirstMap(page, file, shown, map);
    }
    const toShow = fileToShow(want.listing);
    if (toShow !== null) {
        await checkShownOnMap(page, file, want, spans, toShow, map);
    }
}

// The map of disk 0, the names that the engine gives its cells, and the
// words of the report.
async function checkFirstMap(page, file, shown, map) {
    checkMap(shown, map);
    assert.deepStrictEqual(shown.cuts.map((cut) => cut.name),
        file.diskA.recognised ? kCutNames : []);
    for (const cell of namedCells(map.cells)) {
        assert.ok(await page.hasName(`#disk-map [data-track="${cell.track}"]`, cell.name),
            `${page.engine} names track ${cell.track} "${cell.name}"`);
    }
    assert.deepStrictEqual(await withUnfolded(page, brokenWords), []);
}

// The cells and the bars of the map that the page shows, as `map` says.
function checkMap(shown, map) {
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
    assert.deepStrictEqual(shown.files, map.files);
}

// An N88-BASIC file shown on the map by the keyboard: Enter on its button
// presses it and draws its disk's map with the file's bar, whose cells name
// it; Enter again releases it, and the map is the first again.
async function checkShownOnMap(page, file, want, spans, {disk, entry, position}, first) {
    const button = `#report li[data-disk="${disk.index}"]:nth-child(${position + 1}) button.show`;
    await page.evaluate((selector) => document.querySelector(selector).focus(), button);
    await page.press("Enter");
    let shown = await page.evaluate(readShown);
    const map = expectedMap(file, want.text, spans, {disk, entry});
    assert.strictEqual(shown.mapHeading, `The tracks of disk ${disk.index}`);
    assert.deepStrictEqual(shown.pressed.filter((pressed) => pressed === "true").length, 1);
    checkMap(shown, map);
    const lying = map.cells.find((cell) => cell.name.endsWith(`${entry.name} lies on it`));
    assert.ok(await page.hasName(`#disk-map [data-track="${lying.track}"]`, lying.name),
        `${page.engine} names track ${lying.track} "${lying.name}"`);
    assert.strictEqual(await page.evaluate(() => document.activeElement.className), "show");
    await page.press("Enter");
    shown = await page.evaluate(readShown);
    assert.ok(shown.pressed.every((pressed) => pressed === "false"));
    if (first === null) {
        assert.deepStrictEqual(shown.cells, []);
    } else {
        assert.strictEqual(shown.mapHeading, "The tracks of disk 0");
        checkMap(shown, first);
    }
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
    reports, VerdictMarks, checkMapByKeyboard, withUnfolded, fileToShow};
