// SPDX-License-Identifier: MIT
// The three browser engines that the page's tests drive, behind one way of
// driving a page: Chromium and Firefox ESR through puppeteer-core (Firefox
// over WebDriver BiDi), and WebKitGTK through WebKitWebDriver, a W3C
// WebDriver server, under an X server of its own (Xvfb), with the small
// client below. Each engine is Debian's own.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const net = require("net");

const puppeteer = require("puppeteer-core");

const {setting, temporaryFolder} = require("./common.js");

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Chromium that reaches for no network of its own; the sandbox needs a user
// other than root.
function launchChromium(profile) {
    const args = ["--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync"];
    if (process.getuid() === 0) {
        args.push("--no-sandbox");
    }
    return puppeteer.launch({executablePath: setting("D88_CHROMIUM"), headless: true,
        userDataDir: profile, args});
}

// Firefox ESR over WebDriver BiDi, which puppeteer-core speaks to it.
function launchFirefox(profile) {
    return puppeteer.launch({browser: "firefox", executablePath: setting("D88_FIREFOX"),
        headless: true, userDataDir: profile});
}

// The names of keys as WebDriver sends them.
const kWebDriverKeys = {Tab: "\uE004", Enter: "\uE007", End: "\uE010", Home: "\uE011",
    ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014", ArrowDown: "\uE015"};
const kElement = "element-6066-11e4-a52e-4f735466cecf";

// A function and its arguments as a script that runs it in the page and
// hands back its value, awaited, or what it threw.
function asyncScript(fn) {
    return `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn}).apply(null, [...arguments].slice(0, -1)))
            .then((value) => done({value}),
                (error) => done({error: String(error && error.stack || error)}));`;
}

// A page driven through puppeteer-core, in Chromium or Firefox.
class PuppeteerPage {
    constructor(page, engine) {
        this.page = page;
        this.engine = engine;
    }

    async goto(address) {
        await this.page.goto(address, {waitUntil: "load"});
    }

    evaluate(fn, ...args) {
        return this.page.evaluate(fn, ...args);
    }

    async waitFor(fn, ...args) {
        await this.page.waitForFunction(fn, {timeout: 20000}, ...args);
    }

    async choose(file) {
        await (await this.page.$("#image")).uploadFile(file);
    }

    press(key) {
        return this.page.keyboard.press(key);
    }

    // Moves the pointer onto the middle of the element that `selector` finds,
    // scrolled into sight.
    async pointAt(selector) {
        const element = await this.page.$(selector);
        await element.evaluate((e) => e.scrollIntoView({block: "nearest"}));
        const box = await element.boundingBox();
        await this.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    }

    // True when the engine's own accessible name of the element that
    // `selector` finds is `name`: the engine's accessibility tree, searched
    // from that element, finds the element itself by that name.
    async hasName(selector, name) {
        const element = await this.page.$(selector);
        for (const found of await element.$$(`::-p-aria([name=${JSON.stringify(name)}])`)) {
            if (await found.evaluate((e, other) => e === other, element)) {
                return true;
            }
        }
        return false;
    }

    async setWidth(width) {
        await this.page.setViewport({width, height: 800});
    }

    screenshot(file) {
        return this.page.screenshot({path: file, fullPage: true});
    }

    close() {
        return this.page.close();
    }
}

// The W3C WebDriver protocol over HTTP, as much of it as the tests use.
class WebDriverPage {
    constructor(base, session) {
        this.base = base;
        this.session = session;
        this.engine = "webkit";
    }

    async call(method, route, body) {
        const response = await fetch(`${this.base}/session/${this.session}${route}`, {method,
            headers: {"Content-Type": "application/json"},
            body: body === undefined ? undefined : JSON.stringify(body)});
        const answer = await response.json();
        if (!response.ok) {
            throw new Error(`WebDriver ${method} ${route}: ${JSON.stringify(answer.value)}`);
        }
        return answer.value;
    }

    async goto(url) {
        await this.call("POST", "/url", {url});
    }

    async evaluate(fn, ...args) {
        const got = await this.call("POST", "/execute/async", {script: asyncScript(fn), args});
        if (got.error !== undefined) {
            throw new Error(`in the page: ${got.error}`);
        }
        return got.value;
    }

    async waitFor(fn, ...args) {
        for (const start = Date.now(); !(await this.evaluate(fn, ...args));) {
            if (Date.now() - start > 20000) {
                throw new Error(`waited 20 s for ${fn}`);
            }
            await delay(20);
        }
    }

    async element(selector) {
        const found = await this.call("POST", "/element", {using: "css selector", value: selector});
        return found[kElement];
    }

    async choose(file) {
        await this.call("POST", `/element/${await this.element("#image")}/value`, {text: file});
    }

    press(key) {
        const value = kWebDriverKeys[key];
        return this.call("POST", "/actions", {actions: [{type: "key", id: "keyboard",
            actions: [{type: "keyDown", value}, {type: "keyUp", value}]}]});
    }

    // WebDriver moves onto an element only where it takes it for one that
    // can be used, which an SVG group is not: the pointer goes to its middle
    // in the viewport instead, scrolled into sight.
    async pointAt(selector) {
        const [x, y] = await this.evaluate((s) => {
            const element = document.querySelector(s);
            element.scrollIntoView({block: "nearest"});
            const box = element.getBoundingClientRect();
            return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
        }, selector);
        await this.call("POST", "/actions", {actions: [{type: "pointer", id: "mouse",
            parameters: {pointerType: "mouse"},
            actions: [{type: "pointerMove", duration: 0, origin: "viewport", x, y}]}]});
    }

    async hasName(selector, name) {
        return await this.call("GET", `/element/${await this.element(selector)}/computedlabel`) ===
            name;
    }

    // The window, with the browser's frame around the page.
    async setWidth(width) {
        await this.call("POST", "/window/rect", {width, height: 900});
    }

    async screenshot(file) {
        fs.writeFileSync(file, Buffer.from(await this.call("GET", "/screenshot"), "base64"));
    }

    async close() {
        await this.call("DELETE", "");
    }
}

// A port on 127.0.0.1 that nothing listens on, for WebKitWebDriver.
function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.on("error", reject);
        server.listen(0, "127.0.0.1", () => {
            const {port} = server.address();
            server.close(() => resolve(port));
        });
    });
}

