// The page itself in Debian's Chromium: scaling, views, the knob's gestures,
// and the bridge against a stand-in plug-in. Screenshots of both views land
// in MORKHAAL_SHOT_DIR (default: a folder under the system's temp folder).

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { openPage, pageFixture } from './support/browser.mjs';
import { fakeBackend } from './support/fake-backend.mjs';
import { PARAMS } from '../../WebUI/data/params.js';

const SHOT_DIR = process.env.MORKHAAL_SHOT_DIR ?? path.join(os.tmpdir(), 'morkhaal-shots');

const web = pageFixture();

/** Opens the page and waits for start-up; every page must end without a console error. */
async function open(t, { hash = '', width = 1240, height = 900, init } = {}) {
    return web.open(t, { route: `/index.html${hash}`, width, height, init });
}

// The page's own modules, imported again inside the page: the same instances
// the page runs on.
const valueOf = (page, id) => page.evaluate(async (id) => (await import('/core/store.js')).values[id], id);
const setValueIn = (page, id, value) =>
    page.evaluate(async ([id, value]) => (await import('/core/store.js')).setValue(id, value), [id, value]);

async function stageBox(page) {
    return page.evaluate(() => {
        const stage = document.getElementById('stage');
        const r = stage.getBoundingClientRect();
        return { left: r.left, top: r.top, scale: r.width / 1240, transform: stage.style.transform };
    });
}

/** A knob inside `where`; without one, the copy on screen (EQ 1's band knobs stand in both views). */
function knob(page, id, where = '') {
    const all = page.locator(`${where} .knob[data-param="${id}"]`.trim());
    return (where ? all : all.filter({ visible: true })).first();
}

async function drag(page, id, dy, { shift = false, steps = 10 } = {}) {
    const box = await knob(page, id).locator('.knob-dial').boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    if (shift) await page.keyboard.down('Shift');
    await page.mouse.down();
    for (let i = 1; i <= steps; i++) await page.mouse.move(x, y - (dy * i) / steps);
    await page.mouse.up();
    if (shift) await page.keyboard.up('Shift');
}

/** Resizes the window and waits until the page has handled the resize event. */
async function resizeTo(page, width, height) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h, [width, height]);
    await settle(page);
}

/** Waits two frames: resize and wheel events are handled before a frame is drawn. */
const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));

