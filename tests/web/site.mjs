// node site.mjs URL REFERENCE.rgb FRAME SEED TRACK_FRAMES: plays the site at URL (served on the
// loopback address by scripts/serve-web.sh) in Debian's chromium, headless, through
// puppeteer-core, and checks it row by row: the question answered by key, the loading bar, frame
// FRAME of the scene against the desktop demo's frame of the same seed (REFERENCE: 800 x 600 RGB,
// bottom row first), the music playing and as long as the track (TRACK_FRAMES sample pairs),
// Escape ending it, no error in the console; a missing picture and missing music; the fit on
// phones (touch, portrait and landscape) and in a small window, the touch controls, fullscreen
// through the prefixed API or none, the page's messages for no WebGL and a missing program, the
// share arrived on a slow link, and what the server sends (hashed names, compressed copies).
// Prints one "ok:" or "FAIL:" line per check and "measured:" lines; exit status 1 when one
// failed. FROSTLUME_TEST_SLOWDOWN stretches every wait.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import zlib from 'node:zlib';
import { bound, check, closeChromium, failures, launchChromium } from './chromium.mjs';


const [url, referencePath, frameText, seedText, trackText] = process.argv.slice(2);
const readFrame = Number(frameText);
const seed = Number(seedText);
const trackFrames = Number(trackText);
const width = 800, height = 600;

// The tolerance for a frame: a mean difference of at most 1/255 over all channel values, and at
// most 0.5 % of the pixels off by more than 32 in a channel (edges rasterised differently).
const meanBound = 1.0;
const farShareBound = 0.005;


const browser = await launchChromium();

// Opens the site in a fresh context with the test's settings and the files to refuse (404: the
// names the program knows them by, "data/3.jpg", whatever the hash in the site's name);
// collects the console's errors and the page's own failures. before(page) runs first: the
// viewport, a stand-in for a browser's part, a throttled link.
async function open(settings, refused = [], before = async () => {}) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await before(page);
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error')
            errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
    if (refused.length) {
        await page.setRequestInterception(true);
        page.on('request', (request) => {
            const file = new URL(request.url()).pathname.replace(/\.[0-9a-f]{16}(\.\w+)$/, '$1');
            if (refused.some((name) => file.endsWith(`/${name}`)))
                request.respond({ status: 404, contentType: 'text/plain', body: 'not here' });
            else
                request.continue();
        });
    }
    await page.evaluateOnNewDocument((test) => {
        globalThis.frostlumeTest = test;
        // watchLoading: each loading screen read from the canvas as it is presented (the page
        // asks for the next animation frame right after drawing one, before the browser shows
        // it), until the scene's frames start counting: the white pixels of the row through the
        // middle of the bar, and whether the ground above it is the loading screen's blue.
        if (test.watchLoading) {
            const ask = window.requestAnimationFrame.bind(window);
            window.requestAnimationFrame = (callback) => {
                const host = globalThis.Module && Module.frostlumeHost;
                if (host && !host.counting) {
                    const gl = document.getElementById('canvas').getContext('webgl');
                    const row = new Uint8Array(800 * 4);
                    gl.readPixels(0, 37, 800, 1, gl.RGBA, gl.UNSIGNED_BYTE, row);
                    let white = 0;
                    for (let x = 0; x < 800; x++)
                        if (row[4 * x] >= 250 && row[4 * x + 1] >= 250 && row[4 * x + 2] >= 250)
                            white++;
                    const ground = new Uint8Array(4);
                    gl.readPixels(400, 300, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, ground);
                    const blue = Math.abs(ground[0] - 36) <= 2 && Math.abs(ground[1] - 66) <= 2 &&
                        ground[2] >= 253;
                    (test.loadingBars = test.loadingBars || []).push({ white, ground: blue });
                }
                return ask(callback);
            };
        }
        // A promise left rejected is a fault even when the page handles the event: some engines
        // report it as an uncaught exception all the same.
        window.addEventListener('unhandledrejection', (event) => console.error(
            `unhandled rejection: ${event.reason && (event.reason.name || event.reason)}`));
    }, settings);
    await page.goto(url);
    return { context, page, errors };
}

// The page's own lines of the console: the browser's line for a refused file left out.
function ownErrors(errors) {
    return errors.filter((text) => !/Failed to load resource.*404/.test(text));
}

