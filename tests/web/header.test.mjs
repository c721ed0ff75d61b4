// The header and what hangs off it: the preset bar and its list, the meters,
// the settings dialog, toasts and the update announcement, and the rest of
// the easy view (availability hints, the glow, macro coalescing). The list
// arithmetic runs under Node; everything else in Debian's Chromium against
// the recording stand-in for the plug-in. Screenshots land in
// MORKHAAL_SHOT_DIR.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { pageFixture } from './support/browser.mjs';
import { fakeBackend } from './support/fake-backend.mjs';
import { stepTarget, presetRows } from '../../WebUI/data/preset-list.js';
import { meterWidth, gearPath } from '../../WebUI/data/header-shapes.js';
import { GLOW_STEPS, glowAt, glowWeights } from '../../WebUI/data/glow.js';

const SHOT_DIR = process.env.MORKHAAL_SHOT_DIR ?? path.join(os.tmpdir(), 'morkhaal-shots');

// ---------------------------------------------------------------------------
// Plain data

describe('preset list arithmetic', () => {
    const list = ['A', 'B', 'C'].map((name) => ({ name, factory: true, category: 'kick' }));

    test('steps wrap at both ends; from a name not in the list they land on an end', () => {
        const cases = [
            ['C', 1, 'A'],
            ['C', -1, 'B'],
            ['A', -1, 'C'],
            ['B', 1, 'C'],
            ['Gone', 1, 'A'],
            ['Gone', -1, 'C'],
            ['', 1, 'A'],
        ];
        for (const [current, direction, expected] of cases)
            assert.equal(stepTarget(list, current, direction)?.name, expected, `${current} ${direction}`);
        assert.equal(stepTarget([], 'A', 1), null);
        assert.equal(stepTarget(undefined, 'A', -1), null);
    });

    test('a divider wherever the group changes, the user presets last under their own', () => {
        const presets = [
            { name: 'A', factory: true, category: 'Kick' },
            { name: 'B', factory: true, category: 'Kick' },
            { name: 'C', factory: true, category: 'Bass' },
            { name: 'Mine', factory: false, category: '' },
            { name: 'Yours', factory: false },
            { name: 'Odd', factory: true },
        ];
        const rows = presetRows(presets, 'Mine');
        assert.deepEqual(
            rows.map((r) => r.divider ?? `${r.entry.name}${r.current ? '*' : ''}`),
            ['kick', 'A', 'B', 'bass', 'C', 'your presets', 'Mine*', 'Yours', '', 'Odd']
        );
        assert.deepEqual(presetRows([], 'Init'), [{ divider: 'no presets found' }]);
        assert.deepEqual(presetRows(null, 'Init'), [{ divider: 'no presets found' }]);
    });

    test('a meter shows 60 dB: empty at -60 and below, full at 0 and above', () => {
        const cases = [
            [-100, 0],
            [-60, 0],
            [-30, 50],
            [-6, 90],
            [0, 100],
            [12, 100],
            [Number.NaN, 0],
            [-Infinity, 0],
            [undefined, 0],
        ];
        for (const [db, width] of cases) assert.ok(Math.abs(meterWidth(db) - width) < 1e-9, `${db} dB: ${meterWidth(db)}`);
    });

    test('the gear: eight square teeth with tips at radius 11 and roots at 7.6, a hole of 3.6', () => {
        const d = gearPath();
        // every point a move, a line or an arc ends on, once each
        const ends = [...d.matchAll(/(?:[ML]|A [\d.]+ [\d.]+ 0 [01] 1) ([\d.]+) ([\d.]+)/g)].map((m) => `${m[1]} ${m[2]}`);
        const radii = [...new Set(ends)].map((p) => Math.hypot(...p.split(' ').map((v) => Number(v) - 12)));
        const near = (r) => radii.filter((p) => Math.abs(p - r) < 0.02).length;
        assert.equal(near(11), 16, 'two corners per tooth tip');
        assert.equal(near(7.6), 16, 'two corners per tooth root');
        assert.equal(near(3.6), 2, 'the hole, drawn as two half circles');
        assert.equal(radii.length, 34);
        assert.equal((d.match(/Z/g) ?? []).length, 2, 'outline and hole');
    });
});

