// SPDX-License-Identifier: MIT
// The page's rows in the engine named on the command line, "firefox" or
// "webkit", as in Chromium: the page in one file, opened from disk, over
// every image of the table; the hosted page, which fetches its module, on one.
// Usage: node engines.test.js ENGINE
"use strict";

const assert = require("assert");
const path = require("path");
const test = require("node:test");
const {pathToFileURL} = require("url");

const {site, output, cases, native, serve} = require("./common.js");
const {launchEngine} = require("./engines.js");
const rows = require("./rows.js");

const engine = process.argv[2];

test(`the page in ${engine}`, async (t) => {
    const spans = await rows.loadSpans();
    const server = await serve();
    const browser = await launchEngine(engine);
    const page = browser.page;
    t.diagnostic(`${engine} ${browser.version}`);
    try {
        await page.setWidth(400);
        await t.test("hosted, it loads its module and reads an image", async () => {
            await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
            await page.waitFor(() => document.body.dataset.ready === "true");
            const image = cases.find((c) => c.name === "sample.d88");
            await rows.choose(page, image.path);
            assert.strictEqual(await page.evaluate(() =>
                document.getElementById("status").textContent),
            "Disk A: all five files are complete.");
        });

        await page.goto(pathToFileURL(path.join(site, "d88cut.html")).href);
        await page.waitFor(() => document.body.dataset.ready === "true");
        const marks = new rows.VerdictMarks();
        const expected = new Map();
        for (const image of cases) {
            await t.test(image.name, async () => {
                const want = native(image);
                expected.set(image.name, want);
                await rows.checkImage(page, image, want, spans, marks);
                // The JSON document is the native one here too.
                assert.strictEqual(await page.evaluate(() =>
                    document.getElementById("report-json").textContent), want.json);
                if (image.name === "worn-disk.d88") {
                    await page.screenshot(path.join(output, `${engine}-worn-disk.png`));
                }
            });
        }
        await t.test("an image over 128 MiB is refused, marked as an error", () =>
            rows.checkRefused(page, marks));
        await t.test("each verdict has a mark and a style of its own", () => marks.check());
        await t.test("the map by keyboard and by pointer", () => {
            const image = cases.find((c) => c.name === "missing-track.d77");
            return rows.checkMapByKeyboard(page, image, expected.get(image.name), spans);
        });
    } finally {
        await page.close().catch(() => {});
        await browser.close();
        server.close();
    }
});
