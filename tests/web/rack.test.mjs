// The chain rack: the list arithmetic under Node, then the rack itself in
// Debian's Chromium against the recording stand-in plug-in. Screenshots of
// the full view land in MORKHAAL_SHOT_DIR.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { STAGES, DEFAULT_CHAIN } from '../../WebUI/juce-bridge.js';
import {
    parseChainText,
    chainText,
    firstFreeOfKind,
    chainWithAdded,
    chainWithRemoved,
    chainWithReplaced,
    chainWithMoved,
    dropIndexFor,
    scrollbarGeometry,
    scrollToReveal,
} from '../../WebUI/data/stages.js';
import { pageFixture } from './support/browser.mjs';
import { fakeBackend } from './support/fake-backend.mjs';

const SHOT_DIR = process.env.MORKHAAL_SHOT_DIR ?? path.join(os.tmpdir(), 'morkhaal-shots');

const DEFAULT = [...DEFAULT_CHAIN];
const ALL_EQS = [0, 2, 4, 6, 7, 8, 9, 10];
// Twenty stages: more than the rack shows at once.
const LONG_CHAIN = [0, 1, 2, 3, 4, 5, 6, 20, 7, 11, 12, 17, 22, 24, 26, 28, 29, 8, 13, 21];

// ---------------------------------------------------------------------------
// List arithmetic

describe('chain texts', () => {
    const cases = [
        ['3,3,0,99,x,1', [0, 3, 1]],
        ['0,1,2,3,4,5,6,20', DEFAULT],
        [' 5 , 2 ', [0, 5, 2]],
        ['1.5,2,-1,4', [0, 2, 4]],
        ['31,32,07', [0, 31, 7]],
        ['', [0]],
        ['garbage', [0]],
        [',,,', [0]],
        [null, [0]],
    ];
    for (const [text, chain] of cases)
        test(`${JSON.stringify(text)} reads as ${chain.join(',')}`, () => assert.deepEqual(parseChainText(text), chain));

    test('the whole catalogue, shuffled, keeps every stage once with EQ 1 first', () => {
        const shuffled = [...STAGES.keys()].reverse();
        const read = parseChainText(shuffled.join(','));
        assert.equal(read.length, 32);
        assert.equal(read[0], 0);
        assert.deepEqual([...read].sort((a, b) => a - b), [...STAGES.keys()]);
    });

    test('goes out as positions joined by commas, no spaces', () => {
        assert.equal(chainText(DEFAULT), '0,1,2,3,4,5,6,20');
    });
});

describe('chain edits', () => {
    test('moving: the target is taken from the old list and lowered when it lay after the block', () => {
        const cases = [
            // stage, before, result
            [3, 2, [0, 1, 3, 2, 4, 5, 6, 20]],
            [3, 5, [0, 1, 2, 4, 3, 5, 6, 20]],
            [3, 3, DEFAULT],
            [3, 4, DEFAULT],
            [5, 0, [0, 5, 1, 2, 3, 4, 6, 20]],
            [1, 8, [0, 2, 3, 4, 5, 6, 20, 1]],
            [20, 1, [0, 20, 1, 2, 3, 4, 5, 6]],
            [1, 99, [0, 2, 3, 4, 5, 6, 20, 1]],
        ];
        for (const [stage, before, result] of cases) assert.deepEqual(chainWithMoved(DEFAULT, stage, before), result, `${stage} before ${before}`);
    });

    test('every refused edit answers nothing', () => {
        const refused = [
            ['add nothing free', () => chainWithAdded(DEFAULT, -1, 3)],
            ['add one already in', () => chainWithAdded(DEFAULT, 3, 2)],
            ['add outside the catalogue', () => chainWithAdded(DEFAULT, 32, 2)],
            ['remove EQ 1', () => chainWithRemoved(DEFAULT, 0)],
            ['remove one not in', () => chainWithRemoved(DEFAULT, 21)],
            ['replace EQ 1', () => chainWithReplaced(DEFAULT, 0, 11)],
            ['replace past the end', () => chainWithReplaced(DEFAULT, 8, 11)],
            ['replace with one already in', () => chainWithReplaced(DEFAULT, 2, 1)],
            ['replace with nothing free', () => chainWithReplaced(DEFAULT, 2, -1)],
            ['move EQ 1', () => chainWithMoved(DEFAULT, 0, 4)],
            ['move one not in', () => chainWithMoved(DEFAULT, 21, 2)],
        ];
        for (const [what, edit] of refused) assert.equal(edit(), null, what);
    });

    test('adding and replacing never put anything in front of EQ 1', () => {
        assert.deepEqual(chainWithAdded(DEFAULT, 22, 0), [0, 22, 1, 2, 3, 4, 5, 6, 20]);
        assert.deepEqual(chainWithAdded(DEFAULT, 22, 99), [...DEFAULT, 22]);
        assert.deepEqual(chainWithReplaced(DEFAULT, 7, 21), [0, 1, 2, 3, 4, 5, 6, 21]);
        assert.deepEqual(chainWithRemoved(DEFAULT, 3), [0, 1, 2, 4, 5, 6, 20]);
    });

    test('the first free instance of a kind, or none', () => {
        assert.equal(firstFreeOfKind(DEFAULT, 'eq'), 7);
        assert.equal(firstFreeOfKind(DEFAULT, 'reverb'), 21);
        assert.equal(firstFreeOfKind([0, 21], 'reverb'), 20);
        assert.equal(firstFreeOfKind(ALL_EQS, 'eq'), -1);
        assert.equal(firstFreeOfKind(DEFAULT, 'nonsense'), -1);
    });
});

