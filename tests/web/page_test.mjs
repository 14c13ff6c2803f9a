// The browser build in headless Chromium: after the same keys the canvas holds exactly the
// pixels of the native headless shot, picked files join the menu, saves arrive as downloads with
// the native save's bytes when the visitor typed them (never for an address's key script), and
// closing the page takes the Ctrl-C path. The page starts the program with /9, as the native
// runs here are started.
//
// LUMO_WEB_DIR is the built page (build-web/web), LUMO_BIN the native program (build/lumo),
// CHROMIUM the browser (Debian's /usr/bin/chromium).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const WEB_DIR = process.env.LUMO_WEB_DIR || path.join(ROOT, 'build-web/web');
const LUMO_BIN = process.env.LUMO_BIN || path.join(ROOT, 'build/lumo');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const SAMPLES = path.join(ROOT, 'samples');
const IDLE_TIMEOUT_MS = 20000;

const CONTENT_TYPES = {
    '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
};

function serve(directory) {
    const server = http.createServer((request, response) => {
        const name = path.basename(new URL(request.url, 'http://localhost').pathname) || 'index.html';
        const file = path.join(directory, name);
        if (!fs.existsSync(file)) {
            response.writeHead(404);
            response.end();
            return;
        }
        response.writeHead(200, {
            'Content-Type': CONTENT_TYPES[path.extname(name)] || 'application/octet-stream',
        });
        response.end(fs.readFileSync(file));
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function scratch(prefix) {
    return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A copy of the samples, with extra files, as the native program's current directory.
function sampleDirectory(extra = {}) {
    const directory = scratch('lumo-web-native-');
    for (const name of fs.readdirSync(SAMPLES))
        fs.copyFileSync(path.join(SAMPLES, name), path.join(directory, name));
    for (const [name, from] of Object.entries(extra))
        fs.copyFileSync(from, path.join(directory, name));
    return directory;
}

// The native program's screen after the script, as RGBA bytes read by ImageMagick.
function nativeScreen(script, extra = {}) {
    const directory = sampleDirectory(extra);
    const shot = path.join(directory, 'shot.png');
    try {
        execFileSync(LUMO_BIN, ['--headless', `--keys=${script}{shot:${shot}}`, '/9'],
            { cwd: directory });
    } catch (error) {
        if (error.status !== 1) // the used-up script ends the run as Ctrl-C
            throw error;
    }
    const size = execFileSync('identify', ['-format', '%w %h', shot]).toString().split(' ');
    const rgba = execFileSync('convert', [shot, '-depth', '8', 'rgba:-'], {
        maxBuffer: 64 << 20,
    });
    fs.rmSync(directory, { recursive: true });
    return { width: Number(size[0]), height: Number(size[1]), rgba };
}

// The file the native program saves after the script (the picture's name with another
// extension).
function nativeSave(script, name) {
    const directory = sampleDirectory();
    try {
        execFileSync(LUMO_BIN, ['--headless', `--keys=${script}`, '/9'], { cwd: directory });
    } catch (error) {
        if (error.status !== 1)
            throw error;
    }
    const bytes = fs.readFileSync(path.join(directory, name));
    fs.rmSync(directory, { recursive: true });
    return bytes;
}

let server;
let browser;
let baseUrl;

before(async () => {
    server = await serve(WEB_DIR);
    baseUrl = `http://127.0.0.1:${server.address().port}/index.html`;
    const args = [
        '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--window-size=1280,1024',
    ];
    if (process.getuid?.() === 0)
        args.push('--no-sandbox');
    browser = await puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        args,
        userDataDir: scratch('lumo-web-profile-'),
    });
});

after(async () => {
    await browser?.close();
    server?.close();
});

// A fresh page on the address with the key script; it fails the test on any console error.
async function openPage(t, keys) {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error')
            errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(String(error)));
    t.after(async () => {
        await page.close();
        assert.deepEqual(errors, [], 'the page\'s console has errors');
    });
    const url = keys === undefined ? baseUrl : `${baseUrl}?keys=${encodeURIComponent(keys)}`;
    await page.goto(url);
    return page;
}

// Types keys as the visitor would: each entry a key name, or a text of plain letters.
async function typeKeys(page, keys) {
    for (const key of keys) {
        if (key.length > 1 && !/^[A-Z][a-z]/.test(key))
            await page.keyboard.type(key);
        else
            await page.keyboard.press(key);
    }
}

// Waits until the program of the given start has taken every key and waits for the keyboard.
async function waitIdle(page, runs = 1) {
    await page.waitForFunction(
        (runs) => window.lumoPage && lumoPage.runs === runs && lumoPage.run &&
            lumoPage.run.waiting && lumoPage.run.keys.length === 0,
        { timeout: IDLE_TIMEOUT_MS }, runs);
}

async function canvasScreen(page) {
    const { width, height, data } = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        return { width: image.width, height: image.height, data: Array.from(image.data) };
    });
    return { width, height, rgba: Buffer.from(data) };
}

