// SPDX-License-Identifier: MIT
// What the page's tests share: the built page, the images, and what the
// native d88info and d88cut make of each.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

function setting(name) {
    const value = process.env[name];
    if (!value) {
        throw new Error(`${name} is not set: run the tests with ctest`);
    }
    return value;
}

const site = setting("D88_SITE");
const images = setting("D88_IMAGES");
const output = setting("D88_TEST_OUTPUT");
fs.mkdirSync(output, {recursive: true});

// The images of the table, by name, the largest image the page reads, an
// image whose layout once made the report take minutes, and a plain image of
// its size.
const cases = fs.readdirSync(path.join(images, "cases")).sort().map((name) =>
    ({name, path: path.join(images, "cases", name)}));
const large = {name: "large.d88", path: path.join(images, "large.d88")};
const fallingCounts = {name: "falling-counts.d88", path: path.join(images, "falling-counts.d88")};

// The names of d88cut's files, in its order.
const kCutNames = ["DRIVER1", "DRIVER2", "MUS00", "MUS01", "MUS02"];

// What the native programs make of `image`: the JSON document that d88info
// --json prints for it under its own name, its text report with every track,
// and the files that d88cut writes, by name. Each is run in a folder of its own, which the image's name alone
// finds.
function native(image) {
    const folder = temporaryFolder();
    try {
        fs.symlinkSync(image.path, path.join(folder, image.name));
        const json = childProcess.execFileSync(setting("D88INFO"), ["--json", image.name],
            {cwd: folder, encoding: "utf8", maxBuffer: 1 << 30});
        // The text report in UTF-8, the page's encoding, with every track.
        const text = childProcess.execFileSync(setting("D88INFO"), ["--tracks", image.name],
            {cwd: folder, encoding: "utf8", maxBuffer: 1 << 30,
                env: {...process.env, LC_ALL: "C.UTF-8"}});
        const cut = childProcess.spawnSync(setting("D88CUT"), [image.name], {cwd: folder});
        if (cut.status !== 0) {
            throw new Error(`d88cut ended with status ${cut.status}: ${cut.stderr}`);
        }
        const files = {};
        for (const name of kCutNames) {
            const file = path.join(folder, name);
            if (fs.existsSync(file)) {
                files[name] = new Uint8Array(fs.readFileSync(file));
            }
        }
        return {json, text, files};
    } finally {
        fs.rmSync(folder, {recursive: true, force: true});
    }
}

function temporaryFolder() {
    return fs.mkdtempSync(path.join(os.tmpdir(), "d88web-"));
}

module.exports = {setting, site, images, output, cases, large, fallingCounts, kCutNames, native,
    temporaryFolder};
