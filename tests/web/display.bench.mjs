// The display's cost in Debian's Chromium, headless, at the design size,
// with frames recorded from the processor (fixtures/display-frames.json):
//
// - the time to draw one frame of each picture, the raster included (a
//   one-pixel read after each draw makes the canvas finish its work), in the
//   least disturbed of three rounds;
// - the CPU share of the page's processes over ten seconds with the EQ
//   picture on screen, its frames answered by a stand-in plug-in: once with
//   a new frame in every answer (a kick playing, a draw thirty times a
//   second) and once with the same frame over and over (a plug-in in silence).
//
//   node display.bench.mjs [--out results.json] [--draws-only]
//
// Part of `make bench`; not a test, so no figure here passes or fails.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { fakeBackend } from './support/fake-backend.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixture = JSON.parse(fs.readFileSync(process.env.MORKHAAL_DISPLAY_FRAMES ?? path.join(here, 'fixtures/display-frames.json'), 'utf8'));
const outIndex = process.argv.indexOf('--out');
const outFile = outIndex > 0 ? process.argv[outIndex + 1] : null;
const drawsOnly = process.argv.includes('--draws-only');

const DRAWS = 300;
// The machines this runs on are shared: each picture is timed in a few
// rounds and the round least disturbed (lowest median) is reported.
const ROUNDS = 3;
const WARM_UP_DRAWS = 40;
const CPU_SECONDS = 10;
const SETTLE_MS = 2000;

const PICTURES = [
    ['eq', 'EQ: grid, spectrum, curve, three bands, keyboard'],
    ['filter', 'Filter: grid, spectrum, curve'],
    ['clip', 'Clip circuit: curve, handles, clip inset'],
    ['reverb', 'Reverb tail'],
    ['phaser', 'Phaser sweep'],
    ['flanger', 'Flanger sweep'],
    ['dist', 'Distortion transfer curve'],
    ['shaper', 'Wave shaper transfer curve'],
];

/** Sets a picture's values and selection in the page, then draws its frames in turn. */
async function timeDraws(page, picture) {
    return page.evaluate(
        async ({ picture, draws, warmUp }) => {
            const state = await import('/core/state.js');
            const store = await import('/core/store.js');
            const chain = await import('/core/chain.js');
            const { drawDisplay } = await import('/views/display.js');
            for (const [id, value] of Object.entries(picture.values)) store.setValue(id, value, false);
            chain.selectStage(picture.stage);
            const canvas = document.querySelector('canvas.display');
            const ctx = canvas.getContext('2d');
            const draw = (i) => {
                state.setFrame(picture.frames[i % picture.frames.length]);
                drawDisplay();
                ctx.getImageData(0, 0, 1, 1);
            };
            for (let i = 0; i < warmUp; i++) draw(i);
            const times = [];
            for (let i = 0; i < draws; i++) {
                const start = performance.now();
                draw(i);
                times.push(performance.now() - start);
            }
            times.sort((a, b) => a - b);
            return {
                mean: times.reduce((a, b) => a + b, 0) / times.length,
                median: times[Math.floor(times.length / 2)],
                p95: times[Math.floor(times.length * 0.95)],
                canvas: `${canvas.clientWidth} x ${canvas.clientHeight}`,
                buffer: `${canvas.width} x ${canvas.height}`,
            };
        },
        { picture, draws: DRAWS, warmUp: WARM_UP_DRAWS }
    );
}

// ---------------------------------------------------------------------------
// CPU of the browser's processes, from /proc

function childrenOf(pid) {
    const out = [];
    let tasks = [];
    try {
        tasks = fs.readdirSync(`/proc/${pid}/task`);
    } catch {
        return out;
    }
    for (const task of tasks) {
        try {
            const text = fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
            if (text) out.push(...text.split(/\s+/).map(Number));
        } catch {
            // gone
        }
    }
    return out;
}

/** Every process under this one (the browser and its helpers), not this one itself. */
function descendants(pid = process.pid) {
    const all = [];
    const queue = childrenOf(pid);
    while (queue.length) {
        const next = queue.shift();
        all.push(next);
        queue.push(...childrenOf(next));
    }
    return all;
}

/** User and system time of each process, in clock ticks. */
function cpuTicks() {
    const ticks = new Map();
    for (const pid of descendants()) {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            // After the name: utime and stime are the 12th and 13th fields.
            ticks.set(pid, Number(fields[11]) + Number(fields[12]));
        } catch {
            // gone
        }
    }
    return ticks;
}

const TICKS_PER_SECOND = 100;