function assertSameScreen(actual, expected) {
    assert.equal(`${actual.width}x${actual.height}`, `${expected.width}x${expected.height}`);
    const differing = actual.rgba.findIndex((byte, i) => byte !== expected.rgba[i]);
    assert.equal(differing, -1, `first differing pixel at ${Math.floor(differing / 4)}`);
}

describe('the canvas after a key script equals the native shot', () => {
    const SCRIPTS = [
        { what: 'the menu at start', keys: '' },
        { what: 'a sample after Enter', keys: '{Enter}' },
        { what: 'colour keys and Alt-F10', keys: '{Down}{Down}{Enter}{F2}{F4}{F10}' },
        { what: 'Alt-F10 after colour keys', keys: '{Down}{Down}{Enter}{F2}{F4}{F10}{Alt-F10}' },
        { what: 'the next larger mode after +', keys: '{Enter}+' },
        { what: 'the menu after F4 and F5', keys: '{F4}{F5}' },
        { what: 'a key held back by a wait on the page\'s clock', keys: '{Enter}{wait:1}+' },
        { what: 'a key held back a fraction of a second', keys: '{Enter}{wait:0.25}+' },
    ];
    for (const { what, keys } of SCRIPTS) {
        test(what, async (t) => {
            const page = await openPage(t, keys === '' ? undefined : keys);
            await waitIdle(page);
            assertSameScreen(await canvasScreen(page), nativeScreen(keys));
        });
    }
});

test('keys typed on the page reach the program with the window\'s codes', async (t) => {
    const page = await openPage(t);
    await waitIdle(page);
    const typed = [['ArrowDown'], ['ArrowDown'], ['Enter'], ['F2'], ['F8'], ['Alt', 'F10'], ['F6']];
    for (const keys of typed) {
        for (const key of keys)
            await page.keyboard.down(key);
        for (const key of [...keys].reverse())
            await page.keyboard.up(key);
    }
    await page.waitForFunction(() => lumoPage.run.waiting && lumoPage.run.keys.length === 0);
    assertSameScreen(await canvasScreen(page), nativeScreen('{Down}{Down}{Enter}{F2}{F8}{Alt-F10}{F6}'));
});

// Puts a file into the page's file input or drops it on the page.
const ADD_WAYS = {
    'file input': async (page, file) => (await page.$('#files')).uploadFile(file),
    'drop': async (page, file) => {
        const bytes = [...fs.readFileSync(file)];
        await page.evaluate((name, bytes) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(bytes)], name));
            document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer }));
        }, path.basename(file), bytes);
    },
};