const near = (actual, expected, what, tolerance = 1e-6) =>
    assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} against ${expected}`);

describe('scaling', () => {
    test('one design size, zoomed uniformly and letterboxed', async (t) => {
        const { page } = await open(t);
        const cases = [
            [1240, 900, 1, 0, 0],
            [1860, 900, 1, 310, 0],
            [620, 450, 0.5, 0, 0],
            [1488, 1080, 1.2, 0, 0],
            [1240, 1000, 1, 0, 50],
        ];
        for (const [w, h, scale, left, top] of cases) {
            await resizeTo(page, w, h);
            const box = await stageBox(page);
            near(box.scale, scale, `scale at ${w}x${h}`, 1e-3);
            near(box.left, left, `left at ${w}x${h}`, 0.5);
            near(box.top, top, `top at ${w}x${h}`, 0.5);
        }
        // A window too small to measure leaves the last scale in place.
        for (const [w, h] of [[99, 900], [1240, 99]]) {
            await resizeTo(page, w, h);
            assert.equal((await stageBox(page)).transform, 'scale(1)', `${w}x${h}`);
        }
    });
});

describe('views without a plug-in', () => {
    test('the easy view by default, the version line of a development view', async (t) => {
        const { page } = await open(t);
        assert.equal(await page.evaluate(() => document.body.className), 'easy-mode');
        assert.ok(await page.locator('#easy').isVisible());
        assert.ok(!(await page.locator('#work').isVisible()));
        assert.equal(await page.locator('#easy .knob.big').count(), 7);
        assert.equal(await page.locator('#version').textContent(), 'v0.1.0 - development view');
        fs.mkdirSync(SHOT_DIR, { recursive: true });
        await page.screenshot({ path: path.join(SHOT_DIR, 'easy-view.png') });
    });

    test('"#advanced" shows the full view', async (t) => {
        const { page } = await open(t, { hash: '#advanced' });
        assert.equal(await page.evaluate(() => document.body.className), '');
        for (const id of ['chain', 'display-panel', 'grid', 'version']) assert.ok(await page.locator(`#${id}`).isVisible(), id);
        assert.ok(!(await page.locator('#easy').isVisible()));
        fs.mkdirSync(SHOT_DIR, { recursive: true });
        await page.screenshot({ path: path.join(SHOT_DIR, 'full-view.png') });
    });

    test('the screenshot harness measures the main blocks at design size', async (t) => {
        const opened = await openPage(web.browser, { width: 1240, height: 900 });
        t.after(() => opened.close());
        await opened.page.goto(`${web.url}/_shot.html?advanced&measure`);
        await opened.page.waitForFunction(() => document.title.startsWith('RECT'), null, { timeout: 10000 });
        const title = await opened.page.title();
        const rects = Object.fromEntries([...title.matchAll(/(\w+)=(-?\d+),(-?\d+),(\d+),(\d+)/g)].map((m) => [m[1], m.slice(2).map(Number)]));
        assert.deepEqual(Object.keys(rects), ['header', 'chain', 'display', 'panel', 'output']);
        assert.deepEqual(rects.chain.slice(0, 1), [14]);
        assert.equal(rects.chain[2], 156);
        assert.equal(rects.output[2], 320);
        assert.equal(rects.output[0] + rects.output[2], 1240 - 14);
    });
});

