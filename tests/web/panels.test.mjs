// The stage panels under the display, in Debian's Chromium against the
// recording stand-in plug-in: what each kind's panel holds, the EQ's band
// strip with its chips and EQ 1's linked trio, and the output panel.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { STAGES } from '../../WebUI/juce-bridge.js';
import { pageFixture } from './support/browser.mjs';
import { fakeBackend } from './support/fake-backend.mjs';

const web = pageFixture();

// Every kind in the chain, so each can be selected.
const CHAIN = '0,1,2,3,4,5,6,20,22,24,26,28';

async function open(t, { stage = 0 } = {}) {
    const settings = { easyMode: false, uiScale: 100, updateCheck: true, stage, chain: CHAIN, version: '0.1.9', update: '', presets: { current: 'Init', presets: [] } };
    const opened = await web.open(t, { init: fakeBackend(settings), version: 'v0.1.9' });
    return opened.page;
}

const select = (page, stage) => page.evaluate(async (s) => (await import('/core/chain.js')).selectStage(s), stage);
const valueOf = (page, id) => page.evaluate(async (id) => (await import('/core/state.js')).values[id], id);
const setValueIn = (page, id, value) => page.evaluate(async ([id, v]) => (await import('/core/store.js')).setValue(id, v), [id, value]);
const stagePanel = (page) => page.locator('#grid > .stage-panel');
const strip = (page) => page.locator('#grid .band-strip');
const hasClass = (locator, name) => locator.evaluate((el, name) => el.classList.contains(name), name);

/** What a panel shows, in order: its title, switch, and each control as "id:caption". */
function contentsOf(page) {
    return stagePanel(page).evaluate((panel) => {
        const caption = (el) => el.querySelector(':scope > .knob-label, :scope > .combo-label')?.textContent;
        return {
            title: panel.querySelector('.panel-head').textContent,
            switch: panel.querySelector('.panel-head .section-switch')?.dataset.param,
            controls: [...panel.querySelectorAll('.panel-body .knob, .panel-body .combo[data-param]')]
                .filter((el) => !el.closest('.band-strip'))
                .map((el) => `${el.dataset.param}:${caption(el)}`),
            groups: [...panel.querySelectorAll('.cut-group')].map((g) => g.querySelector('.cut-head .combo-label')?.textContent ?? ''),
        };
    });
}