// Starts `command` and ends it, and waits for its end, when `stop` is called.
function started(command, args, options) {
    const child = childProcess.spawn(command, args, options);
    const ended = new Promise((resolve) => child.once("exit", resolve));
    child.once("error", () => {});
    return {child, stop: () => {
        if (child.exitCode === null && child.signalCode === null) {
            child.kill();
        }
        return ended;
    }};
}

// WebKitGTK's MiniBrowser, driven by WebKitWebDriver, on a display of an
// Xvfb of its own, which picks a free display number and tells it.
async function launchWebKit() {
    const xvfb = started(setting("D88_XVFB"), ["-displayfd", "3", "-screen", "0", "1280x1024x24",
        "-nolisten", "tcp"], {stdio: ["ignore", "ignore", "inherit", "pipe"]});
    const stops = [xvfb.stop];
    const stopAll = async () => {
        for (const stop of stops.reverse()) {
            await stop();
        }
    };
    try {
        const display = await new Promise((resolve, reject) => {
            let said = "";
            xvfb.child.stdio[3].on("data", (data) => {
                said += data;
                if (said.includes("\n")) {
                    resolve(said.trim());
                }
            });
            xvfb.child.once("exit", () => reject(new Error("Xvfb ended before it started")));
        });
        const port = await freePort();
        // The page is painted and composited on the CPU: on a display with
        // no GPU, Mesa's software GL that WebKit otherwise paints with now
        // and then crashes its web process.
        const driver = started(setting("D88_WEBKIT_DRIVER"), [`--port=${port}`],
            {env: {...process.env, DISPLAY: `:${display}`, WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1",
                WEBKIT_DISABLE_COMPOSITING_MODE: "1"},
                stdio: ["ignore", "ignore", "inherit"]});
        stops.push(driver.stop);
        const base = `http://127.0.0.1:${port}`;
        for (let tries = 0; ; ++tries) {
            try {
                await fetch(`${base}/status`);
                break;
            } catch (error) {
                if (tries === 200) {
                    throw new Error("WebKitWebDriver does not answer");
                }
                await delay(25);
            }
        }
        const response = await fetch(`${base}/session`, {method: "POST",
            headers: {"Content-Type": "application/json"},
            body: JSON.stringify({capabilities: {alwaysMatch: {browserName: "MiniBrowser"}}})});
        const {value} = await response.json();
        if (!response.ok) {
            throw new Error(`WebKitWebDriver gives no session: ${JSON.stringify(value)}`);
        }
        const page = new WebDriverPage(base, value.sessionId);
        await page.call("POST", "/timeouts", {script: 60000});
        return {name: "webkit", version: value.capabilities.browserVersion, page, close: stopAll};
    } catch (error) {
        await stopAll();
        throw error;
    }
}

// Starts the engine named `name` ("chromium", "firefox" or "webkit"):
// {name, version, page: a page driven as above, browser: puppeteer's
// browser where there is one, close()}.
async function launchEngine(name) {
    if (name === "webkit") {
        return launchWebKit();
    }
    const profile = temporaryFolder();
    const browser = await (name === "firefox" ? launchFirefox : launchChromium)(profile);
    const page = new PuppeteerPage(await browser.newPage(), name);
    return {name, version: await browser.version(), page, browser, close: async () => {
        await browser.close();
        fs.rmSync(profile, {recursive: true, force: true});
    }};
}

module.exports = {launchEngine, launchChromium, PuppeteerPage};