describe('an added GIF shows in the menu and opens', () => {
    for (const [way, add] of Object.entries(ADD_WAYS)) {
        test(`through the ${way}`, async (t) => {
            const picked = path.join(scratch('lumo-web-pick-'), 'added.gif');
            fs.copyFileSync(path.join(SAMPLES, 'RINGS.GIF'), picked);
            const page = await openPage(t);
            await waitIdle(page);
            await add(page, picked);
            await waitIdle(page, 2);
            assertSameScreen(await canvasScreen(page), nativeScreen('', { 'added.gif': picked }));
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => lumoPage.run.waiting && lumoPage.run.keys.length === 0);
            assertSameScreen(await canvasScreen(page), nativeScreen('{Enter}', { 'added.gif': picked }));
        });
    }

    test('a GIF89a file opens', async (t) => {
        const picked = path.join(scratch('lumo-web-pick-'), 'a89.gif');
        execFileSync('convert', [path.join(SAMPLES, 'RINGS.GIF'), picked]);
        assert.equal(fs.readFileSync(picked).subarray(0, 6).toString(), 'GIF89a');
        const page = await openPage(t);
        await waitIdle(page);
        await ADD_WAYS.drop(page, picked);
        await waitIdle(page, 2);
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => lumoPage.run.waiting && lumoPage.run.keys.length === 0);
        assertSameScreen(await canvasScreen(page), nativeScreen('{Enter}', { 'a89.gif': picked }));
    });

    test('a file refused for its name or size says why', async (t) => {
        const page = await openPage(t);
        await waitIdle(page);
        const REFUSED = [
            ['../evil.gif', 'a name with a path in it'],
            ['a/b.gif', 'a name with a path in it'],
            ['a\\b.gif', 'a name with a path in it'],
            ['.hidden.gif', 'a hidden file'],
            ['nul\0.gif', 'a name with a NUL character'],
            [`${'x'.repeat(300)}.gif`, 'names of 1 to 255 characters only'],
            ['notes.txt', 'GIF files only'],
        ];
        const status = await page.evaluate(async (refused) => {
            await lumoPage.addFiles(refused.map(([name]) => ({
                name, size: 10, arrayBuffer: async () => new ArrayBuffer(10),
            })));
            return document.getElementById('status').textContent;
        }, REFUSED);
        for (const [name, why] of REFUSED)
            assert.ok(status.includes(`${JSON.stringify(name)} (${why})`), `${name}: ${status}`);
        assert.ok(!status.includes('32 MB'), status);
        assert.equal(await page.evaluate(() => lumoPage.runs), 1);
    });

    test('a file that is no GIF is refused and the program goes on', async (t) => {
        const other = path.join(scratch('lumo-web-pick-'), 'notes.txt');
        fs.writeFileSync(other, 'not a picture');
        const page = await openPage(t);
        await waitIdle(page);
        await ADD_WAYS['file input'](page, other);
        await page.waitForFunction(() => document.getElementById('status').textContent !== '');
        assert.match(await page.$eval('#status', (status) => status.textContent), /notes\.txt/);
        assert.equal(await page.evaluate(() => lumoPage.runs), 1);
    });
});

describe('a save the visitor types arrives as a download with the native save\'s bytes', () => {
    const SAVES = [
        { what: 'PCX after Z', keys: '{Enter}Z', typed: ['Enter', 'Z'], files: ['BARS.PCX'] },
        {
            what: 'Dr. Halo CUT and PAL after C', keys: '{Down}{Enter}C',
            typed: ['ArrowDown', 'Enter', 'C'], files: ['FRACTAL.CUT', 'FRACTAL.PAL'],
        },
    ];
    for (const { what, keys, typed, files } of SAVES) {
        test(what, async (t) => {
            const downloads = scratch('lumo-web-downloads-');
            const session = await browser.target().createCDPSession();
            await session.send('Browser.setDownloadBehavior', {
                behavior: 'allow', downloadPath: downloads,
            });
            const page = await openPage(t);
            await waitIdle(page);
            await typeKeys(page, typed);
            await page.waitForFunction(() => lumoPage.run.waiting && lumoPage.run.keys.length === 0);
            for (const name of files) {
                const file = path.join(downloads, name);
                await page.waitForFunction(
                    (name) => lumoPage.downloads.includes(name), {}, name);
                for (let i = 0; i < 100 && !fs.existsSync(file); i++)
                    await new Promise((resolve) => setTimeout(resolve, 50));
                assert.ok(fs.existsSync(file), `${name} was not downloaded`);
                assert.ok(nativeSave(keys, name).equals(fs.readFileSync(file)), `${name} differs`);
            }
            assert.deepEqual(await page.evaluate(() => lumoPage.downloads), files);
            // The saves stay in the directory when the program starts again on it.
            await ADD_WAYS['file input'](page, path.join(SAMPLES, 'MONO.GIF'));
            await waitIdle(page, 2);
            const listed = await page.evaluate(() => lumoPage.run.module.FS.readdir('/SAMPLES'));
            for (const name of files)
                assert.ok(listed.includes(name), `${name} is gone`);
        });
    }
});