describe('knob', () => {
    test('a drag of 100 screen pixels moves 0.6 of the range, 0.15 with Shift, at any zoom', async (t) => {
        const { page } = await open(t);
        await drag(page, 'macroSpace', 100);
        near(await valueOf(page, 'macroSpace'), 60, 'plain drag', 1e-6);
        await drag(page, 'macroSpace', -100, { shift: true });
        near(await valueOf(page, 'macroSpace'), 45, 'fine drag', 1e-6);
        // past the end it stops at the end
        await drag(page, 'macroSpace', 200);
        assert.equal(await valueOf(page, 'macroSpace'), 100);

        await resizeTo(page, 620, 450);
        await setValueIn(page, 'macroSpace', 0);
        await drag(page, 'macroSpace', 100);
        near(await valueOf(page, 'macroSpace'), 60, 'drag at half zoom', 1e-6);
    });

    test('a drag works in normalised terms on a skewed range', async (t) => {
        const { page } = await open(t);
        // The framework's rule with the plug-in's skew, which it keeps in single precision.
        const { skew } = PARAMS.eq1_b2_freq;
        near(skew, Math.log(0.5) / Math.log(780 / 19980), 'skew about 800 Hz', 1e-7);
        const norm = (v) => Math.pow((v - 20) / 19980, skew);
        const before = await valueOf(page, 'eq1_b2_freq');
        await drag(page, 'eq1_b2_freq', 50);
        const after = await valueOf(page, 'eq1_b2_freq');
        near(norm(after) - norm(before), 0.3, 'normalised travel', 1e-9);
        // the mirror follows
        assert.equal(await valueOf(page, 'eq1_b3_freq'), after);
    });

    test('the wheel steps by 0.01, 0.002 with Shift; no vertical movement turns up', async (t) => {
        const { page } = await open(t);
        const crunch = knob(page, 'macroCrunch');
        await crunch.hover();
        await page.mouse.wheel(0, 120);
        await settle(page);
        near(await valueOf(page, 'macroCrunch'), 34, 'one step down', 1e-9);
        await page.keyboard.down('Shift');
        await page.mouse.wheel(0, -120);
        await settle(page);
        await page.keyboard.up('Shift');
        near(await valueOf(page, 'macroCrunch'), 34.2, 'one fine step up', 1e-9);
        await crunch.evaluate((el) => el.dispatchEvent(new WheelEvent('wheel', { deltaY: 0, deltaX: 30, bubbles: true, cancelable: true })));
        near(await valueOf(page, 'macroCrunch'), 35.2, 'sideways wheel', 1e-9);
    });

    test('typing: units, clamping, mirrors, Escape and nonsense', async (t) => {
        const { page } = await open(t);
        const type = async (id, text, key = 'Enter') => {
            const k = knob(page, id);
            await k.locator('.knob-readout').click();
            assert.ok(await k.evaluate((el) => el.classList.contains('editing')));
            await k.locator('.knob-input').fill(text);
            await k.locator('.knob-input').press(key);
            assert.ok(!(await k.evaluate((el) => el.classList.contains('editing'))));
        };

        const freq = knob(page, 'eq1_b2_freq');
        await freq.locator('.knob-readout').click();
        assert.equal(await freq.locator('.knob-input').inputValue(), '250');
        await freq.locator('.knob-input').press('Escape');

        await type('eq1_b2_freq', '1.5k');
        assert.equal(await valueOf(page, 'eq1_b2_freq'), 1500);
        assert.equal(await valueOf(page, 'eq1_b3_freq'), 1500);
        assert.equal(await freq.locator('.knob-readout').textContent(), '1.50 kHz');

        await type('macroBody', '200');
        assert.equal(await valueOf(page, 'macroBody'), 100);
        await type('macroBody', 'loud');
        assert.equal(await valueOf(page, 'macroBody'), 100);
        await type('macroBody', '20', 'Escape');
        assert.equal(await valueOf(page, 'macroBody'), 100);
        await type('macroBody', '20', 'Tab');
        assert.equal(await valueOf(page, 'macroBody'), 20);
        assert.equal(await knob(page, 'macroBody').locator('.knob-readout').textContent(), '20%');
    });

    test('a double click puts the default back', async (t) => {
        const { page } = await open(t);
        await setValueIn(page, 'macroPunch', 80);
        await knob(page, 'macroPunch').locator('.knob-dial').dblclick();
        assert.equal(await valueOf(page, 'macroPunch'), 50);
    });

    test('draws the value: pointer angle and an arc grown from the centre of a bipolar range', async (t) => {
        const { page } = await open(t);
        const look = (id) =>
            knob(page, id).evaluate((el) => ({
                rot: el.querySelector('.knob-dial').style.getPropertyValue('--rot'),
                arc: el.querySelector('.knob-value').getAttribute('d'),
            }));
        assert.deepEqual(await look('eq1_b2_gain'), { rot: '0.00deg', arc: '' });
        await setValueIn(page, 'eq1_b2_gain', -30);
        const low = await look('eq1_b2_gain');
        assert.equal(low.rot, '-135.00deg');
        // from the centre (top) anticlockwise to the lower left
        assert.equal(low.arc, 'M 11.49 52.51 A 29 29 0 0 1 32.00 3.00');
        await setValueIn(page, 'macroSpace', 100);
        assert.equal((await look('macroSpace')).arc, 'M 11.49 52.51 A 29 29 0 1 1 52.51 52.51');
    });

    test('a mirror with another range is refused with a warning', async (t) => {
        const { page } = await open(t);
        const warnings = [];
        page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
        await page.evaluate(async () => {
            const { createKnob } = await import('/kit/controls.js');
            document.getElementById('stage').append(createKnob('eq2_b1_freq', { mirrors: ['eq2_b1_gain', 'eq2_b2_freq'] }));
        });
        assert.deepEqual(warnings, ['knob eq2_b1_freq cannot mirror eq2_b1_gain: different range']);
        await knob(page, 'eq2_b1_freq').locator('.knob-readout').click();
        await knob(page, 'eq2_b1_freq').locator('.knob-input').fill('500');
        await knob(page, 'eq2_b1_freq').locator('.knob-input').press('Enter');
        assert.equal(await valueOf(page, 'eq2_b2_freq'), 500);
        assert.equal(await valueOf(page, 'eq2_b1_gain'), 0);
    });
});