// Waits for the page's dialog; its caption, text and buttons.
async function waitForBox(page) {
    await page.waitForSelector('#box[open]', { timeout: bound(120) });
    return page.$eval('#box', (box) => ({
        caption: box.querySelector('.caption').textContent,
        text: box.querySelector('.text').textContent,
        buttons: [...box.querySelectorAll('button')].map((b) => b.textContent).join('/'),
    }));
}

async function waitForFrames(page, count) {
    await page.waitForFunction((n) => Module.frostlumeHost && Module.frostlumeHost.frame >= n,
        { timeout: bound(300), polling: 100 }, count);
}

// Escape ends the demo: the page says so, the music stops, the exit status is 27.
async function endWithEscape(page, row) {
    await page.keyboard.press('Escape');
    await expectEnding(page, row, 'Escape');
}

// The ending that how (Escape, "End", ...) made: the page says so, the music stops, 27.
async function expectEnding(page, row, how) {
    try {
        await page.waitForSelector('body[data-ended]', { timeout: bound(60) });
    } catch (timeout) {
        check(`${row}: ${how} ends the demo`, false, 'the page never said it ended');
        return;
    }
    const ended = await page.evaluate(() => ({
        message: document.getElementById('message').textContent,
        status: document.body.dataset.exitStatus,
        again: !document.getElementById('again').hidden,
        canvas: !document.getElementById('canvas').hidden,
        audio: Module.frostlumeAudio ? Module.frostlumeAudio.state : 'none',
    }));
    check(`${row}: ${how} ends the demo with status 27, the page says so and offers to start again`,
        ended.status === '27' && ended.message === 'Frostlume has ended.' && ended.again &&
        !ended.canvas, JSON.stringify(ended));
    // close() resolves a moment later: the context is closing or closed, no longer running.
    check(`${row}: the music stops`, ended.audio !== 'running', `audio ${ended.audio}`);
}

// --- The whole run: question, loading bar, frame k, music, Escape, a clean console ------------
{
    const row = 'run';
    const { context, page, errors } =
        await open({ seed, readFrame, watchLoading: true });
    const box = await waitForBox(page);
    check(`${row}: the question "Fullscreen?" is asked in a page dialog`,
        box.caption === 'FullScreen?' && box.text === 'Fullscreen?' && box.buttons === 'Yes/No',
        JSON.stringify(box));
    await page.keyboard.press('Enter'); // Yes: fullscreen, the canvas scaled with its aspect kept
    await waitForFrames(page, readFrame + 1);
    const state = await page.evaluate(() => ({
        fullscreen: document.fullscreenElement ? document.fullscreenElement.id : '',
        fit: getComputedStyle(document.getElementById('canvas')).objectFit,
        canvas: [document.getElementById('canvas').width, document.getElementById('canvas').height],
        bars: globalThis.frostlumeTest.loadingBars,
        audio: Module.frostlumeAudio && Module.frostlumeAudio.state,
        rate: Module.frostlumeAudio && Module.frostlumeAudio.sampleRate,
        sample: Module.frostlumeSample && Module.frostlumeSample.length,
        looping: !!(Module.frostlumeSource && Module.frostlumeSource.loop),
        boxOpen: document.getElementById('box').open,
    }));
    check(`${row}: Return answers Yes: the canvas goes fullscreen, scaled with its aspect kept`,
        state.fullscreen === 'canvas' && state.fit === 'contain' && !state.boxOpen,
        JSON.stringify({ fullscreen: state.fullscreen, fit: state.fit }));
    check(`${row}: the canvas is 800 x 600`, state.canvas[0] === 800 && state.canvas[1] === 600);
    // Each bar: the white pixels of the row through the middle of the bar, on the blue ground.
    const bars = state.bars || [];
    const fills = bars.map((bar) => bar.white);
    const grows = fills.length === 6 && fills.every((v, i) => i === 0 || v > fills[i - 1]);
    check(`${row}: the loading bar appears at its six stages on the blue ground and fills up`,
        grows && bars.every((bar) => bar.ground) && fills[5] >= 605 && fills[0] <= 6,
        `white pixels ${JSON.stringify(fills)}`);
    check(`${row}: the music plays, looping, as long as the track`,
        state.audio === 'running' && state.rate === 44100 && state.looping &&
        state.sample === trackFrames,
        `${state.audio}, ${state.rate} Hz, ${state.sample} of ${trackFrames} sample pairs, ` +
        `looping ${state.looping}`);

    // Frame k against the desktop demo's frame k for the same seed.
    const pixels = Buffer.from(await page.evaluate(() =>
        btoa(Array.from(globalThis.frostlumeTest.pixels, (b) => String.fromCharCode(b)).join(''))),
        'base64');
    const reference = fs.readFileSync(referencePath);
    let sum = 0, far = 0;
    for (let p = 0; p < width * height; p++) {
        let worst = 0;
        for (let c = 0; c < 3; c++) {
            const d = Math.abs(pixels[4 * p + c] - reference[3 * p + c]);
            sum += d;
            worst = Math.max(worst, d);
        }
        if (worst > 32)
            far++;
    }
    const mean = sum / (width * height * 3);
    const farShare = far / (width * height);
    check(`${row}: frame ${readFrame} matches the desktop demo's within mean 1/255 and 0.5 % far`,
        pixels.length === width * height * 4 && mean <= meanBound && farShare <= farShareBound,
        `mean difference ${mean.toFixed(3)}/255, ${far} pixels (${(100 * farShare).toFixed(3)} %) ` +
        `off by more than 32`);
    if (process.env.FROSTLUME_WEB_FRAME_OUT)
        fs.writeFileSync(process.env.FROSTLUME_WEB_FRAME_OUT, pixels);

    await endWithEscape(page, row);
    check(`${row}: no error in the console`, errors.length === 0, errors.join(' | '));
    await context.close();
}