describe('the glow in layers', () => {
    test('the layers shown add up to the glow at every pulse, and at a drawn blur only that layer shows', () => {
        const spacing = Math.max(...GLOW_STEPS.slice(1).map((b, i) => b - GLOW_STEPS[i]));
        for (let k = 0; k <= 40; k++) {
            const pulse = k / 40;
            const weights = glowWeights(pulse);
            const { blur, alpha } = glowAt(pulse);
            const sum = weights.reduce((a, b) => a + b, 0);
            assert.ok(Math.abs(sum - alpha) < 1e-12, `pulse ${pulse}: ${sum} against ${alpha}`);
            assert.ok(weights.filter((w) => w > 0).length <= 2, `pulse ${pulse}: ${weights}`);
            // the layers shown are the drawn blurs either side of the wanted one
            weights.forEach((w, i) => {
                if (w > 0) assert.ok(Math.abs(GLOW_STEPS[i] - blur) <= spacing, `pulse ${pulse}: blur ${blur}, layer ${GLOW_STEPS[i]}`);
            });
        }
        const cases = [
            [0, [0.22, 0, 0]],
            [0.5, [0, 0.445, 0]],
            [1, [0, 0, 0.67]],
            [-3, [0.22, 0, 0]],
            [7, [0, 0, 0.67]],
            [NaN, [0.22, 0, 0]],
        ];
        for (const [pulse, expected] of cases)
            glowWeights(pulse).forEach((w, i) => assert.ok(Math.abs(w - expected[i]) < 1e-12, `pulse ${pulse}: ${glowWeights(pulse)}`));
    });
});

// ---------------------------------------------------------------------------
// In the browser

const web = pageFixture();

const KICKS = ['Straight Up', 'Thump', 'Basement'].map((name) => ({ name, factory: true, category: 'Kick' }));
const BASSES = ['Growl', 'Sub Drive'].map((name) => ({ name, factory: true, category: 'Bass' }));
const USERS = ['Big Kick', 'Überkick'].map((name) => ({ name, factory: false, category: '' }));

function settingsWith({ easyMode = false, current = 'Thump', presets = [...KICKS, ...BASSES, ...USERS], chain = '0,1,2,3,4,5,6,20', stage = 0, update = '', uiScale = 100 } = {}) {
    return {
        easyMode,
        uiScale,
        updateCheck: true,
        stage,
        chain,
        sampleRate: 44100,
        version: '0.1.9',
        update,
        presets: { current, presets, chain },
    };
}

/** Opens the page with a stand-in plug-in and waits for start-up; it must end without a console error. */
async function open(t, settings = settingsWith(), options = {}) {
    return web.open(t, { route: `/index.html${options.hash ?? ''}`, init: fakeBackend(settings, options) });
}

/** Opens the page in a plain browser (no plug-in behind it). */
async function openBare(t, hash = '') {
    return web.open(t, { route: `/index.html${hash}` });
}

const callsTo = (page, name) => page.evaluate((name) => window.__fake.calls.filter((c) => c.name === name).map((c) => c.params), name);
const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
const display = (page) => page.locator('.preset-display');
const shown = async (page) => (await display(page).textContent()).trim();
const listOpen = (page) => page.locator('.preset-list').evaluate((el) => el.classList.contains('open'));
const shot = async (page, name) => {
    fs.mkdirSync(SHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SHOT_DIR, name) });
};

describe('header layout', () => {
    test('every header control is exactly --control-h tall, in both views and while saving', async (t) => {
        const { page } = await open(t);
        const heights = () =>
            page.evaluate(() =>
                [...document.querySelectorAll('header button, header select, header input')]
                    .filter((el) => el.getClientRects().length > 0 && !el.closest('.preset-list'))
                    .map((el) => `${el.className || el.tagName}=${el.getBoundingClientRect().height}`)
            );
        const controlH = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--control-h').trim());
        assert.equal(controlH, '26px');

        const full = await heights();
        // steps, display, Save, undo, redo, A, B, copy, Easy, Advanced, gear
        assert.equal(full.length, 12, full.join(' '));
        assert.deepEqual(full.filter((h) => !h.endsWith('=26')), []);

        await page.locator('.preset-bar .action', { hasText: 'Save' }).click();
        const saving = await heights();
        assert.ok(saving.some((h) => h.startsWith('preset-input=')), saving.join(' '));
        assert.deepEqual(saving.filter((h) => !h.endsWith('=26')), []);
        await page.keyboard.press('Escape');

        // The captions sit on one level: the controls' bottoms line up.
        const bottoms = await page.evaluate(() =>
            ['.preset-display', '.view-switch .toggle', '.gear', '.meters'].map((s) => Math.round(document.querySelector(s).getBoundingClientRect().bottom))
        );
        assert.equal(new Set(bottoms).size, 1, bottoms.join(' '));
    });

    test('the wordmark and the credit: small print in the full view, hidden in place in the easy view', async (t) => {
        const { page } = await open(t);
        const look = () =>
            page.evaluate(() => {
                const logo = document.querySelector('.brand-logo').getBoundingClientRect();
                const credit = document.getElementById('credit');
                const c = credit.getBoundingClientRect();
                return {
                    logoHeight: logo.height,
                    logoRatio: Math.round((logo.width / logo.height) * 100) / 100,
                    brandVisibility: getComputedStyle(document.querySelector('.brand')).visibility,
                    header: document.querySelector('header').getBoundingClientRect().height,
                    credit: credit.isConnected && getComputedStyle(credit).display !== 'none' ? [c.left, 900 - c.bottom, c.height] : null,
                    creditOpacity: getComputedStyle(credit).opacity,
                };
            });
        const full = await look();
        assert.equal(full.logoHeight, 52);
        assert.equal(full.logoRatio, Math.round((1341 / 692) * 100) / 100);
        assert.equal(full.brandVisibility, 'visible');
        assert.deepEqual(full.credit, [16, 7, 13]);
        assert.equal(full.creditOpacity, '0.42');
        await shot(page, 'header-full-view.png');

        await page.locator('.view-switch .toggle', { hasText: 'Easy' }).click();
        const easy = await look();
        assert.equal(easy.brandVisibility, 'hidden');
        assert.equal(easy.header, full.header, 'the header keeps its height');
        assert.equal(easy.credit, null);
        await shot(page, 'header-easy-view.png');
    });
});

