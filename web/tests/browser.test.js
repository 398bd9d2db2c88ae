// SPDX-License-Identifier: MIT
// The page in headless Chromium, hosted on 127.0.0.1 and opened from disk in
// one file. Over every image of the table, its JSON document and every file
// it saves, one by one and in the zip, are those of the native programs, and
// the rows that every engine runs pass (rows.js). Bad input gets a line of
// its own, the page works by keyboard and at 360 px, axe-core finds nothing
// wrong in either colour scheme, its marks and text stand out against the
// page, no request leaves it, and it is as fast as it must be. Each time is
// measured against work of the same kind in the same run, which a busy
// machine slows alike.
"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");
const test = require("node:test");
const {pathToFileURL} = require("url");

const fflate = require("fflate");

const {site, output, cases, large, fallingCounts, n88Cyclic, n88Full, kCutNames, native,
    listingOf, serve, temporaryFolder} = require("./common.js");
const {launchChromium, PuppeteerPage} = require("./engines.js");
const {takePicture} = require("./picture.js");
const rows = require("./rows.js");

const kWidth = 360;
const kMiB = 1024 * 1024;
// A click that comes within tens of milliseconds of the last finished
// download starts none, so each save waits this long after its download.
const kPauseAfterDownload = 150;

// Words that the report of an image shows.
const kShown = {
    "sample.d88": ["sample.d88: 1 disk, 348,848 bytes", "Disk Aを認識しました.",
        "MUS02 11,520 of 11,520 bytes, complete"],
    "cut-short.d88": ["Anomaly: the disk size runs 190284 bytes past the end of the file",
        "MUS01 9,316 of 10,752 bytes, incomplete: first missing: track 36 C 18 H 0 R 5 " +
        "(short: 100 bytes)"],
    "japanese-names.d88": ['Name: "ディスク～－①ⅰ"', "Note: the name fills all 16 bytes"],
    // How the quote and the backslash before these are escaped is tested with the
    // console text.
    "not-text.d88": [String.raw`\x01\x1b\x7f\x80\xa0\xfd\x81\x7f\x85@\xeb@\x81"`,
        "Not Disk A: boot sector bytes 1-17 are "],
    "two-disks.d88": ["Note: disk 1 carries Disk A's signature"],
    "other-disk.d88": ["Media: 2DD (0x10)", 'Not Disk A: boot sector bytes 1-17 are "rack 0 R 1.'],
    "records-past-disk-end.d88": [
        "Anomaly: records run past the disk's end: track 39; d88cut reads them"],
    "sizes-below-header.d88": ["Anomaly: the disk size (100) is smaller than a disk header"],
    "empty-sector.d88": ["first missing: track 36 C 18 H 0 R 5 (short: 0 bytes)"],
    "short-track-table.d88": ["entries 160-163 are its bytes"],
    "sector-errors.d88": ["Save MUS00 12,288 of 12,288 bytes, 1 sector stored with a data CRC " +
        "error (track 33 C 16 H 1 R 3).",
    "Save all five as sector-errors.zip (MUS00 holds bytes of sectors stored with errors or " +
        "marks)"],
    "empty.d88": ["empty.d88: 0 disks, 0 bytes", "The file holds no D88 disk header"],
    "65-disks.d88": ["65-disks.d88: more than 64 disks, the first 64 read, 44,720 bytes",
        "Note: the file holds more disks than the 64 that are read"],
    "n88-files.d88": ["Disk 0: N88-BASIC (2D), 8 files, 146 of 157 clusters free",
        "Save LETTER.TXT ASCII, 4,864 bytes in 3 clusters (text 4616 bytes)",
        "Save GAME.BAS BASIC, 4,096 bytes in 2 clusters, write-protected, encrypted",
        "Save LOADER machine code, 512 bytes in 1 cluster, read after write (load 0xC000, " +
            "end 0xC1FF)",
        "Save ｱｲｳ.BAS", "Save %2E%2E%2FX.BAS", "Save %43ON", "Save A%22%2AB.TXT",
        "(renamed: entry 4 has its name, ｱｲｳ.BAS)",
        "Save all 8 as n88-files-files.zip",
        "File system: N88-BASIC (2D), 8 files, 146 of 157 clusters free"],
    "n88-damaged.d88": ["Problem: FAT copy 3 (track 37 C 18 H 1 R 16, stored plain) differs " +
        "from copy 1, which is read: cluster 0x64 is 0x00 there and 0xFF in the copy read",
    "Problem: bytes 512-767: track 5 C 2 H 1 R 3 stored with a data CRC error; its bytes are " +
        "as the image holds them",
    "Save BAD BASIC, 0 bytes in 0 clusters",
    "Save all 5 as n88-damaged-files.zip (GAME.BAS, DATA.TXT, SOUND and BAD are damaged)"],
    "n88-two-disks.d88": ["Disk 1: N88-BASIC (2D), 1 file, 155 of 157 clusters free",
        "Save all 3 as n88-two-disks-files.zip (disk-1/GAME.BAS is damaged)"],
    "noise.bin": ["No N88-BASIC file system: no copy of the FAT is stored whole (2D: track 37 " +
        "C 18 H 1 R 14-16)"],
    "worn-disk.d88": ["Save all five as worn-disk.zip (MUS01 and MUS02 are incomplete; MUS00 " +
        "and MUS01 hold bytes of sectors stored with errors or marks)",
    "80 tracks, 0-79: every sector whole, 72 tracks; some sectors missing or short, 2 tracks; " +
        "sectors stored with errors, 3 tracks; no sectors, 3 tracks. DRIVER1 lies on track 30 " +
        "R 1-4; DRIVER2 on track 30 R 5-10; MUS00, with errors or marks, on track 31 R 1 to " +
        "track 33 R 16; MUS01, incomplete, on track 34 R 1 to track 36 R 10; MUS02, " +
        "incomplete, on track 37 R 1 to track 39 R 13."],
};