// --- A missing picture: its box, loading goes on; missing music: silence, no box --------------
const missing = [
    {
        row: 'missing picture', refused: 'data/3.jpg', box: true,
        line: 'frostlume: cannot load /data/3.jpg: No such file or directory', music: true,
    },
    {
        row: 'missing music', refused: 'data/namaste.mp3', box: false,
        line: 'frostlume: cannot load /data/namaste.mp3: No such file or directory', music: false,
    },
];
for (const expected of missing) {
    const row = expected.row;
    const { context, page, errors } = await open({ seed }, [expected.refused]);
    await waitForBox(page);
    await page.keyboard.press('Escape'); // No: in the page, not fullscreen
    if (expected.box) {
        const box = await waitForBox(page);
        check(`${row}: one "Failed to load data..." box, caption "Error", OK`,
            box.caption === 'Error' && box.text === 'Failed to load data...' &&
            box.buttons === 'OK', JSON.stringify(box));
        await page.keyboard.press('Enter');
    }
    await waitForFrames(page, 10);
    const state = await page.evaluate(() => ({
        boxOpen: document.getElementById('box').open,
        fullscreen: !!document.fullscreenElement,
        playing: !!Module.frostlumeSource,
    }));
    check(`${row}: the demo runs on, windowed, with no further box`,
        !state.boxOpen && !state.fullscreen, JSON.stringify(state));
    check(`${row}: ${expected.music ? 'the music plays' : 'silence'}`,
        state.playing === expected.music);
    const own = ownErrors(errors);
    check(`${row}: the console says which file and why, and nothing else`,
        own.length === 1 && own[0] === expected.line, own.join(' | '));
    await endWithEscape(page, row);
    await context.close();
}

// --- Fit: the largest 4:3 picture the visible page holds, whole, on phones and in a window ----
// What the canvas covers of the visual viewport (what the viewer sees, in CSS px), the page's
// scroll extents and the drawing buffer.
function measureFit(page) {
    return page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const box = canvas.getBoundingClientRect();
        const view = globalThis.visualViewport;
        const scroller = document.scrollingElement;
        return {
            view: [view.width, view.height, view.scale],
            box: [box.left - view.offsetLeft, box.top - view.offsetTop, box.width, box.height],
            scroll: [scroller.scrollWidth - window.innerWidth, scroller.scrollHeight - window.innerHeight],
            buffer: [canvas.width, canvas.height],
        };
    });
}

function checkFit(row, fit) {
    const [vw, vh, scale] = fit.view;
    const [x, y, w, h] = fit.box;
    const inside = x >= -0.5 && y >= -0.5 && x + w <= vw + 0.5 && y + h <= vh + 0.5;
    const largest = Math.abs(w - vw) <= 1 || Math.abs(h - vh) <= 1;
    const aspect = Math.abs(w * 3 - h * 4) <= 4;
    check(`${row}: the whole picture is shown at the largest 4:3 size the page holds, unscrolled`,
        inside && largest && aspect && scale === 1 && fit.scroll[0] <= 0 && fit.scroll[1] <= 0 &&
        fit.buffer[0] === 800 && fit.buffer[1] === 600,
        `viewport ${vw} x ${vh} at scale ${scale}, picture ${w.toFixed(1)} x ${h.toFixed(1)} at ` +
        `(${x.toFixed(1)}, ${y.toFixed(1)}), overflow ${fit.scroll.join(' x ')}, buffer ` +
        fit.buffer.join(' x '));
}

