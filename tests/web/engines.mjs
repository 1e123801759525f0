// node engines.mjs: plays the site in every engine the tests have, side by side, as a viewer
// would, and checks in each what it can: the question in the page's dialog, the pictures decoded
// to the desktop's bytes, the scene drawn (the canvas not black, its pixels changing), the music
// running or the page saying why not, Escape ending the demo, and no page error.
//   chromium        headless; answered No by Escape (Chromium counts it as a gesture)
//   firefox         Firefox ESR under its own Xvfb with a PulseAudio null sink; answered Yes by
//                   Return pressed on the X display (fullscreen is for real input only)
//   firefox-silent  Firefox ESR without a sound server, answered by a click on No: the page says
//                   there is no sound device
//   webkitgtk       MiniBrowser through WebKitWebDriver under Xvfb, answered No by Escape (not a
//                   gesture in WebKit): the page asks for a tap or a key, and a key starts the music
//   wpe             cog (WPE WebKit 2.38, a Safari 16 engine) through WPEWebDriver, headless;
//                   answered Yes by Return
// The site is served by this script on the loopback address, its page with a few lines of the
// test's own first (globalThis.frostlumeTest: the decoded pictures kept, every error recorded).
// Settings come from tests/web/engines.sh: FROSTLUME_SITE, FROSTLUME_REFERENCE (the desktop's
// decoded pictures, N.rgba), FROSTLUME_NPM_DIR, FROSTLUME_ROWS (the rows to run), the displays
// FIREFOX_DISPLAY, SILENT_DISPLAY, WEBKITGTK_DISPLAY, SOUND_SERVER (PULSE_SERVER for the rows
// with sound), FROSTLUME_TEST_SLOWDOWN (every wait stretched). Prints one "ok:" or "FAIL:" line per
// check and one "measured:" line per row; exit status 1 when a check failed.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const require = createRequire(path.join(process.env.FROSTLUME_NPM_DIR, 'package.json'));
const puppeteer = require('puppeteer-core');

const site = process.env.FROSTLUME_SITE;
const referenceDir = process.env.FROSTLUME_REFERENCE;
const slowdown = Number(process.env.FROSTLUME_TEST_SLOWDOWN || 1);
const bound = (seconds) => seconds * 1000 * slowdown;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const tapText = 'Tap or press a key for sound';
const silentText = 'No sound: this browser found no sound device';

let failures = 0;
function check(row, what, good, detail = '') {
    console.log(`${good ? 'ok' : 'FAIL'}: ${row}: ${what}${detail ? ` (${detail})` : ''}`);
    if (!good)
        failures++;
}

// --- The site, served with the test's lines first in the page --------------------------------
// Before the page's own script: the pictures decoded are kept, the dialog's closings counted,
// and every console error, uncaught error and unhandled rejection the page did not handle itself
// is recorded.
const testLines = `<script>
globalThis.frostlumeTest = { keepPictures: true, errors: [], boxesClosed: 0 };
(function () {
  window.addEventListener('close', function (event) {
    if (event.target.id === 'box')
      globalThis.frostlumeTest.boxesClosed++;
  }, true);
  const errors = globalThis.frostlumeTest.errors;
  const consoleError = console.error.bind(console);
  console.error = function () {
    errors.push('console: ' + Array.from(arguments).join(' '));
    consoleError.apply(null, arguments);
  };
  function later(event, text) {
    setTimeout(function () { if (!event.defaultPrevented) errors.push(text()); });
  }
  window.addEventListener('error', function (event) {
    later(event, function () { return 'uncaught: ' + (event.message || String(event.error)); });
  }, true);
  window.addEventListener('unhandledrejection', function (event) {
    later(event, function () {
      const reason = event.reason;
      return 'unhandled rejection: ' + (reason && reason.message || String(reason));
    });
  }, true);
})();
</script>`;
const types = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.jpg': 'image/jpeg', '.mp3': 'audio/mpeg', '.json': 'application/json', '.css': 'text/css',
};
// Serves the site on a port of its own; broken maps a picture's number to what is served
// instead: 'garbage', a JPEG's first bytes followed by nothing a decoder can read, or 'huge', a
// frame header of 16384 x 16384 pixels before the same. Its address.
const servers = [];
const brokenPictures = {
    garbage: (length) => Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), Buffer.alloc(length - 4, 0x5a)]),
    huge: (length) => Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x40, 0x00,
        0x40, 0x00, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01]), Buffer.alloc(length, 0x5a)]),
};
async function serve(broken = {}) {
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
        const reference = /^\/reference\/([1-8])\.rgba$/.exec(name);
        const file = reference ? path.join(referenceDir, `${reference[1]}.rgba`)
            : path.join(site, name.endsWith('/') ? `${name}index.html` : name);
        if (!reference && !file.startsWith(site + path.sep)) {
            response.writeHead(403).end();
            return;
        }
        fs.readFile(file, (error, bytes) => {
            if (error) {
                response.writeHead(404, { 'content-type': 'text/plain' }).end('not here');
                return;
            }
            let body = bytes;
            if (file.endsWith('index.html'))
                body = Buffer.from(bytes.toString('utf8').replace(/<head>/i, `<head>${testLines}`));
            const number = /^\/data\/([1-8])\.[0-9a-f]+\.jpg$/.exec(name);
            if (number && broken[number[1]])
                body = brokenPictures[broken[number[1]]](bytes.length);
            response.writeHead(200, {
                'content-type': types[path.extname(file)] || 'application/octet-stream',
                'cache-control': 'no-store',
            }).end(body);
        });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    servers.push(server);
    return `http://127.0.0.1:${server.address().port}/`;
}
const url = await serve();

