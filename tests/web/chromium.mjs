// What the tests that drive Debian's chromium share: puppeteer-core from $FROSTLUME_NPM_DIR
// (tests/web/install-puppeteer.sh puts it there), the browser started headless with SwiftShader
// for WebGL and sound allowed without a gesture, in a profile folder of its own; the waits'
// bounds and the checks' "ok:"/"FAIL:" lines.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.join(process.env.FROSTLUME_NPM_DIR, 'package.json'));
export const puppeteer = require('puppeteer-core');

// A wait's bound in milliseconds: SECONDS stretched by FROSTLUME_TEST_SLOWDOWN.
const slowdown = Number(process.env.FROSTLUME_TEST_SLOWDOWN || 1);
export const bound = (seconds) => seconds * 1000 * slowdown;

// check(WHAT, GOOD, DETAIL) prints one "ok:" or "FAIL:" line; failures() counts the FAIL lines.
let failed = 0;
export function check(what, good, detail = '') {
    console.log(`${good ? 'ok' : 'FAIL'}: ${what}${detail ? ` (${detail})` : ''}`);
    if (!good)
        failed++;
}
export const failures = () => failed;

// Starts chromium; closeChromium(browser) ends it and removes its profile.
export async function launchChromium() {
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
    browser.frostlumeProfile = userDataDir;
    return browser;
}

export async function closeChromium(browser) {
    await browser.close();
    fs.rmSync(browser.frostlumeProfile, { recursive: true, force: true });
}
