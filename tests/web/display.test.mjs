// The display in Debian's Chromium, in the full view with no plug-in behind
// it: frames of the test's own, values set in the page's store, real pointer
// events from the mouse. Where a value must show on the picture, the canvas's
// pixels are read back. Screenshots of each picture with frames recorded from
// the processor land in MORKHAAL_SHOT_DIR.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { pageFixture } from './support/browser.mjs';
import { fakeBackend } from './support/fake-backend.mjs';
import {
    hzToX,
    xToHz,
    dbToY,
    yToDb,
    plotHeight,
    noteToHz,
    keyWidth,
    slotX,
    sweepReach,
    tailModel,
    PIANO_H,
} from '../../WebUI/data/display-geometry.js';
import { PARAMS, toNorm } from '../../WebUI/data/params.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const SHOT_DIR = process.env.MORKHAAL_SHOT_DIR ?? path.join(os.tmpdir(), 'morkhaal-shots');
const FRAMES = JSON.parse(fs.readFileSync(process.env.MORKHAAL_DISPLAY_FRAMES ?? path.join(here, 'fixtures/display-frames.json'), 'utf8'));

const web = pageFixture();

/** The full view, with no plug-in unless `init` brings one; every page must end without a console error. */
async function open(t, { width = 1240, height = 900, init } = {}) {
    const opened = await web.open(t, { route: `/index.html${init ? '' : '#advanced'}`, width, height, init });
    return opened.page;
}

// ---------------------------------------------------------------------------
// The page's own modules, imported again inside the page: the same instances.

const valueOf = (page, id) => page.evaluate(async (id) => (await import('/core/store.js')).values[id], id);

/** Sets values without sending them, selects a stage, installs a frame and draws. */
async function show(page, { stage = 0, values = {}, frame = null } = {}) {
    await page.evaluate(
        async ({ stage, values, frame }) => {
            const store = await import('/core/store.js');
            const state = await import('/core/state.js');
            const chain = await import('/core/chain.js');
            for (const [id, value] of Object.entries(values)) store.setValue(id, value, false);
            if (state.selectedStage !== stage) chain.selectStage(stage);
            state.setFrame(frame ?? { spectrum: null, curve: null, transfer: null, stage });
            (await import('/views/display.js')).drawDisplay();
        },
        { stage, values, frame }
    );
}

const selectedBandOf = (page, stage) => page.evaluate(async (stage) => (await import('/core/bands.js')).selectedBand(stage), stage);
const chooseBandIn = (page, stage, band) => page.evaluate(async ([s, b]) => (await import('/core/bands.js')).chooseBand(s, b), [stage, band]);

/** The canvas's laid-out size and where its layout pixels land on the screen. */
async function canvasGeometry(page) {
    const g = await page.evaluate(() => {
        const c = document.querySelector('canvas.display');
        const box = c.getBoundingClientRect();
        return { left: box.left, top: box.top, scale: box.width / c.offsetWidth, border: c.clientLeft, width: c.clientWidth, height: c.clientHeight };
    });
    g.ph = plotHeight(g.height);
    g.toScreen = (x, y) => ({ x: g.left + (g.border + x) * g.scale, y: g.top + (g.border + y) * g.scale });
    return g;
}

/** A pixel of the drawing buffer at a point in layout pixels: [r, g, b, a]. */
const pixelAt = (page, x, y) =>
    page.evaluate(
        ([x, y]) => [...document.querySelector('canvas.display').getContext('2d').getImageData(Math.round(x * 2), Math.round(y * 2), 1, 1).data],
        [x, y]
    );

/** Every pixel of a column or a row of the buffer, as [r, g, b, a] per pixel. */
const linePixels = (page, { x, y }) =>
    page.evaluate(
        ([x, y]) => {
            const c = document.querySelector('canvas.display');
            const ctx = c.getContext('2d');
            const data = x !== undefined ? ctx.getImageData(Math.round(x * 2), 0, 1, c.height).data : ctx.getImageData(0, Math.round(y * 2), c.width, 1).data;
            const out = [];
            for (let i = 0; i < data.length; i += 4) out.push([data[i], data[i + 1], data[i + 2], data[i + 3]]);
            return out;
        },
        [x, y]
    );

