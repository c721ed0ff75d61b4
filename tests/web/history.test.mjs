// Undo, redo and the A/B comparison as the page drives them, in Debian's
// Chromium against the recording stand-in for the plug-in: every gesture is
// one step whose marks surround all of its values, the keys undo except in a
// text field, and the header shows where the history and the slots stand.
// Screenshots of both slots land in MORKHAAL_SHOT_DIR.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { pageFixture } from './support/browser.mjs';
import { fakeBackend } from './support/fake-backend.mjs';
import { historyKey } from '../../WebUI/core/history.js';

const SHOT_DIR = process.env.MORKHAAL_SHOT_DIR ?? path.join(os.tmpdir(), 'morkhaal-shots');

describe('history keys', () => {
    test('Ctrl or Cmd with Z undoes, with Shift or Y redoes; anything else is no history key', () => {
        const cases = [
            [{ key: 'z', ctrlKey: true }, -1],
            [{ key: 'z', metaKey: true }, -1],
            [{ key: 'Z', ctrlKey: true, shiftKey: true }, 1],
            [{ key: 'y', ctrlKey: true }, 1],
            [{ key: 'Y', ctrlKey: true, shiftKey: true }, 0],
            [{ key: 'z' }, 0],
            [{ key: 'z', shiftKey: true }, 0],
            [{ key: 'z', ctrlKey: true, altKey: true }, 0],
            [{ key: 'x', ctrlKey: true }, 0],
        ];
        for (const [e, expected] of cases) assert.equal(historyKey({ shiftKey: false, altKey: false, ...e }), expected, JSON.stringify(e));
    });
});

const web = pageFixture();

function settingsWith({ easyMode = false } = {}) {
    const chain = '0,1,2,3,4,5,6,20';
    return {
        easyMode,
        uiScale: 100,
        updateCheck: true,
        stage: 0,
        chain,
        sampleRate: 44100,
        version: '0.1.9',
        update: '',
        presets: { current: 'Thump', presets: [{ name: 'Thump', factory: true, category: 'Kick' }], chain },
    };
}

async function open(t, settings = settingsWith(), { width = 1240, height = 900 } = {}) {
    return web.open(t, { width, height, init: fakeBackend(settings) });
}

const settle = (page) => page.evaluate(() => new Promise((ok) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(ok)), 30)));
const fake = (page) => page.evaluate(() => ({ log: [...window.__fake.log], edits: { ...window.__fake.edits } }));
const clearLog = (page) => page.evaluate(() => window.__fake.log.splice(0));

/**
 * The steps the log shows: for each beginEdit, the relays named until its
 * endEdit. A relay message outside any step is reported as a step of its own
 * without marks, which no gesture of the page may leave.
 */
function stepsOf(log) {
    const steps = [];
    let open = null;
    for (const entry of log) {
        if (entry.call === 'beginEdit') {
            assert.equal(open, null, 'a step opened inside another');
            open = { relays: [] };
        } else if (entry.call === 'endEdit') {
            assert.notEqual(open, null, 'a step closed that was never opened');
            steps.push(open);
            open = null;
        } else if (entry.relay !== undefined) {
            if (open) open.relays.push(entry.relay);
            else steps.push({ unmarked: entry.relay });
        }
    }
    assert.equal(open, null, 'a step left open');
    return steps;
}