describe('meters', () => {
    test('follow each frame over 60 dB, the output bar turning --warn while clipping', async (t) => {
        const { page } = await open(t);
        const bars = () =>
            page.evaluate(() => {
                const [input, output] = document.querySelectorAll('.meter');
                const width = (bar) => Math.round((bar.firstElementChild.getBoundingClientRect().width / (bar.clientWidth || 1)) * 100);
                return {
                    input: width(input),
                    output: width(output),
                    clipping: output.classList.contains('clipping'),
                    border: getComputedStyle(output).borderTopColor,
                    fill: getComputedStyle(output.firstElementChild).backgroundImage + getComputedStyle(output.firstElementChild).backgroundColor,
                };
            });
        const feed = async (levels) => {
            await page.evaluate((levels) => {
                window.__fake.levels = levels;
            }, levels);
            // two answers later, and past the 0.05 s transition
            const asked = (await callsTo(page, 'getFrame')).length;
            await page.waitForFunction((n) => window.__fake.calls.filter((c) => c.name === 'getFrame').length >= n + 2, asked);
            await page.waitForTimeout(120);
            return bars();
        };

        assert.deepEqual(await feed({ input: -60, output: 0, clipping: false }).then((b) => [b.input, b.output, b.clipping]), [0, 100, false]);
        assert.deepEqual(await feed({ input: -30, output: -100, clipping: false }).then((b) => [b.input, b.output]), [50, 0]);

        const warn = await page.evaluate(() => {
            const probe = document.createElement('div');
            probe.style.color = 'var(--warn)';
            document.body.append(probe);
            const c = getComputedStyle(probe).color;
            probe.remove();
            return c;
        });
        const clipping = await feed({ input: -6, output: 2, clipping: true });
        assert.equal(clipping.clipping, true);
        assert.equal(clipping.border, warn);
        assert.ok(clipping.fill.includes(warn), clipping.fill);
        await shot(page, 'meters-clipping.png');

        const clear = await feed({ input: -6, output: -1, clipping: false });
        assert.equal(clear.clipping, false);
        assert.notEqual(clear.border, warn);
    });
});