describe('a panel per kind', () => {
    test('each kind shows its controls in order, with its captions', async (t) => {
        const page = await open(t);
        const cases = [
            {
                stage: 0,
                title: 'EQ 1',
                controls: [
                    'eq1_hp_freq:HP',
                    'eq1_hp_slope:Slope dB/oct',
                    'eq1_lp_freq:LP',
                    'eq1_lp_slope:Slope dB/oct',
                    'eq1_res:Resonance',
                    'eq1_out:Stage Out',
                ],
                groups: ['High-pass', 'Low-pass'],
            },
            {
                stage: 3,
                title: 'Distortion 2',
                controls: ['ds2_type:Shape', 'ds2_drive:Drive', 'ds2_bias:Bias', 'ds2_tone:Tone', 'ds2_mix:Mix', 'ds2_out:Out'],
                groups: [],
            },
            {
                stage: 5,
                title: 'Wave Shaper 1',
                controls: ['ws1_type:Shape', 'ws1_amount:Amount', 'ws1_harmonics:Harmonics', 'ws1_symmetry:Symmetry', 'ws1_mix:Mix', 'ws1_out:Out'],
                groups: [],
            },
            {
                stage: 28,
                title: 'Clip Distortion 1',
                controls: [
                    'cl1_input:Input Gain',
                    'cl1_drive:Drive',
                    'cl1_tone:Tone',
                    'cl1_symmetry:Symmetry',
                    'cl1_clipfilter:Clip Filter',
                    'cl1_mix:Mix',
                    'cl1_shelffreq:High Shelving',
                    'cl1_shelfgain:Gain',
                    'cl1_lpfilter:LP Filter',
                    'cl1_output:Output Gain',
                ],
                groups: ['Into the circuit', 'The clip circuit', 'On the way out'],
            },
            {
                stage: 26,
                title: 'Filter 1',
                controls: [
                    'ft1_type:Type',
                    'ft1_cutoff:Cutoff',
                    'ft1_resonance:Res',
                    'ft1_drive:Drive',
                    'ft1_slope:Slope dB/oct',
                    'ft1_envamount:Env',
                    'ft1_envattack:Attack',
                    'ft1_envrelease:Release',
                    'ft1_lforate:LFO Rate',
                    'ft1_lfodepth:LFO Depth',
                    'ft1_mix:Mix',
                ],
                groups: ['Type', 'Followed by the kick', 'Swept'],
            },
            {
                stage: 20,
                title: 'Reverb 1',
                controls: [
                    'rv1_size:Size',
                    'rv1_decay:Decay',
                    'rv1_damp:Damping',
                    'rv1_diffusion:Diffusion',
                    'rv1_predelay:Pre-delay',
                    'rv1_modrate:Mod Rate',
                    'rv1_moddepth:Mod Depth',
                    'rv1_width:Width',
                    'rv1_lowcut:Low Cut',
                    'rv1_highcut:High Cut',
                    'rv1_mix:Mix',
                ],
                groups: [],
            },
            {
                stage: 22,
                title: 'Phaser 1',
                controls: ['ph1_stages:Stages', 'ph1_rate:Rate', 'ph1_depth:Depth', 'ph1_feedback:Feedback', 'ph1_centre:Centre', 'ph1_spread:Spread', 'ph1_mix:Mix'],
                groups: [],
            },
            {
                stage: 24,
                title: 'Flanger 1',
                controls: ['fl1_rate:Rate', 'fl1_depth:Depth', 'fl1_delay:Delay', 'fl1_feedback:Feedback', 'fl1_spread:Spread', 'fl1_mix:Mix'],
                groups: [],
            },
        ];
        for (const c of cases) {
            await select(page, c.stage);
            assert.equal(await stagePanel(page).getAttribute('data-stage'), String(c.stage));
            const { title, controls, groups } = c;
            assert.deepEqual(await contentsOf(page), { title, switch: STAGES[c.stage].toggle, controls, groups }, title);
        }
        // The reverb's two rows, five knobs over six.
        await select(page, 20);
        assert.deepEqual(await stagePanel(page).locator('.knob-row').evaluateAll((rows) => rows.map((r) => r.children.length)), [5, 6]);
    });

    test('the choices: shapes as a row of buttons, compact slopes, the EQ cut switches', async (t) => {
        const page = await open(t);
        const buttons = (id) => page.locator(`#grid .combo[data-param="${id}"] button`).allTextContents();
        assert.deepEqual(await buttons('eq1_hp_slope'), ['6', '12', '24', '48']);
        assert.deepEqual(
            await page.locator('#grid .cut-head .section-switch').evaluateAll((all) => all.map((s) => s.dataset.param)),
            ['eq1_hp_on', 'eq1_lp_on']
        );
        await select(page, 1);
        assert.equal((await buttons('ds1_type')).length, 10);
        assert.ok(await hasClass(page.locator('#grid .combo[data-param="ds1_type"]'), 'shape-options'));
        await select(page, 26);
        assert.deepEqual(await buttons('ft1_type'), ['Low-pass', 'High-pass', 'Band-pass', 'Notch']);
        assert.deepEqual(await buttons('ft1_slope'), ['12', '24', '30', '36', '48']);
        await select(page, 22);
        assert.deepEqual(await buttons('ph1_stages'), ['2', '4', '6', '8', '12']);
    });

    test('a switched-out panel reads at 0.4 and its knobs still turn', async (t) => {
        const page = await open(t, { stage: 1 });
        await stagePanel(page).locator('.panel-head .section-switch').click();
        assert.equal(await valueOf(page, 'dist1On'), false);
        assert.ok(await hasClass(stagePanel(page), 'bypassed'));
        assert.equal(await stagePanel(page).locator('.panel-body').evaluate((b) => getComputedStyle(b).opacity), '0.4');
        // and the chain block says so too
        assert.ok(await hasClass(page.locator('#chain .chain-stage[data-stage="1"]'), 'off'));
        const dial = await page.locator('#grid .knob[data-param="ds1_bias"] .knob-dial').boundingBox();
        await page.mouse.move(dial.x + 20, dial.y + 20);
        await page.mouse.down();
        await page.mouse.move(dial.x + 20, dial.y - 30, { steps: 5 });
        await page.mouse.up();
        assert.ok((await valueOf(page, 'ds1_bias')) > 0);
    });

    test('the output panel keeps its place, its controls and its values across selections', async (t) => {
        const page = await open(t);
        const output = page.locator('#grid > .output-panel');
        await output.evaluate((el) => (el.dataset.mark = 'first'));
        await setValueIn(page, 'inputGain', 4.5);
        for (const stage of [1, 28, 26, 0]) await select(page, stage);
        assert.equal(await output.getAttribute('data-mark'), 'first');
        assert.equal(await page.locator('#grid > .panel').evaluateAll((all) => all.map((p) => p.className).join('|')), 'panel stage-panel stage-panel-eq|panel output-panel');
        assert.equal(await output.locator('.knob[data-param="inputGain"] .knob-readout').textContent(), '+4.5 dB');
        assert.deepEqual(await output.locator('.knob-label').allTextContents(), ['Input', 'Mix', 'Output', 'Ceiling']);
        assert.deepEqual(await output.locator('.combo[data-param="oversample"] button').allTextContents(), ['Off', '2x', '4x', '8x']);
        assert.equal(await output.locator('.toggle-row .toggle').textContent(), 'Auto Gain');
    });

    test('rebuilding panels never grows the control registry', async (t) => {
        const page = await open(t);
        const size = () => page.evaluate(async () => [...(await import('/core/state.js')).controls.values()].reduce((n, list) => n + list.length, 0));
        const start = await size();
        for (let i = 0; i < 3; i++) for (const stage of [1, 28, 26, 20, 0]) await select(page, stage);
        assert.equal(await size(), start);
    });
});