async function centreOf(locator) {
    const box = await locator.boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe('steps', () => {
    test('each gesture is one step holding all of its values: a drag, a click, a typed value, a wheel turn', async (t) => {
        const { page } = await open(t);
        const knob = page.locator('.panel .knob[data-param="eq1_hp_freq"]').first();

        const gestures = [
            {
                what: 'a drag of forty moves',
                relays: ['eq1_hp_freq'],
                run: async () => {
                    const c = await centreOf(knob.locator('.knob-dial'));
                    await page.mouse.move(c.x, c.y);
                    await page.mouse.down();
                    for (let i = 1; i <= 40; i++) await page.mouse.move(c.x, c.y - i * 2);
                    await page.mouse.up();
                },
            },
            {
                what: 'a click on a switch',
                relays: ['eq1_lp_on'],
                run: () => page.locator('.toggle[data-param="eq1_lp_on"], .section-switch[data-param="eq1_lp_on"]').first().click(),
            },
            {
                what: 'a typed value',
                relays: ['eq1_hp_freq'],
                run: async () => {
                    await knob.locator('.knob-readout').click();
                    await page.keyboard.type('55');
                    await page.keyboard.press('Enter');
                },
            },
            {
                what: 'a wheel turned by five notches',
                relays: ['eq1_hp_freq'],
                run: async () => {
                    const c = await centreOf(knob.locator('.knob-dial'));
                    await page.mouse.move(c.x, c.y);
                    for (let i = 0; i < 5; i++) {
                        await page.mouse.wheel(0, -100);
                        await page.waitForTimeout(40);
                    }
                    await page.waitForTimeout(600);
                },
            },
        ];

        for (const g of gestures) {
            await clearLog(page);
            const undoBefore = (await fake(page)).edits.undo;
            await g.run();
            await settle(page);
            const { log, edits } = await fake(page);
            const steps = stepsOf(log);
            assert.equal(steps.length, 1, `${g.what}: ${JSON.stringify(steps)}`);
            assert.ok(steps[0].relays.length >= 1, `${g.what}: no value went out`);
            assert.deepEqual([...new Set(steps[0].relays)], g.relays, g.what);
            assert.equal(edits.undo, undoBefore + 1, `${g.what}: one step in the history`);
            assert.equal(edits.open, 0, g.what);
        }

        // The drag really was many relay messages in that one step.
        await clearLog(page);
        const c = await centreOf(knob.locator('.knob-dial'));
        await page.mouse.move(c.x, c.y);
        await page.mouse.down();
        for (let i = 1; i <= 20; i++) await page.mouse.move(c.x, c.y + i * 2);
        await page.mouse.up();
        await settle(page);
        const [drag] = stepsOf((await fake(page)).log);
        assert.ok(drag.relays.length >= 10, `a drag sends many values: ${drag.relays.length}`);
    });

    test('a macro knob dragged in the easy view is one step with its macro applications inside it', async (t) => {
        const { page } = await open(t, settingsWith({ easyMode: true }));
        await clearLog(page);
        const c = await centreOf(page.locator('#easy .knob[data-param="macroCrunch"] .knob-dial'));
        await page.mouse.move(c.x, c.y);
        await page.mouse.down();
        for (let i = 1; i <= 15; i++) {
            await page.mouse.move(c.x, c.y - i * 3);
            await page.waitForTimeout(20);
        }
        await page.mouse.up();
        await settle(page);
        const { log } = await fake(page);
        const begin = log.findIndex((e) => e.call === 'beginEdit');
        const end = log.findIndex((e) => e.call === 'endEdit');
        assert.ok(begin >= 0 && end > begin, JSON.stringify(log));
        const macros = log.map((e, i) => (e.call === 'applyMacros' ? i : -1)).filter((i) => i >= 0);
        assert.ok(macros.length >= 1, 'the macro was applied');
        assert.deepEqual(macros.filter((i) => i < begin || i > end), [], 'every application inside the step');
        assert.equal(stepsOf(log).length, 1);
    });
});

describe('keys and buttons', () => {
    test('Ctrl+Z and Ctrl+Shift+Z reach the plug-in from the page, never from a text field', async (t) => {
        const { page } = await open(t);
        const undoCalls = () => page.evaluate(() => window.__fake.calls.filter((c) => c.name === 'undo' || c.name === 'redo').map((c) => c.name));

        await page.locator('.display-canvas, #display-panel canvas').first().click({ position: { x: 5, y: 5 } }).catch(() => {});
        await page.locator('body').press('Control+z');
        await page.locator('body').press('Control+Shift+z');
        await page.locator('body').press('Control+y');
        await settle(page);
        assert.deepEqual(await undoCalls(), ['undo', 'redo', 'redo']);

        // The knob's value field: the text goes back, the plug-in hears nothing.
        const knob = page.locator('.panel .knob[data-param="eq1_hp_freq"]').first();
        await knob.locator('.knob-readout').click();
        const input = knob.locator('.knob-input');
        const typedFrom = await input.inputValue();
        await page.keyboard.press('End');
        await page.keyboard.type('9');
        assert.equal(await input.inputValue(), `${typedFrom}9`);
        await page.keyboard.press('Control+z');
        assert.equal(await input.inputValue(), typedFrom, 'the field undid its own typing');
        await page.keyboard.press('Escape');

        // The preset name field, likewise.
        await page.locator('.preset-bar .action', { hasText: 'Save' }).click();
        await page.keyboard.type('Kick');
        await page.keyboard.press('Control+z');
        assert.notEqual(await page.locator('.preset-input').inputValue(), 'Kick');
        await page.keyboard.press('Escape');

        await settle(page);
        assert.deepEqual(await undoCalls(), ['undo', 'redo', 'redo'], 'nothing more reached the plug-in');
    });

    test('the buttons follow the history, A/B switches the accent and the copy names its direction', async (t) => {
        const { page } = await open(t);
        const undoButton = page.locator('.edit-step').nth(0);
        const redoButton = page.locator('.edit-step').nth(1);
        assert.equal(await undoButton.isDisabled(), true, 'nothing to undo at first');
        assert.equal(await redoButton.isDisabled(), true);

        await page.locator('.toggle[data-param="eq1_lp_on"], .section-switch[data-param="eq1_lp_on"]').first().click();
        await page.waitForFunction(() => !document.querySelectorAll('.edit-step')[0].disabled);
        await undoButton.click();
        await page.waitForFunction(() => !document.querySelectorAll('.edit-step')[1].disabled);
        assert.equal(await undoButton.isDisabled(), true);

        const copy = page.locator('.slot-copy');
        assert.equal(await copy.textContent(), 'A→B');
        await page.locator('.compare .slot', { hasText: 'B' }).click();
        await page.waitForFunction(() => document.documentElement.classList.contains('slot-b'));
        assert.equal(await copy.textContent(), 'B→A');
        assert.equal(await page.locator('.compare .slot.on').textContent(), 'B');
        const accent = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim());
        assert.equal(accent.toUpperCase(), '#B5D4E3', 'B speaks in the second accent');
        assert.equal(await redoButton.isDisabled(), true, 'a switch forgets what was undone');

        fs.mkdirSync(SHOT_DIR, { recursive: true });
        await page.screenshot({ path: path.join(SHOT_DIR, 'history-slot-b.png') });
        await page.locator('.compare .slot', { hasText: 'A' }).click();
        await page.waitForFunction(() => !document.documentElement.classList.contains('slot-b'));
        await page.screenshot({ path: path.join(SHOT_DIR, 'history-slot-a.png') });
        await copy.click();
        await settle(page);
        const calls = await page.evaluate(() => window.__fake.calls.filter((c) => ['showSlot', 'copySlot'].includes(c.name)).map((c) => `${c.name}:${c.params.join()}`));
        assert.deepEqual(calls, ['showSlot:B', 'showSlot:A', 'copySlot:']);
    });

    test('at the smallest window the new controls keep the header row: one height, one baseline, no overlap', async (t) => {
        const { page } = await open(t, settingsWith(), { width: 620, height: 450 });
        const boxes = await page.evaluate(() =>
            [...document.getElementById('header-controls').children].map((el) => {
                const r = el.getBoundingClientRect();
                return { cls: el.className, left: r.left, right: r.right, bottom: Math.round(r.bottom * 2) };
            })
        );
        for (let i = 1; i < boxes.length; i++) assert.ok(boxes[i].left >= boxes[i - 1].right, `${boxes[i - 1].cls} overlaps ${boxes[i].cls}`);
        assert.equal(new Set(boxes.map((b) => b.bottom)).size, 1, JSON.stringify(boxes));
        const heights = await page.evaluate(() => [...document.querySelectorAll('.edit-history button, .compare button')].map((b) => b.offsetHeight));
        assert.deepEqual([...new Set(heights)], [26]);
        fs.mkdirSync(SHOT_DIR, { recursive: true });
        await page.screenshot({ path: path.join(SHOT_DIR, 'history-smallest-window.png') });
    });
});