describe('conditional states', () => {
    test('a gainless band dims its gain everywhere; Bit Crush recaptions the drive', async (t) => {
        const { page } = await open(t, { hash: '#advanced' });
        const dimmed = (id, where) => knob(page, id, where).evaluate((el) => el.classList.contains('dimmed'));
        assert.equal(await dimmed('eq1_b2_gain', '#easy'), false);
        await setValueIn(page, 'eq1_b2_type', 3);
        assert.equal(await dimmed('eq1_b2_gain', '#easy'), true);
        await setValueIn(page, 'eq1_b2_type', 0);
        await setValueIn(page, 'eq1_b2_on', false);
        assert.equal(await dimmed('eq1_b2_gain', '#easy'), true);
        assert.equal(await dimmed('eq1_b2_freq', '#easy'), true);

        // EQ 1 starts with its low-pass off: frequency and slope dimmed.
        assert.equal(await dimmed('eq1_lp_freq', '#grid'), true);

        await page.evaluate(async () => (await import('/core/chain.js')).selectStage(13));
        assert.equal(await page.locator('#grid .stage-panel').getAttribute('data-stage'), '13');
        const caption = () => knob(page, 'ds5_drive', '#grid').locator('.knob-label').textContent();
        assert.equal(await caption(), 'Drive');
        await setValueIn(page, 'ds5_type', 9);
        assert.equal(await caption(), 'Crush');
        // the panel greys out, and still answers, while its stage is switched out
        await page.locator('#grid .stage-panel .section-switch').click();
        assert.equal(await valueOf(page, 'dist5On'), false);
        assert.ok(await page.locator('#grid .stage-panel').evaluate((el) => el.classList.contains('bypassed')));
        // the old panel's controls left the registry
        assert.equal(await page.evaluate(async () => (await import('/core/store.js')).controls.has('eq1_hp_freq')), false);
    });

    test('a value that is not a finite number never lands', async (t) => {
        const { page } = await open(t);
        for (const bad of [Number.NaN, Number.POSITIVE_INFINITY]) {
            assert.equal(await setValueIn(page, 'macroCrunch', bad), false);
            assert.equal(await valueOf(page, 'macroCrunch'), 35);
        }
    });
});