describe('rack geometry', () => {
    test('drop index: the first block whose middle lies below the pointer, never before EQ 1', () => {
        const middles = [20, 70, 120, 170];
        const cases = [
            [-50, 1],
            [19, 1],
            [21, 1],
            [69, 1],
            [71, 2],
            [119.5, 2],
            [169, 3],
            [170, 4],
            [400, 4],
        ];
        for (const [y, index] of cases) assert.equal(dropIndexFor(middles, y), index, `y ${y}`);
    });

    test('scrollbar: shown past one pixel of overflow, thumb as percentages', () => {
        assert.deepEqual(scrollbarGeometry(500, 500, 0).visible, false);
        assert.deepEqual(scrollbarGeometry(500, 501, 0).visible, false);
        assert.deepEqual(scrollbarGeometry(500, 1500, 250), { visible: true, height: '33.33%', top: '16.67%' });
        assert.deepEqual(scrollbarGeometry(500, 1000, 500), { visible: true, height: '50.00%', top: '50.00%' });
    });

    test('revealing a block: the overhang on screen in layout pixels, plus the margin', () => {
        const view = { top: 100, bottom: 400 };
        assert.equal(scrollToReveal(view, { top: 150, bottom: 200 }, 1), 0);
        assert.equal(scrollToReveal(view, { top: 380, bottom: 428 }, 0.7), 28 / 0.7 + 8);
        assert.equal(scrollToReveal(view, { top: 86, bottom: 120 }, 0.7), -(14 / 0.7 + 8));
    });
});

// ---------------------------------------------------------------------------
// The rack in the browser

const web = pageFixture();

function settingsWith({ chain = DEFAULT, stage = 0, easyMode = false } = {}) {
    return {
        easyMode,
        uiScale: 100,
        updateCheck: true,
        stage,
        chain: chain.join(','),
        version: '0.1.9',
        update: '',
        presets: { current: 'Init', presets: [] },
    };
}

/** Opens the full view against the stand-in plug-in; the page must end without a console error. */
async function open(t, { width = 1240, height = 900, ...settings } = {}) {
    const opened = await web.open(t, { width, height, init: fakeBackend(settingsWith(settings)), version: 'v0.1.9' });
    return opened.page;
}

const rackChain = (page) => page.$$eval('#chain .chain-stage', (blocks) => blocks.map((b) => Number(b.dataset.stage)));
const pageChain = (page) => page.evaluate(async () => [...(await import('/core/state.js')).chainOrder]);
const selected = (page) => page.evaluate(async () => (await import('/core/state.js')).selectedStage);
const valueOf = (page, id) => page.evaluate(async (id) => (await import('/core/state.js')).values[id], id);
const calls = (page, name) => page.evaluate((name) => window.__fake.calls.filter((c) => c.name === name).map((c) => c.params), name);
const sentChains = async (page) => (await calls(page, 'setChain')).map((p) => p[0]);
const forgetCalls = (page) => page.evaluate(() => window.__fake.calls.splice(0));
const rack = (page) => page.evaluate(async () => import('/views/rack.js'));
const block = (page, stage) => page.locator(`#chain .chain-stage[data-stage="${stage}"]`);
const menuTexts = (page) => page.$$eval('.stage-picker .stage-picker-item', (items) => items.map((i) => i.textContent));
const settle = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));