// --- PNG screenshots -------------------------------------------------------------------------
// Decodes an 8-bit RGB or RGBA PNG (what the engines' screenshots are) into RGBA pixels.
function decodePng(png) {
    let at = 8, width = 0, height = 0, type = 0;
    const data = [];
    while (at < png.length) {
        const length = png.readUInt32BE(at);
        const kind = png.toString('latin1', at + 4, at + 8);
        const chunk = png.subarray(at + 8, at + 8 + length);
        if (kind === 'IHDR') {
            width = chunk.readUInt32BE(0);
            height = chunk.readUInt32BE(4);
            if (chunk[8] !== 8 || (chunk[9] !== 2 && chunk[9] !== 6) || chunk[12] !== 0)
                throw new Error(`a PNG of depth ${chunk[8]}, type ${chunk[9]}`);
            type = chunk[9];
        } else if (kind === 'IDAT') {
            data.push(chunk);
        }
        at += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(data));
    const channels = type === 6 ? 4 : 3, stride = width * channels;
    const rows = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let x = 0; x < stride; x++) {
            const a = x >= channels ? rows[y * stride + x - channels] : 0;
            const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
            const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
            let value = line[x];
            if (filter === 1) value += a;
            else if (filter === 2) value += b;
            else if (filter === 3) value += (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            rows[y * stride + x] = value & 255;
        }
    }
    const pixels = Buffer.alloc(width * height * 4, 255);
    for (let p = 0; p < width * height; p++)
        rows.copy(pixels, 4 * p, p * channels, p * channels + 3);
    return { width, height, pixels };
}

// How bright the picture is and how much it varies: the mean and the spread of its grey values.
function brightness(image) {
    let sum = 0, squares = 0;
    const count = image.width * image.height;
    for (let p = 0; p < count; p++) {
        const grey = (image.pixels[4 * p] + image.pixels[4 * p + 1] + image.pixels[4 * p + 2]) / 3;
        sum += grey;
        squares += grey * grey;
    }
    const mean = sum / count;
    return { mean, spread: Math.sqrt(Math.max(0, squares / count - mean * mean)) };
}

// The share of pixels that differ by more than 16 in a channel between two pictures.
function changedShare(first, second) {
    if (first.width !== second.width || first.height !== second.height)
        return 1;
    let changed = 0;
    for (let p = 0; p < first.width * first.height; p++)
        for (let c = 0; c < 3; c++)
            if (Math.abs(first.pixels[4 * p + c] - second.pixels[4 * p + c]) > 16) {
                changed++;
                break;
            }
    return changed / (first.width * first.height);
}

// --- Drivers: one shape for puppeteer and for plain W3C WebDriver -----------------------------
// Each has run(fn, ...args) (fn runs in the page, its promise awaited), shot() (the canvas as a
// PNG), key(name) for Return, Escape and Space, click(selector) and close().
function runProgram(command, args, env) {
    return new Promise((resolve) => {
        execFile(command, args, { env }, (error, stdout) => resolve(error ? null : stdout));
    });
}

