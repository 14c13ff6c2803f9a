// How long the page takes from a local server to its first screen (the file menu): navigation
// start to the first frame the program shows, with the browser's cache off, over ten fresh
// pages. The goal is under a second. Run with `npm run bench` after building build-web/.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const WEB_DIR = process.env.LUMO_WEB_DIR || path.join(ROOT, 'build-web/web');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const ROUNDS = 10;
const CONTENT_TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://localhost').pathname) || 'index.html';
    const file = path.join(WEB_DIR, name);
    if (!fs.existsSync(file)) {
        response.writeHead(404);
        response.end();
        return;
    }
    response.writeHead(200, { 'Content-Type': CONTENT_TYPES[path.extname(name)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/index.html`;

const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0)
    args.push('--no-sandbox');
const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, args,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'lumo-web-bench-')),
});
const times = [];
for (let round = 0; round < ROUNDS; round++) {
    const page = await browser.newPage();
    await page.setCacheEnabled(false);
    await page.goto(url);
    await page.waitForFunction(() => window.lumoPage && lumoPage.firstFrameMs !== null);
    times.push(await page.evaluate(() => lumoPage.firstFrameMs));
    await page.close();
}
await browser.close();
server.close();
times.sort((a, b) => a - b);
const bytes = ['lumo.js', 'lumo.wasm', 'lumo.data', 'lumo_page.js', 'index.html']
    .map((name) => fs.statSync(path.join(WEB_DIR, name)).size).reduce((a, b) => a + b);
console.log(`first screen after ${times[Math.floor(ROUNDS / 2)].toFixed(0)} ms (median of ${ROUNDS}; ` +
    `fastest ${times[0].toFixed(0)}, slowest ${times[ROUNDS - 1].toFixed(0)}); ${bytes} bytes in all`);
