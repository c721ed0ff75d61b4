// The page's copy of the parameter layout against the native one, entry by
// entry. MORKHAAL_LAYOUT_JSON names the file the native dump program wrote
// (`make web-test` writes it before running these).

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';

import {
    STAGES,
    DEFAULT_CHAIN,
    SLIDER_PARAMS,
    COMBO_PARAMS,
    COMBO_CHOICES,
    TOGGLE_PARAMS,
    eqBandId,
    distId,
    clipId,
    stageKey,
} from '../../WebUI/juce-bridge.js';
import { PARAMS, toNorm, fromNorm, skewForCentre, defaultValues } from '../../WebUI/data/params.js';

const layoutFile = process.env.MORKHAAL_LAYOUT_JSON;
const native = layoutFile ? JSON.parse(fs.readFileSync(layoutFile, 'utf8')) : null;
const needsNative = native ? {} : { skip: 'MORKHAAL_LAYOUT_JSON is not set: run through make web-test' };
const nativeById = new Map((native?.parameters ?? []).map((p) => [p.id, p]));

// The native side keeps ranges in single precision.
const close = (a, b, what) => assert.ok(Math.abs(a - b) <= 1e-5 * Math.max(1, Math.abs(b)), `${what}: ${a} against ${b}`);

describe('relay lists', () => {
    test('have 348, 83 and 97 names, none shared', () => {
        assert.equal(SLIDER_PARAMS.length, 348);
        assert.equal(COMBO_PARAMS.length, 83);
        assert.equal(TOGGLE_PARAMS.length, 97);
        assert.equal(new Set([...SLIDER_PARAMS, ...COMBO_PARAMS, ...TOGGLE_PARAMS]).size, 528);
    });

    test('equal the native lists name for name, in order', needsNative, () => {
        assert.deepEqual([...SLIDER_PARAMS], native.sliderParams);
        assert.deepEqual([...COMBO_PARAMS], native.comboParams);
        assert.deepEqual([...TOGGLE_PARAMS], native.toggleParams);
    });

    test('together hold exactly the layout', needsNative, () => {
        assert.deepEqual(new Set([...SLIDER_PARAMS, ...COMBO_PARAMS, ...TOGGLE_PARAMS]), new Set(nativeById.keys()));
    });

    test('choice texts equal the native choices', needsNative, () => {
        for (const [id, choices] of COMBO_CHOICES) assert.deepEqual(choices, nativeById.get(id).choices, id);
    });
});

describe('stage catalogue', () => {
    test('is built by rule in the native order', () => {
        const expected = [
            [0, 'eq', 'EQ 1', 'EQ 1', 'eq1On'],
            [1, 'dist', 'DIST 1', 'Distortion 1', 'dist1On'],
            [5, 'shaper', 'SHAPER', 'Wave Shaper 1', 'shaper1On'],
            [10, 'eq', 'EQ 8', 'EQ 8', 'eq8On'],
            [16, 'dist', 'DIST 8', 'Distortion 8', 'dist8On'],
            [17, 'shaper', 'SHAPER 2', 'Wave Shaper 2', 'shaper2On'],
            [20, 'reverb', 'REVERB', 'Reverb 1', 'reverb1On'],
            [21, 'reverb', 'REVERB 2', 'Reverb 2', 'reverb2On'],
            [23, 'phaser', 'PHASER 2', 'Phaser 2', 'phaser2On'],
            [24, 'flanger', 'FLANGER 1', 'Flanger 1', 'flanger1On'],
            [27, 'filter', 'FILTER 2', 'Filter 2', 'filter2On'],
            [31, 'clip', 'CLIP 4', 'Clip Distortion 4', 'clip4On'],
        ];
        assert.equal(STAGES.length, 32);
        for (const [position, kind, short, label, toggle] of expected)
            assert.deepEqual([STAGES[position].kind, STAGES[position].short, STAGES[position].label, STAGES[position].toggle], [kind, short, label, toggle], `position ${position}`);
        assert.equal(STAGES[3].ds, 2);
        assert.equal(stageKey(STAGES[20]), 'reverb1');
        assert.deepEqual([...DEFAULT_CHAIN].map((p) => STAGES[p].short), ['EQ 1', 'DIST 1', 'EQ 2', 'DIST 2', 'EQ 3', 'SHAPER', 'EQ 4', 'REVERB']);
    });

    test('switches are the native stage switches', needsNative, () => {
        for (const stage of STAGES) assert.equal(nativeById.get(stage.toggle)?.type, 'bool', stage.toggle);
    });
});