const tokenColour = (page, name) =>
    page.evaluate((name) => {
        const text = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
        const probe = document.createElement('canvas').getContext('2d');
        probe.fillStyle = text;
        probe.fillRect(0, 0, 1, 1);
        return [...probe.getImageData(0, 0, 1, 1).data];
    }, name);

function assertColour(actual, expected, what, tolerance = 12) {
    const off = [0, 1, 2, 3].some((i) => Math.abs(actual[i] - expected[i]) > tolerance);
    assert.ok(!off, `${what}: pixel ${actual} against ${expected}`);
}

const isColour = (pixel, colour, tolerance = 12) => [0, 1, 2].every((i) => Math.abs(pixel[i] - colour[i]) <= tolerance) && pixel[3] > 40;

async function dragOnCanvas(page, g, from, to, steps = 8) {
    const a = g.toScreen(from.x, from.y);
    const b = g.toScreen(to.x, to.y);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    for (let i = 1; i <= steps; i++) await page.mouse.move(a.x + ((b.x - a.x) * i) / steps, a.y + ((b.y - a.y) * i) / steps);
    await page.mouse.up();
}

async function clickOnCanvas(page, g, point, options) {
    const p = g.toScreen(point.x, point.y);
    await page.mouse.click(p.x, p.y, options);
}

const near = (actual, expected, what, tolerance) =>
    assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} against ${expected}`);

// ---------------------------------------------------------------------------

describe('the canvas', () => {
    test('the buffer is twice the laid-out size and changes only with it', async (t) => {
        const page = await open(t);
        await show(page);
        const sizes = await page.evaluate(async () => {
            const c = document.querySelector('canvas.display');
            let writes = 0;
            for (const name of ['width', 'height']) {
                const own = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
                Object.defineProperty(c, name, {
                    get: () => own.get.call(c),
                    set: (v) => {
                        writes++;
                        own.set.call(c, v);
                    },
                });
            }
            const { drawDisplay } = await import('/views/display.js');
            for (let i = 0; i < 20; i++) drawDisplay();
            const steady = writes;
            c.closest('.display-wrap').style.flex = '0 0 200px';
            drawDisplay();
            drawDisplay();
            return { steady, afterResize: writes, buffer: [c.width, c.height], layout: [c.clientWidth, c.clientHeight] };
        });
        assert.equal(sizes.steady, 0);
        assert.equal(sizes.afterResize, 1, 'one dimension changed, one write');
        assert.deepEqual(sizes.buffer, sizes.layout.map((v) => v * 2));
    });

    test('the grid, drawn once and kept, follows the canvas to every new size', async (t) => {
        const page = await open(t);
        const threshold = await tokenColour(page, '--scope-threshold');
        const grid = await tokenColour(page, '--scope-grid');
        // The 0 dB line and the 1 kHz line land where this size puts them, and
        // nothing is left where the last size put the 0 dB line.
        let last = null;
        for (const height of ['200px', '320px', '']) {
            await page.evaluate((h) => {
                document.querySelector('.display-wrap').style.flex = h ? `0 0 ${h}` : '';
            }, height);
            await show(page);
            const g = await canvasGeometry(page);
            const zero = Math.round(dbToY(0, g.ph));
            assertColour(await pixelAt(page, 40.25, zero + 0.25), threshold, `0 dB line at ${g.height} px`, 4);
            assertColour(await pixelAt(page, Math.round(hzToX(1000, g.width)) + 0.25, 10.25), grid, `1 kHz line at ${g.height} px`, 4);
            if (last !== null && last !== zero) {
                const stale = await pixelAt(page, 40.25, last + 0.25);
                assert.ok(!isColour(stale, threshold, 4), `the last size's 0 dB line is gone at ${g.height} px`);
            }
            last = zero;
        }
    });

    test('missing frame arrays draw nothing in their place; the grid and the nodes still draw', async (t) => {
        const page = await open(t);
        const g = await canvasGeometry(page);
        const accent = await tokenColour(page, '--accent');
        const countAccent = () =>
            page.evaluate((accent) => {
                const c = document.querySelector('canvas.display');
                const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                let n = 0;
                for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 200 && Math.abs(data[i] - accent[0]) < 8 && Math.abs(data[i + 1] - accent[1]) < 8 && data[i + 2] < 30) n++;
                return n;
            }, accent);

        for (const frame of [
            { stage: 0 },
            { stage: 0, spectrum: [], curve: [] },
            // another stage's curve is not this stage's
            { stage: 2, curve: new Array(160).fill(12) },
        ]) {
            await show(page, { frame });
            assert.equal(await countAccent(), 0, JSON.stringify(frame).slice(0, 60));
        }
        // The grid's 1 kHz line and band 3's node (1 kHz, 0 dB) are there all the same.
        assertColour(await pixelAt(page, Math.round(hzToX(1000, g.width)), 20), await tokenColour(page, '--scope-grid'), 'grid line', 4);
        assertColour(await pixelAt(page, hzToX(1000, g.width) + 4, g.ph / 2 - 1), await tokenColour(page, '--data-3'), 'band 3');

        // A curve of any count is spread over the width; its colour is on its line.
        const curve = [6, 6, 6, -6, -6, -6, -6];
        await show(page, { frame: { stage: 0, curve } });
        assert.ok((await countAccent()) > 500);
        assertColour(await pixelAt(page, slotX(1, curve.length, g.width), dbToY(6, g.ph)), accent, 'curve at +6 dB');
        assertColour(await pixelAt(page, slotX(5, curve.length, g.width), dbToY(-6, g.ph)), accent, 'curve at -6 dB');
    });
});