// A second Dr. Halo save over the first waits at the cut file's "exists" question while its
// palette is held under a temporary name: that file is not a save and is not offered.
test('a save under way is not offered before it is whole', async (t) => {
    const page = await openPage(t);
    await waitIdle(page);
    await typeKeys(page, ['ArrowDown', 'Enter', 'C', 'C', 'N']);
    await page.waitForFunction(() => lumoPage.run.waiting && lumoPage.run.keys.length === 0);
    assert.deepEqual(await page.evaluate(() => lumoPage.downloads), ['FRACTAL.CUT', 'FRACTAL.PAL']);
});

describe('a key script in the address that would write a file is not typed', () => {
    for (const keys of ['{Enter}{shot:screen.png}', '{wait:0}{mode:mode.txt}']) {
        test(keys, async (t) => {
            const page = await openPage(t, keys);
            await waitIdle(page);
            assert.match(await page.$eval('#status', (status) => status.textContent),
                /cannot write files/);
            assertSameScreen(await canvasScreen(page), nativeScreen(''));
            assert.deepEqual(await page.evaluate(() => lumoPage.downloads), []);
        });
    }
});

// A link chooses an address script's keys, so what its saves write is never offered nor kept;
// the visitor's own save after it is.
describe('the files an address\'s key script saves are not offered', () => {
    for (const keys of ['{Enter}GYEVIL.EXE{Enter}', '{Enter}Z', '{Enter}C']) {
        test(keys, async (t) => {
            const page = await openPage(t, keys);
            await waitIdle(page);
            assert.deepEqual(await page.evaluate(() => lumoPage.downloads), []);
            assert.deepEqual(await page.evaluate(() => [...lumoPage.kept.keys()]), []);
        });
    }

    test('and a save typed after the script is', async (t) => {
        const page = await openPage(t, '{Enter}Z');
        await waitIdle(page);
        await typeKeys(page, ['T']);
        await page.waitForFunction(() => lumoPage.downloads.length > 0);
        assert.deepEqual(await page.evaluate(() => lumoPage.downloads), ['BARS.TGA']);
    });
});

describe('the screen fills the largest 4:3 area of the page with crisp pixels', () => {
    const VIEWPORTS = [
        { width: 1400, height: 1100, whole: 2 }, // room for 1280 x 960
        { width: 1000, height: 700, whole: 1 },
        { width: 500, height: 600, whole: 0 },   // narrower than 640: scaled down at 4:3
    ];
    for (const { width, height, whole } of VIEWPORTS) {
        test(`in a page of ${width} x ${height}`, async (t) => {
            const page = await openPage(t);
            await page.setViewport({ width, height });
            await waitIdle(page);
            const shown = await page.evaluate(() => {
                const canvas = document.getElementById('screen');
                const area = canvas.parentElement;
                return {
                    width: canvas.getBoundingClientRect().width,
                    height: canvas.getBoundingClientRect().height,
                    areaWidth: area.clientWidth, areaHeight: area.clientHeight,
                    rendering: getComputedStyle(canvas).imageRendering,
                };
            });
            assert.equal(shown.rendering, 'pixelated');
            assert.ok(shown.width <= shown.areaWidth && shown.height <= shown.areaHeight);
            assert.ok(Math.abs(shown.width * 3 - shown.height * 4) <= 4, `${shown.width} x ${shown.height}`);
            if (whole > 0)
                assert.deepEqual([shown.width, shown.height], [640 * whole, 480 * whole]);
            else
                assert.ok(shown.width >= shown.areaWidth - 1, 'the width is not filled');
        });
    }
});

describe('the program ends on its Ctrl-C path', () => {
    const BREAKS = {
        'when the page is closed': (page) =>
            page.evaluate(() => window.dispatchEvent(new Event('pagehide'))),
        'when Ctrl-C is typed': async (page) => {
            await page.keyboard.down('Control');
            await page.keyboard.press('c');
            await page.keyboard.up('Control');
        },
    };
    for (const [when, breakOff] of Object.entries(BREAKS)) {
        test(when, async (t) => {
            const page = await openPage(t, '{Enter}');
            await waitIdle(page);
            await breakOff(page);
            await page.waitForFunction(() => lumoPage.run === null);
            assert.equal(await page.evaluate(() => lumoPage.exitCode), 1);
        });
    }
});

test('the program and its runtime stay under 2 MB', () => {
    const size = ['lumo.js', 'lumo.wasm']
        .map((name) => fs.statSync(path.join(WEB_DIR, name)).size)
        .reduce((a, b) => a + b);
    assert.ok(size < 2 << 20, `${size} bytes`);
});
