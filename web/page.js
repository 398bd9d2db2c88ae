// SPDX-License-Identifier: MIT
// The page: takes one image at a time from the file picker or a drop, shows
// d88info's report of it, its remarks in d88info's own sentences, and offers
// the files that d88cut writes, one by one and as one zip.
"use strict";

(() => {
    // Without the module or its binding the page cannot run; check.js has
    // said why.
    if (typeof WebAssembly !== "object" || typeof createD88Module !== "function" ||
        typeof readImage !== "function") {
        return;
    }
    const picker = document.getElementById("image");
    const chosen = document.getElementById("chosen");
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

    // The picture of a disk: a cell for each track of its table, ten to a row
    // in the order of the table, in the state that the report tells of its
    // sectors; beneath the row that holds them, where d88cut's files lie.
    const kSvg = "http://www.w3.org/2000/svg";
    const kPerRow = 10;
    const kCell = 28;
    const kStep = 31;
    const kLeft = 30;
    const kTop = 16;
    const kLane = 13;
    const kStates = [
        ["whole", "every sector whole"],
        ["partial", "some sectors missing or short"],
        ["errors", "sectors stored with errors"],
        ["unreadable", "cannot be read"],
        ["absent", "no sectors"],
    ];

    function svg(tag, attributes, text) {
        const node = document.createElementNS(kSvg, tag);
        for (const [name, value] of Object.entries(attributes)) {
            node.setAttribute(name, value);
        }
        if (text !== undefined) {
            node.textContent = text;
        }
        return node;
    }

    // The state of each track of the table, by its index. A track that holds
    // the records of another is in that one's state. On Disk A, a track where
    // a file's run finds a sector missing or short is partial.
    function trackStates(disk, diskA) {
        const byIndex = new Map(disk.tracks.map((track) => [track.index, track]));
        const shortOn = new Set(disk.index === 0 && diskA.recognised ? diskA.cuts
            .filter((cut) => cut.firstIncomplete).map((cut) => cut.firstIncomplete.track) : []);
        const own = (track) => {
            if (track.error) {
                return "unreadable";
            }
            if (track.records === 0) {
                return "absent";
            }
            if (track.withErrors > 0) {
                return "errors";
            }
            const claimed = track.claimedCounts || track.smallestClaimedCounts || [];
            return track.distinctClaimedCounts > 1 ||
                claimed.some((n) => n !== track.records) ? "partial" : "whole";
        };
        const states = new Map();
        for (const track of disk.tracks) {
            let state = own(track.sameRecordsAs === undefined ? track :
                byIndex.get(track.sameRecordsAs));
            if (state === "whole" && shortOn.has(track.index)) {
                state = "partial";
            }
            states.set(track.index, state);
        }
        return states;
    }

    // A cell's shape tells its state without its colour: whole is full,
    // partial half full, errors marked "!", unreadable marked "?", and a
    // track of no sectors an outline.
    function cellShape(x, y, size, state) {
        const shape = [svg("rect", {x, y, width: size, height: size, rx: 2,
            class: `cell ${state}`})];
        if (state === "partial") {
            shape.push(svg("path", {d: `M${x} ${y + size}L${x + size} ${y}V${y + size}Z`,
                class: "mark partial"}));
        } else if (state === "errors" || state === "unreadable") {
            shape.push(svg("text", {x: x + size / 2, y: y + size * 0.72, "font-size": size * 0.7,
                "text-anchor": "middle", class: `mark ${state}`},
            state === "errors" ? "!" : "?"));
        }
        return shape;
    }

    function sectorRange(span) {
        return span.track === span.lastTrack
            ? `track ${span.track} R ${span.r}-${span.lastR}`
            : `track ${span.track} R ${span.r} to track ${span.lastTrack} R ${span.lastR}`;
    }

    // `said` holds the line of each track of the disk, in d88info's words.
    function diskMap(disk, said, diskA, spans) {
        const section = element("section", undefined, "map");
        section.append(element("h3", `The tracks of disk ${disk.index}`));
        if (disk.tracks.length === 0) {
            section.append(element("p", "Its track table holds no track."));
            return section;
        }
        const states = trackStates(disk, diskA);
        const cuts = disk.index === 0 && diskA.recognised ? spans.cuts : [];
        const perTrack = spans.lastSector - spans.firstSector + 1;
        const rows = Math.floor(Math.max(...disk.tracks.map((t) => t.index),
            ...cuts.map((span) => span.lastTrack)) / kPerRow) + 1;
        // The rows that a file's run passes through get a lane for each file.
        const cutRows = new Set();
        for (const span of cuts) {
            for (let row = Math.floor(span.track / kPerRow);
                row <= Math.floor(span.lastTrack / kPerRow); ++row) {
                cutRows.add(row);
            }
        }
        const band = cuts.length * kLane + 4;
        const rowTop = [];
        let y = kTop;
        for (let row = 0; row < rows; ++row) {
            rowTop.push(y);
            y += kStep + (cutRows.has(row) ? band : 0);
        }
        const width = kLeft + kPerRow * kStep;
        const map = svg("svg", {id: "disk-map", viewBox: `0 0 ${width} ${y}`, role: "group",
            "aria-label": `The tracks of disk ${disk.index}, ten to a row`,
            "aria-describedby": "disk-map-summary"});
        for (let column = 0; column < kPerRow; ++column) {
            map.append(svg("text", {x: kLeft + column * kStep + kCell / 2, y: kTop - 4,
                "text-anchor": "middle", class: "axis", "aria-hidden": "true"}, `${column}`));
        }
        for (let row = 0; row < rows; ++row) {
            map.append(svg("text", {x: kLeft - 4, y: rowTop[row] + kCell * 0.65,
                "text-anchor": "end", class: "axis", "aria-hidden": "true"}, `${row * kPerRow}`));
        }
        const line = element("p", "Point at a track, or focus the map and move with the " +
            "arrow keys, to read it.", "track-line");
        line.setAttribute("aria-live", "polite");
        const cells = [];
        disk.tracks.forEach((track, i) => {
            const state = states.get(track.index);
            const x = kLeft + (track.index % kPerRow) * kStep;
            const [cell, ...marks] = cellShape(x, rowTop[Math.floor(track.index / kPerRow)],
                kCell, state);
            const words = `Track ${track.index}: ${said[i]}`;
            cell.dataset.track = track.index;
            cell.dataset.state = state;
            cell.setAttribute("tabindex", cells.length === 0 ? "0" : "-1");
            cell.setAttribute("role", "img");
            cell.setAttribute("aria-label", words);
            cell.append(svg("title", {}, words));
            const tell = () => {
                line.textContent = words;
            };
            cell.addEventListener("mouseenter", tell);
            cell.addEventListener("focus", tell);
            for (const mark of marks) {
                mark.setAttribute("aria-hidden", "true");
            }
            map.append(cell, ...marks);
            cells.push(cell);
        });
        // One stop in the tab order; the arrow keys move within the map.
        const at = new Map(cells.map((cell, i) => [Number(cell.dataset.track), i]));
        map.addEventListener("keydown", (event) => {
            const from = cells.indexOf(event.target);
            if (from < 0) {
                return;
            }
            const track = Number(event.target.dataset.track);
            const step = {ArrowLeft: -1, ArrowRight: 1}[event.key];
            const jump = {ArrowUp: -kPerRow, ArrowDown: kPerRow}[event.key];
            let to;
            if (step !== undefined) {
                to = from + step;
            } else if (jump !== undefined) {
                to = at.get(track + jump);
            } else if (event.key === "Home" || event.key === "End") {
                to = event.key === "Home" ? 0 : cells.length - 1;
            } else {
                return;
            }
            event.preventDefault();
            if (to !== undefined && to >= 0 && to < cells.length) {
                event.target.setAttribute("tabindex", "-1");
                cells[to].setAttribute("tabindex", "0");
                cells[to].focus();
            }
        });
        cuts.forEach((span, lane) => {
            const group = svg("g", {class: "cut", "data-cut": span.name});
            group.append(svg("title", {}, `${span.name}: ${sectorRange(span)}`));
            let labelled = false;
            for (let row = Math.floor(span.track / kPerRow);
                row <= Math.floor(span.lastTrack / kPerRow); ++row) {
                const first = Math.max(span.track, row * kPerRow);
                const last = Math.min(span.lastTrack, row * kPerRow + kPerRow - 1);
                const from = (first % kPerRow) * kStep +
                    (first === span.track ? (span.r - spans.firstSector) / perTrack : 0) * kCell;
                const to = (last % kPerRow) * kStep +
                    (last === span.lastTrack
                        ? (span.lastR - spans.firstSector + 1) / perTrack : 1) * kCell;
                const top = rowTop[row] + kStep + lane * kLane;
                group.append(svg("rect", {x: kLeft + from, y: top, width: Math.max(to - from, 2),
                    height: kLane - 4, class: "cut-bar"}));
                if (!labelled) {
                    // The name after its bar, or before it where the row ends.
                    const after = kLeft + to + 3 + span.name.length * 6.5 <= width;
                    group.append(svg("text", {x: after ? kLeft + to + 3 : kLeft + from - 3,
                        y: top + kLane - 5, "text-anchor": after ? "start" : "end",
                        class: "cut-label"}, span.name));
                    labelled = true;
                }
            }
            map.append(group);
        });
        section.append(map, line);
        const legend = element("ul", undefined, "legend");
        const tally = new Map();
        for (const state of states.values()) {
            tally.set(state, (tally.get(state) || 0) + 1);
        }
        for (const [state, words] of kStates) {
            const swatch = svg("svg", {viewBox: "0 0 16 16", width: 16, height: 16,
                "aria-hidden": "true"});
            swatch.append(...cellShape(1, 1, 14, state));
            const item = element("li");
            item.append(swatch, ` ${words}: ${count(tally.get(state) || 0, "track")}`);
            legend.append(item);
        }
        section.append(legend);
        const told = kStates.filter(([state]) => tally.has(state))
            .map(([state, words]) => `${words}, ${count(tally.get(state), "track")}`);
        let summary = `${count(disk.tracks.length, "track")} in its table: ${told.join("; ")}.`;
        if (cuts.length > 0) {
            summary += " d88cut's files lie on " +
                cuts.map((span) => `${span.name}, ${sectorRange(span)}`).join("; ") + ".";
        }
        const described = element("p", summary, "map-summary");
        described.id = "disk-map-summary";
        section.append(described);
        return section;
    }

    // The verdict on an image, one sentence, first on the page and announced.
    function verdict(file, notDiskA) {
        if (file.disks.length === 0) {
            return "Not Disk A: the file holds no D88 disk header.";
        }
        const diskA = file.diskA;
        if (!diskA.recognised) {
            return `Not Disk A: ${notDiskA}.`;
        }
        const incomplete = diskA.cuts.filter((cut) => !cut.complete).length;
        const flagged = diskA.cuts.filter((cut) => cut.complete && cut.flaggedSectors > 0).length;
        const also = flagged === 0 ? "" : ` ${flagged} ${incomplete === 0 ? "of them" : "more"} ` +
            `${flagged === 1 ? "holds" : "hold"} bytes of sectors stored with errors or marks.`;
        if (incomplete === 0) {
            return `Disk A: all five files are complete.${also}`;
        }
        return `Disk A: ${incomplete} of the ${diskA.cuts.length} files ` +
            `${incomplete === 1 ? "is" : "are"} incomplete.${also}`;
    }

    // A link that saves `bytes` (or text, as UTF-8) as `name`. Its address is
    // there from the start, so that every way of following it, such as "Save
    // link as", saves the file.
    function link(bytes, name, text) {
        const url = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
        urls.push(url);
        const a = element("a", text, "save");
        a.href = url;
        a.download = name;
        return a;
    }

    // Names as "A", "A and B", "A, B and C".
    function names(list) {
        return list.length < 2 ? list.join("") :
            `${list.slice(0, -1).join(", ")} and ${list[list.length - 1]}`;
    }

    function filesSection(files, zipName) {
        const section = element("section", undefined, "files-section");
        section.append(element("h3", "Files"));
        const recognised = element("p", kRecognised);
        recognised.lang = "ja";
        section.append(recognised);
        const list = element("ul", undefined, "files");
        // A file is marked when it is incomplete, or holds bytes of sectors
        // stored with errors or marks, in d88info's words.
        for (const {cut, bytes, shortfall, states} of files) {
            const item = element("li", undefined,
                !cut.complete ? "incomplete" : states ? "flagged" : "complete");
            item.append(link(bytes, cut.name, `Save ${cut.name}`),
                ` ${number(cut.fromDisk)} of ${count(cut.length, "byte")}`);
            const said = (cut.complete ? [] : [`incomplete: ${shortfall}`])
                .concat(states ? [states] : []);
            if (said.length === 0) {
                item.append(", complete");
            } else {
                item.append(element("span", `, ${said.join(", ")}.` + (cut.complete ? "" :
                    " The rest of the file is left over from earlier reads, as d88cut " +
                    "writes it."), "warning"));
            }
            list.append(item);
        }
        section.append(list);
        const all = element("p");
        const what = files.length === 5 ? "all five" : "them";
        const incomplete = files.filter(({cut}) => !cut.complete).map(({cut}) => cut.name);
        const flagged = files.filter(({cut, states}) => cut.complete && states)
            .map(({cut}) => cut.name);
        const cautions = (incomplete.length === 0 ? [] : [`${names(incomplete)} incomplete`])
            .concat(flagged.length === 0 ? [] : [`${names(flagged)} with bytes of sectors ` +
                "stored with errors or marks"]);
        const caution = cautions.length === 0 ? "" : `, with ${cautions.join(" and ")}`;
        if (typeof fflate !== "object") {
            // The zip library did not load; the files are all there one by one.
            all.append(element("span", "The zip cannot be made: the page's zip library " +
                "(fflate.js) did not load. Save the files one by one.", "warning"));
        } else {
            const entries = {};
            for (const {cut, bytes} of files) {
                entries[cut.name] = [bytes, {level: 0, mtime: zipTime()}];
            }
            all.append(link(fflate.zipSync(entries), zipName, `Save ${what} as ${zipName}`),
                caution);
        }
        section.append(all);
        return section;
    }

    // The image's name without its extension; "image" when nothing is left,
    // as of a file named ".d88".
    function baseName(name) {
        const dot = name.lastIndexOf(".");
        const base = dot >= 0 ? name.slice(0, dot) : name;
        return base === "" ? "image" : base;
    }

    // The later disks of a file of many, folded away, so that the first
    // disk's report and the files stay within reach.
    const kDisksShownOpen = 2;

    function show(name, result) {
        const {text, file, sentences, files} = result;
        reportJson.textContent = text;
        reportSection.replaceChildren();
        const heading = element("h2");
        heading.append(element("span", shownName(name), "file-name"),
            `: ${count(file.disks.length, "disk")}, ${count(file.size, "byte")}`);
        reportSection.append(heading);
        if (files.length > 0) {
            const cuts = file.diskA.cuts;
            reportSection.append(filesSection(files.map(({cut, bytes}) =>
                ({cut, bytes, shortfall: sentences.cuts[cuts.indexOf(cut)],
                    states: sentences.cutStates[cuts.indexOf(cut)]})),
            `${baseName(name)}.zip`));
        }
        if (file.disks.length > 0 && file.disks[0].headerRead) {
            reportSection.append(diskMap(file.disks[0], sentences.disks[0].tracks, file.diskA,
                result.spans));
        }
        if (sentences.remarks.length > 0) {
            const remarks = element("ul", undefined, "remarks");
            remarks.append(...remarkLines(sentences.remarks));
            reportSection.append(remarks);
        }
        if (file.disks.length === 0) {
            reportSection.append(element("p", "The file holds no D88 disk header, so d88cut " +
                "finds nothing to cut."));
        }
        const open = file.disks.length > kDisksShownOpen ? file.disks.slice(0, 1) : file.disks;
        for (const disk of open) {
            reportSection.append(diskSection(disk, sentences.disks[disk.index], file.diskA,
                sentences.notDiskA));
        }
        if (open.length < file.disks.length) {
            const later = element("details", undefined, "later-disks");
            later.append(element("summary", `Disks 1-${file.disks.length - 1}`));
            for (const disk of file.disks.slice(1)) {
                later.append(diskSection(disk, sentences.disks[disk.index], file.diskA,
                    sentences.notDiskA));
            }
            reportSection.append(later);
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

    // The status line says where the page is, the verdict on an image, or
    // what went wrong, which is announced at once.
    function say(text, className) {
        status.textContent = text;
        status.className = className || "";
        status.setAttribute("role", className === "error" ? "alert" : "status");
        status.setAttribute("aria-live", className === "error" ? "assertive" : "polite");
    }

    function cannotStart() {
        // A browser fetches no d88cut.wasm for a page opened from disk.
        const hint = !inlineWasm && location.protocol === "file:"
            ? ". Opened from disk, open d88cut.html instead: index.html is for a web server"
            : "";
        cannotRun(`its part d88cut.wasm did not load${hint}`);
    }

    // Why the browser could not read a file, in plain words: its own text
    // speaks of its internals. A folder chosen in the picker, or a file
    // removed since it was chosen, fails as one that is not found.
    function readFailure(error) {
        switch (error && error.name) {
            case "NotFoundError":
                return "it is a folder, or it was moved or removed after it was chosen.";
            case "NotReadableError":
                return "the browser may not read it, or it changed after it was chosen.";
            default:
                return "the browser could not read it.";
        }
    }

    function readFile(file) {
        return new Promise((resolve, reject) => {
            const reader = new FileReader();
            reader.onload = () => resolve(new Uint8Array(reader.result));
            reader.onerror = () => reject(reader.error);
            reader.readAsArrayBuffer(file);
        });
    }

    // Reads and shows one image, in place of the report before it. Returns
    // the size of the module's memory once the module has read it, null when
    // it has not.
    async function answer(file) {
        clear();
        const name = shownName(file.name);
        chosen.textContent = `Chosen: ${name}`;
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
            say(`${kCannotOpen} ${name}: cannot read: ${readFailure(error)}`, "error");
            return null;
        }
        let module;
        try {
            module = await ready;
        } catch (error) {
            cannotStart();
            return null;
        }
        try {
            const result = readImage(module, file.name, bytes);
            result.spans = cutSpans(module);
            show(file.name, result);
            say(verdict(result.file, result.sentences.notDiskA));
        } catch (error) {
            // What the module says of its failure speaks of its build, not
            // of the image.
            clear();
            say(`${name}: cannot read: the page failed while reading it.`, "error");
        }
        return module.HEAPU8.length;
    }

    // Each image replaces the report of the one before when its turn comes;
    // an image chosen while another is read waits for it. The time from the
    // choice to the answer is measured, with what the module's memory has
    // grown to.
    let queue = Promise.resolve();

    function take(file) {
        if (document.body.dataset.broken) {
            return;
        }
        performance.mark("d88cut:chosen");
        queue = queue.then(() => answer(file)).then((moduleMemory) => {
            performance.measure("d88cut:report", {start: "d88cut:chosen", detail: {moduleMemory}});
        });
    }

    picker.addEventListener("change", () => {
        if (picker.files.length > 0) {
            take(picker.files[0]);
            // Choosing the same file again reads it again. The picker's own
            // words would then say that no file is chosen: the page names
            // the file beside it instead.
            picker.value = "";
        }
    });

    // A file can be dropped anywhere in the window; the zone shows that it
    // will be taken while one is held over the window.
    let held = 0;
    const carriesFiles = (event) => event.dataTransfer &&
        Array.from(event.dataTransfer.types || []).includes("Files");
    window.addEventListener("dragenter", (event) => {
        if (carriesFiles(event)) {
            ++held;
            drop.classList.add("over");
        }
    });
    window.addEventListener("dragleave", (event) => {
        if (carriesFiles(event) && --held <= 0) {
            held = 0;
            drop.classList.remove("over");
        }
    });
    // Without this, the browser would open the file in place of the page.
    window.addEventListener("dragover", (event) => event.preventDefault());
    window.addEventListener("drop", (event) => {
        event.preventDefault();
        held = 0;
        drop.classList.remove("over");
        const files = event.dataTransfer ? event.dataTransfer.files : [];
        const items = event.dataTransfer ? event.dataTransfer.items : [];
        const entry = items && items.length === 1 && items[0].webkitGetAsEntry
            ? items[0].webkitGetAsEntry() : null;
        if (files.length !== 1 || (entry && entry.isDirectory)) {
            clear();
            say(files.length > 1 ? "Drop one image at a time." : files.length === 0
                ? "Drop a file, not a folder or text." : "Drop a file, not a folder.", "error");
            return;
        }
        take(files[0]);
    });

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
