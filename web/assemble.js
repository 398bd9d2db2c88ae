// SPDX-License-Identifier: MIT
// Writes the page for hosting, index.html with its style and scripts beside
// it, and the page in one file, d88cut.html, with all of them inlined and the
// module's code as a data block, which the page hands to the module. (The
// module that emscripten builds into one file fetches its code from a data:
// URL, which the policy refuses.) Each page's Content-Security-Policy allows
// nothing but its own parts: the files beside it, or its inline parts by
// their hashes.
//
// Usage: node assemble.js SOURCE_DIR SITE_DIR VERSION
// SITE_DIR holds the module (d88cut.js and d88cut.wasm) already.
"use strict";

const crypto = require("crypto");
const fs = require("fs");
const path = require("path");

const [sourceDir, siteDir, version] = process.argv.slice(2);
const source = (file) => fs.readFileSync(path.join(sourceDir, file), "utf8");
const site = (file) => path.join(siteDir, file);

// The zip library ships with its license in front of it.
const fflateDir = path.join(sourceDir, "node_modules", "fflate");
const fflateVersion = JSON.parse(fs.readFileSync(path.join(fflateDir, "package.json"))).version;
const fflateLicense = fs.readFileSync(path.join(fflateDir, "LICENSE"), "utf8");
const fflate = `/*! fflate ${fflateVersion}\n${fflateLicense.replace(/\*\//g, "* /")}*/\n` +
    fs.readFileSync(path.join(fflateDir, "umd", "index.js"), "utf8");

// In their order on the page: the first tells when the others cannot run,
// and the page's scripts use the two before them.
const scripts = [
    ["check.js", source("check.js")],
    ["fflate.js", fflate],
    ["d88cut.js", fs.readFileSync(site("d88cut.js"), "utf8")],
    ["image.js", source("image.js")],
    ["page.js", source("page.js")],
];
const style = source("page.css");
const template = source("index.html.in");

function hash(text) {
    return `'sha256-${crypto.createHash("sha256").update(text, "utf8").digest("base64")}'`;
}

function policy(scriptSources, styleSources) {
    return [
        "default-src 'self'",
        `script-src ${scriptSources} 'wasm-unsafe-eval'`,
        `style-src ${styleSources}`,
        "object-src 'none'",
        "base-uri 'none'",
        "form-action 'none'",
    ].join("; ");
}

// Text inlined into an element must not end it early.
function inline(tag, attributes, text) {
    if (text.toLowerCase().includes(`</${tag}`)) {
        throw new Error(`${tag} text holds </${tag}`);
    }
    return `<${tag}${attributes}>${text}</${tag}>`;
}

// The hosted page names its icon, which spares the browser a look for
// favicon.ico; a page opened from disk has none.
function page(csp, icon, styleTag, scriptTags) {
    // Replaced by functions, which take no "$" in the scripts for a pattern.
    return template.replace(/@VERSION@/g, () => version)
        .replace("@CSP@", () => csp)
        .replace("@ICON@", () => icon)
        .replace("@STYLE@", () => styleTag)
        .replace("@SCRIPTS@", () => scriptTags.join("\n"));
}

for (const [name, text] of scripts) {
    if (name !== "d88cut.js") {
        fs.writeFileSync(site(name), text);
    }
}
fs.writeFileSync(site("page.css"), style);
fs.copyFileSync(path.join(sourceDir, "favicon.svg"), site("favicon.svg"));
fs.writeFileSync(site("LICENSE.fflate"), fflateLicense);
fs.writeFileSync(site("index.html"),
    page(policy("'self'", "'self'"), '<link rel="icon" href="favicon.svg">',
        '<link rel="stylesheet" href="page.css">',
        scripts.map(([name]) => `<script src="${name}"></script>`)));

const wasm = fs.readFileSync(site("d88cut.wasm")).toString("base64");
fs.writeFileSync(site("d88cut.html"),
    page(policy(scripts.map(([, text]) => hash(text)).join(" "), hash(style)), "",
        inline("style", "", style),
        [inline("script", ' type="application/octet-stream" id="d88cut-wasm"', wasm)].concat(
            scripts.map(([, text]) => inline("script", "", text)))));
