// Plays a film in Debian's headless chromium and seeks it: usage
// node seek_film.mjs FILM SECONDS... (puppeteer-core from $FROSTLUME_NPM_DIR). The film is served
// on the loopback address with byte ranges, as a web server does (without them nothing seeks).
// It prints "duration D", then for each moment "seeked S: at T, mean M" with the time reached
// and the mean of the frame drawn to a canvas there (0 to 255); it ends with status 1 and says
// why when the element fails or a seek does not end.
import fs from 'node:fs';
import http from 'node:http';
import { launchChromium, closeChromium } from '../web/chromium.mjs';

const [film, ...moments] = process.argv.slice(2);

// The film at /film, whole or a byte range of it.
const server = http.createServer((request, response) => {
    const size = fs.statSync(film).size;
    const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range || '');
    if (request.url !== '/film') {
        response.writeHead(200, {'Content-Type': 'text/html'});
        response.end('<!DOCTYPE html><title>film</title>');
        return;
    }
    const type = film.endsWith('.mp4') ? 'video/mp4' : film.endsWith('.webm') ? 'video/webm'
                                                                             : 'video/x-matroska';
    if (!range) {
        response.writeHead(200, {'Content-Type': type, 'Content-Length': size, 'Accept-Ranges': 'bytes'});
        fs.createReadStream(film).pipe(response);
        return;
    }
    const start = range[1] ? Number(range[1]) : Math.max(0, size - Number(range[2]));
    const end = range[1] && range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
    response.writeHead(206, {'Content-Type': type, 'Content-Length': end - start + 1,
        'Content-Range': `bytes ${start}-${end}/${size}`, 'Accept-Ranges': 'bytes'});
    fs.createReadStream(film, {start, end}).pipe(response);
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const url = `http://127.0.0.1:${server.address().port}/film`;

const browser = await launchChromium();
let status = 0;
try {
    const page = await browser.newPage();
    // A page of the film's own origin, so that its frames may be read back.
    await page.goto(new URL('/', url).href);
    const result = await page.evaluate(async (source, times) => {
        document.body.innerHTML = '<video muted preload="auto"></video><canvas></canvas>';
        const video = document.querySelector('video');
        const canvas = document.querySelector('canvas');
        const lines = [];
        const failed = () => video.error ? `element failed: ${video.error.code} ${video.error.message}` : '';
        await new Promise((done) => {
            video.onloadeddata = done;
            video.onerror = done;
            video.src = source;
        });
        if (failed())
            return {lines, error: failed()};
        lines.push(`duration ${video.duration}`);
        if (!video.videoWidth)
            return {lines, error: 'no picture: the browser does not decode its video'};
        for (const moment of times) {
            const seeked = await new Promise((done) => {
                const timer = setTimeout(() => done(false), 60000);
                video.onseeked = () => { clearTimeout(timer); done(true); };
                video.onerror = () => { clearTimeout(timer); done(false); };
                video.currentTime = Number(moment);
            });
            if (!seeked || failed())
                return {lines, error: failed() || `the seek to ${moment} s did not end`};
            canvas.width = video.videoWidth;
            canvas.height = video.videoHeight;
            const context = canvas.getContext('2d');
            context.drawImage(video, 0, 0);
            const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
            let sum = 0;
            for (let i = 0; i < pixels.length; i += 4)
                sum += (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3;
            lines.push(`seeked ${moment}: at ${video.currentTime.toFixed(3)}, mean ${(sum / (pixels.length / 4)).toFixed(1)}`);
        }
        return {lines, error: failed()};
    }, url, moments);
    for (const line of result.lines)
        console.log(line);
    if (result.error) {
        console.log(`error: ${result.error}`);
        status = 1;
    }
} finally {
    await closeChromium(browser);
    server.close();
    }
process.exit(status);