describe('parameter table', () => {
    test('has an entry for every slider relay and nothing else', () => {
        assert.deepEqual(new Set(Object.keys(PARAMS)), new Set(SLIDER_PARAMS));
    });

    test('equals the native layout in every range, default, skew and unit', needsNative, () => {
        for (const id of SLIDER_PARAMS) {
            const mine = PARAMS[id];
            const theirs = nativeById.get(id);
            assert.equal(theirs.type, 'float', id);
            close(mine.min, theirs.min, `${id} min`);
            close(mine.max, theirs.max, `${id} max`);
            close(mine.skew, theirs.skew, `${id} skew`);
            close(mine.def, theirs.default, `${id} default`);
            assert.equal(mine.unit, theirs.label, `${id} unit`);
        }
    });

    test('page defaults of choices and switches equal the native defaults', needsNative, () => {
        const mine = defaultValues();
        for (const id of COMBO_PARAMS) assert.equal(mine[id], nativeById.get(id).default, id);
        for (const id of TOGGLE_PARAMS) assert.equal(mine[id], nativeById.get(id).default, id);
    });

    test('spot checks against the published table', () => {
        const cases = [
            ['eq3_hp_freq', 20, 2000, 32],
            ['eq4_lp_freq', 200, 20000, 18000],
            [eqBandId(1, 5, 'freq'), 20, 20000, 700],
            [eqBandId(2, 3, 'q'), 0.1, 18, 1],
            [distId(1, 'drive'), 0, 100, 38],
            [distId(2, 'drive'), 0, 100, 22],
            [distId(5, 'drive'), 0, 100, 15],
            ['ws1_amount', 0, 100, 25],
            ['rv2_predelay', 0, 200, 6],
            [clipId(4, 'drive'), 0, 60, 12],
            ['ceiling', -12, 0, -0.3],
            ['macroCrunch', 0, 100, 35],
        ];
        for (const [id, min, max, def] of cases) assert.deepEqual([PARAMS[id].min, PARAMS[id].max, PARAMS[id].def], [min, max, def], id);
        assert.equal(PARAMS[eqBandId(1, 1, 'q')].skew, 0.35);
        assert.equal(PARAMS['rv1_decay'].unit, 's');
        assert.equal(PARAMS['fl1_delay'].unit, 'ms');
    });
});

describe('normalisation', () => {
    test('a frequency knob has its centre at half travel', () => {
        const centres = [
            ['eq1_hp_freq', 150],
            ['eq1_lp_freq', 3000],
            [eqBandId(1, 1, 'freq'), 800],
            ['rv1_lowcut', 200],
            ['rv1_highcut', 5000],
            ['ph1_centre', 600],
            ['ft1_cutoff', 800],
            [clipId(1, 'tone'), 1000],
            [clipId(1, 'clipfilter'), 2000],
            [clipId(1, 'shelffreq'), 6000],
            [clipId(1, 'lpfilter'), 3000],
        ];
        for (const [id, centre] of centres) {
            close(fromNorm(PARAMS[id], 0.5), centre, id);
            close(toNorm(PARAMS[id], centre), 0.5, id);
        }
        close(skewForCentre(20, 2000, 150), Math.log(0.5) / Math.log(130 / 1980), 'skew 20..2000 about 150');
        assert.ok(Math.abs(skewForCentre(20, 2000, 150) - 0.254) < 0.001);
    });

    test('round trips every entry across its range, and clamps outside it', () => {
        for (const param of Object.values(PARAMS)) {
            for (const n of [0, 0.1, 0.37, 0.5, 0.9, 1]) close(toNorm(param, fromNorm(param, n)), n, `${param.id} at ${n}`);
            assert.equal(toNorm(param, param.max + 1000), 1);
            assert.equal(toNorm(param, param.min - 1000), 0);
            assert.equal(fromNorm(param, 1.5), param.max);
            assert.equal(fromNorm(param, -0.5), param.min);
        }
    });

    test('a skewed position maps by the framework rule', () => {
        // min + (max - min) * p^(1/skew)
        const q = PARAMS[eqBandId(1, 1, 'q')];
        close(fromNorm(q, 0.25), 0.1 + 17.9 * Math.pow(0.25, 1 / 0.35), 'Q at a quarter');
    });
});