// The centre of an element and its height in CSS px, null when it is not shown.
function place(page, selector) {
    return page.$eval(selector, (element) => {
        const box = element.getBoundingClientRect();
        return box.width && box.height ?
            { x: box.left + box.width / 2, y: box.top + box.height / 2, height: box.height } : null;
    });
}

async function tap(page, selector) {
    const at = await place(page, selector);
    await page.touchscreen.tap(at.x, at.y);
}

async function waitForControls(page, shown) {
    await page.waitForFunction((wanted) => document.getElementById('controls').hidden !== wanted,
        { timeout: bound(30), polling: 100 }, shown);
}

const phone = { deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const viewports = [
    { row: 'phone portrait', viewport: { width: 390, height: 844, ...phone }, touch: 'end' },
    {
        row: 'phone landscape', viewport: { width: 844, height: 390, isLandscape: true, ...phone },
        touch: 'fullscreen',
    },
    { row: 'window 640 x 480', viewport: { width: 640, height: 480 } },
];
for (const { row, viewport, touch } of viewports) {
    const { context, page, errors } =
        await open({ seed }, [], (page) => page.setViewport(viewport));
    await waitForBox(page);
    if (touch) {
        const heights = await page.$$eval('#box button',
            (buttons) => buttons.map((button) => button.getBoundingClientRect().height));
        check(`${row}: the dialog's buttons are at least 44 CSS px high`,
            heights.length === 2 && heights.every((h) => h >= 44), heights.join(', '));
        await tap(page, '#box button:last-child'); // No
    } else {
        await page.keyboard.press('Escape');
    }
    await waitForFrames(page, 3);
    const fit = await measureFit(page);
    checkFit(row, fit);
    console.log(`measured: ${row}: picture ${fit.box[2].toFixed(1)} x ${fit.box[3].toFixed(1)} ` +
        `CSS px in a visible ${fit.view[0]} x ${fit.view[1]}`);
    if (touch) {
        await tap(page, '#canvas');
        await waitForControls(page, true);
        const controls = [await place(page, '#fullscreen'), await place(page, '#end')];
        check(`${row}: a tap on the picture shows "Fullscreen" and "End", at least 44 CSS px high`,
            controls.every((c) => c && c.height >= 44), JSON.stringify(controls));
    }
    if (touch === 'end') {
        let gone = true;
        try {
            await waitForControls(page, false);
        } catch (timeout) {
            gone = false;
        }
        check(`${row}: the controls go away after a few seconds`, gone);
        await tap(page, '#canvas');
        await waitForControls(page, true);
        await tap(page, '#end');
        await expectEnding(page, row, '"End"');
        await tap(page, '#again');
        const box = await waitForBox(page);
        check(`${row}: "Start again" starts it again`, box.text === 'Fullscreen?',
            JSON.stringify(box));
    } else if (touch === 'fullscreen') {
        // Fullscreen by touch; left the browser's way after a touch (its gesture; here the page's
        // own exit), the demo plays on in the page.
        const fullscreen = () => page.waitForFunction(
            () => document.fullscreenElement === document.getElementById('canvas'),
            { timeout: bound(30), polling: 100 });
        await tap(page, '#fullscreen');
        await fullscreen();
        await page.evaluate(() => document.exitFullscreen());
        const before = await page.evaluate(() => Module.frostlumeHost.frame);
        await waitForFrames(page, before + 10);
        const after = await page.evaluate(() => ({
            ended: !!document.body.dataset.ended, fullscreen: !!document.fullscreenElement,
        }));
        check(`${row}: fullscreen by touch; left by the browser's way, the demo plays on in the page`,
            !after.ended && !after.fullscreen, JSON.stringify(after));
        checkFit(`${row}, back from fullscreen`, await measureFit(page));
        await endWithEscape(page, row);
    } else {
        await endWithEscape(page, row);
    }
    check(`${row}: no error in the console`, errors.length === 0, errors.join(' | '));
    await context.close();
}

// --- Fullscreen left by a key the browser takes for itself (Firefox's Escape: the page sees
// neither its press nor its release; here the page's own exit after the answer by key) -----------
{
    const row = 'fullscreen left by a key';
    const { context, page, errors } = await open({ seed });
    await waitForBox(page);
    await page.keyboard.press('Enter'); // Yes
    await waitForFrames(page, 5);
    await page.evaluate(() => document.exitFullscreen());
    await expectEnding(page, row, 'leaving fullscreen by a key');
    check(`${row}: no error in the console`, errors.length === 0, errors.join(' | '));
    await context.close();
}

// --- Fullscreen through the prefixed API alone, and none at all --------------------------------
const fullscreenApis = [
    {
        row: 'prefixed fullscreen', remove: ['requestFullscreen'],
        expect: 'the canvas goes fullscreen through the prefixed API',
    },
    {
        row: 'no fullscreen', remove: ['requestFullscreen', 'webkitRequestFullscreen'],
        expect: 'the page says "Fullscreen is not available here" and plays the demo in the page',
    },
];
for (const { row, remove, expect } of fullscreenApis) {
    const { context, page, errors } = await open({ seed }, [], (page) =>
        page.evaluateOnNewDocument((names) => {
            for (const name of names)
                delete Element.prototype[name];
            if (names.includes('requestFullscreen')) {
                delete Document.prototype.exitFullscreen;
                delete Document.prototype.fullscreenElement;
            }
        }, remove));
    await waitForBox(page);
    await page.keyboard.press('Enter'); // Yes
    await waitForFrames(page, 5);
    const state = await page.evaluate(() => ({
        prefixed: document.webkitFullscreenElement ? document.webkitFullscreenElement.id : '',
        note: document.getElementById('note').hidden ? '' : document.getElementById('note').textContent,
        boxOpen: document.getElementById('box').open,
    }));
    const good = row === 'no fullscreen' ?
        state.note === 'Fullscreen is not available here' && !state.prefixed && !state.boxOpen :
        state.prefixed === 'canvas' && !state.note && !state.boxOpen;
    check(`${row}: Yes: ${expect}`, good, JSON.stringify(state));
    if (row === 'no fullscreen')
        checkFit(row, await measureFit(page));
    await endWithEscape(page, row);
    const left = await page.evaluate(() => !document.webkitFullscreenElement);
    check(`${row}: no error in the console, nothing left fullscreen`, errors.length === 0 && left,
        errors.join(' | '));
    await context.close();
}

// --- Failures: a message and a way to start again ---------------------------------------------
const pageFailures = [
    {
        row: 'no WebGL', message: 'This browser has no WebGL',
        before: (page) => page.evaluateOnNewDocument(() => {
            const original = HTMLCanvasElement.prototype.getContext;
            HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
                return /webgl/.test(kind) ? null : original.call(this, kind, ...rest);
            };
        }),
    },
    { row: 'missing program', refused: ['frostlume.wasm'], message: 'could not fetch frostlume.wasm (404)' },
    {
        // A failure in a wait of the program's (here the first frame's) reaches the page.
        row: 'failure while it runs', answer: true, failing: true,
        message: 'Frostlume stopped: no animation frames here',
        before: (page) => page.evaluateOnNewDocument(() => {
            window.requestAnimationFrame = () => { throw new Error('no animation frames here'); };
        }),
    },
];
for (const failure of pageFailures) {
    const row = failure.row;
    const { context, page, errors } = await open({ seed }, failure.refused, failure.before);
    if (failure.answer) {
        await waitForBox(page);
        await page.keyboard.press('Escape');
    }
    await page.waitForSelector('body[data-ended]', { timeout: bound(60) });
    const state = await page.evaluate(() => ({
        message: document.getElementById('message').textContent,
        again: !document.getElementById('again').hidden,
        asked: document.getElementById('box').open,
    }));
    check(`${row}: the page says "${failure.message}" and offers to start again`,
        state.message.includes(failure.message) && state.again && !state.asked, JSON.stringify(state));
    if (!failure.failing)
        check(`${row}: no error in the console`, ownErrors(errors).length === 0, errors.join(' | '));
    await context.close();
}