describe('preset bar', () => {
    test('steps choose the neighbour, wrapping at both ends', async (t) => {
        const three = ['A', 'B', 'C'].map((name) => ({ name, factory: true, category: 'kick' }));
        const { page } = await open(t, settingsWith({ current: 'C', presets: three }));
        assert.equal(await shown(page), 'C');
        await page.locator('.preset-step').last().click();
        await page.waitForFunction(() => document.querySelector('.preset-display').textContent === 'A');
        await page.locator('.preset-step').first().click();
        await page.waitForFunction(() => document.querySelector('.preset-display').textContent === 'C');
        await page.locator('.preset-step').first().click();
        await page.waitForFunction(() => document.querySelector('.preset-display').textContent === 'B');
        assert.deepEqual(await callsTo(page, 'loadPreset'), [['A'], ['C'], ['B']]);
    });

    test('steps do nothing while the list is empty, which says so', async (t) => {
        const { page } = await open(t, settingsWith({ current: 'Init', presets: [] }));
        await page.locator('.preset-step').last().click();
        await page.locator('.preset-step').first().click();
        await display(page).click();
        assert.equal(await page.locator('.preset-list').innerText(), 'NO PRESETS FOUND');
        assert.deepEqual(await callsTo(page, 'loadPreset'), []);
    });

    test('the list: three dividers in capitals, the current entry marked, crosses on user presets only', async (t) => {
        const { page } = await open(t);
        assert.equal(await listOpen(page), false);
        await display(page).click();
        assert.equal(await listOpen(page), true);
        const dividers = await page.locator('.preset-divider').allInnerTexts();
        assert.deepEqual(dividers, ['KICK', 'BASS', 'YOUR PRESETS']);
        assert.deepEqual(await page.locator('.preset-item.current').allInnerTexts(), ['Thump']);
        const crosses = await page.locator('.preset-item').evaluateAll((items) =>
            items.map((i) => `${i.querySelector('.preset-name').textContent}${i.querySelector('.preset-delete') ? ' ×' : ''}`)
        );
        assert.deepEqual(crosses, ['Straight Up', 'Thump', 'Basement', 'Growl', 'Sub Drive', 'Big Kick ×', 'Überkick ×']);
        // the cross shows under the pointer only
        const cross = page.locator('.preset-item', { hasText: 'Big Kick' }).locator('.preset-delete');
        assert.equal(await cross.evaluate((el) => getComputedStyle(el).visibility), 'hidden');
        await page.locator('.preset-item', { hasText: 'Big Kick' }).hover();
        assert.equal(await cross.evaluate((el) => getComputedStyle(el).visibility), 'visible');
        assert.equal(await cross.getAttribute('title'), 'delete preset');
        await shot(page, 'preset-list-open.png');

        // choosing closes the list and loads the preset
        await page.locator('.preset-name', { hasText: 'Growl' }).click();
        assert.equal(await listOpen(page), false);
        await page.waitForFunction(() => document.querySelector('.preset-display').textContent === 'Growl');
        assert.deepEqual(await callsTo(page, 'loadPreset'), [['Growl']]);
    });

    test('the cross deletes at once; deleting the current preset makes Init current', async (t) => {
        const { page } = await open(t, settingsWith({ current: 'Überkick' }));
        await display(page).click();
        await page.locator('.preset-item', { hasText: 'Überkick' }).hover();
        await page.locator('.preset-item', { hasText: 'Überkick' }).locator('.preset-delete').click();
        await page.waitForFunction(() => document.querySelector('.preset-display').textContent === 'Init');
        assert.deepEqual(await callsTo(page, 'deletePreset'), [['Überkick']]);
        assert.deepEqual(await callsTo(page, 'loadPreset'), [], 'the cross does not choose');
        assert.equal(await listOpen(page), true, 'the list stays open');
        assert.deepEqual(await page.locator('.preset-item:has(.preset-delete) .preset-name').allInnerTexts(), ['Big Kick']);
    });

    test('a press anywhere outside the bar closes the list, a knob readout included', async (t) => {
        const { page } = await open(t, settingsWith({ easyMode: true }));
        const outside = [
            ['the backdrop', () => page.mouse.click(600, 300)],
            ['a knob readout', () => page.locator('#easy .knob[data-param="macroBody"] .knob-readout').click()],
            ['a view button', () => page.locator('.view-switch .toggle', { hasText: 'Easy' }).click()],
            ['Escape', () => page.keyboard.press('Escape')],
        ];
        for (const [what, press] of outside) {
            await display(page).click();
            assert.equal(await listOpen(page), true, what);
            // a press inside the list (on a divider) keeps it open
            await page.locator('.preset-divider').first().click();
            assert.equal(await listOpen(page), true, `${what}: inside`);
            await press();
            assert.equal(await listOpen(page), false, what);
            await page.keyboard.press('Escape');
        }
        // the display toggles it
        await display(page).click();
        await display(page).click();
        assert.equal(await listOpen(page), false);
    });

    test('saving: Init opens an empty field; Escape and blur cancel; Enter saves the trimmed name', async (t) => {
        const { page } = await open(t, settingsWith({ current: 'Init' }));
        const keysSeen = await page.evaluateHandle(() => {
            const seen = [];
            document.addEventListener('keydown', (e) => seen.push(e.key));
            return seen;
        });
        const field = page.locator('.preset-input');
        const save = page.locator('.preset-bar .action', { hasText: 'Save' });
        const saving = () => page.locator('.preset-bar').evaluate((el) => el.classList.contains('saving'));

        await save.click();
        assert.equal(await saving(), true);
        assert.equal(await field.inputValue(), '');
        assert.ok(await field.evaluate((el) => document.activeElement === el));
        assert.ok(!(await display(page).isVisible()));
        await field.type('Lost');
        await field.press('Escape');
        assert.equal(await saving(), false);
        assert.equal(await shown(page), 'Init');

        await save.click();
        await field.type('Lost too');
        await page.mouse.click(600, 500);
        assert.equal(await saving(), false);

        await save.click();
        await field.type('   ');
        await field.press('Enter');
        assert.deepEqual(await callsTo(page, 'savePreset'), [], 'Escape, blur and a name of spaces save nothing');

        await save.click();
        await field.type('  Mine  ');
        await shot(page, 'preset-saving.png');
        await field.press('Enter');
        await page.waitForFunction(() => document.querySelector('.preset-display').textContent === 'Mine');
        assert.deepEqual(await callsTo(page, 'savePreset'), [['Mine']]);
        assert.deepEqual(await keysSeen.jsonValue(), [], 'keys in the field never reach the page');

        // saving again seeds the field with the current name
        await save.click();
        assert.equal(await field.inputValue(), 'Mine');
        await field.press('Escape');
        await display(page).click();
        assert.deepEqual(await page.locator('.preset-item.current:has(.preset-delete) .preset-name').allInnerTexts(), ['Mine']);
    });

    test('a factory name is not saved over, and the page says so', async (t) => {
        const { page } = await open(t, settingsWith({ current: 'Thump' }));
        await page.locator('.preset-bar .action', { hasText: 'Save' }).click();
        await page.locator('.preset-input').press('Enter');
        await page.waitForSelector('#toast.visible');
        assert.equal(await page.locator('.toast-title').textContent(), 'Not saved');
        assert.deepEqual(await callsTo(page, 'savePreset'), [['Thump']]);
        assert.equal(await shown(page), 'Thump');
    });

    test('without a plug-in, choosing and saving only change the name shown', async (t) => {
        const { page } = await openBare(t, '#advanced');
        assert.equal(await shown(page), 'Init');
        await page.locator('.preset-bar .action', { hasText: 'Save' }).click();
        await page.locator('.preset-input').type('Sketch');
        await page.locator('.preset-input').press('Enter');
        assert.equal(await shown(page), 'Sketch');
        await display(page).click();
        assert.equal(await page.locator('.preset-list').innerText(), 'NO PRESETS FOUND');
    });
});