/** Where a block is pressed: on its kind line, clear of its buttons. */
async function pressPoint(page, stage) {
    const box = await block(page, stage).locator('.chain-kind').boundingBox();
    return { x: box.x + 10, y: box.y + box.height / 2 };
}

/** Presses a block, moves in steps to a height (by way of another), and releases there. */
async function dragBlock(page, stage, to, { via, steps = 8, release = true } = {}) {
    const { x, y } = await pressPoint(page, stage);
    await page.mouse.move(x, y);
    await page.mouse.down();
    let from = y;
    for (const target of via === undefined ? [to] : [via, to]) {
        for (let i = 1; i <= steps; i++) await page.mouse.move(x, from + ((target - from) * i) / steps);
        from = target;
    }
    if (release) await page.mouse.up();
}

/** A height inside a block, as a fraction of it from its top. */
async function heightIn(page, stage, fraction) {
    const box = await block(page, stage).boundingBox();
    return box.y + box.height * fraction;
}

async function openContextMenu(page, stage) {
    const box = await block(page, stage).locator('.chain-kind').boundingBox();
    await page.mouse.click(box.x + 8, box.y + 2, { button: 'right' });
    await page.locator('.stage-picker').waitFor();
}

describe('the rack', () => {
    test('draws the default chain: eight blocks, seven insertion points, REVERB off', async (t) => {
        const page = await open(t);
        const blocks = await page.$$eval('#chain .chain-stage', (all) =>
            all.map((b) => ({
                name: b.querySelector('.chain-name').textContent,
                kind: b.querySelector('.chain-kind').textContent,
                off: b.classList.contains('off'),
                cross: Boolean(b.querySelector('.chain-remove')),
            }))
        );
        assert.deepEqual(
            blocks.map((b) => b.name),
            ['EQ 1', 'DIST 1', 'EQ 2', 'DIST 2', 'EQ 3', 'SHAPER', 'EQ 4', 'REVERB']
        );
        assert.deepEqual(
            blocks.map((b) => b.kind),
            ['Equaliser', 'Distortion', 'Equaliser', 'Distortion', 'Equaliser', 'Wave Shaper', 'Equaliser', 'Reverb']
        );
        assert.deepEqual(
            blocks.map((b) => b.off),
            [false, false, false, false, false, false, false, true]
        );
        assert.deepEqual(
            blocks.map((b) => b.cross),
            [false, true, true, true, true, true, true, true]
        );
        assert.deepEqual(
            await page.$$eval('#chain .chain-row > *', (all) => all.map((e) => e.className.split(' ')[0])),
            ['chain-stage', ...Array(7).fill(['chain-insert', 'chain-stage']).flat(), 'chain-append']
        );
        assert.deepEqual(
            await page.$$eval('#chain .chain-insert', (all) => all.map((e) => e.getAttribute('aria-label'))),
            [2, 3, 4, 5, 6, 7, 8].map((n) => `Insert an effect at position ${n}`)
        );

        // EQ 1 is pinned: its name is plain text that says why.
        const eq1 = block(page, 0);
        assert.ok(await eq1.evaluate((b) => b.classList.contains('pinned') && b.classList.contains('selected')));
        assert.equal(await eq1.locator('.chain-name').evaluate((n) => n.tagName), 'SPAN');
        assert.equal(
            await eq1.locator('.chain-name').getAttribute('title'),
            'This EQ stays first - the simplified view\u2019s knobs move its bands'
        );
        const dist2 = block(page, 3);
        assert.equal(await dist2.locator('.chain-power').getAttribute('title'), 'Switch Distortion 2 on or off - or double-click the module');
        assert.equal(await dist2.locator('.chain-name').getAttribute('title'), 'Put a different effect here');
        assert.equal(await dist2.locator('.chain-remove').getAttribute('aria-label'), 'Remove Distortion 2 from the chain');
        assert.equal(await dist2.locator('.chain-remove').getAttribute('title'), 'Take Distortion 2 out of the chain');
        assert.equal(await page.locator('.chain-append').getAttribute('title'), 'Add an effect to the end of the chain');
        assert.deepEqual(await sentChains(page), [], 'drawing sends nothing');
    });

    test('a chain from the plug-in is cleaned and EQ 1 put first', async (t) => {
        const page = await open(t, { chain: [3, 3, 0, 99, 'x', 1] });
        assert.deepEqual(await rackChain(page), [0, 3, 1]);
    });

    test('dragging a block: the drop index, the move rule and what is sent', async (t) => {
        const page = await open(t);
        // Each case starts from the default chain with EQ 2 selected.
        const cases = [
            { what: 'DIST 2 onto the upper half of EQ 2', stage: 3, over: 2, at: 0.25, chain: [0, 1, 3, 2, 4, 5, 6, 20] },
            { what: 'DIST 2 onto the upper half of SHAPER', stage: 3, over: 5, at: 0.25, chain: [0, 1, 2, 4, 3, 5, 6, 20] },
            { what: 'SHAPER above the middle of EQ 1', stage: 5, over: 0, at: 0.2, chain: [0, 5, 1, 2, 3, 4, 6, 20] },
            { what: 'DIST 1 past the last middle', stage: 1, over: 20, at: 0.8, chain: [0, 2, 3, 4, 5, 6, 20, 1] },
            { what: 'DIST 2 out and back onto its own lower half', stage: 3, over: 3, at: 0.8, chain: DEFAULT, via: [5, 0.5] },
        ];
        for (const c of cases) {
            await page.evaluate(async () => (await import('/core/chain.js')).applyChainOrder('0,1,2,3,4,5,6,20'));
            await page.evaluate(async () => (await import('/core/chain.js')).selectStage(2));
            await forgetCalls(page);
            const via = c.via ? await heightIn(page, ...c.via) : undefined;
            await dragBlock(page, c.stage, await heightIn(page, c.over, c.at), { via });
            assert.deepEqual(await rackChain(page), c.chain, c.what);
            assert.deepEqual(await sentChains(page), [c.chain.join(',')], `${c.what}: sent once, whole`);
            assert.equal(await selected(page), 2, `${c.what}: the selection stays`);
            assert.equal(await page.locator('.dragging, .drop-before, .drop-after').count(), 0, `${c.what}: no marks left`);
        }
    });

    test('while dragging, a line marks the drop and the block is dimmed', async (t) => {
        const page = await open(t);
        const marks = () =>
            page.$$eval('#chain .chain-stage', (all) =>
                all.flatMap((b) => ['dragging', 'drop-before', 'drop-after'].filter((c) => b.classList.contains(c)).map((c) => `${b.dataset.stage}:${c}`))
            );
        await dragBlock(page, 3, await heightIn(page, 5, 0.25), { release: false });
        assert.deepEqual(await marks(), ['3:dragging', '5:drop-before']);
        await page.mouse.move(40, (await heightIn(page, 20, 0.9)) + 30);
        assert.deepEqual(await marks(), ['3:dragging', '20:drop-after']);
        // Released right back where it started: the chain goes out unchanged.
        await page.mouse.move(40, await heightIn(page, 3, 0.5));
        await page.mouse.up();
        assert.deepEqual(await marks(), []);
        assert.deepEqual(await sentChains(page), [DEFAULT.join(',')]);
    });

    test('presses that are not drags: short moves select, EQ 1 never moves, a cancel moves nothing', async (t) => {
        const page = await open(t);
        await dragBlock(page, 3, (await pressPoint(page, 3)).y + 4);
        assert.equal(await selected(page), 3, 'moved 4 px: a click selects');
        await dragBlock(page, 3, (await pressPoint(page, 3)).y - 5);
        assert.deepEqual(await sentChains(page), [DEFAULT.join(',')], 'moved 5 px: a drag, dropped in place');
        await dragBlock(page, 0, await heightIn(page, 4, 0.5));
        assert.equal(await selected(page), 0, 'EQ 1 pressed and pulled: selected, not moved');

        await dragBlock(page, 5, await heightIn(page, 1, 0.25), { release: false });
        await block(page, 5).dispatchEvent('pointercancel', { pointerId: 1, bubbles: true });
        await page.mouse.up();
        assert.equal(await page.locator('.dragging, .drop-before, .drop-after').count(), 0);
        assert.deepEqual(await rackChain(page), DEFAULT);
        assert.deepEqual(await sentChains(page), [DEFAULT.join(',')], 'nothing more sent');
        assert.equal(await selected(page), 0);
    });

    test('the picker adds a kind’s first free instance where it was opened, and selects it', async (t) => {
        const page = await open(t);
        await page.locator('.chain-append').click();
        assert.deepEqual(await menuTexts(page), ['EQ', 'Distortion', 'Clip Distortion', 'Wave Shaper', 'Reverb', 'Phaser', 'Flanger']);
        assert.equal(await page.locator('.stage-picker-item:disabled').count(), 0);
        await page.locator('.stage-picker-item', { hasText: 'Clip Distortion' }).click();
        assert.deepEqual(await rackChain(page), [...DEFAULT, 28]);
        assert.equal(await selected(page), 28);
        assert.equal(await page.locator('#grid .stage-panel').getAttribute('data-stage'), '28');
        assert.equal(await page.locator('.stage-picker').count(), 0);

        // The insertion point before the third block.
        await page.locator('.chain-insert').nth(1).click();
        await page.locator('.stage-picker-item', { hasText: 'Reverb' }).click();
        assert.deepEqual(await rackChain(page), [0, 1, 21, 2, 3, 4, 5, 6, 20, 28]);
        assert.deepEqual(await sentChains(page), ['0,1,2,3,4,5,6,20,28', '0,1,21,2,3,4,5,6,20,28']);
        assert.deepEqual((await calls(page, 'setStage')).at(-1), [21]);

        // Both reverbs in: the entry stays, disabled, and says why.
        await page.locator('.chain-append').click();
        const reverb = page.locator('.stage-picker-item', { hasText: 'Reverb' });
        assert.ok(await reverb.isDisabled());
        assert.equal(await reverb.getAttribute('title'), 'Every Reverb is already in the chain');
        await reverb.click({ force: true });
        assert.deepEqual(await sentChains(page), ['0,1,2,3,4,5,6,20,28', '0,1,21,2,3,4,5,6,20,28'], 'a disabled entry does nothing');
    });

    test('with all eight EQs in the chain the EQ entry is disabled', async (t) => {
        const page = await open(t, { chain: ALL_EQS });
        await page.locator('.chain-append').click();
        const eq = page.locator('.stage-picker-item').first();
        assert.equal(await eq.textContent(), 'EQ');
        assert.ok(await eq.isDisabled());
        assert.equal(await eq.getAttribute('title'), 'Every EQ is already in the chain');
        assert.equal(await page.locator('.stage-picker-item:disabled').count(), 1);
    });

    test('refused edits leave the chain alone and send nothing', async (t) => {
        const page = await open(t);
        const answers = await page.evaluate(async () => {
            const r = await import('/views/rack.js');
            return [
                r.addStage(-1, 3),
                r.addStage(1, 3),
                r.removeStage(0),
                r.removeStage(21),
                r.replaceStage(0, 11),
                r.replaceStage(99, 11),
                r.replaceStage(2, 1),
                r.replaceStage(2, -1),
                r.moveStage(0, 4),
                r.moveStage(21, 2),
            ];
        });
        assert.deepEqual(answers, Array(10).fill(false));
        assert.deepEqual(await rackChain(page), DEFAULT);
        assert.deepEqual(await sentChains(page), []);
    });

    test('removing: the cross takes a stage out; the selected one hands the selection to EQ 1', async (t) => {
        const page = await open(t, { stage: 3 });
        await block(page, 1).locator('.chain-remove').click();
        assert.deepEqual(await rackChain(page), [0, 2, 3, 4, 5, 6, 20]);
        assert.equal(await selected(page), 3, 'removing another leaves the selection alone');
        await block(page, 3).locator('.chain-remove').click();
        assert.deepEqual(await rackChain(page), [0, 2, 4, 5, 6, 20]);
        assert.equal(await selected(page), 0);
        assert.equal(await page.locator('#grid .stage-panel').getAttribute('data-stage'), '0');
        assert.deepEqual(await sentChains(page), ['0,2,3,4,5,6,20', '0,2,4,5,6,20']);
    });

    test('replacing from the name and from the menu puts the new stage in place and selects it', async (t) => {
        const page = await open(t, { stage: 2 });
        await block(page, 3).locator('.chain-name').click();
        assert.equal(await page.locator('.stage-picker').count(), 1);
        await page.locator('.stage-picker-item', { hasText: 'Phaser' }).click();
        assert.deepEqual(await rackChain(page), [0, 1, 2, 22, 4, 5, 6, 20]);
        assert.equal(await selected(page), 22);

        await openContextMenu(page, 5);
        await page.locator('.stage-picker-item', { hasText: 'Replace FX\u2026' }).click();
        assert.deepEqual(await menuTexts(page), ['EQ', 'Distortion', 'Clip Distortion', 'Wave Shaper', 'Reverb', 'Phaser', 'Flanger']);
        await page.locator('.stage-picker-item', { hasText: 'Flanger' }).click();
        assert.deepEqual(await rackChain(page), [0, 1, 2, 22, 4, 24, 6, 20]);
        assert.equal(await selected(page), 24);
        assert.deepEqual(await sentChains(page), ['0,1,2,22,4,5,6,20', '0,1,2,22,4,24,6,20']);
    });

    test('the block’s menu: its four entries, and EQ 1’s last two disabled', async (t) => {
        const page = await open(t);
        await openContextMenu(page, 3);
        assert.deepEqual(await menuTexts(page), ['Edit DIST 2', 'Bypass FX', 'Replace FX\u2026', 'Delete FX']);
        assert.ok(await page.locator('.stage-picker-item.danger', { hasText: 'Delete FX' }).isVisible());
        await page.locator('.stage-picker-item', { hasText: 'Bypass FX' }).click();
        assert.equal(await valueOf(page, 'dist2On'), false);
        await openContextMenu(page, 3);
        assert.equal((await menuTexts(page))[1], 'Enable FX');
        await page.locator('.stage-picker-item', { hasText: 'Edit DIST 2' }).click();
        assert.equal(await selected(page), 3);
        await openContextMenu(page, 3);
        await page.locator('.stage-picker-item', { hasText: 'Delete FX' }).click();
        assert.deepEqual(await rackChain(page), [0, 1, 2, 4, 5, 6, 20]);

        await openContextMenu(page, 0);
        assert.deepEqual(await menuTexts(page), ['Edit EQ 1', 'Bypass FX', 'Replace FX\u2026', 'Delete FX']);
        const disabled = await page.$$eval('.stage-picker-item:disabled', (items) => items.map((i) => [i.textContent, i.title]));
        const why = 'The first EQ stays - the simplified view\u2019s knobs move its bands';
        assert.deepEqual(disabled, [
            ['Replace FX\u2026', why],
            ['Delete FX', why],
        ]);
    });

    test('switching: the lamp, a double click on the block or on the name; the chain is not sent', async (t) => {
        const page = await open(t);
        const dist1 = block(page, 1);
        await dist1.locator('.chain-power').click();
        assert.equal(await valueOf(page, 'dist1On'), false);
        assert.ok(await dist1.evaluate((b) => b.classList.contains('off')));
        assert.ok(!(await dist1.locator('.chain-power').evaluate((l) => l.classList.contains('on'))));
        assert.equal(await selected(page), 0, 'the lamp does not select');

        await dist1.locator('.chain-kind').dblclick();
        assert.equal(await valueOf(page, 'dist1On'), true);
        await dist1.locator('.chain-name').dblclick();
        assert.equal(await valueOf(page, 'dist1On'), false, 'a double click on the name switches once');
        assert.equal(await page.locator('.stage-picker').count(), 0, 'and leaves no picker open');
        assert.deepEqual(await sentChains(page), []);
        const sent = await page.evaluate(() => window.__fake.sent.filter((s) => s.name === 'dist1On').map((s) => s.value));
        assert.deepEqual(sent, [false, true, false]);
    });

    test('selecting tells the plug-in and the next frame request asks for that stage', async (t) => {
        const page = await open(t);
        await block(page, 5).locator('.chain-kind').click();
        assert.equal(await selected(page), 5);
        assert.ok(await block(page, 5).evaluate((b) => b.classList.contains('selected')));
        assert.ok(!(await block(page, 0).evaluate((b) => b.classList.contains('selected'))));
        assert.deepEqual((await calls(page, 'setStage')).at(-1), [5]);
        await forgetCalls(page);
        await page.waitForFunction(() => window.__fake.calls.some((c) => c.name === 'getFrame'));
        assert.deepEqual((await calls(page, 'getFrame'))[0], [5]);

        // From the keyboard: a focused block answers Enter and Space.
        await block(page, 20).focus();
        await page.keyboard.press('Enter');
        assert.equal(await selected(page), 20);
        await block(page, 3).focus();
        await page.keyboard.press(' ');
        assert.equal(await selected(page), 3);
    });

    test('menus close on Escape, on a press outside, on another menu and on a render', async (t) => {
        const page = await open(t);
        const menus = () => page.locator('.stage-picker').count();
        await page.locator('.chain-append').click();
        await page.keyboard.press('Escape');
        assert.equal(await menus(), 0, 'Escape');

        await page.locator('.chain-append').click();
        // a knob's readout keeps its presses to itself, and still closes a menu
        await page.locator('#grid .knob[data-param="inputGain"] .knob-readout').click();
        assert.equal(await menus(), 0, 'a press on a readout');
        await page.keyboard.press('Escape');

        await page.locator('.chain-append').click();
        await page.locator('.chain-insert').first().click();
        assert.equal(await menus(), 1, 'one menu at a time');
        await openContextMenu(page, 20);
        assert.equal(await menus(), 1);
        assert.equal((await menuTexts(page))[0], 'Edit REVERB');

        await page.evaluate(async () => (await import('/core/chain.js')).applyChainOrder('0,1'));
        assert.equal(await menus(), 0, 'a render');
    });
});