// The verdicts of a few images, word for word.
const kVerdicts = {
    "sample.d88": "Disk A: all five files are complete.",
    "cut-short.d88": "Disk A: 2 of the 5 files are incomplete: MUS01 and MUS02.",
    "sector-errors.d88": "Disk A: 1 of the 5 files holds bytes of sectors stored with errors " +
        "or marks: MUS00. No file is incomplete.",
    "worn-disk.d88": "Disk A: 2 of the 5 files are incomplete: MUS01 and MUS02. 2 hold bytes " +
        "of sectors stored with errors or marks: MUS00 and MUS01.",
    "disk-a-second.d88": "Not Disk A: disk 0 is not Disk A. Disk 1 carries its signature; " +
        "d88cut reads disk 0 only.",
    "two-disks.d88": "Disk A: all five files are complete.",
    "text.txt": "Not Disk A: the file holds no D88 disk header.",
    "n88-files.d88": "N88-BASIC (2D): 8 files, none damaged.",
    "n88-damaged.d88": "N88-BASIC (2D): 5 files, 4 damaged: GAME.BAS, DATA.TXT, SOUND and " +
        "BAD; 1 problem in its directory and FAT.",
    "n88-two-disks.d88": "N88-BASIC on disks 0 and 1: 3 files, 1 damaged: disk-1/GAME.BAS.",
    "n88-after-disk-a.d88": "Disk A: all five files are complete. N88-BASIC (2D) on disk 1: " +
        "1 file, none damaged.",
};

// The same lines as the page shows them.
function shownLines(page) {
    return rows.withUnfolded(page, () => {
        const all = (root, selector) =>
            [...root.querySelectorAll(selector)].map((e) => e.textContent);
        return {
            remarks: all(document, "#report > ul.remarks > li"),
            disks: [...document.querySelectorAll("#report section.disk")].map((section) =>
                ({remarks: all(section, "li.remark"), tracks: all(section, "ul.tracks > li")})),
            files: all(document, "#report ul.files > li"),
        };
    });
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function withTimeout(promise, ms, what) {
    let timer;
    return Promise.race([promise, new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms);
    })]).finally(() => clearTimeout(timer));
}

// Saves what `activate` starts downloading; returns its name and bytes.
async function save(session, folder, activate) {
    let cleanup;
    const done = new Promise((resolve, reject) => {
        let name;
        const begin = (event) => {
            name = event.suggestedFilename;
        };
        const progress = (event) => {
            if (event.state === "completed") {
                resolve({name, bytes: new Uint8Array(fs.readFileSync(path.join(folder, event.guid)))});
            } else if (event.state === "canceled") {
                reject(new Error(`the download of ${name} was canceled`));
            }
        };
        session.on("Browser.downloadWillBegin", begin);
        session.on("Browser.downloadProgress", progress);
        cleanup = () => {
            session.off("Browser.downloadWillBegin", begin);
            session.off("Browser.downloadProgress", progress);
        };
    });
    try {
        await activate();
        return await withTimeout(done, 10000, "download");
    } finally {
        cleanup();
        await delay(kPauseAfterDownload);
    }
}