describe('a preset that drops the selected stage', () => {
    // DIST 2 (position 3) is selected; "Lean" runs EQ 1, DIST 1 and EQ 2 only.
    const chains = { presetChains: { Lean: '0,1,2' } };
    const withLean = (easyMode) =>
        settingsWith({ easyMode, stage: 3, presets: [{ name: 'Lean', factory: true, category: 'Kick' }, ...KICKS] });

    test('in the full view: EQ 1 becomes selected, the plug-in is told, its panel shows', async (t) => {
        const { page } = await open(t, withLean(false), chains);
        assert.equal(await page.locator('#grid .stage-panel').getAttribute('data-stage'), '3');
        await display(page).click();
        await page.locator('.preset-name', { hasText: 'Lean' }).click();
        await page.waitForFunction(() => document.querySelector('#grid .stage-panel')?.dataset.stage === '0');
        assert.deepEqual(await callsTo(page, 'setStage'), [[0]]);
        const frames = await callsTo(page, 'getFrame');
        await page.waitForFunction((n) => window.__fake.calls.filter((c) => c.name === 'getFrame').length > n, frames.length);
        assert.deepEqual((await callsTo(page, 'getFrame')).at(-1), [0], 'frames follow the new selection');
    });

    test('in the easy view: the plug-in is told at once, the panel follows when the full view is shown', async (t) => {
        const { page } = await open(t, withLean(true), chains);
        await display(page).click();
        await page.locator('.preset-name', { hasText: 'Lean' }).click();
        await page.waitForFunction(() => window.__fake.calls.some((c) => c.name === 'setStage'));
        assert.deepEqual(await callsTo(page, 'setStage'), [[0]]);
        assert.equal(await page.locator('#grid .stage-panel').getAttribute('data-stage'), '3', 'not rebuilt while hidden');
        await page.locator('.view-switch .toggle', { hasText: 'Advanced' }).click();
        assert.equal(await page.locator('#grid .stage-panel').getAttribute('data-stage'), '0');
    });

    test('a preset whose chain keeps the selection leaves it alone', async (t) => {
        const { page } = await open(t, withLean(false), { presetChains: { Lean: '0,3' } });
        await display(page).click();
        await page.locator('.preset-name', { hasText: 'Lean' }).click();
        await page.waitForFunction(() => document.querySelector('.preset-display').textContent === 'Lean');
        assert.deepEqual(await callsTo(page, 'setStage'), []);
        assert.equal(await page.locator('#grid .stage-panel').getAttribute('data-stage'), '3');
    });
});

describe('a program the host loads', () => {
    test('arrives as a preset list object: the bar shows its name, the rack its chain, a dropped selection falls back', async (t) => {
        const { page } = await open(t, settingsWith({ stage: 3 }));
        await page.evaluate(() =>
            window.__fake.emit('presetLoaded', {
                current: 'Basement',
                chain: '0,1,2,26',
                presets: [{ name: 'Basement', factory: true, category: 'Kick' }],
                folder: '/presets',
            })
        );
        await page.waitForFunction(() => document.querySelector('.preset-display').textContent === 'Basement');
        const rackChain = await page.$$eval('#chain .chain-stage', (blocks) => blocks.map((b) => Number(b.dataset.stage)));
        assert.deepEqual(rackChain, [0, 1, 2, 26]);
        await page.waitForFunction(() => document.querySelector('#grid .stage-panel')?.dataset.stage === '0');
        assert.deepEqual(await callsTo(page, 'setStage'), [[0]]);
        assert.deepEqual(await callsTo(page, 'loadPreset'), [], 'the page asks nothing back');
    });
});

