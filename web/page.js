// SPDX-License-Identifier: MIT
// The page: takes one image at a time from the file picker or a drop, shows
// d88info's report of it, its remarks in d88info's own sentences, and offers
// the files that d88cut writes, one by one and as one zip.
"use strict";

(() => {
    const picker = document.getElementById("image");
    const drop = document.getElementById("drop");
    const status = document.getElementById("status");
    const reportSection = document.getElementById("report");
    const reportJson = document.getElementById("report-json");

    // d88cut's two messages, in its words.
    const kCannotOpen = "ファイルをオープンできません.";
    const kRecognised = "Disk Aを認識しました.";

    // The entries of a zip carry the time 1980-01-01 00:00, so that one image
    // always gives the same zip. fflate writes a time's local fields, so it is
    // built from local fields when the zip is made, in the time zone of then.
    function zipTime() {
        return new Date(1980, 0, 1, 0, 0, 0);
    }

    // The one-file page carries the module's code inline; the hosted page
    // lets the module fetch d88cut.wasm beside it.
    const inlineWasm = document.getElementById("d88cut-wasm");
    const moduleOptions = {};
    if (inlineWasm) {
        moduleOptions.wasmBinary = Uint8Array.from(atob(inlineWasm.textContent.trim()), (c) =>
            c.charCodeAt(0));
    }
    const ready = createD88Module(moduleOptions);

    // The object URLs of the report shown, released when the next replaces it.
    let urls = [];

    function element(tag, text, className) {
        const node = document.createElement(tag);
        if (text !== undefined) {
            node.textContent = text;
        }
        if (className) {
            node.className = className;
        }
        return node;
    }

    // A number with commas between its thousands, such as "348,848". Locale
    // formatting would cost the first report tens of milliseconds.
    function number(n) {
        return String(n).replace(/\B(?=(\d{3})+$)/g, ",");
    }

    // An image's name as d88info prints a path: a control character, which
    // would break the line, and a format character, which would turn the
    // rest of it around (U+202E) or hide in it, show as escapes.
    function shownName(name) {
        const escape = (c) => c === "\n" ? "\\n" : c === "\t" ? "\\t" : Array.from(
            new TextEncoder().encode(c), (b) => `\\x${b.toString(16).padStart(2, "0")}`).join("");
        return name.replace(/[\p{Cc}\p{Cf}]/gu, escape);
    }

    function count(n, noun) {
        return `${number(n)} ${noun}${n === 1 ? "" : "s"}`;
    }

    // A line of the report in d88info's words: its label, such as "anomaly"
    // or "track 5", and its sentence.
    function line(label, sentence, className) {
        return element("li", `${label[0].toUpperCase()}${label.slice(1)}: ${sentence}`,
            className);
    }

    function remarkLines(remarks) {
        return remarks.map(({label, sentence}) =>
            line(label, sentence, label === "note" ? "remark" : "remark warning"));
    }

    function diskSection(disk, said, diskA, notDiskA) {
        const section = element("section", undefined, "disk");
        section.append(element("h3", `Disk ${disk.index}`));
        if (!disk.headerRead) {
            const lines = element("ul");
            lines.append(...remarkLines(said.remarks));
            section.append(lines);
            return section;
        }
        const facts = element("ul");
        const name = element("li", "Name: ");
        const nameText = element("span", `"${disk.name}"`, "name");
        nameText.lang = "ja";
        name.append(nameText);
        const mediaType = disk.mediaType.toString(16).toUpperCase().padStart(2, "0");
        // A size field of 2 GiB or more is negative to the reader.
        const sizeAsRead = disk.sizeAsRead === disk.size ? "" : ` (read as ${disk.sizeAsRead})`;
        facts.append(
            name,
            element("li", `Media: ${disk.media} (0x${mediaType})`),
            element("li", `Offset ${number(disk.offset)}, size ${count(disk.size, "byte")}` +
                sizeAsRead),
            element("li", `${count(disk.tracksPresent, "track")} present, ` +
                `${count(disk.sectors, "sector")}` +
                (disk.usualSizeCode === null ? "" : `, usual size code ${disk.usualSizeCode}`)),
            ...remarkLines(said.remarks));
        if (disk.index === 0 && notDiskA !== null) {
            facts.append(line("not Disk A", notDiskA, "remark"));
        } else if (disk.index === 0 && diskA.recognised) {
            facts.append(element("li", "Disk A: d88cut cuts its five files."));
        }
        section.append(facts);
        if (disk.tracks.length > 0) {
            const tracks = element("details");
            tracks.append(element("summary", "Tracks"));
            const list = element("ul", undefined, "tracks");
            disk.tracks.forEach((track, i) =>
                list.append(line(`track ${track.index}`, said.tracks[i])));
            tracks.append(list);
            section.append(tracks);
        }
        return section;
    }

    // A link that saves `bytes` (or text, as UTF-8) as `name`. Its address is
    // there from the start, so that every way of following it, such as "Save
    // link as", saves the file.
    function link(bytes, name, text) {
        const url = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
        urls.push(url);
        const a = element("a", text);
        a.href = url;
        a.download = name;
        return a;
    }

    function filesSection(files, zipName) {
        const section = element("section");
        section.append(element("h3", "Files"));
        const recognised = element("p", kRecognised);
        recognised.lang = "ja";
        section.append(recognised);
        const list = element("ul", undefined, "files");
        for (const {cut, bytes, shortfall} of files) {
            const item = element("li");
            item.append(link(bytes, cut.name, `Save ${cut.name}`),
                ` ${number(cut.fromDisk)} of ${count(cut.length, "byte")}`);
            if (!cut.complete) {
                item.append(element("span", `, incomplete: ${shortfall}. Only ` +
                    `${number(cut.fromDisk)} of ${number(cut.length)} bytes were read from the ` +
                    "disk; the rest is left over from earlier reads, as d88cut writes it.",
                    "warning"));
            } else {
                item.append(", complete");
            }
            list.append(item);
        }
        section.append(list);
        const entries = {};
        for (const {cut, bytes} of files) {
            entries[cut.name] = [bytes, {level: 0, mtime: zipTime()}];
        }
        const all = element("p");
        all.append(link(fflate.zipSync(entries), zipName,
            `Save ${files.length === 5 ? "all five" : "them"} as ${zipName}`));
        section.append(all);
        return section;
    }

    // The image's name without its extension.
    function baseName(name) {
        const dot = name.lastIndexOf(".");
        return dot > 0 ? name.slice(0, dot) : name;
    }

    function show(name, result) {
        const {text, file, sentences, files} = result;
        reportJson.textContent = text;
        reportSection.replaceChildren();
        reportSection.append(element("h2", `${shownName(name)}: ` +
            `${count(file.disks.length, "disk")}, ${count(file.size, "byte")}`));
        if (file.disks.length === 0) {
            reportSection.append(element("p", "The file holds no D88 disk header, so d88cut " +
                "finds nothing to cut."));
        }
        if (sentences.remarks.length > 0) {
            const remarks = element("ul", undefined, "remarks");
            remarks.append(...remarkLines(sentences.remarks));
            reportSection.append(remarks);
        }
        file.disks.forEach((disk, i) => reportSection.append(
            diskSection(disk, sentences.disks[i], file.diskA, sentences.notDiskA)));
        if (files.length > 0) {
            const cuts = file.diskA.cuts;
            reportSection.append(filesSection(files.map(({cut, bytes}) =>
                ({cut, bytes, shortfall: sentences.cuts[cuts.indexOf(cut)]})),
            `${baseName(name)}.zip`));
        }
        const json = element("p");
        json.append(link(text, `${baseName(name)}.json`,
            "Save the report as JSON"), " (as d88info --json writes it)");
        reportSection.append(json);
        reportSection.hidden = false;
    }

    function clear() {
        for (const url of urls) {
            URL.revokeObjectURL(url);
        }
        urls = [];
        reportSection.replaceChildren();
        reportSection.hidden = true;
        reportJson.textContent = "";
    }

    function say(text, className) {
        status.textContent = text;
        status.className = className || "";
    }

    function cannotStart(error) {
        // A browser fetches no d88cut.wasm for a page opened from disk.
        const hint = !inlineWasm && location.protocol === "file:"
            ? " Opened from disk, open d88cut.html instead: index.html is for a web server."
            : "";
        say(`The page cannot start (${error}).${hint}`, "error");
    }

    function readFile(file) {
        return new Promise((resolve, reject) => {
            const reader = new FileReader();
            reader.onload = () => resolve(new Uint8Array(reader.result));
            reader.onerror = () => reject(reader.error);
            reader.readAsArrayBuffer(file);
        });
    }

    // Reads and shows one image. Returns the size of the module's memory
    // once the module has read it, null when it has not.
    async function answer(file) {
        const name = shownName(file.name);
        if (file.size > kMaxImageBytes) {
            say(`${name}: cannot read: the page reads images of up to 128 MiB, and this ` +
                `one holds ${count(file.size, "byte")}.`, "error");
            return null;
        }
        say(`Reading ${name}…`);
        let bytes;
        try {
            bytes = await readFile(file);
        } catch (error) {
            say(`${kCannotOpen} ${name}: cannot read: ${error ? error.name : "error"}` +
                (error && error.message ? `: ${error.message}` : ""), "error");
            return null;
        }
        let module;
        try {
            module = await ready;
        } catch (error) {
            cannotStart(error);
            return null;
        }
        try {
            show(file.name, readImage(module, file.name, bytes));
            say(`${name} read.`);
        } catch (error) {
            clear();
            say(`${name}: cannot read: ${error}`, "error");
        }
        return module.HEAPU8.length;
    }

    // Each image replaces the report of the one before; an image chosen while
    // another is read waits for it. The time from the choice to the answer is
    // measured, with what the module's memory has grown to.
    let queue = Promise.resolve();

    function take(file) {
        performance.mark("d88cut:chosen");
        clear();
        queue = queue.then(() => answer(file)).then((moduleMemory) => {
            performance.measure("d88cut:report", {start: "d88cut:chosen", detail: {moduleMemory}});
        });
    }

    picker.addEventListener("change", () => {
        if (picker.files.length > 0) {
            take(picker.files[0]);
            // Choosing the same file again reads it again.
            picker.value = "";
        }
    });
    drop.addEventListener("dragover", (event) => {
        event.preventDefault();
        drop.classList.add("over");
    });
    drop.addEventListener("dragleave", () => drop.classList.remove("over"));
    drop.addEventListener("drop", (event) => {
        event.preventDefault();
        drop.classList.remove("over");
        const files = event.dataTransfer.files;
        if (files.length !== 1) {
            say(files.length === 0 ? "Drop a file, not a folder or text." :
                "Drop one image at a time.", "error");
            return;
        }
        take(files[0]);
    });
    // A file dropped beside the zone is not opened by the browser in place of
    // the page.
    window.addEventListener("dragover", (event) => event.preventDefault());
    window.addEventListener("drop", (event) => event.preventDefault());

    ready.then(
        () => {
            performance.mark("d88cut:ready");
            if (status.textContent === "Loading…") {
                say("Ready.");
            }
            document.body.dataset.ready = "true";
        },
        cannotStart);
})();