// Opens the page and keeps what it asks for and what goes wrong in it.
async function open(browser, address) {
    const page = await browser.newPage();
    await page.setViewport({width: kWidth, height: 800});
    const seen = {requests: [], errors: [], loaded: 0};
    page.on("request", (request) => seen.requests.push(request.url()));
    page.on("console", (message) => {
        if (message.type() === "error" || message.type() === "warn") {
            seen.errors.push(message.text());
        }
    });
    page.on("pageerror", (error) => seen.errors.push(error.message));
    await page.evaluateOnNewDocument(() => {
        window.violations = [];
        document.addEventListener("securitypolicyviolation",
            (event) => window.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
    });
    await page.goto(address, {waitUntil: "load"});
    await page.waitForSelector("body[data-ready]");
    seen.loaded = seen.requests.length;
    return {page, seen};
}

function reports(page) {
    return page.evaluate(() => performance.getEntriesByName("d88cut:report").length);
}

// Chooses `file` in the picker and waits for its report.
async function choose(page, file) {
    const before = await reports(page);
    await (await page.$("#image")).uploadFile(file);
    await page.waitForFunction((n) => performance.getEntriesByName("d88cut:report").length > n,
        {}, before);
    return page.evaluate(() => {
        const entries = performance.getEntriesByName("d88cut:report");
        const last = entries[entries.length - 1];
        return {duration: last.duration, moduleMemory: last.detail.moduleMemory};
    });
}

// The image's name without its extension, "image" when nothing is left.
function baseName(name) {
    const dot = name.lastIndexOf(".");
    const base = dot >= 0 ? name.slice(0, dot) : name;
    return base === "" ? "image" : base;
}

// Opens the page in a state that keeps it from running: `prepare` sets the
// page up before it loads. Returns the page once it has said why.
async function openBroken(browser, address, prepare) {
    const page = await browser.newPage();
    await page.setViewport({width: kWidth, height: 800});
    await prepare(page);
    await page.goto(address, {waitUntil: "load"});
    return page;
}

// Every file that the page offers, saved through its link: d88cut's files,
// the zips and the JSON documents by their names, and the N88-BASIC files by
// the paths that d88files --extract writes them to, which `folders` says:
// each disk's in disk-N/ when more than one disk holds them.
async function saveAll(page, session, folder, folders = false) {
    const saved = {};
    const files = {};
    for (const link of await page.$$("#report a[download]")) {
        const disk = await link.evaluate((a) => {
            const item = a.closest("li[data-disk]");
            return item ? item.dataset.disk : null;
        });
        const file = await save(session, folder, () => link.click());
        if (disk === null) {
            saved[file.name] = file.bytes;
        } else {
            files[(folders ? `disk-${disk}/` : "") + file.name] = file.bytes;
        }
    }
    return {saved, files};
}

// What is wrong with the page as it stands, in each colour scheme, with its
// folded parts unfolded: what axe-core finds, and each mark that stands out
// less than 3:1 and each text of the map less than 4.5:1 against the page.
async function checkSchemes(driven, axeSource) {
    const page = driven.page;
    if (!(await page.evaluate(() => typeof axe === "object"))) {
        await page.evaluate(`${axeSource};${contrastFailures}`);
    }
    const found = [];
    for (const scheme of ["light", "dark"]) {
        await page.emulateMediaFeatures([{name: "prefers-color-scheme", value: scheme}]);
        const wrong = await rows.withUnfolded(driven, async () => {
            const {violations} = await axe.run(document, {resultTypes: ["violations"]});
            return violations.map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((node) =>
                node.target.join(" ")).join(", ")}`).concat(contrastFailures());
        });
        found.push(...wrong.map((words) => `${scheme}: ${words}`));
    }
    await page.emulateMediaFeatures([{name: "prefers-color-scheme", value: ""}]);
    return found;
}

// Set in the page beside axe-core, where checkSchemes calls it: a frame or a
// bar by its stroke, a sector by its fill unless it is hollow, against the
// page's background, as the verdict's border and mark.
function contrastFailures() {
    const rgb = (text) => {
        const match = /^rgba?\(([^)]*)\)$/.exec(text);
        if (!match) {
            return null;
        }
        const [r, g, b, a = 1] = match[1].split(/[\s,/]+/).map(Number);
        return a === 0 ? null : [r, g, b];
    };
    const luminance = (colour) => {
        const [r, g, b] = colour.map((c) => {
            const v = c / 255;
            return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ratio = (a, b) => {
        const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
        return (light + 0.05) / (dark + 0.05);
    };
    const background = rgb(getComputedStyle(document.documentElement).backgroundColor);
    if (background === null) {
        return ["the page sets no background"];
    }
    const failures = new Set();
    const check = (what, colour, least) => {
        if (colour !== null && ratio(colour, background) < least) {
            failures.add(`${what} at ${ratio(colour, background).toFixed(2)}:1`);
        }
    };
    for (const mark of document.querySelectorAll("svg .cell, svg .bar")) {
        check(mark.getAttribute("class"), rgb(getComputedStyle(mark).stroke), 3);
    }
    for (const mark of document.querySelectorAll(".track [data-state], .legend [data-state]")) {
        const style = getComputedStyle(mark);
        check(`sector ${mark.dataset.state}`, rgb(style.fill) || rgb(style.stroke), 3);
    }
    for (const text of document.querySelectorAll("svg text")) {
        check(`text ${text.getAttribute("class")}`, rgb(getComputedStyle(text).fill), 4.5);
    }
    const status = document.getElementById("status");
    check("the verdict's border", rgb(getComputedStyle(status).borderLeftColor), 3);
    check("the verdict's mark", rgb(getComputedStyle(status, "::before").color), 4.5);
    return [...failures];
}

// How long the browser takes to read `file` into memory, as the page reads
// an image, in a blank page of its own: each of `runs` reads.
async function readTimes(browser, file, runs) {
    const page = await browser.newPage();
    try {
        await page.setContent('<input type="file">');
        const picker = await page.$("input");
        await picker.uploadFile(file);
        const times = [];
        for (let i = 0; i < runs; ++i) {
            times.push(await picker.evaluate((input) => new Promise((resolve, reject) => {
                const start = performance.now();
                const reader = new FileReader();
                reader.onload = () => resolve(performance.now() - start);
                reader.onerror = () => reject(reader.error);
                reader.readAsArrayBuffer(input.files[0]);
            })));
        }
        return times;
    } finally {
        await page.close();
    }
}

const figures = [];

// Times in milliseconds as "best, median of all".
function milliseconds(times) {
    const sorted = [...times].sort((a, b) => a - b);
    return `${sorted[0].toFixed(0)} ms at best, ${sorted[sorted.length >> 1].toFixed(0)} ms ` +
        `the median of ${sorted.length}`;
}

function figure(text) {
    figures.push(text);
}

test("the page in headless Chromium", async (t) => {
    const expected = new Map(cases.concat([large, fallingCounts]).map((image) =>
        [image.name, native(image)]));
    const server = await serve();
    const profile = temporaryFolder();
    const downloads = temporaryFolder();
    const browser = await launchChromium(profile);
    const spans = await rows.loadSpans();
    const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
    try {
        const session = await browser.target().createCDPSession();
        await session.send("Browser.setDownloadBehavior",
            {behavior: "allowAndName", downloadPath: downloads, eventsEnabled: true});
        const origin = `http://127.0.0.1:${server.address().port}`;
        const fileAddress = pathToFileURL(path.join(site, "d88cut.html")).href;
        const targets = [
            {name: "hosted", address: `${origin}/index.html`, own: `${origin}/`,
                other: `http://localhost:${server.address().port}/index.html`},
            {name: "one file", address: fileAddress, own: fileAddress, other: `${origin}/index.html`},
        ];
        for (const target of targets) {
            await t.test(target.name, async (t) => {
                await t.test("ready, and a 2DD image reported and cut, in time", async () => {
                    // Each of a few fresh pages takes the image first, with
                    // nothing compiled yet, as a user's first drop does, and
                    // then twice more. The page is ready soon after its
                    // document is loaded (1.0 to 1.3 times as long), and the
                    // first report costs 2 to 4 times a later one; the best
                    // run of each shows what the page can do on a busy
                    // machine.
                    const image = cases.find((c) => c.name === "disk-a-2dd.d88");
                    const loaded = [];
                    const ready = [];
                    const first = [];
                    const later = [];
                    for (let i = 0; i < 3; ++i) {
                        const {page} = await open(browser, target.address);
                        const times = await page.evaluate(() => ({
                            loaded: performance.getEntriesByType("navigation")[0]
                                .domContentLoadedEventEnd,
                            ready: performance.getEntriesByName("d88cut:ready")[0].startTime,
                        }));
                        loaded.push(times.loaded);
                        ready.push(times.ready);
                        first.push((await choose(page, image.path)).duration);
                        for (let j = 0; j < 2; ++j) {
                            later.push((await choose(page, image.path)).duration);
                        }
                        await page.close();
                    }
                    figure(`${target.name}: document loaded ${milliseconds(loaded)}, ready ` +
                        `${milliseconds(ready)} after loading`);
                    figure(`${target.name}: ${image.name}, the first image, reported and cut in ` +
                        `${milliseconds(first)}, again in ${milliseconds(later)}`);
                    assert.ok(Math.min(...ready) < 4 * Math.min(...loaded),
                        `ready after ${ready} ms, the document loaded after ${loaded} ms`);
                    assert.ok(Math.min(...first) < 10 * Math.min(...later),
                        `reported first after ${first} ms, then after ${later} ms`);
                });

                const {page, seen} = await open(browser, target.address);
                const driven = new PuppeteerPage(page, "chromium");
                const marks = new rows.VerdictMarks();
                if (target.name === "hosted") {
                    await t.test("ready, with nothing wrong in either colour scheme", async () => {
                        assert.deepStrictEqual(await checkSchemes(driven, axeSource), []);
                    });
                }

                for (const image of cases) {
                    await t.test(image.name, async () => {
                        const want = expected.get(image.name);
                        // The rows that every engine runs: it chooses the image.
                        await rows.checkImage(driven, image, want, spans, marks);
                        assert.strictEqual(
                            await page.$eval("#report-json", (e) => e.textContent), want.json);
                        assert.strictEqual(
                            await page.$eval("#files-json", (e) => e.textContent), want.listing);
                        const shown = await page.$eval("#report", (e) => e.textContent);
                        for (const words of kShown[image.name] || []) {
                            assert.ok(shown.includes(words), `"${words}" in "${shown}"`);
                        }
                        // The legend names no state that the page never shows.
                        assert.doesNotMatch(shown, /cannot be read/);
                        // The verdict first, in the live region.
                        const file = JSON.parse(want.json).files[0];
                        if (kVerdicts[image.name] !== undefined) {
                            assert.strictEqual(await page.$eval("#status", (e) => e.textContent),
                                kVerdicts[image.name]);
                        }
                        assert.strictEqual(
                            await page.$eval("#status", (e) => e.getAttribute("aria-live")), "polite");
                        // Chromium's accessibility tree gives a track its state
                        // and files as its name, and d88info's line as its
                        // description.
                        const map = rows.expectedMap(file, want.text, spans);
                        for (const cell of map === null ? [] : [map.cells[0],
                            map.cells.find((c) => c.state !== "whole")]) {
                            if (cell !== undefined) {
                                const node = await page.accessibility.snapshot({
                                    interestingOnly: false,
                                    root: await page.$(`#disk-map [data-track="${cell.track}"]`),
                                });
                                assert.deepStrictEqual([node.name, node.description],
                                    [cell.name, cell.description]);
                            }
                        }
                        // The layouts of the bounded-work regression draw 256
                        // marks on each of 164 tracks, 41,984 of the shapes that
                        // the other rows show, which axe-core takes seconds a
                        // scheme over.
                        if (target.name === "hosted" && await page.evaluate(() =>
                            document.querySelectorAll("[data-sector]").length < 10000)) {
                            assert.deepStrictEqual(await checkSchemes(driven, axeSource), []);
                        }
                        // A click on an N88-BASIC file's row shows it on the
                        // map, with nothing wrong in either colour scheme, and
                        // a click on its row again takes it off.
                        const toShow = rows.fileToShow(want.listing);
                        if (toShow !== null) {
                            const row = `#report li[data-disk="${toShow.disk.index}"]:nth-child(` +
                                `${toShow.position + 1}) .facts`;
                            const pressed = () => page.$$eval("#report button.show", (all) =>
                                all.map((b) => b.getAttribute("aria-pressed")));
                            await page.click(row);
                            assert.strictEqual((await pressed())[toShow.position +
                                (await page.$$eval("#report li[data-disk]", (all, disk) =>
                                    all.findIndex((li) => li.dataset.disk === disk),
                                String(toShow.disk.index)))], "true");
                            assert.strictEqual(await page.$$eval("#disk-map [data-file]",
                                (all) => all.map((g) => g.dataset.file).join()), toShow.entry.name);
                            if (target.name === "hosted") {
                                assert.deepStrictEqual(await checkSchemes(driven, axeSource), []);
                            }
                            await page.click(row);
                            assert.ok((await pressed()).every((p) => p === "false"));
                        }
                        // Incomplete files are marked so, and the zip says which it holds.
                        assert.deepStrictEqual(
                            await page.$$eval("#report ul.files > li.incomplete a[download]",
                                (all) => all.map((a) => a.download)),
                            file.diskA.recognised ? file.diskA.cuts.filter((cut) => !cut.complete)
                                .map((cut) => cut.name) : []);
                        // Every remark, track and shortfall in d88info's words.
                        const said = rows.sentenceLines(want.text);
                        const lines = await shownLines(driven);
                        assert.deepStrictEqual(lines.remarks, said.remarks);
                        assert.deepStrictEqual(lines.disks, said.disks);
                        said.cuts.forEach((shortfall, i) => {
                            if (shortfall === undefined) {
                                return;
                            }
                            // What d88info says after a file's bytes: why it is
                            // incomplete, and the sectors stored with errors or marks.
                            const words = file.diskA.cuts[i].complete ? shortfall
                                : `incomplete: ${shortfall}`;
                            assert.ok(lines.files.some((f) => f.includes(`, ${words}.`)),
                                `"${words}" in ${JSON.stringify(lines.files)}`);
                        });

                        // Every file and the JSON document by its link, and the
                        // five in the zip, in d88cut's order.
                        // The N88-BASIC files too, each disk's in a folder of
                        // their own when more than one disk holds them, and
                        // the zip of them all, as d88files --extract writes
                        // them, and d88files' document.
                        const listed = JSON.parse(want.listing).files[0].disks
                            .filter((disk) => disk.fileSystem);
                        const {saved, files} = await saveAll(page, session, downloads,
                            listed.length > 1);
                        const base = baseName(image.name);
                        const zip = saved[`${base}.zip`];
                        delete saved[`${base}.zip`];
                        const filesZip = saved[`${base}-files.zip`];
                        delete saved[`${base}-files.zip`];
                        assert.deepStrictEqual(saved, {...want.files,
                            [`${base}.json`]: new TextEncoder().encode(want.json),
                            ...(listed.length === 0 ? {} : {[`${base}-files.json`]:
                                new TextEncoder().encode(want.listing)})});
                        if (Object.keys(want.files).length === 0) {
                            assert.strictEqual(zip, undefined);
                        } else {
                            const zipped = {...fflate.unzipSync(zip)};
                            assert.deepStrictEqual(Object.keys(zipped), Object.keys(want.files));
                            assert.deepStrictEqual(zipped, want.files);
                        }
                        assert.deepStrictEqual(files, want.extracted);
                        if (Object.keys(want.extracted).length === 0) {
                            assert.strictEqual(filesZip, undefined);
                        } else {
                            const zipped = {...fflate.unzipSync(filesZip)};
                            assert.deepStrictEqual(Object.keys(zipped).sort(),
                                Object.keys(want.extracted).sort());
                            assert.deepStrictEqual(zipped, want.extracted);
                        }
                        if (["sample.d88", "cut-short.d88", "other-disk.d88", "two-disks.d88",
                            "sector-errors.d88", "worn-disk.d88", "disk-a-second.d88"]
                            .includes(image.name)) {
                            await page.screenshot({fullPage: true, path: path.join(output,
                                `${target.name.replace(" ", "-")}-${base}.png`)});
                        }
                    });
                }

                await t.test("an image over 128 MiB is refused, marked as an error", () =>
                    rows.checkRefused(driven, marks));
                await t.test("each verdict has a mark and a style of its own", () => marks.check());
                await t.test("the map by keyboard and by pointer", () => {
                    const image = cases.find((c) => c.name === "missing-track.d77");
                    return rows.checkMapByKeyboard(driven, image, expected.get(image.name), spans);
                });
                if (target.name === "hosted") {
                    await t.test("a picture of the page on a worn disk", async () => {
                        await takePicture(page, path.join(output, "worn-disk.png"));
                        await page.setViewport({width: kWidth, height: 800});
                    });
                }

                await t.test("the same image gives the same zip in any time zone", async () => {
                    const image = cases.find((c) => c.name === "sample.d88");
                    const zips = [];
                    for (const zone of ["UTC", "Asia/Tokyo", "America/Los_Angeles"]) {
                        await page.emulateTimezone(zone);
                        await choose(page, image.path);
                        zips.push((await save(session, downloads,
                            () => page.click('#report a[download="sample.zip"]'))).bytes);
                    }
                    await page.emulateTimezone();
                    assert.deepStrictEqual(zips[1], zips[0]);
                    assert.deepStrictEqual(zips[2], zips[0]);
                    // The first entry's time and date: 00:00 on 1980-01-01.
                    assert.deepStrictEqual([...zips[0].subarray(10, 14)], [0x00, 0x00, 0x21, 0x00]);
                });

                await t.test("the largest image, 128 MiB", async () => {
                    // Reported and cut in 1.4 to 2.1 times what the browser
                    // takes to read its bytes, best of three each.
                    const timing = await choose(page, large.path);
                    const times = [timing.duration];
                    for (let i = 0; i < 2; ++i) {
                        times.push((await choose(page, large.path)).duration);
                    }
                    const reads = await readTimes(browser, large.path, 3);
                    figure(`${target.name}: ${large.name} (128 MiB) reported and cut in ` +
                        `${milliseconds(times)}, read by the browser in ${milliseconds(reads)}, ` +
                        `module memory ${(timing.moduleMemory / kMiB).toFixed(0)} MiB`);
                    assert.ok(Math.min(...times) < 8 * Math.min(...reads),
                        `${times} ms, read in ${reads} ms`);
                    assert.ok(timing.moduleMemory < 64 * kMiB, `${timing.moduleMemory} bytes`);
                    assert.strictEqual(await page.$eval("#report-json", (e) => e.textContent),
                        expected.get(large.name).json);
                });

                await t.test("an image whose tracks all hold one track of falling counts, " +
                    "in time", async () => {
                    // Its 164 tracks start at one track of 65,535 records, each
                    // claiming one sector fewer than the one before. The map
                    // draws a mark for each of its 256 Rs on each track, most
                    // of the page's work, so it is timed against the image
                    // of 256 Rs that every track points at, whose map is the
                    // same, best of three each: it takes 1 to 2 times as
                    // long, and d88info took 3,000 times as long when each
                    // entry listed the track again and the counts were kept
                    // in a sorted vector.
                    const sameMap = cases.find((c) => c.name === "every-r-shared.d88");
                    const falling = [];
                    const plain = [];
                    for (let i = 0; i < 3; ++i) {
                        plain.push((await choose(page, sameMap.path)).duration);
                        falling.push((await choose(page, fallingCounts.path)).duration);
                    }
                    figure(`${target.name}: ${fallingCounts.name} (1 MiB) reported in ` +
                        `${milliseconds(falling)}, ${sameMap.name} in ${milliseconds(plain)}`);
                    assert.ok(Math.min(...falling) < 10 * Math.min(...plain),
                        `${falling} ms, the image of the same map ${plain} ms`);
                    assert.strictEqual(await page.$eval("#report-json", (e) => e.textContent),
                        expected.get(fallingCounts.name).json);
                });

                await t.test("64 disks of broken chains in full directories, in time", async () => {
                    // 12,288 files, each with a problem, every chain ending at
                    // a cycle or at another file's cluster, are reported in 1
                    // to 2 times as long as 10,048 whole files, best of three
                    // each. Each file's link makes its address when it is
                    // used: made at once, the addresses took 6 s.
                    const cyclic = [];
                    const full = [];
                    let memory = 0;
                    for (let i = 0; i < 3; ++i) {
                        full.push((await choose(page, n88Full.path)).duration);
                        const timing = await choose(page, n88Cyclic.path);
                        cyclic.push(timing.duration);
                        memory = Math.max(memory, timing.moduleMemory);
                    }
                    figure(`${target.name}: ${n88Cyclic.name} (12,288 files) reported in ` +
                        `${milliseconds(cyclic)}, ${n88Full.name} (10,048 files) in ` +
                        `${milliseconds(full)}, module memory ${(memory / kMiB).toFixed(0)} MiB`);
                    assert.ok(Math.min(...cyclic) < 3 * Math.min(...full),
                        `${cyclic} ms, the whole files ${full} ms`);
                    assert.ok(memory < 128 * kMiB, `${memory} bytes`);
                    assert.strictEqual(await page.$eval("#files-json", (e) => e.textContent),
                        listingOf(n88Cyclic));
                    // The first disk's files are listed, and each later disk's
                    // when it is unfolded.
                    const listed = () => page.$$eval("#report ul.entries > li",
                        (all) => all.length);
                    assert.strictEqual(await listed(), 192);
                    assert.strictEqual(await page.$$eval("#report details.later-files",
                        (all) => all.length), 63);
                    await page.click("#report details.later-files:last-of-type > summary");
                    assert.strictEqual(await listed(), 2 * 192);
                    assert.strictEqual(await page.$eval(
                        "#report details.later-files:last-of-type h4", (e) => e.textContent),
                    "Disk 63: N88-BASIC (2D), 192 files, 0 of 157 clusters free");
                });

                await t.test("an image of 256 Rs at which all 164 tracks point, mapped in time",
                    async () => {
                        // A mark for every R on every track: 41,984 marks from 5 KiB.
                        const image = cases.find((c) => c.name === "every-r-shared.d88");
                        const timing = await choose(page, image.path);
                        figure(`${target.name}: ${image.name} (41,984 sector marks) reported in ` +
                            `${timing.duration.toFixed(0)} ms`);
                        // Drawn a mark at a time into the page, they took
                        // minutes; drawn in one piece, a second or less.
                        assert.ok(timing.duration < 10000, `${timing.duration} ms`);
                        assert.strictEqual(await page.evaluate(() =>
                            document.querySelectorAll("#disk-map [data-sector]").length),
                        164 * 256);
                    });

                await t.test("an image over 128 MiB is refused before it is read, in place of " +
                    "the report before it", async () => {
                    const folder = temporaryFolder();
                    try {
                        await choose(page, cases.find((c) => c.name === "sample.d88").path);
                        const file = path.join(folder, "too-large.d88");
                        fs.writeFileSync(file, "");
                        fs.truncateSync(file, 128 * kMiB + 1);
                        await (await page.$("#image")).uploadFile(file);
                        await page.waitForFunction(() =>
                            document.getElementById("status").className === "error");
                        assert.match(await page.$eval("#status", (e) => e.textContent),
                            /^too-large\.d88: cannot read: .*128 MiB/);
                        assert.strictEqual(await page.$eval("#report", (e) => e.hidden), true);
                        assert.strictEqual(
                            await page.$eval("#report-json", (e) => e.textContent), "");
                        assert.strictEqual((await page.$$("a[download]")).length, 0);
                        assert.strictEqual(
                            await page.$eval("#status", (e) => e.getAttribute("role")), "alert");
                        await page.screenshot({fullPage: true, path: path.join(output,
                            `${target.name.replace(" ", "-")}-refused.png`)});
                        if (target.name === "hosted") {
                            assert.deepStrictEqual(await checkSchemes(driven, axeSource), []);
                        }
                    } finally {
                        fs.rmSync(folder, {recursive: true, force: true});
                    }
                });

                await t.test("a read of the file that fails is named in plain words, in place " +
                    "of the report before it", async () => {
                    // A folder chosen in the picker, or a file removed after it was chosen,
                    // is not found; a file that the browser may not read is not readable.
                    const failures = [
                        ["NotFoundError", "A requested file or directory could not be found.",
                            "it is a folder, or it was moved or removed after it was chosen."],
                        ["NotReadableError", "The file could not be read.",
                            "the browser may not read it, or it changed after it was chosen."],
                        ["SecurityError", "It was determined that certain files are unsafe.",
                            "the browser could not read it."],
                    ];
                    for (const [errorName, message, words] of failures) {
                        await choose(page, cases.find((c) => c.name === "sample.d88").path);
                        // The next read fails as the browser's read fails.
                        await page.evaluate((errorName, message) => {
                            const read = FileReader.prototype.readAsArrayBuffer;
                            FileReader.prototype.readAsArrayBuffer = function () {
                                FileReader.prototype.readAsArrayBuffer = read;
                                Object.defineProperty(this, "error",
                                    {value: new DOMException(message, errorName)});
                                setTimeout(() => this.onerror());
                            };
                        }, errorName, message);
                        await choose(page, cases[0].path);
                        assert.strictEqual(await page.$eval("#status", (e) => e.textContent),
                            `ファイルをオープンできません. ${cases[0].name}: cannot read: ${words}`,
                            errorName);
                        // d88cut's message is marked as Japanese inside the English line.
                        assert.deepStrictEqual(await page.$$eval("#status [lang]", (all) =>
                            all.map((e) => [e.lang, e.textContent])),
                        [["ja", "ファイルをオープンできません."]]);
                        assert.strictEqual(await page.$eval("#report", (e) => e.hidden), true);
                        assert.strictEqual((await page.$$("a[download]")).length, 0);
                    }
                    if (target.name === "hosted") {
                        assert.deepStrictEqual(await checkSchemes(driven, axeSource), []);
                    }
                });

                await t.test("a folder dropped is named as one", async () => {
                    await choose(page, cases.find((c) => c.name === "sample.d88").path);
                    // A drop of a folder holds one entry, which is a directory.
                    await page.evaluate(() => {
                        const event = new Event("drop", {bubbles: true, cancelable: true});
                        Object.defineProperty(event, "dataTransfer", {value: {
                            types: ["Files"], files: [new File([], "folder")],
                            items: [{kind: "file", webkitGetAsEntry: () => ({isDirectory: true})}],
                        }});
                        document.body.dispatchEvent(event);
                    });
                    assert.strictEqual(await page.$eval("#status", (e) => e.textContent),
                        "Drop a file, not a folder.");
                    assert.strictEqual(await page.$eval("#report", (e) => e.hidden), true);
                    // The file chosen before is no longer named beside the picker.
                    assert.strictEqual(await page.$eval("#chosen", (e) => e.textContent), "");
                    if (target.name === "hosted") {
                        assert.deepStrictEqual(await checkSchemes(driven, axeSource), []);
                    }
                });

                await t.test("a file held over the window lights the zone and shows a sign " +
                    "where the page is scrolled to, and one named .d88 saves under a name",
                async () => {
                    // The report of a long image scrolls the zone out of sight.
                    await choose(page, cases.find((c) => c.name === "worn-disk.d88").path);
                    const held = await page.evaluate(() => {
                        window.scrollTo(0, document.documentElement.scrollHeight);
                        const data = new DataTransfer();
                        data.items.add(new File(["no disk"], ".d88"));
                        const send = (type) => document.querySelector("footer").dispatchEvent(
                            new DragEvent(type, {dataTransfer: data, bubbles: true,
                                cancelable: true}));
                        const inSight = (e) => {
                            const box = e.getBoundingClientRect();
                            return !e.hidden && box.height > 0 && box.top < innerHeight &&
                                box.bottom > 0;
                        };
                        const zone = document.getElementById("drop");
                        const sign = document.getElementById("drop-sign");
                        const before = {zone: inSight(zone), sign: inSight(sign)};
                        send("dragenter");
                        const over = {lit: zone.classList.contains("over"), sign: inSight(sign),
                            words: sign.textContent};
                        send("drop");
                        return {before, over, after: {lit: zone.classList.contains("over"),
                            sign: inSight(sign)}};
                    });
                    assert.deepStrictEqual(held, {before: {zone: false, sign: false},
                        over: {lit: true, sign: true, words: "Drop the image to read it"},
                        after: {lit: false, sign: false}});
                    await page.waitForFunction(() => document.querySelector("#report h2"));
                    assert.deepStrictEqual(await page.$$eval("#report a[download]",
                        (links) => links.map((a) => a.download)), ["image.json"]);
                });

                await t.test("an image dropped replaces the report before it", async () => {
                    await choose(page, cases.find((c) => c.name === "sample.d88").path);
                    const image = cases.find((c) => c.name === "text.txt");
                    const before = await reports(page);
                    await page.evaluate((name, text) => {
                        const data = new DataTransfer();
                        data.items.add(new File([text], name));
                        document.getElementById("drop").dispatchEvent(new DragEvent("drop",
                            {dataTransfer: data, bubbles: true, cancelable: true}));
                    }, image.name, fs.readFileSync(image.path, "latin1"));
                    await page.waitForFunction(
                        (n) => performance.getEntriesByName("d88cut:report").length > n, {}, before);
                    assert.strictEqual(await page.$eval("#report-json", (e) => e.textContent),
                        expected.get(image.name).json);
                    assert.deepStrictEqual(
                        await page.$$eval("#report a[download]", (links) => links.map((a) => a.download)),
                        ["text.json"]);
                });

                await t.test("a name's format characters show as escapes", async () => {
                    // U+202E would show the rest of the name backwards, U+200E
                    // nothing at all.
                    const before = await reports(page);
                    await page.evaluate(() => {
                        const data = new DataTransfer();
                        data.items.add(new File(["no disk"], "rlo\u202e88d.txt\u200e.d88"));
                        document.getElementById("drop").dispatchEvent(new DragEvent("drop",
                            {dataTransfer: data, bubbles: true, cancelable: true}));
                    });
                    await page.waitForFunction(
                        (n) => performance.getEntriesByName("d88cut:report").length > n, {}, before);
                    const shown = String.raw`rlo\xe2\x80\xae88d.txt\xe2\x80\x8e.d88`;
                    assert.strictEqual(await page.$eval("#report h2", (e) => e.textContent),
                        `${shown}: 0 disks, 7 bytes`);
                    assert.strictEqual(await page.$eval("#status", (e) => e.textContent),
                        "Not Disk A: the file holds no D88 disk header.");
                });

                await t.test("an image after another is cut as d88cut cuts it alone", async () => {
                    // Every file of the boot sector alone is what its cuts leave over: the
                    // boot sector and zeros, never bytes of the image before it.
                    const image = cases.find((c) => c.name === "boot-sector-only.d88");
                    await choose(page, cases.find((c) => c.name === "sample.d88").path);
                    await choose(page, image.path);
                    const {saved} = await saveAll(page, session, downloads);
                    const want = expected.get(image.name).files;
                    assert.deepStrictEqual(Object.keys(want), kCutNames);
                    for (const name of kCutNames) {
                        assert.deepStrictEqual(saved[name], want[name], name);
                    }
                });

                await t.test("by keyboard alone, with labels, at 360 px", async () => {
                    const image = cases.find((c) => c.name === "sample.d88");
                    await choose(page, image.path);
                    assert.ok(await page.$eval("#image", (e) => e.labels.length === 1 &&
                        e.labels[0].textContent.trim().length > 0));
                    // What Tab reaches: the name it saves, the track of the map,
                    // or the words of a summary.
                    const links = await page.$$eval(
                        '#report a[download], #report summary, #report [tabindex="0"]',
                        (all) => all.map((e) => e.download ||
                            (e.dataset.track === undefined ? e.textContent : `track ${e.dataset.track}`)));
                    // Tab from the top reaches the picker first, then every link,
                    // every list of tracks and the map, once.
                    await page.mouse.click(1, 1);
                    const reached = [];
                    for (let i = 0; i < links.length + 1; ++i) {
                        await page.keyboard.press("Tab");
                        reached.push(await page.evaluate(() => document.activeElement.id ||
                            document.activeElement.download ||
                            (document.activeElement.dataset.track === undefined
                                ? document.activeElement.textContent
                                : `track ${document.activeElement.dataset.track}`)));
                    }
                    assert.deepStrictEqual(reached, ["image"].concat(links));
                    assert.ok(await page.$$eval("a, input",
                        (all) => all.every((e) => e.textContent.trim() || (e.labels && e.labels.length))));
                    // Enter on a focused link saves its file.
                    await page.focus('#report a[download="DRIVER1"]');
                    const file = await save(session, downloads, () => page.keyboard.press("Enter"));
                    assert.strictEqual(file.name, "DRIVER1");
                    assert.deepStrictEqual(file.bytes, expected.get(image.name).files.DRIVER1);
                    assert.ok(await page.evaluate((width) =>
                        document.documentElement.scrollWidth <= width, kWidth));
                    // The links are big enough to touch, and the picker names the file.
                    const heights = await page.$$eval("#report a[download]",
                        (all) => all.map((a) => a.getBoundingClientRect().height));
                    assert.ok(heights.every((h) => h >= 44), `${heights}`);
                    assert.strictEqual(await page.$eval("#chosen", (e) => e.textContent),
                        "Chosen: sample.d88");
                    // The arrow keys move along the map, and the track's line is told.
                    await page.$eval('#disk-map [data-track="0"]', (e) => e.focus());
                    await page.keyboard.press("ArrowDown");
                    await page.keyboard.press("ArrowRight");
                    assert.strictEqual(await page.evaluate(() =>
                        document.activeElement.dataset.track), "11");
                    assert.match(await page.$eval(".track-line", (e) => e.textContent),
                        /^Track 11: /);
                });

                await t.test("no request left the page, and nothing went wrong", async () => {
                    const stranger = seen.requests.filter((address) => !address.startsWith(target.own));
                    assert.deepStrictEqual(stranger.filter((a) => !a.startsWith("blob:")), []);
                    assert.deepStrictEqual(seen.requests.slice(seen.loaded)
                        .filter((a) => !a.startsWith("blob:")), []);
                    assert.deepStrictEqual(seen.errors, []);
                    assert.deepStrictEqual(await page.evaluate(() => window.violations), []);
                });

                await t.test("its policy refuses what is not its own", async () => {
                    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]',
                        (e) => e.content);
                    assert.match(policy, /^default-src 'self'; /);
                    assert.doesNotMatch(policy, /'unsafe-inline'|'unsafe-eval'/);
                    const fetched = await page.evaluate((address) => fetch(address).then(
                        () => "fetched", () => "refused"), target.other);
                    assert.strictEqual(fetched, "refused");
                    assert.strictEqual((await page.evaluate(() => window.violations)).length, 1);
                });
                await page.close();
            });
        }

        // What the page says when it cannot run, in plain words, and what it
        // does without its zip library. Each script or part named is answered
        // with 404 on the hosted page.
        const hosted = `${origin}/index.html`;
        const missing = (name) => async (page) => {
            await page.setRequestInterception(true);
            page.on("request", (request) => request.url().endsWith(`/${name}`)
                ? request.respond({status: 404, body: ""}) : request.continue());
        };
        const noWebAssembly = (page) => page.evaluateOnNewDocument(() => {
            delete window.WebAssembly;
        });
        const cannotRun = [
            {name: "no-webassembly", address: hosted, prepare: noWebAssembly,
                says: "it has no WebAssembly, which the page reads images with"},
            {name: "one-file-no-webassembly", address: fileAddress, prepare: noWebAssembly,
                says: "it has no WebAssembly, which the page reads images with"},
            {name: "no-d88cut-js", address: hosted, prepare: missing("d88cut.js"),
                says: "its script d88cut.js did not load"},
            {name: "no-page-js", address: hosted, prepare: missing("page.js"),
                says: "its script page.js did not load"},
            {name: "no-wasm", address: hosted, prepare: missing("d88cut.wasm"),
                says: "its part d88cut.wasm did not load"},
        ];
        for (const broken of cannotRun) {
            await t.test(`the page cannot run: ${broken.name}`, async () => {
                const page = await openBroken(browser, broken.address, broken.prepare);
                try {
                    await page.waitForSelector("body[data-broken]");
                    const status = await page.$eval("#status", (e) => e.textContent);
                    assert.strictEqual(status, `This browser cannot run the page: ${broken.says}.`);
                    assert.strictEqual(await page.$eval("#status", (e) => e.getAttribute("role")),
                        "alert");
                    await page.screenshot({path: path.join(output, `cannot-run-${broken.name}.png`)});
                } finally {
                    await page.close();
                }
            });
        }

        await t.test("the page without JavaScript says that it needs it", async () => {
            const page = await openBroken(browser, hosted,
                (page) => page.setJavaScriptEnabled(false));
            try {
                const shown = await page.evaluate(() => document.body.innerText);
                assert.match(shown, /This page needs JavaScript/);
                assert.doesNotMatch(shown, /Loading/);
                await page.screenshot({path: path.join(output, "no-javascript.png")});
            } finally {
                await page.close();
            }
        });

        await t.test("without the zip library, the files are saved one by one", async () => {
            const page = await openBroken(browser, hosted, missing("fflate.js"));
            try {
                await page.waitForSelector("body[data-ready]");
                const image = cases.find((c) => c.name === "sample.d88");
                await choose(page, image.path);
                assert.strictEqual(await page.$eval("#status", (e) => e.textContent),
                    "Disk A: all five files are complete.");
                assert.deepStrictEqual(await page.$$eval("#report a[download]",
                    (all) => all.map((a) => a.download)), kCutNames.concat(["sample.json"]));
                assert.match(await page.$eval("#report", (e) => e.textContent),
                    /The zip cannot be made/);
            } finally {
                await page.close();
            }
        });

        await t.test("dark mode and a desktop's width", async () => {
            const {page} = await open(browser, hosted);
            try {
                await page.emulateMediaFeatures([{name: "prefers-color-scheme", value: "dark"}]);
                for (const width of [kWidth, 1280]) {
                    await page.setViewport({width, height: 900});
                    await choose(page, cases.find((c) => c.name === "cut-short.d88").path);
                    await page.$eval('#disk-map [data-track="36"]', (e) => e.focus());
                    await page.screenshot({fullPage: true,
                        path: path.join(output, `dark-${width}-cut-short.png`)});
                }
            } finally {
                await page.close();
            }
        });
    } finally {
        await browser.close();
        server.close();
        fs.rmSync(profile, {recursive: true, force: true});
        fs.rmSync(downloads, {recursive: true, force: true});
        fs.writeFileSync(path.join(output, "figures.txt"), figures.join("\n") + "\n");
        for (const line of figures) {
            t.diagnostic(line);
        }
    }
});