describe('settings dialog', () => {
    test('the gear opens it; size and update permission go to the plug-in; backdrop and Close close it', async (t) => {
        const { page } = await open(t, settingsWith({ uiScale: 110 }));
        const overlay = page.locator('.overlay');
        const isOpen = () => overlay.evaluate((el) => el.classList.contains('open'));
        const gear = page.locator('.gear');

        assert.equal(await gear.getAttribute('title'), 'Settings');
        assert.equal(await gear.getAttribute('aria-label'), 'Settings');
        const icon = await gear.locator('svg').evaluate((svg) => {
            const r = svg.getBoundingClientRect();
            return { w: r.width, h: r.height, rule: svg.querySelector('path').getAttribute('fill-rule') };
        });
        assert.deepEqual(icon, { w: 20, h: 20, rule: 'evenodd' });

        assert.equal(await isOpen(), false);
        const asked = (await callsTo(page, 'getSettings')).length;
        await gear.click();
        assert.equal(await isOpen(), true);
        await page.waitForFunction((n) => window.__fake.calls.filter((c) => c.name === 'getSettings').length > n, asked);
        assert.equal(await page.locator('.dialog-title').innerText(), 'SETTINGS');
        assert.equal(await page.locator('.dialog select').inputValue(), '110');
        assert.deepEqual(await page.locator('.dialog select option').allInnerTexts(), ['70%', '80%', '90%', '100%', '110%', '120%']);
        assert.deepEqual(await page.locator('.dialog .hint').allTextContents(), [
            'Off means the plug-in never contacts the internet on its own.',
            'Exports sound their best; playback gains a few samples of latency.',
            'Hard distortion stays free of inharmonic whistles. Saved with the session.',
        ]);
        assert.ok(!(await page.locator('.settings-update').isVisible()), 'no notice without a newer version');
        const width = await page.locator('.dialog').evaluate((el) => el.getBoundingClientRect().width);
        assert.equal(width, 520);

        await page.locator('.dialog select').selectOption('120');
        await page.locator('.settings-row', { hasText: 'Tell me when' }).click();
        await page.locator('.settings-row', { hasText: 'Render offline' }).click();
        await page.locator('.settings-row', { hasText: 'Anti-aliased curves' }).click();
        assert.deepEqual(await callsTo(page, 'setUIScale'), [[120]]);
        assert.deepEqual(await callsTo(page, 'setUpdateCheck'), [[false]]);
        assert.deepEqual(await callsTo(page, 'setOfflineQuality'), [[true]]);
        assert.deepEqual(await callsTo(page, 'setAntiAlias'), [[false]]);

        // a press inside the dialog keeps it; one on the backdrop closes it
        await page.locator('.dialog-title').click();
        assert.equal(await isOpen(), true);
        await page.mouse.click(20, 880);
        assert.equal(await isOpen(), false);

        await gear.click();
        await page.locator('.dialog .action', { hasText: 'Close' }).click();
        assert.equal(await isOpen(), false);
        await gear.click();
        await page.keyboard.press('Escape');
        assert.equal(await isOpen(), false);
    });

    test('the check boxes follow the settings answer, and a size the list does not offer is shown as it is', async (t) => {
        const { page } = await open(t, { ...settingsWith({ uiScale: 75 }), updateCheck: false, offlineQuality: true, antiAlias: false });
        const box = (text) => page.locator('.settings-row', { hasText: text }).locator('input[type=checkbox]');
        await page.locator('.gear').click();
        assert.equal(await page.locator('.dialog select').inputValue(), '75');
        await page.waitForFunction(() => window.__fake.calls.filter((c) => c.name === 'getSettings').length >= 2);
        assert.equal(await box('Tell me when').isChecked(), false);
        assert.equal(await box('Render offline').isChecked(), true);
        assert.equal(await box('Anti-aliased curves').isChecked(), false);
        await page.evaluate(() => {
            window.__fake.settings.updateCheck = true;
            window.__fake.settings.offlineQuality = false;
            window.__fake.settings.antiAlias = true;
        });
        await page.keyboard.press('Escape');
        await page.locator('.gear').click();
        await page.waitForFunction(() => {
            const [update, offline, smooth] = document.querySelectorAll('.settings-row input[type=checkbox]');
            return update.checked && !offline.checked && smooth.checked;
        });
    });
});