describe('with a plug-in behind the page', () => {
    const SETTINGS = {
        easyMode: false,
        uiScale: 120,
        updateCheck: true,
        stage: 0,
        chain: '0,1,2',
        sampleRate: 44100,
        version: '0.1.9',
        update: '',
        presets: { current: 'Init', presets: [], chain: '0,1,2' },
    };
    const fake = (page, what) => page.evaluate((what) => window.__fake[what], what);

    test('takes its settings, polls frames and never echoes the view back', async (t) => {
        const { page } = await open(t, { init: fakeBackend(SETTINGS) });
        assert.equal(await page.locator('#version').textContent(), 'v0.1.9');
        assert.equal(await page.evaluate(() => document.body.className), '');
        await page.waitForFunction(() => window.__fake.calls.filter((c) => c.name === 'getFrame').length >= 3);
        const calls = await fake(page, 'calls');
        assert.deepEqual(calls[0], { name: 'getSettings', params: [] });
        assert.ok(calls.filter((c) => c.name === 'getFrame').every((c) => c.params[0] === 0));
        assert.ok(!calls.some((c) => c.name === 'setEasyMode'), 'start-up does not send the view back');
        // nothing was sent to a relay just by starting
        assert.deepEqual(await fake(page, 'sent'), []);
        assert.deepEqual(await fake(page, 'unanswered'), [], 'the stand-in answers every function the plug-in registers');
    });

    test('missing settings mean stage 0 and the easy view', async (t) => {
        const { page } = await open(t, { init: fakeBackend({ version: '0.1.9', chain: '0,1' }) });
        assert.equal(await page.evaluate(() => document.body.className), 'easy-mode');
        await page.waitForFunction(() => window.__fake.calls.some((c) => c.name === 'getFrame'));
        assert.deepEqual((await fake(page, 'calls')).find((c) => c.name === 'getFrame').params, [0]);
    });

    test('values land right before the relays know their ranges', async (t) => {
        const { page } = await open(t, { init: fakeBackend(SETTINGS) });
        const input = knob(page, 'inputGain', '#grid');
        await input.locator('.knob-readout').click();
        await input.locator('.knob-input').fill('6');
        await input.locator('.knob-input').press('Enter');
        await page.locator('#grid .combo[data-param="oversample"] button', { hasText: '8x' }).click();
        await page.locator('#grid .toggle[data-param="autoGain"]').click();
        await page.evaluate(async () => (await import('/core/store.js')).setValue('eq1_b2_freq', 800));

        const sent = await fake(page, 'sent');
        const last = (name) => sent.filter((s) => s.name === name).at(-1);
        // the plug-in reads a slider's value as a plain value, a choice's as a proportion of its choices
        assert.deepEqual(last('inputGain'), { kind: 'slider', name: 'inputGain', value: 6 });
        assert.deepEqual(last('oversample'), { kind: 'comboBox', name: 'oversample', value: 1 });
        assert.deepEqual(last('autoGain'), { kind: 'toggle', name: 'autoGain', value: false });
        near(last('eq1_b2_freq').value, 800, 'a skewed range', 1e-6);
    });

    test('follows the plug-in through the relays, ignoring values that are not numbers', async (t) => {
        const { page } = await open(t, { init: fakeBackend(SETTINGS) });
        const readout = knob(page, 'inputGain', '#grid').locator('.knob-readout');
        await page.evaluate(() => window.__fake.echo('slider', 'inputGain', { eventType: 'valueChanged', value: 3 }));
        await page.waitForFunction(() => document.querySelector('#grid .knob[data-param="inputGain"] .knob-readout').textContent === '+3.0 dB');
        await page.evaluate(() => window.__fake.echo('slider', 'inputGain', { eventType: 'valueChanged', value: null }));
        assert.equal(await valueOf(page, 'inputGain'), 3);
        assert.equal(await readout.textContent(), '+3.0 dB');

        await page.evaluate(() => {
            window.__fake.echo('comboBox', 'oversample', { eventType: 'propertiesChanged', choices: ['Off', '2x', '4x', '8x'] });
            window.__fake.echo('comboBox', 'oversample', { eventType: 'valueChanged', value: 1 / 3 });
            window.__fake.echo('toggle', 'eq1_lp_on', { eventType: 'valueChanged', value: true });
        });
        assert.equal(await valueOf(page, 'oversample'), 1);
        assert.equal(await valueOf(page, 'eq1_lp_on'), true);
        assert.equal(await knob(page, 'eq1_lp_freq', '#grid').evaluate((el) => el.classList.contains('dimmed')), false);
        // none of it went back
        assert.deepEqual(await fake(page, 'sent'), []);
    });

    test('a burst of macro changes asks for one application per frame', async (t) => {
        const { page } = await open(t, { init: fakeBackend({ ...SETTINGS, easyMode: true }) });
        await page.evaluate(async () => {
            const { setValue } = await import('/core/store.js');
            for (let i = 0; i < 20; i++) setValue('macroCrunch', i);
            await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
        });
        await page.waitForFunction(() => window.__fake.calls.some((c) => c.name === 'applyMacros'));
        const applied = (await fake(page, 'calls')).filter((c) => c.name === 'applyMacros');
        assert.equal(applied.length, 1);
        assert.equal((await fake(page, 'sent')).filter((s) => s.name === 'macroCrunch').length, 20);
    });
});
