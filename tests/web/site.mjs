// node site.mjs URL REFERENCE.rgb FRAME SEED TRACK_FRAMES: plays the site at URL (served on the
// loopback address) in Debian's chromium, headless, through puppeteer-core, and checks it row by
// row: the question answered by key, the loading bar, frame FRAME of the scene against the
// desktop demo's frame of the same seed (REFERENCE: 800 x 600 RGB, bottom row first), the music
// playing and as long as the track (TRACK_FRAMES sample pairs), Escape ending it, no error in
// the console; a missing picture and missing music. Prints one "ok:" or "FAIL:" line per check;
// exit status 1 when one failed. FROSTLUME_TEST_SLOWDOWN stretches every wait.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.join(process.env.FROSTLUME_NPM_DIR, 'package.json'));
const puppeteer = require('puppeteer-core');

const [url, referencePath, frameText, seedText, trackText] = process.argv.slice(2);
const readFrame = Number(frameText);
const seed = Number(seedText);
const trackFrames = Number(trackText);
const slowdown = Number(process.env.FROSTLUME_TEST_SLOWDOWN || 1);
const bound = (seconds) => seconds * 1000 * slowdown;
const width = 800, height = 600;

// The tolerance for a frame: a mean difference of at most 1/255 over all channel values, and at
// most 0.5 % of the pixels off by more than 32 in a channel (edges rasterised differently).
const meanBound = 1.0;
const farShareBound = 0.005;

let failures = 0;
function check(what, good, detail = '') {
    console.log(`${good ? 'ok' : 'FAIL'}: ${what}${detail ? ` (${detail})` : ''}`);
    if (!good)
        failures++;
}

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'frostlume-chromium-'));
const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir,
    args: ['--headless=new', '--no-sandbox', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--disable-dev-shm-usage', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        '--autoplay-policy=no-user-gesture-required'],
});

// Opens the site in a fresh context with the test's settings and the files to refuse (404);
// collects the console's errors and the page's own failures.
async function open(settings, refused = []) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error')
            errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
    if (refused.length) {
        await page.setRequestInterception(true);
        page.on('request', (request) => {
            if (refused.some((name) => request.url().endsWith(name)))
                request.respond({ status: 404, contentType: 'text/plain', body: 'not here' });
            else
                request.continue();
        });
    }
    await page.evaluateOnNewDocument((test) => { globalThis.frostlumeTest = test; }, settings);
    await page.goto(url);
    return { context, page, errors };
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
    try {
        await page.waitForSelector('body[data-ended]', { timeout: bound(60) });
    } catch (timeout) {
        check(`${row}: Escape ends the demo`, false, 'the page never said it ended');
        return;
    }
    const ended = await page.evaluate(() => ({
        message: document.getElementById('message').textContent,
        status: document.body.dataset.exitStatus,
        again: !document.getElementById('again').hidden,
        canvas: !document.getElementById('canvas').hidden,
        audio: Module.frostlumeAudio ? Module.frostlumeAudio.state : 'none',
    }));
    check(`${row}: Escape ends the demo with status 27, the page says so and offers to start again`,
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
    const own = errors.filter((text) => !/Failed to load resource.*404/.test(text));
    check(`${row}: the console says which file and why, and nothing else`,
        own.length === 1 && own[0] === expected.line, own.join(' | '));
    await endWithEscape(page, row);
    await context.close();
}

await browser.close();
fs.rmSync(userDataDir, { recursive: true, force: true });
console.log(failures ? `${failures} checks failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
