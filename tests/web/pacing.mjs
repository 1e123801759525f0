// node pacing.mjs URL: the scene's speed and the hidden tab, in Debian's chromium, headless,
// through puppeteer-core, on the site at URL (served on the loopback address).
// - At display rates of 30, 60, 120 and 144 Hz (the page's animation frames replaced by a timer
//   at that rate before it loads) the scene advances 60 frames a second of wall time: never much
//   more at any rate, about 2 frames an animation frame at 30 Hz, at most one frame drawn every
//   other animation frame at 120 Hz.
// - A second page brought to the front hides the first: its frames stop and its sound context is
//   suspended; brought back, both go on, with no burst of frames to catch up, and picture and
//   music are as far apart as before.
// Prints one "ok:" or "FAIL:" line per check with what was measured; exit status 1 when one
// failed. FROSTLUME_TEST_SLOWDOWN stretches every wait; a busy machine that cannot keep up with a
// rate draws fewer frames, which the checks allow for.
import { bound, check, closeChromium, failures, launchChromium } from './chromium.mjs';


const [url] = process.argv.slice(2);
const measureMs = 4000;


const browser = await launchChromium();

// Opens the site in a fresh context, its animation frames at `hz` (0: the browser's own), the
// question answered No; resolves once the scene has run `frames` frames.
async function openScene(hz, frames) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
    await page.evaluateOnNewDocument((rate) => {
        globalThis.frostlumeTest = { seed: 1 };
        globalThis.animationFrames = 0; // the animation frames that ran a callback
        if (!rate)
            return;
        // A display at `rate`: every period the callbacks asked for so far run, on a schedule
        // that does not drift (a late tick makes the next one come sooner).
        const period = 1000 / rate;
        let waiting = [];
        let next = performance.now() + period;
        function tick() {
            const now = performance.now();
            const callbacks = waiting;
            waiting = [];
            if (callbacks.length)
                globalThis.animationFrames++;
            for (const callback of callbacks)
                callback(now);
            next = Math.max(next + period, now);
            setTimeout(tick, next - performance.now());
        }
        setTimeout(tick, period);
        let id = 0;
        globalThis.requestAnimationFrame = function(callback) {
            waiting.push(callback);
            return ++id;
        };
        globalThis.cancelAnimationFrame = function() {};
    }, hz);
    await page.goto(url);
    await page.waitForSelector('#box[open]', { timeout: bound(120) });
    await page.keyboard.press('Escape');
    await page.waitForFunction((n) => Module.frostlumeHost && Module.frostlumeHost.frame >= n,
        { timeout: bound(300), polling: 100 }, frames);
    return { context, page, errors };
}

// The frames the scene has run, the frames drawn, the animation frames and the time, at once.
function sample(page) {
    return page.evaluate(() => ({
        frame: Module.frostlumeHost.frame,
        drawn: Module.frostlumeHost.swapTimes.length,
        animation: globalThis.animationFrames,
        at: performance.now(),
        audio: Module.frostlumeAudio ? Module.frostlumeAudio.currentTime : -1,
        audioState: Module.frostlumeAudio ? Module.frostlumeAudio.state : 'none',
        hidden: document.hidden,
    }));
}