describe('update announcement', () => {
    test('a newer version known at start-up: one toast 2.5 s later, never again; the dialog then shows the notice', async (t) => {
        const { page } = await open(t, settingsWith({ update: '0.2.0' }));
        const started = Date.now();
        await page.waitForSelector('#toast.visible', { timeout: 6000 });
        assert.ok(Date.now() - started >= 1500, 'not before its time');
        assert.equal(await page.locator('.toast-title').textContent(), 'Morkhaal 0.2.0 is available');
        assert.equal(await page.locator('.toast-body').textContent(), 'You are running 0.1.9. Download the new one from your account');
        assert.equal(await page.locator('.toast-dismiss').innerText(), 'CLICK TO DISMISS');
        await shot(page, 'toast-update.png');

        // The site link opens the account page and leaves the toast up.
        await page.locator('.toast .site-link').click();
        assert.deepEqual(await callsTo(page, 'openAccountPage'), [[]]);
        assert.equal(await page.locator('#toast').count(), 1);

        await page.locator('#toast').click();
        await page.waitForSelector('#toast', { state: 'detached' });

        // Asking again in this window shows nothing.
        await page.evaluate(async () => (await import('/views/settings.js')).announceUpdateIfAny());
        await page.waitForTimeout(300);
        assert.equal(await page.locator('#toast').count(), 0);

        await page.locator('.gear').click();
        await page.waitForSelector('.settings-update:not([hidden])');
        assert.equal(await page.locator('.settings-update').textContent(), 'Version 0.2.0 is available - download it from your account');
        await shot(page, 'settings-open.png');
        await page.locator('.settings-update .site-link').click();
        assert.equal((await callsTo(page, 'openAccountPage')).length, 2);
    });

    test('no toast without a newer version, nor without a plug-in', async (t) => {
        const { page } = await open(t);
        await page.waitForFunction(() => window.__fake.calls.filter((c) => c.name === 'getSettings').length >= 2, null, { timeout: 6000 });
        await page.waitForTimeout(200);
        assert.equal(await page.locator('#toast').count(), 0);

        const bare = await openBare(t);
        await bare.page.waitForTimeout(3000);
        assert.equal(await bare.page.locator('#toast').count(), 0);
    });
});

describe('toast', () => {
    test('one at a time; a held toast leaves after its time, fading out first', async (t) => {
        const { page } = await openBare(t);
        const result = await page.evaluate(async () => {
            const { showToast } = await import('/kit/toast.js');
            const wait = (ms) => new Promise((ok) => setTimeout(ok, ms));
            showToast('First', 'one');
            showToast('Second', 'two', { holdMs: 300 });
            const count = document.querySelectorAll('.toast').length;
            const title = document.querySelector('#toast .toast-title').textContent;
            await wait(100);
            const visible = document.getElementById('toast').classList.contains('visible');
            const clickable = getComputedStyle(document.getElementById('toast')).pointerEvents;
            await wait(300);
            const fading = document.getElementById('toast')?.classList.contains('visible');
            await wait(500);
            return { count, title, visible, clickable, fading, gone: document.getElementById('toast') === null };
        });
        assert.deepEqual(result, { count: 1, title: 'Second', visible: true, clickable: 'none', fading: false, gone: true });
    });
});