describe('the EQ picture', () => {
    test('a band at 246.9 Hz lights the B3 key in its colour, and the readout over it reads B3', async (t) => {
        const page = await open(t);
        await show(page, { values: { eq1_b1_freq: 246.9, eq1_b2_freq: 440 } });
        await chooseBandIn(page, 1, 1);
        await show(page);
        const g = await canvasGeometry(page);
        const keyTop = g.height - PIANO_H;
        const b3 = hzToX(noteToHz(59), g.width);
        // selected: the whole key, near full strength
        assertColour(await pixelAt(page, b3, keyTop + 20), await tokenColour(page, '--data-1'), 'B3 lit by band 1', 20);
        // not selected: a cap at the key's top only
        const a4 = hzToX(noteToHz(69), g.width);
        const cap = await pixelAt(page, a4, keyTop + 3);
        const below = await pixelAt(page, a4, keyTop + 20);
        const data2 = await tokenColour(page, '--data-2');
        assert.ok(Math.abs(cap[1] - data2[1]) < Math.abs(below[1] - data2[1]), `A4 cap ${cap} against ${below}`);

        const over = g.toScreen(b3, g.ph / 2 - 30);
        await page.mouse.move(over.x, over.y);
        const text = await page.locator('.display-readout').textContent();
        assert.match(text, /^2\d\d Hz {2}B3 {2}\+\d+\.\d dB$/);
        assert.ok(await page.locator('.display-readout').isVisible());
        await page.mouse.move(g.left - 20, g.top - 20);
        assert.ok(!(await page.locator('.display-readout').isVisible()), 'leaving the canvas clears the readout');
    });

    test('a Notch node sits on the 0 dB line whatever its gain, and drags sideways only', async (t) => {
        const page = await open(t);
        await show(page, { values: { eq1_b2_type: 3, eq1_b2_gain: 12, eq1_b2_freq: 300 } });
        const g = await canvasGeometry(page);
        const data2 = await tokenColour(page, '--data-2');
        const x = hzToX(300, g.width);
        assertColour(await pixelAt(page, x + 4, g.ph / 2), data2, 'node on 0 dB');
        assert.ok(!isColour(await pixelAt(page, x + 4, dbToY(12, g.ph)), data2), 'nothing where its gain would put it');

        await dragOnCanvas(page, g, { x, y: g.ph / 2 }, { x: x + 120, y: g.ph / 2 - 80 });
        near(await valueOf(page, 'eq1_b2_freq'), xToHz(x + 120, g.width), 'frequency follows', 0.5);
        assert.equal(await valueOf(page, 'eq1_b2_gain'), 12);
        assert.equal(await selectedBandOf(page, 1), 2);

        // A band with gain follows both ways, clamped to ±30 dB.
        const x1k = hzToX(1000, g.width);
        await dragOnCanvas(page, g, { x: x1k, y: g.ph / 2 }, { x: x1k - 50, y: -40 });
        near(await valueOf(page, 'eq1_b3_freq'), xToHz(x1k - 50, g.width), 'frequency', 0.5);
        assert.equal(await valueOf(page, 'eq1_b3_gain'), 30);
        assert.equal(await selectedBandOf(page, 1), 3);
        assert.match(await page.locator('.display-readout').textContent(), / {2}\+30\.0 dB$/);
    });

    test('a press on the curve with four bands on adds band 5 as a Bell with Q 1 under the pointer; a full EQ ignores it', async (t) => {
        const page = await open(t);
        await show(page, { values: { eq1_b5_type: 2, eq1_b5_q: 5, eq1_b5_gain: -20 } });
        const g = await canvasGeometry(page);
        const point = { x: hzToX(2000, g.width), y: g.ph / 2 + 6 };
        await clickOnCanvas(page, g, point);
        assert.equal(await valueOf(page, 'eq1_b5_on'), true);
        assert.equal(await valueOf(page, 'eq1_b5_type'), 0);
        assert.equal(await valueOf(page, 'eq1_b5_q'), 1);
        near(await valueOf(page, 'eq1_b5_freq'), xToHz(point.x, g.width), 'frequency under the pointer', 1);
        near(await valueOf(page, 'eq1_b5_gain'), yToDb(point.y, g.ph), 'gain under the pointer', 0.05);
        assert.equal(await selectedBandOf(page, 1), 5);
        await show(page);
        assertColour(await pixelAt(page, point.x + 5, point.y), await tokenColour(page, '--data-5'), 'band 5 node');

        // Band 6 next; then all six are on and the curve claims nothing.
        await clickOnCanvas(page, g, { x: hzToX(150, g.width), y: g.ph / 2 });
        assert.equal(await valueOf(page, 'eq1_b6_on'), true);
        const before = await page.evaluate(async () => JSON.stringify((await import('/core/store.js')).values));
        await clickOnCanvas(page, g, { x: hzToX(6000, g.width), y: g.ph / 2 });
        assert.equal(await page.evaluate(async () => JSON.stringify((await import('/core/store.js')).values)), before);
        const hover = g.toScreen(hzToX(6000, g.width), g.ph / 2);
        await page.mouse.move(hover.x, hover.y);
        assert.equal(await page.locator('canvas.display').evaluate((c) => c.style.cursor), 'default');
    });

    test('removing the selected band moves the selection to the lowest band still on; removing the last leaves it', async (t) => {
        const page = await open(t);
        await show(page, { values: { eq1_b1_on: false } });
        await chooseBandIn(page, 1, 3);
        const g = await canvasGeometry(page);
        const nodeAt = (hz) => ({ x: hzToX(hz, g.width), y: g.ph / 2 });

        await clickOnCanvas(page, g, nodeAt(1000), { clickCount: 2 });
        assert.equal(await valueOf(page, 'eq1_b3_on'), false);
        assert.equal(await selectedBandOf(page, 1), 2);

        // Removing a band that is not selected keeps the selection.
        await clickOnCanvas(page, g, nodeAt(4000), { clickCount: 2 });
        assert.equal(await valueOf(page, 'eq1_b4_on'), false);
        assert.equal(await selectedBandOf(page, 1), 2);

        await clickOnCanvas(page, g, nodeAt(250), { clickCount: 2 });
        assert.equal(await valueOf(page, 'eq1_b2_on'), false);
        assert.equal(await selectedBandOf(page, 1), 2);

        // What a full EQ's addBandAt answers is no band to choose.
        await chooseBandIn(page, 1, 0);
        await chooseBandIn(page, 1, 7);
        assert.equal(await selectedBandOf(page, 1), 2);
    });

    test('cut handles: drag within the range; a double-click puts the high-pass of EQ 1 back to its default', async (t) => {
        const page = await open(t);
        await show(page, { values: { eq1_hp_freq: 300 } });
        const g = await canvasGeometry(page);
        const handle = { x: hzToX(300, g.width), y: g.ph - 8 };
        const hover = g.toScreen(handle.x, handle.y);
        await page.mouse.move(hover.x, hover.y);
        assert.equal(await page.locator('canvas.display').evaluate((c) => c.style.cursor), 'ew-resize');

        await dragOnCanvas(page, g, handle, { x: hzToX(5000, g.width), y: g.ph - 60 });
        assert.equal(await valueOf(page, 'eq1_hp_freq'), 2000, 'clamped to the high-pass range');
        assert.equal(await valueOf(page, 'eq1_b1_gain'), 0, 'no band moved');

        await clickOnCanvas(page, g, { x: hzToX(2000, g.width), y: g.ph - 8 }, { clickCount: 2 });
        assert.equal(await valueOf(page, 'eq1_hp_freq'), 28);
        assert.equal(PARAMS.eq1_hp_freq.def, 28);
    });

    test('a key tunes the selected band to its note, only while that band is on', async (t) => {
        const page = await open(t);
        await show(page);
        await chooseBandIn(page, 1, 2);
        const g = await canvasGeometry(page);
        const a4 = { x: hzToX(440, g.width) + 0.3 * keyWidth(g.width), y: g.height - 6 };
        await clickOnCanvas(page, g, a4);
        near(await valueOf(page, 'eq1_b2_freq'), 440, 'A4', 1e-9);
        assert.equal(await page.locator('canvas.display').evaluate((c) => c.style.cursor), 'pointer');

        await show(page, { values: { eq1_b2_on: false } });
        await clickOnCanvas(page, g, { x: hzToX(880, g.width), y: g.height - 6 });
        near(await valueOf(page, 'eq1_b2_freq'), 440, 'a band that is off stays', 1e-9);
    });

    test('the wheel over a node steps its Q in normalised terms; elsewhere the page keeps its wheel', async (t) => {
        const page = await open(t);
        await show(page);
        const g = await canvasGeometry(page);
        const wheel = (point, deltaY, shiftKey = false) =>
            page.evaluate(
                ([p, deltaY, shiftKey]) =>
                    !document
                        .querySelector('canvas.display')
                        .dispatchEvent(new WheelEvent('wheel', { clientX: p.x, clientY: p.y, deltaY, shiftKey, bubbles: true, cancelable: true })),
                [g.toScreen(point.x, point.y), deltaY, shiftKey]
            );
        const q = PARAMS.eq1_b3_q;
        const node = { x: hzToX(1000, g.width), y: g.ph / 2 };
        assert.equal(await wheel(node, 100), true, 'scrolling suppressed over a node');
        near(toNorm(q, await valueOf(page, 'eq1_b3_q')), toNorm(q, 1) - 0.02, 'down a step', 1e-9);
        assert.equal(await wheel(node, -100, true), true);
        near(toNorm(q, await valueOf(page, 'eq1_b3_q')), toNorm(q, 1) - 0.016, 'up a fine step', 1e-9);
        assert.equal(await wheel(node, 0), true);
        near(toNorm(q, await valueOf(page, 'eq1_b3_q')), toNorm(q, 1) + 0.004, 'no vertical movement: up', 1e-9);
        assert.equal(await wheel({ x: node.x + 40, y: 30 }, 100), false, 'not over a node');
    });

    test('at half zoom the pointer still lands where the picture is', async (t) => {
        const page = await open(t, { width: 620, height: 450 });
        await show(page);
        const g = await canvasGeometry(page);
        near(g.scale, 0.5, 'zoom', 1e-3);
        const node = { x: hzToX(250, g.width), y: g.ph / 2 };
        await dragOnCanvas(page, g, node, { x: node.x + 60, y: node.y - 40 });
        near(await valueOf(page, 'eq1_b2_freq'), xToHz(node.x + 60, g.width), 'frequency', 1);
        near(await valueOf(page, 'eq1_b2_gain'), yToDb(node.y - 40, g.ph), 'gain', 0.2);
    });
});