// --- A slow link (1.6 Mbit/s): the share arrived from the first byte, then the question --------
{
    const row = 'slow link';
    const { context, page, errors } = await open({ seed }, [], async (page) => {
        const link = await page.createCDPSession();
        await link.send('Network.enable');
        await link.send('Network.emulateNetworkConditions', {
            offline: false, latency: 40, downloadThroughput: 200000, uploadThroughput: 200000,
        });
        // What the page says while it loads, each new text with its time.
        await page.evaluateOnNewDocument(() => {
            const seen = globalThis.frostlumeSeen = [];
            const look = () => {
                const message = document.getElementById('message');
                const text = message && !document.getElementById('status').hidden ?
                    message.textContent : '';
                if (text && (!seen.length || seen[seen.length - 1].text !== text))
                    seen.push({ text, at: performance.now() });
                if (!(document.getElementById('box') || {}).open)
                    setTimeout(look, 20);
            };
            look();
        });
    });
    await waitForBox(page);
    const asked = await page.evaluate(() => performance.now());
    await page.keyboard.press('Escape');
    await waitForFrames(page, 1);
    const seen = await page.evaluate(() => globalThis.frostlumeSeen);
    const shares = seen.map((s) => /^Fetching Frostlume… (\d+) %$/.exec(s.text))
        .filter(Boolean).map((m) => Number(m[1]));
    const rising = shares.every((v, i) => i === 0 || v > shares[i - 1]);
    check(`${row}: the page shows the share arrived, from 0 % up, before the question`,
        shares.length >= 5 && shares[0] === 0 && shares[shares.length - 1] >= 99 && rising,
        `${shares.length} steps: ${shares.slice(0, 3).join(', ')} ... ${shares.slice(-2).join(', ')}`);
    const firstFrame = await page.evaluate(() => Module.frostlumeHost.swapTimes[0]);
    console.log(`measured: ${row}: the question at ${(asked / 1000).toFixed(1)} s, the first frame ` +
        `of the scene at ${(firstFrame / 1000).toFixed(1)} s after navigation`);
    await endWithEscape(page, row);
    check(`${row}: no error in the console`, errors.length === 0, errors.join(' | '));
    await context.close();
}