describe('easy view', () => {
    test('a knob with nothing to act on says why where the user can read it', async (t) => {
        const { page } = await open(t, settingsWith({ easyMode: true }));
        const crunch = page.locator('#easy .knob[data-param="macroCrunch"]');
        const unavailable = (id) => page.locator(`#easy .knob[data-param="${id}"]`).evaluate((el) => el.classList.contains('unavailable'));
        const applyChain = (text) => page.evaluate(async (text) => (await import('/core/chain.js')).applyChainOrder(text), text);
        const hint = page.locator('.easy-hint');

        assert.equal(await unavailable('macroCrunch'), false);
        await applyChain('0,2,4,6,20');
        assert.equal(await unavailable('macroCrunch'), true);
        assert.equal(await crunch.evaluate((el) => getComputedStyle(el).pointerEvents), 'none');

        const box = await crunch.boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.waitForFunction(() => document.querySelector('.easy-hint').classList.contains('visible'));
        assert.equal(await hint.textContent(), 'Crunch drives Dist 1, Dist 2 and the Shaper - none of them is in the chain');
        await page.waitForFunction(() => getComputedStyle(document.querySelector('.easy-hint')).opacity === '1');
        await shot(page, 'easy-view-hint.png');

        // a live knob next door shows nothing; putting one stage back brings Crunch back
        const body = await page.locator('#easy .knob[data-param="macroBody"]').boundingBox();
        await page.mouse.move(body.x + body.width / 2, body.y + body.height / 2);
        assert.equal(await hint.evaluate((el) => el.classList.contains('visible')), false);
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await applyChain('0,5,2,4,6,20');
        assert.equal(await unavailable('macroCrunch'), false);
        assert.equal(await hint.evaluate((el) => el.classList.contains('visible')), false, 'the hint goes with the cause');

        // Space counts its reverb even switched out, not once it has left the chain.
        await page.evaluate(async () => (await import('/core/store.js')).setValue('reverb1On', false));
        assert.equal(await unavailable('macroSpace'), false);
        await applyChain('0,1,2');
        assert.equal(await unavailable('macroSpace'), true);
        // EQ 1 switched off takes the band knobs away
        await page.evaluate(async () => (await import('/core/store.js')).setValue('eq1On', false));
        assert.equal(await unavailable('eq1_b2_freq'), true);
        assert.equal(await page.locator('#easy .knob[data-param="eq1_b2_gain"]').getAttribute('title'), 'EQ 1 is not in the chain');
    });

    test('the glow: dark at -48 dB, full at once on a hit, dark again after 46 silent frames', async (t) => {
        const { page } = await openBare(t);
        const pulses = await page.evaluate(async () => {
            const { pulseLogo } = await import('/views/easy.js');
            const pulse = () => document.querySelector('.easy-logo').style.getPropertyValue('--pulse');
            const out = [];
            pulseLogo(-48);
            out.push(pulse());
            pulseLogo(0);
            out.push(pulse());
            const fall = [];
            for (let i = 0; i < 46; i++) {
                pulseLogo(-100);
                fall.push(pulse());
            }
            out.push(fall[44], fall[45]);
            return out;
        });
        assert.equal(pulses[0], '0');
        assert.equal(pulses[1], '1.000');
        assert.notEqual(pulses[2], '0', 'still glowing after 45 frames');
        assert.equal(pulses[3], '0');
    });

    test('the halo lies centred behind the wordmark and only its opacity follows the pulse', async (t) => {
        const { page } = await openBare(t);
        await page.waitForFunction(() => document.querySelector('.easy-logo').complete);
        // The layers follow the mark wherever a late image or font moves it,
        // a frame or two later on a loaded machine; they must get there.
        await page.waitForFunction(() => {
            const logo = document.querySelector('.easy-logo').getBoundingClientRect();
            return [...document.querySelectorAll('.easy-brand .glow-layer')].every((c) => {
                const r = c.getBoundingClientRect();
                return Math.abs(r.top + r.height / 2 - (logo.top + logo.height / 2)) <= 1
                    && Math.abs(r.left + r.width / 2 - (logo.left + logo.width / 2)) <= 1;
            });
        }, null, { timeout: 5000 });
        const look = (db) =>
            page.evaluate(async (db) => {
                const { pulseLogo } = await import('/views/easy.js');
                if (db !== null) pulseLogo(db);
                await new Promise(requestAnimationFrame);
                const logo = document.querySelector('.easy-logo').getBoundingClientRect();
                return [...document.querySelectorAll('.easy-brand .glow-layer')].map((c) => {
                    const r = c.getBoundingClientRect();
                    const style = getComputedStyle(c);
                    return {
                        dx: r.left + r.width / 2 - (logo.left + logo.width / 2),
                        dy: r.top + r.height / 2 - (logo.top + logo.height / 2),
                        around: r.width > logo.width && r.height > logo.height,
                        buffer: [c.width, c.height],
                        shown: style.visibility === 'visible' ? Number(style.opacity) : 0,
                        behind: c.compareDocumentPosition(document.querySelector('.easy-logo')) & Node.DOCUMENT_POSITION_FOLLOWING,
                    };
                });
            }, db);
        const rest = await look(null);
        assert.equal(rest.length, 3);
        for (const layer of rest) {
            assert.ok(Math.abs(layer.dx) <= 1 && Math.abs(layer.dy) <= 1, JSON.stringify(layer));
            assert.ok(layer.around && layer.behind, JSON.stringify(layer));
        }
        assert.deepEqual(rest.map((l) => l.shown), [0.22, 0, 0]);
        const hit = await look(0);
        assert.deepEqual(hit.map((l) => l.shown), [0, 0, 0.67]);
        assert.deepEqual(hit.map((l) => l.buffer), rest.map((l) => l.buffer), 'nothing drawn again for a pulse');
        await shot(page, 'easy-view-glow-full.png');
    });

    test('dragging Crunch asks for at most one macro application per display frame', async (t) => {
        const { page } = await open(t, settingsWith({ easyMode: true }));
        const frames = await page.evaluateHandle(() => {
            const counter = { n: 0, on: true };
            const tick = () => {
                counter.n++;
                if (counter.on) requestAnimationFrame(tick);
            };
            requestAnimationFrame(tick);
            return counter;
        });
        const box = await page.locator('#easy .knob[data-param="macroCrunch"] .knob-dial').boundingBox();
        const x = box.x + box.width / 2;
        const y = box.y + box.height / 2;
        await page.mouse.move(x, y);
        await page.mouse.down();
        for (let i = 1; i <= 120; i++) await page.mouse.move(x, y - i * 0.5);
        await page.mouse.up();
        await settle(page);
        const counted = await frames.evaluate((c) => {
            c.on = false;
            return c.n;
        });
        const applied = (await callsTo(page, 'applyMacros')).length;
        const sent = await page.evaluate(() => window.__fake.sent.filter((s) => s.name === 'macroCrunch').length);
        assert.ok(sent > 20, `the macro itself goes out with every move (${sent})`);
        assert.ok(applied >= 1 && applied <= counted + 1, `${applied} applications in ${counted} frames`);
    });
});