describe('the other pictures', () => {
    test('a reverb of 10 s with 200 ms pre-delay spans 11.7 s with a line each second; 0.1 s and none: 0.5 s, every 0.25 s', async (t) => {
        const page = await open(t);
        const grid = await tokenColour(page, '--scope-grid');
        for (const [values, seconds] of [
            [{ rv1_decay: 10, rv1_predelay: 200, rv1_mix: 12 }, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]],
            [{ rv1_decay: 0.1, rv1_predelay: 0, rv1_mix: 12 }, [0.25, 0.5]],
        ]) {
            await show(page, { stage: 20, values });
            const g = await canvasGeometry(page);
            const { span } = tailModel(values, 1);
            const toX = (s) => 8 + ((g.width - 16) * s) / span;
            // A row near the top, above the envelope: grid lines and nothing between them.
            const row = await linePixels(page, { y: 14 });
            const lines = [];
            for (let i = 0; i < row.length; i++) if (isColour(row[i], grid, 4) && !isColour(row[i - 1] ?? [0, 0, 0, 0], grid, 4)) lines.push(i / 2);
            const expected = seconds.map((s) => Math.round(toX(s)));
            assert.deepEqual(lines, expected, `lines at ${seconds}`);
        }
    });

    test('a phaser at depth 0 swings 15 % of the full reach; at spread 100 the traces are half a cycle apart', async (t) => {
        const page = await open(t);
        const accent = await tokenColour(page, '--accent');
        const data1 = await tokenColour(page, '--data-1');
        await show(page, { stage: 22, values: { ph1_depth: 0, ph1_spread: 100, phaser1On: true } });
        const g = await canvasGeometry(page);
        const reach = sweepReach(g.height, 0);
        assert.ok(Math.abs(reach - 0.15 * sweepReach(g.height, 1)) < 1e-9);
        // At an eighth of the width the first trace peaks and the second is at its trough.
        const column = await linePixels(page, { x: g.width / 8 });
        const rows = (colour) => column.map((p, i) => (isColour(p, colour, 16) ? i / 2 : null)).filter((v) => v !== null);
        const first = rows(accent);
        const second = rows(data1);
        near(Math.min(...first), g.height / 2 - reach - 1, 'first trace at its peak', 1.5);
        near(Math.max(...second), g.height / 2 + reach + 1, 'second trace at its trough', 1.5);
        assert.ok(Math.max(...first) < g.height / 2 - reach + 2, 'first trace only near its peak');
    });

    test('a clip stage switched off: handles at 0.4, its clip curve at 0.35, the inset still opaque', async (t) => {
        const page = await open(t);
        const accent = await tokenColour(page, '--accent');
        const sunken = await tokenColour(page, '--panel-sunken');
        const frame = { stage: 28, curve: new Array(160).fill(0), transfer: Array.from({ length: 129 }, (_, k) => -1.6 + 0.025 * k) };
        const looks = [];
        for (const on of [true, false]) {
            await show(page, { stage: 28, values: { clip1On: on, cl1_symmetry: 100, cl1_tone: 100, cl1_clipfilter: 4000 }, frame });
            const g = await canvasGeometry(page);
            const symmetry = { x: (hzToX(100, g.width) + hzToX(4000, g.width)) / 2, y: g.ph * 0.15 };
            const inset = { left: g.width - 110, top: g.ph - 118 };
            looks.push({
                handle: await pixelAt(page, symmetry.x + 5.5, symmetry.y),
                fill: await pixelAt(page, inset.left + 80, inset.top + 70),
                curve: await pixelAt(page, inset.left + 48, inset.top + 48),
            });
        }
        const [on, off] = looks;
        assertColour(on.handle, accent, 'ring when on', 16);
        near(off.handle[3], 0.4 * 255, 'ring opacity when off', 14);
        assertColour(on.fill, sunken, 'inset when on', 2);
        assertColour(off.fill, sunken, 'inset when off', 2);
        assertColour(on.curve, accent, 'clip curve when on', 16);
        const blend = [0, 1, 2].map((i) => 0.35 * accent[i] + 0.65 * sunken[i]).concat(255);
        assertColour(off.curve, blend, 'clip curve when off', 16);
    });

    test('clip handles: Symmetry up and down, Tone and Clip Filter sideways within their ranges', async (t) => {
        const page = await open(t);
        await show(page, { stage: 28, frame: { stage: 28, curve: new Array(160).fill(0) } });
        const g = await canvasGeometry(page);
        const tone = { x: hzToX(120, g.width), y: g.ph / 2 };
        const filter = { x: hzToX(8000, g.width), y: g.ph / 2 };
        const symmetry = { x: (tone.x + filter.x) / 2, y: g.ph / 2 };

        const hover = g.toScreen(symmetry.x, symmetry.y + 3);
        await page.mouse.move(hover.x, hover.y);
        assert.equal(await page.locator('canvas.display').evaluate((c) => c.style.cursor), 'ns-resize');
        await dragOnCanvas(page, g, symmetry, { x: symmetry.x + 30, y: g.ph * (0.5 - 0.35 * 0.5) });
        near(await valueOf(page, 'cl1_symmetry'), 50, 'symmetry', 0.5);
        assert.match(await page.locator('.display-readout').textContent(), /^Symmetry {2}(49|50|51)%$/);

        await dragOnCanvas(page, g, tone, { x: -30, y: tone.y + 50 });
        assert.equal(await valueOf(page, 'cl1_tone'), 20);
        await dragOnCanvas(page, g, filter, { x: hzToX(3000, g.width), y: 10 });
        near(await valueOf(page, 'cl1_clipfilter'), 3000, 'clip filter', 15);
        assert.equal(await valueOf(page, 'cl1_symmetry') > 45, true, 'symmetry untouched by the others');

        const away = g.toScreen(20, 20);
        await page.mouse.move(away.x, away.y);
        assert.equal(await page.locator('canvas.display').evaluate((c) => c.style.cursor), 'default');
        assert.match(await page.locator('.display-readout').textContent(), /^\d+\.\d Hz {2}\S+$/);
    });
});