// --- Delivery: hashed names, compressed copies, types and caching, bytes over the wire --------
{
    const row = 'delivery';
    const get = (name, encoding) => new Promise((resolve, reject) => {
        http.get(new URL(name, url), { headers: { 'Accept-Encoding': encoding } }, (response) => {
            const parts = [];
            response.on('data', (part) => parts.push(part));
            response.on('end', () => resolve({ headers: response.headers, body: Buffer.concat(parts) }));
        }).on('error', reject);
    });
    const decode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync };
    const types = { html: 'text/html', js: 'text/javascript', wasm: 'application/wasm',
        jpg: 'image/jpeg', mp3: 'audio/mpeg', bin: 'application/octet-stream' };
    const page = (await get('', '')).body.toString();
    const files = JSON.parse(/const siteFiles = (\{[\s\S]*?\});/.exec(page)[1]);
    const wire = { identity: 0, gzip: 0, br: 0 };
    const faults = [];
    for (const [name, entry] of [['index.html', { path: '' }], ...Object.entries(files)]) {
        const plain = await get(entry.path, '');
        const hash = crypto.createHash('sha256').update(plain.body).digest('hex').slice(0, 16);
        const kind = name.split('.').pop();
        if (name !== 'index.html' && (entry.path !== name.replace(/\.(\w+)$/, `.${hash}.$1`) ||
            entry.size !== plain.body.length))
            faults.push(`${name}: named ${entry.path}, ${entry.size} bytes, content ${hash}`);
        const caching = plain.headers['cache-control'] || '';
        if (name === 'index.html' ? caching !== 'no-cache' : !/max-age=31536000.*immutable/.test(caching))
            faults.push(`${name}: Cache-Control ${caching}`);
        if (!(plain.headers['content-type'] || '').startsWith(types[kind]))
            faults.push(`${name}: Content-Type ${plain.headers['content-type']}`);
        wire.identity += plain.body.length;
        for (const encoding of ['gzip', 'br']) {
            const sent = await get(entry.path, encoding);
            const used = sent.headers['content-encoding'];
            const compressible = !['jpg', 'mp3'].includes(kind);
            if (used !== (compressible ? encoding : undefined) || sent.headers.vary !== 'Accept-Encoding')
                faults.push(`${name}: asked for ${encoding}, Content-Encoding ${used}`);
            else if (used && !decode[used](sent.body).equals(plain.body))
                faults.push(`${name}: its ${encoding} copy is not its content`);
            wire[encoding] += sent.body.length;
        }
    }
    check(`${row}: every file named by its hash, sent compressed where asked, typed and cached`,
        faults.length === 0 && Object.keys(files).length === 12, faults.join('; '));
    console.log(`measured: ${row}: ${wire.identity} bytes as they are, ${wire.gzip} with gzip, ` +
        `${wire.br} with brotli`);
}

await closeChromium(browser);
console.log(failures() ? `${failures()} checks failed` : 'all checks passed');
process.exit(failures() ? 1 : 0);
