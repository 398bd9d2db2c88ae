// SPDX-License-Identifier: MIT
// The page's first script: it says in plain words when this browser cannot
// run the page, because WebAssembly is missing or one of the scripts after
// this one does not load or fails as it starts. The page's own script tells
// its reasons through cannotRun too.
"use strict";

// Shows why the page cannot run, in the status line, which is announced.
// The first reason stays: what follows from it would only confuse.
function cannotRun(reason) {
    if (document.body.dataset.broken) {
        return;
    }
    document.body.dataset.broken = "true";
    document.getElementById("image").disabled = true;
    const status = document.getElementById("status");
    status.textContent = `This browser cannot run the page: ${reason}.`;
    status.className = "error";
    status.setAttribute("role", "alert");
    status.setAttribute("aria-live", "assertive");
}

// Without JavaScript, the <noscript> text says what is wrong instead.
document.getElementById("status").textContent = "Loading…";
if (typeof WebAssembly !== "object") {
    cannotRun("it has no WebAssembly, which the page reads images with");
}
// A script that does not load fires its error on its own element, seen here
// on the way down from the window. The page works without the zip library:
// only its zip link is missing then.
window.addEventListener("error", (event) => {
    const target = event.target;
    if (target instanceof HTMLScriptElement) {
        const name = target.src.slice(target.src.lastIndexOf("/") + 1);
        if (name !== "fflate.js") {
            cannotRun(`its script ${name} did not load`);
        }
    } else if (event instanceof ErrorEvent && !document.body.dataset.ready) {
        cannotRun("one of its scripts failed as it started");
    }
}, true);
