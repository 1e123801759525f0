// node frame.mjs BASE_URL FRAMES: the browser's frame against its floor, in headless chromium
// with swiftshader and no frame-rate limit, in alternating turns: the floor page (a WebGL canvas
// cleared once per animation frame) and the demo's site (the scene, seed fixed, the question
// answered No, a frame per animation frame: unpaced), each free-running and with every frame
// drawn to its end before the next one (a one-pixel read). Prints the median frame time of each
// (the intervals between frames, after a warm-up), and the demo's own time per frame in the wasm
// (from resuming after one frame to handing over the next: the scene, the GL layer and the calls
// into WebGL).
import path from 'node:path';
import fs from 'node:fs';
import os from 'node:os';
import { createRequire } from 'node:module';

const require = createRequire(path.join(process.env.FROSTLUME_NPM_DIR, 'package.json'));
const puppeteer = require('puppeteer-core');
const [base, framesText, roundsText] = process.argv.slice(2);
const frames = Number(framesText || 300);
const rounds = Number(roundsText || 3);
const warmUp = 30;

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const p95 = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted.length ? sorted[Math.floor(sorted.length * 0.95)] : NaN;
};
const intervals = (times) => times.slice(1).map((t, i) => t - times[i]);

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'frostlume-bench-chromium-'));
const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, userDataDir,
    args: ['--headless=new', '--no-sandbox', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--disable-dev-shm-usage', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        '--autoplay-policy=no-user-gesture-required', '--disable-frame-rate-limit',
        '--disable-gpu-vsync'],
});

async function floorTurn(finish) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(`${base}floor.html${finish ? '?finish' : ''}`);
    await page.waitForFunction((n) => globalThis.floorTimes && floorTimes.length >= n,
        { timeout: 600000, polling: 200 }, warmUp + frames + 1);
    const times = await page.evaluate(() => floorTimes.slice());
    await context.close();
    return intervals(times.slice(warmUp, warmUp + frames + 1));
}

async function demoTurn(finish) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.evaluateOnNewDocument((finishFrames) => {
        globalThis.frostlumeTest = { seed: 1, finishFrames, unpaced: true };
    }, finish);
    await page.goto(`${base}site/`);
    await page.waitForSelector('#box[open]', { timeout: 600000 });
    await page.keyboard.press('Escape');
    await page.waitForFunction((n) => Module.frostlumeHost && Module.frostlumeHost.frame >= n,
        { timeout: 600000, polling: 200 }, warmUp + frames + 1);
    const host = await page.evaluate(() => ({
        swaps: Module.frostlumeHost.swapTimes.slice(), work: Module.frostlumeHost.workTimes.slice() }));
    await context.close();
    return {
        frame: intervals(host.swaps.slice(warmUp, warmUp + frames + 1)),
        work: host.work.slice(warmUp + 1, warmUp + frames + 1),
    };
}

const results = {};
for (const finish of [false, true]) {
    const floor = [], demo = [], work = [];
    for (let round = 0; round < rounds; round++) {
        floor.push(...await floorTurn(finish));
        const turn = await demoTurn(finish);
        demo.push(...turn.frame);
        work.push(...turn.work);
    }
    results[finish ? 'finished' : 'free'] = { floor, demo, work };
}
await browser.close();
fs.rmSync(userDataDir, { recursive: true, force: true });
const line = (name, values) => console.log(
    `${name.padEnd(16)}${String(values.length).padStart(7)}${median(values).toFixed(2).padStart(13)}` +
    `${p95(values).toFixed(2).padStart(10)}`);
console.log(`${rounds} turns each of ${frames} frames after ${warmUp}, alternating; milliseconds`);
console.log('free: frames as the browser shows them; finished: each drawn to its end before the next');
console.log('frame            frames  median (ms)       p95');
for (const mode of ['free', 'finished']) {
    line(`floor ${mode}`, results[mode].floor);
    line(`demo ${mode}`, results[mode].demo);
    line(`wasm ${mode}`, results[mode].work);
}
for (const mode of ['free', 'finished'])
    console.log(`demo - floor, ${mode}: ` +
        `${(median(results[mode].demo) - median(results[mode].floor)).toFixed(2)} ms`);