// --- The speed at each display rate ---------------------------------------------------------
for (const hz of [30, 60, 120, 144]) {
    const row = `${hz} Hz`;
    const { context, page, errors } = await openScene(hz, 30);
    const first = await sample(page);
    await new Promise((resolve) => setTimeout(resolve, measureMs));
    const last = await sample(page);
    await context.close();
    const seconds = (last.at - first.at) / 1000;
    const speed = (last.frame - first.frame) / seconds;
    const shownRate = (last.animation - first.animation) / seconds;
    const perAnimation = (last.frame - first.frame) / (last.animation - first.animation);
    const drawnPerAnimation = (last.drawn - first.drawn) / (last.animation - first.animation);
    const figures = `${speed.toFixed(1)} frames a second, ${shownRate.toFixed(1)} animation ` +
        `frames a second, ${perAnimation.toFixed(2)} frames and ${drawnPerAnimation.toFixed(2)} ` +
        `drawn an animation frame`;
    check(`${row}: the scene advances no faster than 60 frames a second`, speed <= 63, figures);
    if (hz === 30) {
        check(`${row}: an animation frame runs the two frames due, one of them stepped unseen`,
            perAnimation >= 1.8 && perAnimation <= 4.05 && drawnPerAnimation <= 1.01, figures);
    }
    if (hz === 60) {
        check(`${row}: an animation frame runs one frame, or the frames due when it came late`,
            perAnimation >= 0.95 && perAnimation <= 4.05, figures);
    }
    if (hz >= 120 && shownRate >= 0.8 * hz) {
        check(`${row}: some animation frames show nothing new`, drawnPerAnimation <= 0.6, figures);
    }
    // The scene keeps its speed on every display that the machine keeps up with; a busy one
    // draws fewer frames and runs at most four at once, so only a pace that stopped fails here.
    check(`${row}: the scene moves on`, speed >= 5, figures);
    check(`${row}: no page error`, errors.length === 0, errors.join('; '));
}

// --- The hidden tab --------------------------------------------------------------------------
{
    const row = 'hidden tab';
    const { context, page, errors } = await openScene(0, 60);
    await page.waitForFunction(() => Module.frostlumeAudio &&
        Module.frostlumeAudio.state === 'running' && Module.frostlumeAudio.currentTime > 0.5,
        { timeout: bound(60), polling: 100 });
    // Picture against music: the scene's time less the sound context's. A machine too busy to
    // draw 15 frames a second lets the scene fall behind the music whether hidden or not: the
    // offset is compared only where the scene kept its pace before and after.
    const offset = (s) => s.frame / 60 - s.audio;
    const pace = (from, to) => (to.frame - from.frame) / ((to.at - from.at) / 1000);
    const lead = await sample(page);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const before = await sample(page);
    const other = await context.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden, { timeout: bound(30), polling: 50 });
    const hiddenAt = await sample(page);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const stillHidden = await sample(page);
    check(`${row}: the frames stop while the page is hidden`, stillHidden.hidden &&
        stillHidden.frame - hiddenAt.frame <= 1,
        `${stillHidden.frame - hiddenAt.frame} frames in 3 s hidden`);
    check(`${row}: the music pauses while the page is hidden`,
        stillHidden.audioState === 'suspended' && stillHidden.audio - hiddenAt.audio < 0.2,
        `${stillHidden.audioState}, ${(stillHidden.audio - hiddenAt.audio).toFixed(3)} s played`);
    await page.bringToFront();
    await page.waitForFunction(() => !document.hidden, { timeout: bound(30), polling: 50 });
    const shown = await sample(page);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const second = await sample(page);
    await page.waitForFunction(() => Module.frostlumeAudio.state === 'running',
        { timeout: bound(30), polling: 50 }).catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const after = await sample(page);
    const burst = (second.frame - shown.frame) / ((second.at - shown.at) / 1000);
    check(`${row}: shown again, the frames go on with no burst to catch up`,
        second.frame > shown.frame && burst <= 66, `${burst.toFixed(1)} frames a second`);
    check(`${row}: shown again, the music plays on`, after.audioState === 'running' &&
        after.audio > second.audio, after.audioState);
    const drift = offset(after) - offset(before);
    const kept = Math.min(pace(lead, before), pace(second, after));
    if (kept >= 54) {
        check(`${row}: picture and music are as far apart as before the page was hidden`,
            Math.abs(drift) <= 0.25, `${(drift * 1000).toFixed(0)} ms further apart`);
    } else {
        console.log(`note: ${row}: picture and music not compared, the scene ran ` +
            `${kept.toFixed(1)} frames a second (${(drift * 1000).toFixed(0)} ms further apart)`);
    }
    check(`${row}: no page error`, errors.length === 0, errors.join('; '));
    await context.close();
}

await closeChromium(browser);
process.exit(failures() ? 1 : 0);