describe('the frame loop', () => {
    const SETTINGS = {
        easyMode: false,
        uiScale: 100,
        updateCheck: false,
        stage: 0,
        chain: '0,1,2',
        sampleRate: 48000,
        version: '0.1.9',
        update: '',
        presets: { current: 'Init', presets: [], chain: '0,1,2' },
    };
    const requests = (page) => page.evaluate(() => window.__fake.calls.filter((c) => c.name === 'getFrame').length);
    const wait = (page, ms) => page.evaluate((ms) => new Promise((ok) => setTimeout(ok, ms)), ms);

    /** Counts the display's draws from here on: every draw starts by clearing the canvas. */
    const countDraws = (page) =>
        page.evaluate(() => {
            const canvas = document.querySelector('canvas.display');
            const ctx = canvas.getContext('2d');
            const clear = ctx.clearRect.bind(ctx);
            window.__draws = 0;
            ctx.clearRect = (...args) => {
                window.__draws++;
                return clear(...args);
            };
        });
    const draws = (page) => page.evaluate(() => window.__draws);

    test('a frame that brings nothing new draws nothing, and a silent plug-in is asked less often', async (t) => {
        const page = await open(t, { init: fakeBackend(SETTINGS) });
        await page.waitForFunction(() => window.__fake.calls.filter((c) => c.name === 'getFrame').length >= 20);
        await countDraws(page);
        const before = await requests(page);
        await wait(page, 1000);
        assert.equal(await draws(page), 0, 'the same frame again');
        assert.ok((await requests(page)) - before <= 14, `${(await requests(page)) - before} requests in a second of silence`);

        // A kick starts: every answer is new, and each one is drawn.
        await page.evaluate((frames) => window.__fake.setFrames(frames), FRAMES.pictures.eq.frames);
        await page.waitForFunction(() => window.__draws >= 10);
    });

    test('nothing is asked while the window is hidden; showing it again resumes', async (t) => {
        const page = await open(t, { init: fakeBackend(SETTINGS) });
        await page.waitForFunction(() => window.__fake.calls.some((c) => c.name === 'getFrame'));
        const setHidden = (hidden) =>
            page.evaluate((hidden) => {
                Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
                document.dispatchEvent(new Event('visibilitychange'));
            }, hidden);
        await setHidden(true);
        // one request may still be on its way
        await wait(page, 100);
        const hidden = await requests(page);
        await wait(page, 400);
        assert.equal(await requests(page), hidden);
        await setHidden(false);
        await page.waitForFunction((n) => window.__fake.calls.filter((c) => c.name === 'getFrame').length >= n + 3, hidden);
    });
});

describe('screenshots with frames recorded from the processor', () => {
    test('each picture', async (t) => {
        const page = await open(t);
        fs.mkdirSync(SHOT_DIR, { recursive: true });
        for (const [name, picture] of Object.entries(FRAMES.pictures)) {
            await show(page, { stage: picture.stage, values: picture.values, frame: picture.frames[0] });
            if (name === 'eq') await chooseBandIn(page, 1, 1);
            await show(page, { stage: picture.stage, frame: picture.frames[0] });
            await page.locator('#display-panel').screenshot({ path: path.join(SHOT_DIR, `display-${name}.png`) });
        }
        await show(page, { stage: 0, values: FRAMES.pictures.eq.values, frame: FRAMES.pictures.eq.frames[0] });
        await page.screenshot({ path: path.join(SHOT_DIR, 'display-full-view.png') });
    });
});
