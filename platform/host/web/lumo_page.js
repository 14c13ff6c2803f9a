// The page side of lumo's browser build (platform/host/web.cpp is the program's side). It runs
// one instance of the program at a time on the directory /SAMPLES of the page's file system:
// the canvas shows its screen, the keyboard feeds its key queue, sleeps give the browser its
// turn. GIF files picked or dropped are added to the directory and the program is started again
// on it; files the program writes there for keys the visitor typed are offered as downloads.
// Both kinds are kept, so that each new start finds them. The program reads GIF89a files too
// (/9), as people's files mostly are.
'use strict';

const DIRECTORY = '/SAMPLES';
const KEY_QUEUE_SIZE = 64; // as the window's; the BIOS buffer holds 15
const MAX_ADDED_FILE = 32 << 20;
const MAX_NAME_LENGTH = 255;
const TEMPORARY_NAME = /^[0-9A-F]{8}$/; // DOS 5Ah's names, given to saves under way
const BASE_WIDTH = 640; // the 4:3 area at scale 1, as in the window
const BASE_HEIGHT = 480;
// Key script actions with an argument other than {wait:N}: each of them writes a file.
const FILE_ACTION = /\{(?!wait:)[^{}]*:/;

// Keys with the DOS codes the window gives them: [code] or [0, scan code].
const EXTENDED_KEYS = {
    F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
    F10: 0x44, ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d, PageUp: 0x49,
    PageDown: 0x51,
};
const PLAIN_KEYS = { Enter: 0x0d, Escape: 0x1b, Backspace: 0x08, Tab: 0x09 };

function dosKey(event) {
    const { key } = event;
    if (event.ctrlKey && (key === 'c' || key === 'C'))
        return [0x03];
    if (event.altKey && key === 'F10')
        return [0, 0x71];
    if (key in EXTENDED_KEYS)
        return [0, EXTENDED_KEYS[key]];
    if (key in PLAIN_KEYS)
        return [PLAIN_KEYS[key]];
    if (key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey &&
        key.charCodeAt(0) < 0x80)
        return [key.charCodeAt(0)];
    return null;
}

function baseName(path) {
    return path.slice(path.lastIndexOf('/') + 1);
}

// Why a file cannot stand in the directory as it is (a path, a hidden file, no GIF, too long
// or too large), or null when it can.
function refusal(file) {
    if (file.name.length === 0 || file.name.length > MAX_NAME_LENGTH)
        return `names of 1 to ${MAX_NAME_LENGTH} characters only`;
    if (/\0/.test(file.name))
        return 'a name with a NUL character';
    if (/[/\\]/.test(file.name))
        return 'a name with a path in it';
    if (file.name.startsWith('.'))
        return 'a hidden file';
    if (!/\.gif$/i.test(file.name))
        return 'GIF files only';
    if (file.size > MAX_ADDED_FILE)
        return 'larger than 32 MB';
    return null;
}

function offerDownload(name, blob) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The page itself: the canvas, the status line, the files kept across starts and the instance
// that runs now.
const lumoPage = {
    canvas: null,
    context: null,
    status: null,
    kept: new Map(), // name -> bytes, added by the user or written by the program
    run: null,       // the side of the running instance, null once it has ended
    runs: 0,
    exitCode: null,  // of the last instance that ended
    downloads: [],   // names offered, in order
    firstFrameMs: null, // since the page's navigation began, for the load benchmark

    setStatus(text) {
        this.status.textContent = text;
    },

    // The largest 4:3 area of the page, whole multiples of 640 x 480 where one fits.
    fit() {
        const ratio = window.devicePixelRatio || 1;
        const area = this.canvas.parentElement;
        const w = area.clientWidth * ratio;
        const h = area.clientHeight * ratio;
        let width = Math.min(w, Math.floor(h * 4 / 3));
        let height = Math.floor(width * 3 / 4);
        const whole = Math.min(Math.floor(w / BASE_WIDTH), Math.floor(h / BASE_HEIGHT));
        if (whole >= 1) {
            width = whole * BASE_WIDTH;
            height = whole * BASE_HEIGHT;
        }
        this.canvas.style.width = `${width / ratio}px`;
        this.canvas.style.height = `${height / ratio}px`;
    },

    show(rgba, width, height) {
        if (this.firstFrameMs === null)
            this.firstFrameMs = performance.now();
        if (this.canvas.width !== width || this.canvas.height !== height) {
            this.canvas.width = width;
            this.canvas.height = height;
        }
        this.context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    },

    // Starts the program on the directory; the key script of the address only the first time.
    start() {
        const run = new ProgramRun(this);
        this.run = run;
        this.runs += 1;
        this.exitCode = null;
        // The page keeps the last screen itself, and Enter starts the program again.
        const args = ['--no-linger', '/9'];
        const keys = new URLSearchParams(location.search).get('keys');
        this.setStatus('');
        if (keys !== null && this.runs === 1) {
            // A link must not make the visitor's browser download files of names it chose.
            if (FILE_ACTION.test(keys))
                this.setStatus('A key script in the address cannot write files; it was not typed');
            else
                args.push(`--keys=${keys}`);
        }
        run.scripted = args.some((arg) => arg.startsWith('--keys='));
        createLumo({
            arguments: args,
            page: run,
            print: (text) => console.log(text),
            printErr: (text) => {
                console.warn(text);
                this.setStatus(text);
            },
            preRun: [(module) => run.prepare(module)],
            onRuntimeInitialized() {
                run.settle();
            },
            onExit: (code) => run.ended(code),
        }).catch((error) => {
            console.error(error);
            this.setStatus(`lumo could not start: ${error}`);
        });
    },

    // Adds picked or dropped files to the directory and starts the program again on it.
    async addFiles(files) {
        const refused = [];
        let added = 0;
        for (const file of files) {
            const why = refusal(file);
            if (why) {
                refused.push(`${JSON.stringify(file.name)} (${why})`);
                continue;
            }
            this.kept.set(file.name, new Uint8Array(await file.arrayBuffer()));
            added += 1;
        }
        if (refused.length)
            this.setStatus(`Not added: ${refused.join(', ')}`);
        if (added === 0)
            return;
        if (this.run)
            this.run.stop(() => this.start());
        else
            this.start();
    },

    keyDown(event) {
        const codes = dosKey(event);
        if (!codes)
            return;
        event.preventDefault();
        if (this.run)
            this.run.typed(codes);
        else if (codes[0] === 0x0d)
            this.start();
    },

    init() {
        this.canvas = document.getElementById('screen');
        this.context = this.canvas.getContext('2d');
        this.status = document.getElementById('status');
        window.addEventListener('resize', () => this.fit());
        window.addEventListener('keydown', (event) => this.keyDown(event));
        // Closing the page is Ctrl-C: the program takes its break path before the page goes.
        window.addEventListener('pagehide', () => this.run && this.run.stop(null));
        const input = document.getElementById('files');
        input.addEventListener('change', () => {
            this.addFiles([...input.files]);
            input.value = '';
        });
        document.addEventListener('dragover', (event) => {
            event.preventDefault();
            document.body.classList.add('dropping');
        });
        document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
        document.addEventListener('drop', (event) => {
            event.preventDefault();
            document.body.classList.remove('dropping');
            this.addFiles([...event.dataTransfer.files]);
        });
        this.fit();
        this.start();
    },
};

// One run of the program: what web.cpp calls as Module.page.
class ProgramRun {
    constructor(owner) {
        this.owner = owner;
        this.module = null;
        this.keys = [];
        this.closing = false;
        this.waiting = false; // the program found the key queue empty since the last key
        this.wakeUp = null;
        this.timer = null;
        this.afterEnd = null;
        this.seen = new Map(); // name -> size and time of change, of the directory's files
        // The address's key script is typing: the program asks the page for no key until it has
        // run out, and what it writes meanwhile is the link's doing, never offered nor kept.
        this.scripted = false;
    }

    prepare(module) {
        this.module = module;
    }

    // After the preloaded files are in place, before the program starts: the kept files go in
    // beside them (a kept file of a sample's name stands for it), and the directory becomes the
    // current one.
    settle() {
        const fs = this.module.FS;
        fs.mkdirTree(DIRECTORY);
        for (const [name, bytes] of this.owner.kept)
            fs.writeFile(`${DIRECTORY}/${name}`, bytes);
        fs.chdir(DIRECTORY);
        this.seen = this.directory();
    }

    // The directory's files as they stand: name -> "size:time". A save is written under a
    // temporary name of eight hex digits (DOS's create-temporary-file) and renamed once whole, so
    // such names are passed over: Dr. Halo's palette waits under one while the cut file's
    // question is asked.
    directory() {
        const fs = this.module.FS;
        const files = new Map();
        for (const name of fs.readdir(DIRECTORY).sort()) {
            if (TEMPORARY_NAME.test(name))
                continue;
            const stat = fs.stat(`${DIRECTORY}/${name}`);
            if (fs.isFile(stat.mode))
                files.set(name, `${stat.size}:${stat.mtime.getTime()}`);
        }
        return files;
    }

    // Offers each file that the program wrote since the last look, and keeps it; the files of
    // an address's script are passed over.
    offerWrittenFiles() {
        if (!this.module)
            return;
        const now = this.directory();
        if (this.scripted) {
            this.seen = now;
            return;
        }
        for (const [name, stamp] of now) {
            if (this.seen.get(name) === stamp)
                continue;
            const bytes = this.module.FS.readFile(`${DIRECTORY}/${name}`);
            this.owner.kept.set(name, bytes);
            this.owner.downloads.push(name);
            offerDownload(name, new Blob([bytes]));
        }
        this.seen = now;
    }

    open() {
        this.owner.fit();
    }

    show(rgba, width, height) {
        this.owner.show(rgba, width, height);
    }

    key() {
        if (this.scripted) {
            this.offerWrittenFiles();
            this.scripted = false;
        }
        if (this.keys.length)
            return this.keys[0];
        if (!this.waiting) {
            this.waiting = true;
            this.offerWrittenFiles();
        }
        return -1;
    }

    takeKey() {
        this.keys.shift();
    }

    // As DOS looks for a Ctrl-C among the keys typed ahead (typed_keys.h): when one waits, it
    // and the keys before it are taken. A scan code is never taken for a Ctrl-C.
    takeCtrlC() {
        for (let i = 0; i < this.keys.length; i++) {
            if (this.keys[i] === 0) {
                i++;
            } else if (this.keys[i] === 0x03) {
                this.keys.splice(0, i + 1);
                return true;
            }
        }
        return false;
    }

    // The program holds its last screen until a key, as the window does when it lingers.
    showEnded() {
        this.keys = [];
        this.owner.setStatus('lumo has ended; a key closes it');
    }

    typed(codes) {
        if (this.keys.length + codes.length > KEY_QUEUE_SIZE)
            return;
        this.keys.push(...codes);
        this.waiting = false;
        this.wake();
    }

    shot(file) {
        this.owner.canvas.toBlob((blob) => {
            this.owner.downloads.push(baseName(file));
            offerDownload(baseName(file), blob);
        }, 'image/png');
    }

    sleep(ms, wakeUp) {
        if (this.closing) {
            wakeUp();
            return;
        }
        this.wakeUp = wakeUp;
        this.timer = setTimeout(() => this.wake(), ms);
    }

    wake() {
        if (!this.wakeUp)
            return;
        clearTimeout(this.timer);
        const wakeUp = this.wakeUp;
        this.wakeUp = null;
        try {
            wakeUp();
        } catch (error) {
            // The program's exit comes back here as the runtime's ExitStatus.
            if (!(error && error.name === 'ExitStatus'))
                throw error;
        }
    }

    // Ends the program on its Ctrl-C path; then, when given, afterEnd.
    stop(afterEnd) {
        this.afterEnd = afterEnd;
        this.closing = true;
        this.wake();
    }

    ended(code) {
        this.offerWrittenFiles();
        this.owner.run = null;
        this.owner.exitCode = code;
        this.owner.setStatus(`lumo has ended (return code ${code}); Enter starts it again`);
        if (this.afterEnd)
            this.afterEnd();
    }
}

function startLumoPage() {
    window.lumoPage = lumoPage;
    lumoPage.init();
}