async function cpuShare(seconds) {
    const before = cpuTicks();
    await new Promise((ok) => setTimeout(ok, seconds * 1000));
    const after = cpuTicks();
    let used = 0;
    for (const [pid, t] of after) used += t - (before.get(pid) ?? 0);
    return (100 * used) / TICKS_PER_SECOND / seconds;
}

async function pageCpu(chromium, server, frames) {
    const eq = fixture.pictures.eq;
    const settings = {
        easyMode: false,
        uiScale: 100,
        updateCheck: false,
        stage: eq.stage,
        chain: '0,1,2,3,4,5,6,20',
        sampleRate: fixture.sampleRate,
        version: '0.1.9',
        update: '',
        presets: { current: 'Init', presets: [], chain: '0,1,2,3,4,5,6,20' },
    };
    const opened = await openPage(chromium.browser, { width: 1240, height: 900, init: fakeBackend(settings, { frames }) });
    try {
        await opened.page.goto(`${server.url}/index.html`);
        await opened.page.waitForFunction(() => document.getElementById('version')?.textContent === 'v0.1.9');
        await opened.page.evaluate(async (values) => {
            const store = await import('/core/store.js');
            for (const [id, value] of Object.entries(values)) store.setValue(id, value, false);
        }, eq.values);
        await new Promise((ok) => setTimeout(ok, SETTLE_MS));
        const requestsBefore = await opened.page.evaluate(() => window.__fake.calls.filter((c) => c.name === 'getFrame').length);
        const share = await cpuShare(CPU_SECONDS);
        const requestsAfter = await opened.page.evaluate(() => window.__fake.calls.filter((c) => c.name === 'getFrame').length);
        if (opened.errors.length) throw new Error(`page errors: ${opened.errors.join('; ')}`);
        return { share, requestsPerSecond: (requestsAfter - requestsBefore) / CPU_SECONDS };
    } finally {
        await opened.close();
    }
}

// ---------------------------------------------------------------------------

class Stop {}

const server = await startServer();
const chromium = await launchBrowser();
const results = { draws: {}, cpu: {} };

try {
    const opened = await openPage(chromium.browser, { width: 1240, height: 900 });
    await opened.page.goto(`${server.url}/index.html#advanced`);
    await opened.page.waitForFunction(() => document.getElementById('version')?.textContent !== '');
    for (let round = 0; round < ROUNDS; round++) {
        for (const [key] of PICTURES) {
            const r = await timeDraws(opened.page, fixture.pictures[key]);
            if (!results.draws[key] || r.median < results.draws[key].median) results.draws[key] = r;
        }
    }
    if (opened.errors.length) throw new Error(`page errors: ${opened.errors.join('; ')}`);
    await opened.close();

    if (drawsOnly) throw new Stop();
    const silent = { ...fixture.pictures.eq.frames[0], spectrum: new Array(160).fill(-100), input: -100, output: -100 };
    results.cpu.playing = await pageCpu(chromium, server, fixture.pictures.eq.frames);
    results.cpu.silent = await pageCpu(chromium, server, [silent]);
} catch (e) {
    if (!(e instanceof Stop)) throw e;
} finally {
    await chromium.close();
    await server.close();
}

const ms = (v) => `${v.toFixed(3)} ms`;
console.log('');
console.log(`Display, one frame drawn and rasterised (headless Chromium, design size 1240 x 900, canvas ${results.draws.eq.canvas}, buffer ${results.draws.eq.buffer})`);
console.log('');
console.log('| Picture | Mean | Median | 95th percentile |');
console.log('|---|---|---|---|');
for (const [key, label] of PICTURES) {
    const r = results.draws[key];
    console.log(`| ${label} | ${ms(r.mean)} | ${ms(r.median)} | ${ms(r.p95)} |`);
}
if (!drawsOnly) {
console.log('');
console.log(`Page CPU, EQ picture on screen, ${CPU_SECONDS} s (all of the browser's processes, share of one core)`);
console.log('');
console.log('| Frames | Requests per second | CPU |');
console.log('|---|---|---|');
console.log(`| A new frame in every answer (kick playing) | ${results.cpu.playing.requestsPerSecond.toFixed(1)} | ${results.cpu.playing.share.toFixed(1)} % |`);
console.log(`| The same frame in every answer (silence) | ${results.cpu.silent.requestsPerSecond.toFixed(1)} | ${results.cpu.silent.share.toFixed(1)} % |`);
}

if (outFile) fs.writeFileSync(outFile, JSON.stringify(results, null, 2));
