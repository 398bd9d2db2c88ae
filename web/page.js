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
    const dropSign = document.getElementById("drop-sign");
    const status = document.getElementById("status");
    const reportSection = document.getElementById("report");
    const reportJson = document.getElementById("report-json");
    const filesJson = document.getElementById("files-json");

    // d88cut's two messages, in its words.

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
    // d88cut's two messages, in its own words, which the module gives; null
    // when the module cannot start.
    const d88cutSays = ready.then(d88cutMessages, () => null);

    // The object URLs of the report shown, released when the next replaces it,
    // and the bytes of its links whose addresses are not made yet.
    let urls = [];
    let unmade = new Map();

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

    // Text whose sector addresses, ranges and options keep together on one
    // line: "R 1-4", "C 18", "160-163", "--json".
    function words(text) {
        const fragment = document.createDocumentFragment();
        let from = 0;
        for (const match of text.matchAll(/--[a-z]+|\bR \d+-\d+/g)) {
            fragment.append(text.slice(from, match.index), element("span", match[0], "unbroken"));
            from = match.index + match[0].length;
        }
        fragment.append(text.slice(from));
        return fragment;
    }

    // A line of the report in d88info's words: its label, such as "anomaly"
    // or "track 5", and its sentence.
    function line(label, sentence, className) {
        const item = element("li", undefined, className);
        item.append(words(`${label[0].toUpperCase()}${label.slice(1)}: ${sentence}`));
        return item;
    }

    function remarkLines(remarks) {
        return remarks.map(({label, sentence}) =>
            line(label, sentence, label === "note" ? "remark" : "remark warning"));
    }

    // The reasons for no N88-BASIC file system that the page leaves unsaid: a
    // disk of a media type that it is not read off holds none by its kind.
    const kUnsaidReasons = ["other-media-type", "no-disk"];

    // `said` holds the disk's sentences in d88info's words, and `listed` in
    // d88files' words, with `listing`, its report in d88files' document.
    function diskSection(disk, said, diskA, notDiskA, listing, listed) {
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
        // As the text report shows it, with the escapes of bytes that are no
        // character.
        const nameText = element("span", `"${said.name}"`, "name");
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
                (disk.usualSizeCode === null ? "" : `, usual size code ${disk.usualSizeCode}`)));
        if (said.fileSystem !== null) {
            facts.append(line("file system", said.fileSystem, "remark"));
        }
        facts.append(...remarkLines(said.remarks));
        const isDiskA = disk.index === 0 && diskA.recognised;
        if (disk.index === 0 && notDiskA !== null) {
            facts.append(line("not Disk A", notDiskA, "remark"));
        } else if (isDiskA) {
            facts.append(element("li", "Disk A: d88cut cuts its five files."));
        }
        // Why a disk that might hold the file system holds none.
        if (!isDiskA && listed && listed.reason !== null &&
            !kUnsaidReasons.includes(listing.fileSystemReason)) {
            facts.append(line("no N88-BASIC file system", listed.reason));
        }
        section.append(facts);
        if (disk.tracks.length > 0) {
            // The list is made when it is first unfolded: a file of many
            // disks holds thousands of lines.
            const tracks = element("details");
            tracks.append(element("summary", "Tracks"));
            const list = element("ul", undefined, "tracks");
            tracks.addEventListener("toggle", () => {
                if (tracks.open && list.childElementCount === 0) {
                    disk.tracks.forEach((track, i) =>
                        list.append(line(`track ${track.index}`, said.tracks[i])));
                }
            });
            tracks.append(list);
            section.append(tracks);
        }
        return section;
    }

    // The picture of a disk: a cell for each track position, ten to a row,
    // from 0 to the last that its media or its table holds, in the state that
    // the report tells of its sectors, with a mark for each of its sectors;
    // beneath the row that holds them, where d88cut's files lie.
    const kSvg = "http://www.w3.org/2000/svg";
    const kPerRow = 10;
    const kCell = 28;
    const kStep = 31;
    const kLeft = 30;
    const kTop = 16;
    const kLane = 13;
    // The sectors' marks fill the cell within this margin.
    const kInset = 3;
    const kStates = [
        ["whole", "every sector whole"],
        ["partial", "some sectors missing or short"],
        ["errors", "sectors stored with errors"],
        ["absent", "no sectors"],
    ];
    // A sector's state, worst first where a sector has more than one.
    const kSectorStates = [
        ["error", "stored with an error"],
        ["short", "short, where a file's run stops"],
        ["deleted", "deleted data"],
        ["density", "of another density"],
        ["plain", "plain"],
    ];
    const kBarStates = {complete: "complete", incomplete: "incomplete",
        flagged: "with errors or marks", damaged: "damaged"};
    // The track positions, 2C+H, of each medium's cylinders and sides.
    const kMediaTracks = {"2D": 80, "2DD": 160, "2HD": 154, "1D": 40, "1DD": 80};
    const kDeletedStatus = 0x10;
    const kHighDensity = 0x01;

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

    // The state of a track of the table. A track that holds the records of
    // another is in that one's state; `short` says whether a file's run finds
    // a sector of it missing or short.
    function trackState(own, short) {
        if (own.records === 0) {
            return "absent";
        }
        if (own.withErrors > 0) {
            return "errors";
        }
        const claimed = own.claimedCounts || own.smallestClaimedCounts;
        return short || own.distinctClaimedCounts > 1 ||
            claimed.some((n) => n !== own.records) ? "partial" : "whole";
    }

    // The state of a record that its header stores: an error status, deleted
    // data by its mark or its status, or a density other than double or high.
    function recordState({status, deletedMark, density}) {
        if (status !== 0 && status !== kDeletedStatus) {
            return "error";
        }
        if (deletedMark !== 0 || status === kDeletedStatus) {
            return "deleted";
        }
        return density !== 0 && density !== kHighDensity ? "density" : "plain";
    }

    const sectorRank = new Map(kSectorStates.map(([state], i) => [state, i]));

    // The state of each R of a track, in ascending order: plain unless a
    // record of that R is flagged, or is where a file's run finds a sector
    // short (`shortRs`); the worst where an R is stored more than once.
    function sectorStates(own, shortRs) {
        const states = new Map(own.recordNumbers.map((r) => [r, "plain"]));
        const worsen = (r, state) => {
            if (states.has(r) && sectorRank.get(state) < sectorRank.get(states.get(r))) {
                states.set(r, state);
            }
        };
        for (const record of own.flaggedRecords || []) {
            worsen(record.r, recordState(record));
        }
        for (const r of shortRs) {
            worsen(r, "short");
        }
        return states;
    }

    // The markup of an SVG element, for the many of a map, which the browser
    // builds far faster from markup than one call at a time.
    function escaped(text) {
        return String(text).replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
    }

    // A coordinate to a hundredth, which keeps the markup short.
    function at(n) {
        return Math.round(n * 100) / 100;
    }

    function markup(tag, attributes, inner = "") {
        const said = Object.entries(attributes).map(([name, value]) =>
            ` ${name}="${escaped(typeof value === "number" ? at(value) : value)}"`);
        return `<${tag}${said.join("")}>${inner}</${tag}>`;
    }

    // The marks of a track's sectors, one for each R, in a square grid
    // within the cell: a slot for each sector that the headers claim, so that
    // missing sectors leave gaps, each R in slot R - 1 where every R fits.
    // The legend's are not numbered.
    function sectorMarks(x, y, states, claimed, numbered = true) {
        const rs = [...states.keys()];
        const slots = Math.min(256, Math.max(rs.length, claimed));
        const byR = rs.every((r) => r >= 1 && r <= slots);
        const columns = Math.ceil(Math.sqrt(slots));
        const pitch = (kCell - 2 * kInset) / columns;
        const size = pitch * 0.8;
        return rs.map((r, i) => {
            const slot = byR ? r - 1 : i;
            const left = x + kInset + (slot % columns) * pitch + (pitch - size) / 2;
            const top = y + kInset + Math.floor(slot / columns) * pitch + (pitch - size) / 2;
            return sectorShape(left, top, size, states.get(r), numbered ? r : undefined);
        }).join("");
    }

    // A sector's shape tells its state without its colour: plain is a full
    // square, an error a cross, short a half square, deleted data a hollow
    // square, another density a dot.
    function sectorShape(x, y, size, state, r) {
        const attributes = r === undefined ? {} : {"data-sector": r};
        attributes["data-state"] = state;
        const line = Math.max(0.8, size * 0.25);
        switch (state) {
            case "error":
                return markup("path", {...attributes, "stroke-width": line, d: `M${at(x)} ` +
                    `${at(y)}L${at(x + size)} ${at(y + size)}M${at(x + size)} ${at(y)}L${at(x)} ` +
                    `${at(y + size)}`});
            case "short":
                return markup("path", {...attributes,
                    d: `M${at(x)} ${at(y)}V${at(y + size)}H${at(x + size)}Z`});
            case "deleted":
                return markup("rect", {...attributes, "stroke-width": line, x: x + line / 2,
                    y: y + line / 2, width: size - line, height: size - line});
            case "density":
                return markup("circle", {...attributes, cx: x + size / 2, cy: y + size / 2,
                    r: size / 2});
            default:
                return markup("rect", {...attributes, x, y, width: size, height: size});
        }
    }

    // A cell's frame tells its state with its sectors: whole is a thin frame,
    // partial a dashed one, errors a thick one, and a track of no sectors a
    // thin dashed frame with nothing in it. The ring shows focus and the
    // pointer.
    function cellShape(x, y, size, state) {
        return markup("rect", {x: x - 2, y: y - 2, width: size + 4, height: size + 4, rx: 3,
            class: "ring"}) + markup("rect", {x: x + 0.75, y: y + 0.75, width: size - 1.5,
            height: size - 1.5, rx: 2, class: `cell ${state}`});
    }

    function sectorRange(span) {
        if (span.track === span.lastTrack && span.r === span.lastR) {
            return `track ${span.track} R ${span.r}`;
        }
        return span.track === span.lastTrack
            ? `track ${span.track} R ${span.r}-${span.lastR}`
            : `track ${span.track} R ${span.r} to track ${span.lastTrack} R ${span.lastR}`;
    }

    function cutState(cut) {
        return !cut.complete ? "incomplete" : cut.flaggedSectors > 0 ? "flagged" : "complete";
    }

    // Names as "A", "A and B", "A, B and C".
    function names(list) {
        return list.length < 2 ? list.join("") :
            `${list.slice(0, -1).join(", ")} and ${list[list.length - 1]}`;
    }

    // The bars of d88cut's files on disk 0 when it is Disk A, each of one run
    // of sectors, in its state, with the sector where its run stops.
    function cutBars(diskA, spans) {
        return diskA.recognised ? spans.cuts.map((span, i) => ({kind: "cut", name: span.name,
            state: cutState(diskA.cuts[i]), runs: [span], spans,
            stops: diskA.cuts[i].firstIncomplete ? [diskA.cuts[i].firstIncomplete] : []})) : [];
    }

    // The bar of an N88-BASIC file: its runs of sectors, and the sectors of
    // them that are missing or short.
    function fileBar({entry, runs}, spans) {
        return {kind: "file", name: entry.name, state: entry.whole ? "complete" : "damaged", runs,
            spans, stops: entry.unsoundSectors.filter((use) => use.condition !== "whole")
                .map((use) => ({track: use.track, r: use.r, missing: use.condition === "missing"}))};
    }

    // `said` holds the line of each track of the disk's table, in d88info's
    // words; `bars` the files that lie on the disk, each drawn as a bar in a
    // lane of its own beneath the rows that it passes through.
    function diskMap(disk, said, bars) {
        const section = element("section", undefined, "map");
        section.append(element("h3", `The tracks of disk ${disk.index}`));
        const byIndex = new Map(disk.tracks.map((track, i) =>
            [track.index, {track, line: said[i]}]));
        const positions = Math.max(kMediaTracks[disk.media] || 0,
            ...disk.tracks.map((track) => track.index + 1),
            ...bars.flatMap(({runs}) => runs.map((run) => run.lastTrack + 1)));
        if (positions === 0) {
            section.append(element("p", "Its track table holds no track."));
            return section;
        }
        // Where a file's run finds a sector missing or short: the track, and
        // the R of a short one.
        const shortOn = new Map();
        for (const at of bars.flatMap(({stops}) => stops)) {
            shortOn.set(at.track, (shortOn.get(at.track) || []).concat(at.missing ? [] : [at.r]));
        }
        const rows = Math.ceil(positions / kPerRow);
        // The rows of each run, first to last.
        const rowsOf = (run) => {
            const of = [];
            for (let row = Math.floor(run.track / kPerRow);
                row <= Math.floor(run.lastTrack / kPerRow); ++row) {
                of.push(row);
            }
            return of;
        };
        // The rows that a file's run passes through get a lane for each file.
        const barRows = new Set(bars.flatMap(({runs}) => runs.flatMap(rowsOf)));
        const band = bars.length * kLane + 4;
        const rowTop = [];
        let y = kTop;
        for (let row = 0; row < rows; ++row) {
            rowTop.push(y);
            y += kStep + (barRows.has(row) ? band : 0);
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
        // The line under the map tells the track that the pointer is on or
        // the keyboard has moved to, whichever moved last. It is not announced:
        // a screen reader says the focused track's name and description.
        const line = element("p", "Point at a track, or focus the map and move with the " +
            "arrow keys, to read it.", "track-line");
        const told = [];
        const tell = (cell) => line.replaceChildren(words(told[cell.dataset.track]));
        const tally = new Map();
        const sectorTally = new Map();
        const cells = [];
        for (let index = 0; index < positions; ++index) {
            const listed = byIndex.get(index);
            const own = listed && (listed.track.sameRecordsAs === undefined ? listed.track
                : byIndex.get(listed.track.sameRecordsAs).track);
            const shortRs = shortOn.get(index);
            const state = own ? trackState(own, shortRs !== undefined) : "absent";
            tally.set(state, (tally.get(state) || 0) + 1);
            const x = kLeft + (index % kPerRow) * kStep;
            const top = rowTop[Math.floor(index / kPerRow)];
            const lying = bars.filter(({runs}) =>
                runs.some((run) => run.track <= index && index <= run.lastTrack))
                .map(({name}) => name);
            const stateWords = kStates.find(([name]) => name === state)[1];
            const name = `Track ${index}: ${stateWords}` + (lying.length === 0 ? "" :
                `; ${names(lying)} ${lying.length === 1 ? "lies" : "lie"} on it`);
            const description = listed ? listed.line : "Not present in the image";
            let sectors = "";
            if (own && own.records > 0) {
                const states = sectorStates(own, shortRs || []);
                for (const sector of states.values()) {
                    sectorTally.set(sector, (sectorTally.get(sector) || 0) + 1);
                }
                const claimed = own.largestClaimedCount ||
                    Math.max(...(own.claimedCounts || []));
                sectors = sectorMarks(x, top, states, claimed);
            }
            told.push(`${name}. ${description}`);
            cells.push(markup("g", {class: "track", "data-track": index, "data-state": state,
                tabindex: index === 0 ? "0" : "-1", role: "img", "aria-label": name},
            markup("title", {}, escaped(description)) + cellShape(x, top, kCell, state) +
                sectors));
        }
        map.insertAdjacentHTML("beforeend", cells.join(""));
        // On the section, not the map: Chromium lets an SVG element that
        // listens for focus take the focus itself.
        section.addEventListener("focusin", (event) => {
            if (event.target.dataset.track !== undefined) {
                tell(event.target);
            }
        });
        // A move that the browser makes up after the page scrolls under a
        // resting pointer is no move: the pointer is where it was.
        let pointer = "";
        map.addEventListener("pointermove", (event) => {
            const at = `${event.screenX} ${event.screenY}`;
            const cell = event.target.closest("[data-track]");
            if (at === pointer || !cell) {
                return;
            }
            pointer = at;
            tell(cell);
        });
        // One stop in the tab order; the arrow keys move within the map.
        map.addEventListener("keydown", (event) => {
            const from = Number(event.target.dataset.track);
            const moves = {ArrowLeft: from - 1, ArrowRight: from + 1, ArrowUp: from - kPerRow,
                ArrowDown: from + kPerRow, Home: 0, End: positions - 1};
            const to = moves[event.key];
            if (to === undefined) {
                return;
            }
            event.preventDefault();
            if (to >= 0 && to < positions) {
                const cell = map.querySelector(`[data-track="${to}"]`);
                event.target.setAttribute("tabindex", "-1");
                cell.setAttribute("tabindex", "0");
                cell.focus();
            }
        });
        bars.forEach(({kind, name, state, runs, spans}, lane) => {
            const group = svg("g", {class: kind, [`data-${kind}`]: name, "data-state": state});
            const label = state === "complete" ? name : `${name}, ${kBarStates[state]}`;
            group.append(svg("title", {}, `${label}: ${runs.map(sectorRange).join(", ")}`));
            const perTrack = spans.lastSector - spans.firstSector + 1;
            // Each run's bars, a bar for each row that it passes through.
            const byRow = new Map();
            for (const run of runs) {
                for (const row of rowsOf(run)) {
                    const first = Math.max(run.track, row * kPerRow);
                    const last = Math.min(run.lastTrack, row * kPerRow + kPerRow - 1);
                    const from = (first % kPerRow) * kStep +
                        (first === run.track ? (run.r - spans.firstSector) / perTrack : 0) * kCell;
                    const to = (last % kPerRow) * kStep + (last === run.lastTrack
                        ? (run.lastR - spans.firstSector + 1) / perTrack : 1) * kCell;
                    const top = rowTop[row] + kStep + lane * kLane;
                    group.append(svg("rect", {x: kLeft + from, y: top,
                        width: Math.max(to - from, 2), height: kLane - 4, class: `bar ${state}`}));
                    byRow.set(row, (byRow.get(row) || []).concat([{from, to, top}]));
                }
            }
            // The name after the bars of the first row, or before them where
            // the row ends.
            const [first] = [...byRow.keys()].sort((a, b) => a - b);
            if (first !== undefined) {
                const inRow = byRow.get(first);
                const to = Math.max(...inRow.map((bar) => bar.to));
                const from = Math.min(...inRow.map((bar) => bar.from));
                const after = kLeft + to + 3 + label.length * 5.5 <= width;
                group.append(svg("text", {x: after ? kLeft + to + 3 : kLeft + from - 3,
                    y: inRow[0].top + kLane - 5, "text-anchor": after ? "start" : "end",
                    class: "bar-label"}, label));
            }
            map.append(group);
        });
        section.append(map, line);
        const legend = element("ul", undefined, "legend");
        for (const [state, stateWords] of kStates) {
            const swatch = svg("svg", {viewBox: "0 0 32 32", width: 16, height: 16,
                "aria-hidden": "true"});
            const sample = {whole: ["plain", "plain", "plain", "plain"], absent: [],
                partial: ["plain", "plain", "plain"], errors: ["plain", "error", "plain", "plain"]};
            swatch.innerHTML = cellShape(2, 2, kCell, state) +
                sectorMarks(2, 2, new Map(sample[state].map((s, i) => [i + 1, s])), 4, false);
            const item = element("li");
            item.append(swatch, ` ${stateWords}: ${count(tally.get(state) || 0, "track")}`);
            legend.append(item);
        }
        // The sectors' states from the best.
        for (const [state, stateWords] of [...kSectorStates].reverse()) {
            const swatch = svg("svg", {viewBox: "0 0 10 10", width: 10, height: 10,
                "aria-hidden": "true"});
            swatch.innerHTML = sectorShape(1, 1, 8, state);
            const item = element("li");
            item.append(swatch, ` ${stateWords}: ${count(sectorTally.get(state) || 0, "sector")}`);
            legend.append(item);
        }
        section.append(legend);
        const counted = kStates.filter(([state]) => tally.has(state))
            .map(([state, stateWords]) => `${stateWords}, ${count(tally.get(state), "track")}`);
        let summary = `${count(positions, "track")}, 0-${positions - 1}: ${counted.join("; ")}.`;
        if (bars.length > 0) {
            summary += " " + bars.map(({name, state, runs}, i) => name +
                (state === "complete" ? "" : `, ${kBarStates[state]},`) +
                `${i === 0 ? " lies" : ""} on ${names(runs.map(sectorRange))}`).join("; ") + ".";
        }
        const described = element("p", undefined, "map-summary");
        described.append(words(summary));
        described.id = "disk-map-summary";
        section.append(described);
        return section;
    }

    // Where d88files --extract writes a file of `disk`, one of
    // `fileSystems`: each disk's files in a folder of their own when more
    // than one disk holds them, so that their names never meet.
    function savedPath(fileSystems, disk, name) {
        return fileSystems.length > 1 ? `disk-${disk.index}/${name}` : name;
    }

    // The verdict names this many files at most, and counts the rest, and
    // this many disks, and counts them when there are more.
    const kNamedAtMost = 6;

    function namesAtMost(list) {
        return names(list.length <= kNamedAtMost ? list : list.slice(0, kNamedAtMost - 1)
            .concat([`${number(list.length - kNamedAtMost + 1)} others`]));
    }

    // What the verdict says of the N88-BASIC file systems of an image of
    // `diskCount` disks, such as "N88-BASIC (2D): 12 files, 2 damaged:
    // GAME.BAS and DATA.TXT."; empty when no disk holds one.
    function fileSystemsSentence(fileSystems, diskCount) {
        if (fileSystems.length === 0) {
            return "";
        }
        const entries = fileSystems.flatMap(({disk, entries}) =>
            entries.map(({entry}) => ({disk, entry})));
        const damaged = entries.filter(({entry}) => !entry.whole)
            .map(({disk, entry}) => savedPath(fileSystems, disk, entry.name));
        const problems = fileSystems.reduce((sum, {disk}) =>
            sum + disk.fileSystem.problems.length, 0);
        const [{disk}] = fileSystems;
        const what = fileSystems.length > kNamedAtMost
            ? `N88-BASIC on ${number(fileSystems.length)} disks`
            : fileSystems.length > 1
                ? `N88-BASIC on disks ${names(fileSystems.map(({disk}) => String(disk.index)))}`
                : `N88-BASIC (${disk.fileSystem.layout})` +
                    (diskCount > 1 ? ` on disk ${disk.index}` : "");
        return `${what}: ${count(entries.length, "file")}` + (entries.length === 0 ? "" :
            damaged.length === 0 ? ", none damaged" :
                `, ${number(damaged.length)} damaged: ${namesAtMost(damaged)}`) +
            (problems === 0 ? "" : `; ${count(problems, "problem")} in ` +
                (fileSystems.length > 1 ? "their directories and FATs" : "its directory and FAT")) +
            ".";
    }

    // The verdict on an image, first on the page and announced: its kind,
    // which has a mark and a style of its own, and one sentence that names
    // each file that is incomplete or holds bytes of flagged sectors, then
    // what its N88-BASIC file systems hold. An image whose first disk is not
    // Disk A is one of N88-BASIC files when a disk holds the file system.
    function verdict(file, notDiskA, fileSystems) {
        if (file.disks.length === 0) {
            return {kind: "not-d88", text: "Not Disk A: the file holds no D88 disk header."};
        }
        const diskA = file.diskA;
        const held = fileSystemsSentence(fileSystems, file.disks.length);
        if (!diskA.recognised && held !== "") {
            return {kind: "n88-basic", text: held};
        }
        const {kind, text} = diskAVerdict(file, notDiskA);
        return {kind, text: held === "" ? text : `${text} ${held}`};
    }

    // The verdict on disk 0 as Disk A.
    function diskAVerdict(file, notDiskA) {
        const diskA = file.diskA;
        if (!diskA.recognised) {
            const carrying = file.disks.filter((disk) => disk.index > 0 && disk.carriesSignature)
                .map((disk) => disk.index);
            return {kind: "not-disk-a", text: carrying.length === 0 ? `Not Disk A: ${notDiskA}.`
                : `Not Disk A: disk 0 is not Disk A. Disk${carrying.length === 1 ? "" : "s"} ` +
                `${names(carrying.map(String))} ${carrying.length === 1 ? "carries" : "carry"} ` +
                "its signature; d88cut reads disk 0 only."};
        }
        const incomplete = diskA.cuts.filter((cut) => !cut.complete).map((cut) => cut.name);
        const flagged = diskA.cuts.filter((cut) => cut.flaggedSectors > 0).map((cut) => cut.name);
        const of = `${diskA.cuts.length} files`;
        const held = (list) => `${list.length === 1 ? "holds" : "hold"} bytes of sectors stored ` +
            `with errors or marks: ${names(list)}.`;
        if (incomplete.length > 0) {
            return {kind: "incomplete", text: `Disk A: ${incomplete.length} of the ${of} ` +
                `${incomplete.length === 1 ? "is" : "are"} incomplete: ${names(incomplete)}.` +
                (flagged.length === 0 ? "" : ` ${flagged.length} ${held(flagged)}`)};
        }
        if (flagged.length > 0) {
            return {kind: "damaged", text: `Disk A: ${flagged.length} of the ${of} ` +
                `${held(flagged)} No file is incomplete.`};
        }
        return {kind: "complete", text: "Disk A: all five files are complete."};
    }

    // A link that saves `bytes` (or text, as UTF-8) as `name`. Its address,
    // an object URL, is made the first time that the pointer comes over it,
    // it takes the focus or it is followed, before the browser acts on it, so
    // that every way of following it, such as "Save link as", saves the file:
    // each address costs the browser most of a millisecond, which a file of
    // many disks of N88-BASIC files would pay ten thousand times over.
    function link(bytes, name, text) {
        const a = element("a", text, "save");
        a.href = "#";
        a.download = name;
        unmade.set(a, bytes);
        return a;
    }

    function makeAddress(event) {
        const a = event.target instanceof Element ? event.target.closest("a.save") : null;
        const bytes = a ? unmade.get(a) : undefined;
        if (bytes !== undefined) {
            unmade.delete(a);
            const url = URL.createObjectURL(new Blob([bytes],
                {type: "application/octet-stream"}));
            urls.push(url);
            a.href = url;
        }
    }

    for (const type of ["pointerover", "focusin", "click", "contextmenu"]) {
        reportSection.addEventListener(type, makeAddress, true);
    }

    function filesSection(files, zipName, messages) {
        const section = element("section", undefined, "files-section");
        section.append(element("h3", "Files"));
        const recognised = element("p", messages.recognised);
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
                const warning = element("span", undefined, "warning");
                warning.append(words(`, ${said.join(", ")}.` + (cut.complete ? "" :
                    " The rest of the file is left over from earlier reads, as d88cut " +
                    "writes it.")));
                item.append(warning);
            }
            list.append(item);
        }
        section.append(list);
        const all = element("p");
        const what = files.length === 5 ? "all five" : "them";
        const incomplete = files.filter(({cut}) => !cut.complete).map(({cut}) => cut.name);
        const flagged = files.filter(({states}) => states).map(({cut}) => cut.name);
        const cautions = (incomplete.length === 0 ? [] : [`${names(incomplete)} ` +
            `${incomplete.length === 1 ? "is" : "are"} incomplete`])
            .concat(flagged.length === 0 ? [] : [`${names(flagged)} ` +
                `${flagged.length === 1 ? "holds" : "hold"} bytes of sectors stored with ` +
                "errors or marks"]);
        const caution = cautions.length === 0 ? "" : ` (${cautions.join("; ")})`;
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

    // A file's type and attributes in words.
    const kTypeWords = {ascii: "ASCII", basic: "BASIC", machine: "machine code"};
    const kAttributeWords = [["writeProtected", "write-protected"], ["encrypted", "encrypted"],
        ["readAfterWrite", "read after write"]];

    // A host name, marked as Japanese where it holds katakana.
    function hostName(name) {
        const span = element("span", name, "name");
        if (/[\uFF61-\uFF9F]/u.test(name)) {
            span.lang = "ja";
        }
        return span;
    }

    // The files of the N88-BASIC file system of each disk that holds one, in
    // d88files' words: the disk's summary and problems, then each file with
    // its link, its facts and its problems, and a button that shows it on the
    // map; then a zip of them all, as d88files --extract writes them. `select`
    // is called with the file whose button is pressed, or with null when it
    // is released.
    function fileSystemsSection(fileSystems, zipName, select) {
        const section = element("section", undefined, "file-systems");
        section.append(element("h3", "N88-BASIC files"));
        const buttons = [];
        const press = (button, file) => {
            const pressed = button.getAttribute("aria-pressed") !== "true";
            for (const other of buttons) {
                other.setAttribute("aria-pressed", String(pressed && other === button));
                other.closest("li").classList.toggle("selected", pressed && other === button);
            }
            select(pressed ? file : null);
        };
        // A disk's problems and its files.
        const listOf = (fileSystem) => {
            const {disk, said, entries} = fileSystem;
            const lists = [];
            if (said.problems.length > 0) {
                const problems = element("ul", undefined, "problems");
                problems.append(...said.problems.map((sentence) =>
                    line("problem", sentence, "warning")));
                lists.push(problems);
            }
            if (entries.length === 0) {
                return lists;
            }
            const list = element("ul", undefined, "files entries");
            for (const file of entries) {
                const {entry, bytes} = file;
                const item = element("li", undefined, entry.whole ? "complete" : "damaged");
                item.dataset.disk = disk.index;
                // One piece of text, which the link's box keeps whole.
                const text = element("span", "Save ");
                text.append(hostName(entry.name));
                const save = link(bytes, entry.name);
                save.append(text);
                const attributes = kAttributeWords.filter(([attribute]) => entry[attribute])
                    .map(([, attributeWords]) => attributeWords);
                const facts = element("span", undefined, "facts");
                facts.append(words([kTypeWords[entry.type], `${count(entry.size, "byte")} in ` +
                    count(entry.clusters.length, "cluster")].concat(attributes).join(", ") +
                    (file.said.details === null ? "" : ` (${file.said.details})`)));
                item.append(save, " ", facts);
                // A file of no sectors has nothing to show on the map.
                if (file.runs.length > 0) {
                    const button = element("button", "Show on the map", "show");
                    button.type = "button";
                    button.setAttribute("aria-pressed", "false");
                    button.setAttribute("aria-label", `Show on the map: ${entry.name}`);
                    button.addEventListener("click", () => press(button, {fileSystem, file}));
                    buttons.push(button);
                    item.append(" ", button);
                    // A click elsewhere on the file's row presses its button.
                    item.classList.add("shown-by-click");
                    item.addEventListener("click", (event) => {
                        if (!event.target.closest("a, button")) {
                            press(button, {fileSystem, file});
                        }
                    });
                }
                if (file.said.problems.length > 0) {
                    const problems = element("ul", undefined, "problems");
                    problems.append(...file.said.problems.map((sentence) =>
                        line("problem", sentence, "warning")));
                    item.append(problems);
                }
                list.append(item);
            }
            return lists.concat([list]);
        };
        // The files of the later disks of many are folded away, each disk's
        // under its summary, and listed when they are first unfolded: 64
        // disks hold up to 12,288 files.
        const folded = fileSystems.length > kDisksShownOpen;
        fileSystems.forEach((fileSystem, i) => {
            const heading = element("h4", `Disk ${fileSystem.disk.index}: ` +
                fileSystem.said.fileSystem);
            if (!folded || i === 0) {
                section.append(heading, ...listOf(fileSystem));
                return;
            }
            const disk = element("details", undefined, "later-files");
            const summary = element("summary");
            summary.append(heading);
            disk.append(summary);
            disk.addEventListener("toggle", () => {
                if (disk.open && disk.childElementCount === 1) {
                    disk.append(...listOf(fileSystem));
                }
            });
            section.append(disk);
        });
        const all = fileSystems.flatMap(({disk, entries}) =>
            entries.map(({entry, bytes}) => ({path: savedPath(fileSystems, disk, entry.name),
                entry, bytes})));
        if (all.length === 0) {
            return section;
        }
        const zip = element("p");
        if (typeof fflate !== "object") {
            zip.append(element("span", "The zip cannot be made: the page's zip library " +
                "(fflate.js) did not load. Save the files one by one.", "warning"));
        } else {
            const zipped = {};
            for (const {path, bytes} of all) {
                zipped[path] = [bytes, {level: 0, mtime: zipTime()}];
            }
            const damaged = all.filter(({entry}) => !entry.whole).map(({path}) => path);
            zip.append(link(fflate.zipSync(zipped), zipName,
                `Save ${all.length === 1 ? "it" : `all ${number(all.length)}`} as ${zipName}`),
            damaged.length === 0 ? "" : ` (${namesAtMost(damaged)} ` +
                `${damaged.length === 1 ? "is" : "are"} damaged)`);
        }
        section.append(zip);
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
        const {text, file, sentences, files, listing, listingFile, listed, fileSystems} = result;
        reportJson.textContent = text;
        filesJson.textContent = listing;
        reportSection.replaceChildren();
        // The reader reads 64 disks at most. The disks that it reads in the
        // bytes after the last one that holds anything are said once, among
        // the file's remarks, as the text report says them.
        const more = (file.notes || []).some((note) => note.kind === "more-than-64-disks");
        const disks = file.trailing ? file.disks.slice(0, file.trailing.afterDisk + 1) : file.disks;
        const heading = element("h2");
        heading.append(element("span", shownName(name), "file-name"),
            `: ${more ? `more than ${disks.length} disks, the first ${disks.length} ` +
                "read" : count(disks.length, "disk")}, ${count(file.size, "byte")}`);
        reportSection.append(heading);
        if (files.length > 0) {
            const cuts = file.diskA.cuts;
            reportSection.append(filesSection(files.map(({cut, bytes}) =>
                ({cut, bytes, shortfall: sentences.cuts[cuts.indexOf(cut)],
                    states: sentences.cutStates[cuts.indexOf(cut)]})),
            `${baseName(name)}.zip`, result.messages));
        }
        // The map shows disk 0, with d88cut's files when it is Disk A, or the
        // disk of the N88-BASIC file shown on it, with that file.
        const mapPlace = element("div");
        const showOnMap = (selected) => {
            const index = selected ? selected.fileSystem.disk.index : 0;
            const at = file.disks.findIndex((disk) => disk.index === index);
            const bars = (index === 0 ? cutBars(file.diskA, result.spans) : [])
                .concat(selected ? [fileBar(selected.file, selected.fileSystem.spans)] : []);
            mapPlace.replaceChildren(...(at >= 0 && file.disks[at].headerRead
                ? [diskMap(file.disks[at], sentences.disks[at].tracks, bars)] : []));
        };
        if (fileSystems.length > 0) {
            reportSection.append(fileSystemsSection(fileSystems, `${baseName(name)}-files.zip`,
                showOnMap));
        }
        showOnMap(null);
        reportSection.append(mapPlace);
        if (sentences.remarks.length > 0) {
            const remarks = element("ul", undefined, "remarks");
            remarks.append(...remarkLines(sentences.remarks));
            reportSection.append(remarks);
        }
        if (file.disks.length === 0) {
            reportSection.append(element("p", "The file holds no D88 disk header, so d88cut " +
                "finds nothing to cut."));
        }
        // Each disk in d88info's words and in d88files'.
        const section = (disk) => {
            const at = listingFile.disks.findIndex((listedDisk) => listedDisk.index === disk.index);
            return diskSection(disk, sentences.disks[disk.index], file.diskA, sentences.notDiskA,
                listingFile.disks[at], listed.disks[at]);
        };
        const open = disks.length > kDisksShownOpen ? disks.slice(0, 1) : disks;
        reportSection.append(...open.map(section));
        if (open.length < disks.length) {
            const later = element("details", undefined, "later-disks");
            later.append(element("summary", `Disks 1-${disks.length - 1}`),
                ...disks.slice(1).map(section));
            reportSection.append(later);
        }
        const json = element("p");
        json.append(link(text, `${baseName(name)}.json`,
            "Save the report as JSON"), " (as ", element("code", "d88info --json", "unbroken"),
        " writes it)");
        reportSection.append(json);
        if (fileSystems.length > 0) {
            const listingJson = element("p");
            listingJson.append(link(listing, `${baseName(name)}-files.json`,
                "Save the list of N88-BASIC files as JSON"), " (as ",
            element("code", "d88files --json", "unbroken"), " writes it)");
            reportSection.append(listingJson);
        }
        reportSection.hidden = false;
    }

    function clear() {
        for (const url of urls) {
            URL.revokeObjectURL(url);
        }
        urls = [];
        unmade = new Map();
        reportSection.replaceChildren();
        reportSection.hidden = true;
        reportJson.textContent = "";
        filesJson.textContent = "";
    }

    // The status line says where the page is, the verdict on an image, of
    // the kind `kind`, or what went wrong, which is announced at once: text,
    // or nodes that hold it.
    function say(content, kind) {
        status.replaceChildren(...[].concat(content));
        status.className = kind || "";
        status.setAttribute("role", kind === "error" ? "alert" : "status");
        status.setAttribute("aria-live", kind === "error" ? "assertive" : "polite");
    }

    // d88cut's message in Japanese, marked so, inside a line in English.
    function japanese(text) {
        const span = element("span", text);
        span.lang = "ja";
        return span;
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
            const messages = await d88cutSays;
            if (messages === null) {
                cannotStart();
                return null;
            }
            say([japanese(messages.cannotOpen), ` ${name}: cannot read: ${readFailure(error)}`],
                "error");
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
            result.messages = await d88cutSays;
            show(file.name, result);
            const {kind, text} = verdict(result.file, result.sentences.notDiskA,
                result.fileSystems);
            say(text, kind);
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

    // A file can be dropped anywhere in the window. While one is held over
    // the window, the zone shows that it will be taken, and a sign says so
    // over the window, wherever the page is scrolled to.
    let held = 0;
    const carriesFiles = (event) => event.dataTransfer &&
        Array.from(event.dataTransfer.types || []).includes("Files");
    const holding = (yes) => {
        drop.classList.toggle("over", yes);
        dropSign.hidden = !yes;
    };
    window.addEventListener("dragenter", (event) => {
        if (carriesFiles(event)) {
            ++held;
            holding(true);
        }
    });
    window.addEventListener("dragleave", (event) => {
        if (carriesFiles(event) && --held <= 0) {
            held = 0;
            holding(false);
        }
    });
    // Without this, the browser would open the file in place of the page.
    window.addEventListener("dragover", (event) => event.preventDefault());
    window.addEventListener("drop", (event) => {
        event.preventDefault();
        held = 0;
        holding(false);
        const files = event.dataTransfer ? event.dataTransfer.files : [];
        const items = event.dataTransfer ? event.dataTransfer.items : [];
        const entry = items && items.length === 1 && items[0].webkitGetAsEntry
            ? items[0].webkitGetAsEntry() : null;
        if (files.length !== 1 || (entry && entry.isDirectory)) {
            clear();
            chosen.textContent = "";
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
