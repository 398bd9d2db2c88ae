// SPDX-License-Identifier: MIT
// The picture of the page on a worn disk, at the top of docs/web.md and in
// the README: the page 720 px wide in the light scheme, from its top to the
// end of the map, with the map's line on the track where MUS01 stops. The
// browser test takes it on every run; run alone, as the target web_picture
// does, this script writes it where it is told, so that the picture can be
// made again when the page changes.
// Usage: node picture.js OUTPUT.png
"use strict";

const fs = require("fs");
const path = require("path");
const {pathToFileURL} = require("url");

const {site, cases, temporaryFolder} = require("./common.js");

// Takes the picture in `page`, a Chromium page of puppeteer's with the page
// loaded, into the file `out`.
async function takePicture(page, out) {
    await page.setViewport({width: 720, height: 900});
    await page.emulateMediaFeatures([{name: "prefers-color-scheme", value: "light"}]);
    const before = await page.evaluate(() => performance.getEntriesByName("d88cut:report").length);
    await (await page.$("#image")).uploadFile(cases.find((c) => c.name === "worn-disk.d88").path);
    await page.waitForFunction((n) => performance.getEntriesByName("d88cut:report").length > n,
        {}, before);
    await page.evaluate(() => document.querySelector('#disk-map [data-track="36"]').focus());
    const bottom = await page.$eval("#report section.map",
        (e) => e.getBoundingClientRect().bottom + window.scrollY);
    await page.screenshot({path: out, captureBeyondViewport: true,
        clip: {x: 0, y: 0, width: 720, height: Math.ceil(bottom) + 16}});
    await page.emulateMediaFeatures([{name: "prefers-color-scheme", value: ""}]);
}

if (require.main === module) {
    (async () => {
        const {launchChromium} = require("./engines.js");
        const profile = temporaryFolder();
        const browser = await launchChromium(profile);
        try {
            const page = await browser.newPage();
            await page.goto(pathToFileURL(path.join(site, "d88cut.html")).href);
            await page.waitForSelector("body[data-ready]");
            await takePicture(page, path.resolve(process.argv[2]));
        } finally {
            await browser.close();
            fs.rmSync(profile, {recursive: true, force: true});
        }
    })().catch((error) => {
        console.error(error);
        process.exitCode = 1;
    });
}

module.exports = {takePicture};