async function launchPuppeteer(options, xInput, address = url) {
    const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'frostlume-engine-'));
    const browser = await puppeteer.launch({
        ...options, userDataDir, timeout: bound(120), protocolTimeout: bound(300),
    });
    const page = (await browser.pages())[0] || await browser.newPage();
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(`page error: ${error.message || error}`));
    const env = { ...process.env, DISPLAY: options.env && options.env.DISPLAY };
    // Real input on the X display (Firefox grants fullscreen to nothing else): the pointer over
    // the page's point (x, y), where a bare X server also puts the keyboard's focus.
    const screenPoint = (x, y) => page.evaluate(
        (x, y) => [Math.round(mozInnerScreenX + x), Math.round(mozInnerScreenY + y)], x, y);
    const keys = { Return: 'Return', Escape: 'Escape', Space: 'space' };
    const driver = {
        pageErrors,
        run: (fn, ...args) => page.evaluate(fn, ...args),
        shot: async () => Buffer.from(await (await page.$('#canvas')).screenshot()),
        key: async (name) => {
            if (!xInput)
                return page.keyboard.press(name === 'Return' ? 'Enter' : name === 'Space' ? ' ' : name);
            const [x, y] = await screenPoint(
                await page.evaluate(() => innerWidth / 2), await page.evaluate(() => innerHeight / 2));
            await runProgram('xdotool', ['mousemove', String(x), String(y), 'key', keys[name]], env);
        },
        click: async (selector) => {
            if (!xInput)
                return page.click(selector);
            const [x, y] = await page.evaluate((selector) => {
                const r = document.querySelector(selector).getBoundingClientRect();
                return [Math.round(mozInnerScreenX + r.x + r.width / 2),
                    Math.round(mozInnerScreenY + r.y + r.height / 2)];
            }, selector);
            await runProgram('xdotool', ['mousemove', String(x), String(y), 'click', '1'], env);
        },
        close: async () => {
            await browser.close().catch(() => {});
            fs.rmSync(userDataDir, { recursive: true, force: true });
        },
    };
    try {
        await page.goto(address, { timeout: bound(120) });
        // X's keys go where Firefox has its focus, its address bar at first: a click in a corner
        // of the page, where nothing is, gives the page the keys.
        if (xInput) {
            const [x, y] = await screenPoint(3, 3);
            await runProgram('xdotool', ['mousemove', String(x), String(y), 'click', '1'], env);
        }
    } catch (failure) {
        await driver.close();
        throw failure;
    }
    return driver;
}

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';
async function launchWebDriver(command, capabilities, env, address = url) {
    const port = 20000 + Math.floor(Math.random() * 20000);
    const process_ = spawn(command, [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    process_.stderr.on('data', (text) => { log = (log + text).slice(-4000); });
    const base = `http://127.0.0.1:${port}`;
    async function call(method, where, body) {
        const response = await fetch(base + where, {
            method, headers: { 'content-type': 'application/json' },
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const answer = await response.json();
        if (answer.value && answer.value.error)
            throw new Error(`${where}: ${answer.value.error}: ${answer.value.message}`);
        return answer.value;
    }
    const end = Date.now() + bound(30);
    for (;;) {
        try {
            await fetch(`${base}/status`);
            break;
        } catch (notYet) {
            if (Date.now() > end || process_.exitCode !== null)
                throw new Error(`${command} did not answer: ${log}`);
            await sleep(100);
        }
    }
    let session;
    try {
        session = (await call('POST', '/session', { capabilities: { alwaysMatch: capabilities } }))
            .sessionId;
    } catch (failure) {
        process_.kill();
        throw failure;
    }
    const at = `/session/${session}`;
    const keys = { Return: '\uE007', Escape: '\uE00C', Space: ' ' };
    const driver = {
        pageErrors: [],
        run: async (fn, ...args) => {
            const answer = await call('POST', `${at}/execute/async`, {
                script: `const done = arguments[arguments.length - 1];
                    Promise.resolve((${fn}).apply(null, Array.from(arguments).slice(0, -1)))
                        .then((value) => done({ value }), (failure) => done({ failure: String(failure) }));`,
                args,
            });
            if (answer.failure)
                throw new Error(answer.failure);
            return answer.value;
        },
        shot: async () => {
            const canvas = await call('POST', `${at}/element`, { using: 'css selector', value: '#canvas' });
            return Buffer.from(await call('GET', `${at}/element/${canvas[elementKey]}/screenshot`), 'base64');
        },
        key: (name) => call('POST', `${at}/actions`, {
            actions: [{
                type: 'key', id: 'keyboard',
                actions: [{ type: 'keyDown', value: keys[name] }, { type: 'keyUp', value: keys[name] }],
            }],
        }),
        click: async (selector) => {
            const element = await call('POST', `${at}/element`, { using: 'css selector', value: selector });
            await call('POST', `${at}/element/${element[elementKey]}/click`, {});
        },
        close: async () => {
            await call('DELETE', at).catch(() => {});
            process_.kill();
            await new Promise((resolve) => process_.exitCode !== null ? resolve() : process_.on('exit', resolve));
        },
    };
    try {
        await call('POST', `${at}/timeouts`, { script: bound(120), pageLoad: bound(120) });
        await call('POST', `${at}/url`, { url: address });
    } catch (failure) {
        await driver.close();
        throw failure;
    }
    return driver;
}

// --- What every row checks ---------------------------------------------------------------------
async function waitFor(driver, fn, seconds, ...args) {
    const end = Date.now() + bound(seconds);
    for (;;) {
        const value = await driver.run(fn, ...args).catch(() => null);
        if (value)
            return value;
        if (Date.now() > end)
            return null;
        await sleep(200);
    }
}

const pageState = () => ({
    frame: Module.frostlumeHost ? Module.frostlumeHost.frame : -1,
    audio: Module.frostlumeAudio ? Module.frostlumeAudio.state : 'none',
    audioTime: Module.frostlumeAudio ? Module.frostlumeAudio.currentTime : 0,
    playing: !!Module.frostlumeSource,
    note: (() => {
        const note = document.getElementById('note');
        return note && !note.hidden ? note.textContent : '';
    })(),
    fullscreen: !!(document.fullscreenElement || document.webkitFullscreenElement),
    box: document.getElementById('box').open,
    now: performance.now(),
});

// The decoded pictures against the desktop's, in the page: the number of bytes that differ and
// the largest difference, for each of the eight in the order decoded.
const comparePictures = async () => {
    const kept = globalThis.frostlumeTest.pictures || [];
    const result = [];
    for (let n = 1; n <= 8; n++) {
        const picture = kept[n - 1];
        const reference = new Uint8Array(await (await fetch(`/reference/${n}.rgba`)).arrayBuffer());
        if (!picture || picture.pixels.length !== reference.length) {
            result.push({ n, missing: true });
            continue;
        }
        let differing = 0, largest = 0;
        for (let i = 0; i < reference.length; i++) {
            const d = Math.abs(picture.pixels[i] - reference[i]);
            if (d) {
                differing++;
                largest = Math.max(largest, d);
            }
        }
        result.push({ n, differing, largest });
    }
    return result;
};

async function playRow(row, driver, plan) {
    const figures = { row };
    const boxShown = await waitFor(driver, () => document.getElementById('box').open && {
        caption: document.querySelector('#box .caption').textContent,
        text: document.querySelector('#box .text').textContent,
        buttons: [...document.querySelectorAll('#box button')].map((b) => b.textContent).join('/'),
    }, 120);
    check(row, 'the question "Fullscreen?" is asked in the page\'s dialog',
        boxShown && boxShown.caption === 'FullScreen?' && boxShown.text === 'Fullscreen?' &&
        boxShown.buttons === 'Yes/No', JSON.stringify(boxShown));
    if (!boxShown)
        return figures;
    await plan.answer(driver);
    const answered = await waitFor(driver, () => !document.getElementById('box').open, 30);
    check(row, 'the answer closes the dialog', !!answered);
    if (!answered)
        return figures;

    // The scene runs, or a further box says why not (then at once); a row that expects a box
    // answers it with Return.
    const boxes = [...(plan.boxes || [])];
    let outcome;
    for (;;) {
        outcome = await waitFor(driver, () => document.getElementById('box').open ?
            `a box: ${document.querySelector('#box .caption').textContent}: ` +
            document.querySelector('#box .text').textContent :
            Module.frostlumeHost && Module.frostlumeHost.frame >= 30 && 'running', 180);
        if (!boxes.length || !outcome || outcome === 'running')
            break;
        const expected = boxes.shift();
        check(row, `the box ${expected}`, outcome === `a box: ${expected}`, outcome);
        const closed = await driver.run(() => globalThis.frostlumeTest.boxesClosed);
        await driver.key('Return');
        if (!await waitFor(driver, (n) => globalThis.frostlumeTest.boxesClosed > n, 30, closed))
            break;
    }
    check(row, `the scene runs after the answer, with ${plan.boxes ? 'those boxes' : 'no further box'}`,
        outcome === 'running' && !boxes.length,
        outcome === 'running' ? '' : outcome || JSON.stringify(await driver.run(pageState).catch(String)));
    if (outcome !== 'running')
        return figures;

    // The pictures, the frames per second, the canvas seen twice a moment apart.
    if (!plan.boxes) {
        const pictures = await driver.run(comparePictures);
        const exact = pictures.every((p) => !p.missing && p.differing === 0);
        figures.pictures = exact ? 'the desktop\'s bytes' : JSON.stringify(pictures);
        check(row, 'the eight pictures decode to the desktop\'s bytes', exact, figures.pictures);
    }
    const first = await driver.run(pageState);
    const shotA = decodePng(await driver.shot());
    await sleep(1500);
    const shotB = decodePng(await driver.shot());
    const second = await driver.run(pageState);
    figures.fps = ((second.frame - first.frame) * 1000 / (second.now - first.now)).toFixed(1);
    figures.fullscreen = second.fullscreen;
    const light = brightness(shotB), share = changedShare(shotA, shotB);
    check(row, 'the canvas shows the scene: not black, and moving',
        light.mean > 8 && light.spread > 8 && share > 0.01,
        `${shotB.width} x ${shotB.height}, mean ${light.mean.toFixed(1)}, spread ` +
        `${light.spread.toFixed(1)}, ${(100 * share).toFixed(1)} % of pixels changed in 1.5 s`);

    // The music: running (its clock moving), or the page's word on it and the gesture it asks for.
    const sound = await plan.sound(driver, row, second);
    Object.assign(figures, sound);

    // Escape ends it: one press, also where the browser takes it to leave fullscreen.
    const endedState = () => document.body.dataset.ended && ({
        status: document.body.dataset.exitStatus,
        message: document.getElementById('message').textContent,
        again: !document.getElementById('again').hidden,
        note: !document.getElementById('note').hidden,
    });
    await driver.key('Escape');
    const ended = await waitFor(driver, endedState, 30);
    let detail = JSON.stringify(ended);
    if (!ended) {
        await driver.key('Escape'); // a second one, to tell what happened
        detail = `still playing; a second Escape: ${JSON.stringify(await waitFor(driver, endedState, 30))}`;
    }
    // The context closes a moment after the ending.
    const stopped = ended && await waitFor(driver,
        () => !Module.frostlumeAudio || Module.frostlumeAudio.state !== 'running', 10);
    check(row, 'Escape ends the demo with status 27, the music stops, the page offers to start ' +
        'again with no note left', ended && ended.status === '27' &&
        ended.message === 'Frostlume has ended.' && ended.again && !ended.note && stopped, `${detail}${stopped ? '' : ', the music still playing'}`);
    await sleep(500); // an error of the ending comes a moment later
    const errors = (await driver.run(() => globalThis.frostlumeTest.errors)).concat(driver.pageErrors)
    const lines = plan.consoleLines || [];
    const said = lines.filter((line) => errors.some((text) => text.startsWith(line)));
    if (lines.length)
        check(row, 'the console says which pictures failed and why', said.length === lines.length,
            errors.join(' | '));
    const others = errors.filter((text) => !lines.some((line) => text.startsWith(line)));
    check(row, 'no page error, uncaught exception or other console error', others.length === 0,
        others.join(' | '));
    return figures;
}

// The music is running: the context's state, and its clock moving. A busy machine may hold the
// engine's sound thread back for a while: the clock is given up to 20 s to move.
async function expectRunning(driver, row, detail = '') {
    const a = await driver.run(pageState);
    const end = Date.now() + bound(20);
    let b, good;
    do {
        await sleep(500);
        b = await driver.run(pageState);
        good = b.audio === 'running' && b.playing && b.audioTime > a.audioTime;
    } while (!good && Date.now() < end);
    check(row, `the music plays${detail}`, good,
        `${b.audio}, clock ${a.audioTime.toFixed(2)} -> ${b.audioTime.toFixed(2)} s`);
    return good;
}

const plans = {
    chromium: {
        launch: () => launchPuppeteer({
            executablePath: '/usr/bin/chromium', headless: true,
            args: ['--headless=new', '--no-sandbox', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--disable-dev-shm-usage', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
        }, false),
        answer: (driver) => driver.key('Escape'),
        sound: async (driver, row) => ({ music: await expectRunning(driver, row) }),
    },
    firefox: {
        launch: () => launchPuppeteer({
            browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false,
            env: { ...process.env, DISPLAY: process.env.FIREFOX_DISPLAY, PULSE_SERVER: process.env.SOUND_SERVER },
        }, true),
        answer: (driver) => driver.key('Return'),
        sound: async (driver, row, state) => {
            const music = await expectRunning(driver, row);
            check(row, 'no word about sound on the page', ![tapText, silentText].includes(state.note), state.note);
            return { music };
        },
    },
    'firefox-silent': {
        launch: () => launchPuppeteer({
            browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false,
            env: { ...process.env, DISPLAY: process.env.SILENT_DISPLAY, PULSE_SERVER: 'unix:/nonexistent' },
        }, true),
        answer: (driver) => driver.click('#box button:last-child'),
        sound: async (driver, row) => {
            const said = await waitFor(driver, (text) => {
                const note = document.getElementById('note');
                return note && !note.hidden && note.textContent === text && Module.frostlumeAudio.state;
            }, 60, silentText);
            check(row, `without a sound server the page says "${silentText}"`, !!said,
                said || JSON.stringify(await driver.run(pageState)));
            return { music: false, note: said ? silentText : '' };
        },
    },
    webkitgtk: {
        launch: () => launchWebDriver('WebKitWebDriver', {
            browserName: 'MiniBrowser',
            'webkitgtk:browserOptions': {
                binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
                args: ['--automation', '--enable-webgl=true', '--enable-webaudio=true', '--enable-media=true'],
            },
        }, { ...process.env, DISPLAY: process.env.WEBKITGTK_DISPLAY, PULSE_SERVER: process.env.SOUND_SERVER }),
        answer: (driver) => driver.key('Escape'),
        sound: async (driver, row) => {
            const asked = await waitFor(driver, (text) => {
                const note = document.getElementById('note');
                return note && !note.hidden && note.textContent === text && Module.frostlumeAudio.state;
            }, 30, tapText);
            check(row, `answered by Escape, the page says "${tapText}"`, asked === 'suspended', String(asked));
            await driver.key('Space');
            await waitFor(driver, () => Module.frostlumeAudio.state === 'running', 30);
            const music = await expectRunning(driver, row, ' after a key');
            const note = (await driver.run(pageState)).note;
            check(row, 'the word about sound goes once the music plays', music && note !== tapText, note);
            return { music, note: tapText };
        },
    },
    wpe: {
        launch: (address) => launchWebDriver('WPEWebDriver', {
            browserName: 'cog',
            'wpe:browserOptions': { binary: '/usr/bin/cog', args: ['--automation', '--platform=headless'] },
        }, { ...process.env, PULSE_SERVER: process.env.SOUND_SERVER }, address),
        answer: (driver) => driver.key('Return'),
        sound: async (driver, row) => ({ music: await expectRunning(driver, row) }),
    },
    // In the oldest engine, a picture the browser cannot decode and one whose header is over
    // the limits, refused before the browser sees it: a box each, and the demo goes on.
    'wpe-broken-picture': {
        launch: async () => plans.wpe.launch(await serve({ 3: 'garbage', 4: 'huge' })),
        answer: (driver) => driver.key('Escape'),
        boxes: ['Error: Failed to load data...', 'Error: Failed to load data...'],
        consoleLines: ['console: frostlume: cannot load /data/3.jpg: the browser cannot decode it',
            'console: frostlume: cannot load /data/4.jpg: picture of 16384 x 16384 pixels too large (at most '],
        sound: async () => ({}),
    },
};

async function runRow(row) {
    const plan = plans[row];
    let driver;
    try {
        driver = await plan.launch();
    } catch (failure) {
        check(row, 'the engine starts', false, String(failure.message || failure));
        return { row };
    }
    open.add(driver);
    try {
        return await playRow(row, driver, plan);
    } catch (failure) {
        check(row, 'the row runs to its end', false, String(failure.stack || failure));
        return { row };
    } finally {
        open.delete(driver);
        await driver.close();
    }
}

// Ended from outside, the browsers and drivers started go with this script.
const open = new Set();
for (const signal of ['SIGTERM', 'SIGINT'])
    process.on(signal, async () => {
        await Promise.all([...open].map((driver) => driver.close()));
        process.exit(1);
    });

const rows = (process.env.FROSTLUME_ROWS || Object.keys(plans).join(' ')).split(/\s+/).filter(Boolean);
const started = Date.now();
const results = await Promise.all(rows.map(runRow));
for (const figures of results)
    console.log(`measured: ${JSON.stringify(figures)}`);
console.log(`engines: ${rows.length} rows side by side in ${((Date.now() - started) / 1000).toFixed(0)} s`);
for (const server of servers)
    server.close();
console.log(failures ? `${failures} checks failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