describe('a long rack', () => {
    test('the drawn scrollbar shows exactly when the rack runs on, and its thumb scrolls it', async (t) => {
        const page = await open(t, { chain: LONG_CHAIN });
        const look = () =>
            page.evaluate(() => {
                const row = document.querySelector('.chain-row');
                const thumb = document.querySelector('.chain-scroll-thumb');
                return {
                    visible: document.querySelector('.chain-scroll').classList.contains('visible'),
                    height: thumb.style.height,
                    top: thumb.style.top,
                    scrollTop: row.scrollTop,
                    max: row.scrollHeight - row.clientHeight,
                    content: row.scrollHeight,
                    ratio: row.clientHeight / row.scrollHeight,
                };
            });
        const start = await look();
        assert.ok(start.visible);
        const percent = (text) => Number.parseFloat(text);
        assert.equal(percent(start.height), Number((start.ratio * 100).toFixed(2)));
        assert.equal(percent(start.top), 0);

        const thumb = await page.locator('.chain-scroll-thumb').boundingBox();
        await page.mouse.move(thumb.x + 1, thumb.y + 5);
        await page.mouse.down();
        await page.mouse.move(thumb.x + 1, thumb.y + 2000, { steps: 4 });
        assert.ok(await page.locator('.chain-scroll-thumb').evaluate((el) => el.classList.contains('held')));
        await page.mouse.up();
        const end = await look();
        assert.equal(end.scrollTop, end.max);
        assert.equal(percent(end.top), Number(((end.scrollTop / end.content) * 100).toFixed(2)));

        await page.evaluate(async () => (await import('/core/chain.js')).applyChainOrder('0,1,2'));
        assert.equal((await look()).visible, false);
    });

    test('at a window scale of 0.7 a partly hidden selected block scrolls fully into view, 8 layout pixels clear', async (t) => {
        const page = await open(t, { chain: LONG_CHAIN, width: 868, height: 630 });
        const where = (stage) =>
            page.evaluate((stage) => {
                const row = document.querySelector('.chain-row').getBoundingClientRect();
                const b = document.querySelector(`.chain-stage[data-stage="${stage}"]`).getBoundingClientRect();
                return { rowTop: row.top, rowBottom: row.bottom, top: b.top, bottom: b.bottom };
            }, stage);
        // The block the bottom edge cuts, scrolled so it shows by half.
        const target = await page.evaluate(() => {
            const row = document.querySelector('.chain-row');
            const edge = row.getBoundingClientRect().bottom;
            const cut = [...row.querySelectorAll('.chain-stage')].find((b) => b.getBoundingClientRect().bottom > edge);
            const r = cut.getBoundingClientRect();
            row.scrollTop += (r.top + r.height / 2 - edge) / 0.7;
            return Number(cut.dataset.stage);
        });
        const before = await where(target);
        assert.ok(before.top < before.rowBottom && before.bottom > before.rowBottom, 'partly hidden to start with');
        await page.evaluate(async (s) => (await import('/core/chain.js')).selectStage(s), target);
        const after = await where(target);
        assert.ok(Math.abs(after.rowBottom - after.bottom - 8 * 0.7) < 0.75, `8 layout pixels under it: ${after.rowBottom - after.bottom}`);

        // Upward likewise.
        await page.evaluate(() => (document.querySelector('.chain-row').scrollTop += 10000));
        await page.evaluate(async () => (await import('/core/chain.js')).selectStage(0));
        const first = await where(0);
        assert.ok(Math.abs(first.top - first.rowTop) < 0.75, 'EQ 1 back at the top');
    });

    test('a dragged block held at the bottom edge scrolls the rack, and drops at the end', async (t) => {
        const page = await open(t, { chain: LONG_CHAIN });
        const row = await page.locator('.chain-row').boundingBox();
        await dragBlock(page, 1, row.y + row.height - 3, { release: false });
        await page.waitForFunction(() => {
            const r = document.querySelector('.chain-row');
            return r.scrollTop >= r.scrollHeight - r.clientHeight;
        });
        await page.mouse.move(40, row.y + row.height - 2);
        assert.ok(await block(page, LONG_CHAIN.at(-1)).evaluate((b) => b.classList.contains('drop-after')));
        await page.mouse.up();
        assert.deepEqual(await rackChain(page), [...LONG_CHAIN.filter((s) => s !== 1), 1]);
    });

    test('a rack built behind the easy view shows its selection and its bar once the full view opens', async (t) => {
        const page = await open(t, { chain: LONG_CHAIN, stage: 21, easyMode: true });
        await page.evaluate(async () => (await import('/views/easy.js')).applyMode(false));
        await settle(page);
        const { visible, inView } = await page.evaluate(() => {
            const row = document.querySelector('.chain-row').getBoundingClientRect();
            const b = document.querySelector('.chain-stage[data-stage="21"]').getBoundingClientRect();
            return { visible: document.querySelector('.chain-scroll').classList.contains('visible'), inView: b.top >= row.top && b.bottom <= row.bottom };
        });
        assert.ok(visible, 'the bar');
        assert.ok(inView, 'the selected block');
    });

    test('a menu opened on the bottom block opens upward and stays inside the stage', async (t) => {
        for (const [width, height] of [
            [1240, 900],
            [868, 630],
        ]) {
            const page = await open(t, { chain: LONG_CHAIN, width, height });
            const last = LONG_CHAIN.at(-1);
            await page.evaluate(() => (document.querySelector('.chain-row').scrollTop += 10000));
            await settle(page);
            const kind = await block(page, last).locator('.chain-kind').boundingBox();
            await page.mouse.click(kind.x + 8, kind.y + 4, { button: 'right' });
            const { menu, stage } = await page.evaluate(() => {
                const r = (el) => el.getBoundingClientRect().toJSON();
                return { menu: r(document.querySelector('.stage-picker')), stage: r(document.getElementById('stage')) };
            });
            assert.ok(menu.bottom <= kind.y + 4, `${width}: opens upward (${menu.bottom} over ${kind.y + 4})`);
            assert.ok(menu.top >= stage.top && menu.bottom <= stage.bottom && menu.right <= stage.right, `${width}: inside the stage`);
        }
    });
});

describe('screenshots', () => {
    test('the full view at 100 % and 70 %, a long rack scrolled, a menu open', async (t) => {
        fs.mkdirSync(SHOT_DIR, { recursive: true });
        const shot = async (name, { width = 1240, height = 900, ...settings } = {}, act = async () => {}) => {
            const page = await open(t, { width, height, ...settings });
            await act(page);
            await settle(page);
            await page.screenshot({ path: path.join(SHOT_DIR, `${name}.png`) });
        };
        await shot('rack-default-100');
        await shot('rack-default-70', { width: 868, height: 630 });
        await shot('rack-long-scrolled', { chain: LONG_CHAIN, stage: 26 }, async (page) => {
            await page.evaluate(() => (document.querySelector('.chain-row').scrollTop = 360));
        });
        await shot('rack-menu-open', { stage: 3 }, async (page) => {
            await openContextMenu(page, 3);
            await page.locator('.stage-picker-item', { hasText: 'Delete FX' }).hover();
        });
        await shot('rack-picker-open', { chain: [...DEFAULT, 21] }, async (page) => {
            await page.locator('.chain-append').click();
            await page.locator('.stage-picker-item', { hasText: 'Wave Shaper' }).hover();
        });
    });
});
