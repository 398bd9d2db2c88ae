// SPDX-License-Identifier: MIT
// What the page's tests share: the built page, the images, and what the
// native d88info, d88cut and d88files make of each.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const http = require("http");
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
// image whose layout once made the report take minutes, and two images of
// many N88-BASIC files.
const cases = fs.readdirSync(path.join(images, "cases")).sort().map((name) =>
    ({name, path: path.join(images, "cases", name)}));
const large = {name: "large.d88", path: path.join(images, "large.d88")};
const fallingCounts = {name: "falling-counts.d88", path: path.join(images, "falling-counts.d88")};
// 64 disks of N88-BASIC files each: broken chains in full directories, and
// whole files in every cluster.
const n88Cyclic = {name: "n88-cyclic.d88", path: path.join(images, "n88-cyclic.d88")};
const n88Full = {name: "n88-full.d88", path: path.join(images, "n88-full.d88")};

// The names of d88cut's files, in its order.
const kCutNames = ["DRIVER1", "DRIVER2", "MUS00", "MUS01", "MUS02"];

// Runs d88files with `args` in `folder`, in UTF-8, and returns what it
// prints; it ends with 1 where a file is damaged or a disk holds no file
// system.
function d88files(args, folder) {
    const run = childProcess.spawnSync(setting("D88FILES"), args, {cwd: folder, encoding: "utf8",
        maxBuffer: 1 << 30, env: {...process.env, LC_ALL: "C.UTF-8"}});
    if (run.status !== 0 && run.status !== 1) {
        throw new Error(`d88files ended with status ${run.status}: ${run.stderr}`);
    }
    return run.stdout;
}

// The files under `folder`, by their paths inside it with "/" between
// folders, in the order of their names.
function filesUnder(folder, prefix = "") {
    const files = {};
    if (!fs.existsSync(folder)) {
        return files;
    }
    for (const entry of fs.readdirSync(folder, {withFileTypes: true}).sort((a, b) =>
        a.name < b.name ? -1 : a.name > b.name ? 1 : 0)) {
        const where = path.join(folder, entry.name);
        if (entry.isDirectory()) {
            Object.assign(files, filesUnder(where, `${prefix}${entry.name}/`));
        } else {
            files[`${prefix}${entry.name}`] = new Uint8Array(fs.readFileSync(where));
        }
    }
    return files;
}

// What the native programs make of `image`: the JSON document that d88info
// --json prints for it under its own name, its text report with every track,
// and the files that d88cut writes, by name; the JSON document that d88files
// --json prints, its listing, and the files that d88files --extract writes,
// by their paths. Each is run in a folder of its own, which the image's name
// alone finds.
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
        const listing = d88files(["--json", image.name], folder);
        const listingText = d88files([image.name], folder);
        d88files(["--extract", "--into", "extracted", image.name], folder);
        return {json, text, files, listing, listingText,
            extracted: filesUnder(path.join(folder, "extracted"))};
    } finally {
        fs.rmSync(folder, {recursive: true, force: true});
    }
}

function temporaryFolder() {
    return fs.mkdtempSync(path.join(os.tmpdir(), "d88web-"));
}

// The JSON document that d88files --json prints for `image` under its own
// name.
function listingOf(image) {
    const folder = temporaryFolder();
    try {
        fs.symlinkSync(image.path, path.join(folder, image.name));
        return d88files(["--json", image.name], folder);
    } finally {
        fs.rmSync(folder, {recursive: true, force: true});
    }
}

const kTypes = {".html": "text/html; charset=utf-8", ".js": "text/javascript",
    ".css": "text/css", ".wasm": "application/wasm", ".svg": "image/svg+xml"};

// Serves the site folder on 127.0.0.1 alone, and nothing outside it.
function serve() {
    const server = http.createServer((request, response) => {
        const name = path.normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
        const file = path.join(site, name);
        if (!file.startsWith(site + path.sep) || !fs.existsSync(file) ||
            !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, {"Content-Type": kTypes[path.extname(file)] ||
            "application/octet-stream"});
        fs.createReadStream(file).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

module.exports = {setting, site, images, output, cases, large, fallingCounts, n88Cyclic, n88Full,
    kCutNames, native, listingOf, serve, temporaryFolder};