describe('the band strip', () => {
    test('EQ 1 shows the linked trio after a divider; EQ 2 shows none', async (t) => {
        const page = await open(t);
        const trio = strip(page).locator('.linked-wrap');
        assert.equal(await trio.locator('.strip-divider').count(), 1);
        assert.equal(await trio.locator('.linked-group > .combo-label').textContent(), 'Bands 2 + 3');
        assert.deepEqual(
            await trio.locator('.knob').evaluateAll((all) => all.map((k) => `${k.dataset.param}:${k.querySelector('.knob-label').textContent}`)),
            ['eq1_b2_freq:Freq', 'eq1_b2_q:Q', 'eq1_b2_gain:Gain']
        );
        assert.deepEqual(
            await strip(page).evaluate((s) => [...s.children].map((c) => c.className)),
            ['combo band-chips', 'combo band-control', 'knob band-control', 'knob band-control', 'knob band-control', 'action band-remove', 'linked-wrap' + (await trio.evaluate((w) => (w.classList.contains('line-start') ? ' line-start' : '')))]
        );
        assert.equal(await strip(page).locator('.band-remove').getAttribute('title'), 'Take this band out of the EQ');
        await select(page, 2);
        assert.equal(await strip(page).locator('.linked-wrap, .linked-group, .strip-divider').count(), 0);
        assert.equal(await strip(page).locator('.knob').count(), 3);
    });

    test('the linked Freq moves bands 2 and 3 together, and the strip follows', async (t) => {
        const page = await open(t);
        await setValueIn(page, 'eq1_b3_freq', 3000);
        await page.locator('#grid .band-chip.band-3').click();
        const linked = page.locator('#grid .linked-group .knob[data-param="eq1_b2_freq"]');
        await linked.locator('.knob-readout').click();
        await linked.locator('.knob-input').fill('400');
        await linked.locator('.knob-input').press('Enter');
        assert.equal(await valueOf(page, 'eq1_b2_freq'), 400);
        assert.equal(await valueOf(page, 'eq1_b3_freq'), 400);
        assert.equal(await page.locator('#grid .band-strip > .knob[data-param="eq1_b3_freq"] .knob-readout').textContent(), '400 Hz');
    });

    test('a chip of a band that is off switches it on and selects it; Remove follows', async (t) => {
        const page = await open(t);
        await page.locator('#grid .band-chip.band-5').click();
        assert.equal(await valueOf(page, 'eq1_b5_on'), true);
        assert.equal(await strip(page).getAttribute('data-band'), '5');
        assert.ok(!(await hasClass(strip(page), 'band-off')));
        assert.ok(await strip(page).locator('.band-remove').isEnabled());
        assert.ok(await hasClass(page.locator('#grid .band-chip.band-5'), 'selected'));
        assert.ok(await hasClass(page.locator('#grid .band-chip.band-5'), 'on'));
        assert.deepEqual(
            await page.locator('#grid .band-strip > .band-control').evaluateAll((all) => all.map((c) => c.dataset.param)),
            ['eq1_b5_type', 'eq1_b5_freq', 'eq1_b5_gain', 'eq1_b5_q']
        );
    });

    test('Remove takes the selected band out; the selection falls to the lowest band still on', async (t) => {
        const page = await open(t);
        await page.locator('#grid .band-chip.band-3').click();
        await strip(page).locator('.band-remove').click();
        assert.equal(await valueOf(page, 'eq1_b3_on'), false);
        assert.equal(await strip(page).getAttribute('data-band'), '1');
        const chips = () =>
            page.locator('#grid .band-chip').evaluateAll((all) => all.map((c) => `${c.classList.contains('on') ? 'on' : 'off'}${c.classList.contains('selected') ? '*' : ''}`));
        assert.deepEqual(await chips(), ['on*', 'on', 'off', 'on', 'off', 'off']);
    });

    test('band-off follows the selected band’s switch from anywhere, dimming only that band’s controls', async (t) => {
        const page = await open(t);
        await page.locator('#grid .band-chip.band-2').click();
        // The plug-in switches the band off (a preset, the host).
        await page.evaluate(() => window.__fake.echo('toggle', 'eq1_b2_on', { eventType: 'valueChanged', value: false }));
        await page.waitForFunction(() => document.querySelector('#grid .band-strip').classList.contains('band-off'));
        assert.ok(await strip(page).locator('.band-remove').isDisabled());
        const opacity = (selector) => page.locator(selector).first().evaluate((el) => getComputedStyle(el).opacity);
        for (const own of ['.band-strip > .combo.band-control', '.band-strip > .knob.band-control']) assert.equal(await opacity(`#grid ${own}`), '0.32', own);
        assert.equal(await opacity('#grid .band-chips'), '1');
        assert.equal(await opacity('#grid .band-remove'), '0.35');
        assert.equal(await opacity('#grid .linked-wrap'), '1');
        // the display or a chip puts it back
        await setValueIn(page, 'eq1_b2_on', true);
        assert.ok(!(await hasClass(strip(page), 'band-off')));
        assert.ok(await strip(page).locator('.band-remove').isEnabled());
    });

    test('every chip keeps its own band’s colour whichever band is selected', async (t) => {
        const page = await open(t);
        await page.locator('#grid .band-chip.band-4').click();
        const colours = await page.evaluate(() => {
            const root = getComputedStyle(document.documentElement);
            return [...document.querySelectorAll('#grid .band-chip')].map((chip, i) => {
                const probe = document.createElement('div');
                probe.style.background = root.getPropertyValue(`--data-${i + 1}`);
                document.body.append(probe);
                const expected = getComputedStyle(probe).backgroundColor;
                probe.remove();
                return getComputedStyle(chip.querySelector('.band-dot')).backgroundColor === expected;
            });
        });
        assert.deepEqual(colours, Array(6).fill(true));
    });

    test('the selected band is kept per EQ across selections', async (t) => {
        const page = await open(t);
        await page.locator('#grid .band-chip.band-4').click();
        await select(page, 2);
        assert.equal(await strip(page).getAttribute('data-band'), '1');
        await page.locator('#grid .band-chip.band-2').click();
        await select(page, 0);
        assert.equal(await strip(page).getAttribute('data-band'), '4');
        await select(page, 2);
        assert.equal(await strip(page).getAttribute('data-band'), '2');
    });

    test('a Notch band dims its gain in the strip, in the trio and on the easy view', async (t) => {
        const page = await open(t);
        await page.locator('#grid .band-chip.band-2').click();
        await page.locator('#grid .band-strip select').selectOption('3');
        assert.equal(await valueOf(page, 'eq1_b2_type'), 3);
        const dimmed = await page.locator('.knob[data-param="eq1_b2_gain"]').evaluateAll((all) => all.map((k) => k.classList.contains('dimmed')));
        assert.deepEqual(dimmed, [true, true, true]);
    });
});
