// The page's view of the plug-in's layout. Every range, default, relay list
// and name comes from the contract module the build writes from the engine
// (WebUI/data/contract.js); these tests check that the committed module is
// the one the build writes today, that it hangs together, and that the page's
// own naming rules sit on it correctly. MORKHAAL_FRESH_CONTRACT names a file
// the contract program has just written (`make web-test` writes it first).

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
import { PARAMS, toNorm, fromNorm, defaultValues } from '../../WebUI/data/params.js';
import { PARAMETERS, RELAYS } from '../../WebUI/data/contract.js';

const COMMITTED = new URL('../../WebUI/data/contract.js', import.meta.url);
const freshFile = process.env.MORKHAAL_FRESH_CONTRACT;
const needsFresh = freshFile ? {} : { skip: 'MORKHAAL_FRESH_CONTRACT is not set: run through make web-test' };
const layoutById = new Map(PARAMETERS.map((p) => [p.id, p]));
const idsOfType = (type) => new Set(PARAMETERS.filter((p) => p.type === type).map((p) => p.id));

// The native side keeps ranges in single precision.
const close = (a, b, what) => assert.ok(Math.abs(a - b) <= 1e-5 * Math.max(1, Math.abs(b)), `${what}: ${a} against ${b}`);

describe('contract', () => {
    test('as committed is byte for byte what the build writes today', needsFresh, () => {
        const fresh = fs.readFileSync(freshFile);
        const committed = fs.readFileSync(COMMITTED);
        assert.ok(fresh.equals(committed), 'WebUI/data/contract.js is stale: `cmake --build build --target morkhaal_page_contract` writes it again');
    });

    test('declares every parameter once', () => {
        assert.equal(layoutById.size, PARAMETERS.length);
    });
});

describe('relay lists', () => {
    test('split the layout by type, each parameter in exactly one', () => {
        const cases = [
            ['sliders', SLIDER_PARAMS, 'float'],
            ['combos', COMBO_PARAMS, 'choice'],
            ['toggles', TOGGLE_PARAMS, 'bool'],
        ];
        for (const [name, list, type] of cases) {
            assert.equal(new Set(list).size, list.length, `${name} repeat a name`);
            assert.deepEqual(new Set(list), idsOfType(type), name);
        }
        assert.equal(SLIDER_PARAMS.length + COMBO_PARAMS.length + TOGGLE_PARAMS.length, PARAMETERS.length);
    });

    test('are the plug-in relay lists, in their order', () => {
        assert.deepEqual([...SLIDER_PARAMS], [...RELAYS.sliders]);
        assert.deepEqual([...COMBO_PARAMS], [...RELAYS.combos]);
        assert.deepEqual([...TOGGLE_PARAMS], [...RELAYS.toggles]);
    });

    test('choice texts follow the choice relays, one list per relay', () => {
        assert.deepEqual([...COMBO_CHOICES.keys()], [...COMBO_PARAMS]);
        for (const [id, choices] of COMBO_CHOICES) {
            assert.ok(choices.length >= 2, id);
            assert.ok(Number.isInteger(layoutById.get(id).default) && layoutById.get(id).default < choices.length, id);
        }
        assert.deepEqual(COMBO_CHOICES.get(distId(1, 'type')).slice(0, 3), ['Soft Clip', 'Hard Clip', 'Tube']);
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

    test('switches are stage switches of the layout', () => {
        for (const stage of STAGES) assert.equal(layoutById.get(stage.toggle)?.type, 'bool', stage.toggle);
    });
});

describe('parameter table', () => {
    test('has an entry for every slider relay and nothing else', () => {
        assert.deepEqual(new Set(Object.keys(PARAMS)), new Set(SLIDER_PARAMS));
    });

    test('every float parameter reaches the knobs with its range, default, skew and unit', () => {
        for (const id of SLIDER_PARAMS) {
            const mine = PARAMS[id];
            const theirs = layoutById.get(id);
            assert.deepEqual([mine.min, mine.max, mine.def, mine.skew, mine.unit], [theirs.min, theirs.max, theirs.default, theirs.skew, theirs.label], id);
            assert.ok(mine.min <= mine.def && mine.def <= mine.max && mine.skew > 0, id);
        }
    });

    test('the page starts from the layout defaults, of the right kind for each relay', () => {
        const mine = defaultValues();
        const cases = [
            [SLIDER_PARAMS, 'number'],
            [COMBO_PARAMS, 'number'],
            [TOGGLE_PARAMS, 'boolean'],
        ];
        for (const [list, kind] of cases) for (const id of list) assert.equal(typeof mine[id], kind, id);
        assert.equal(Object.keys(mine).length, PARAMETERS.length);
        assert.deepEqual([mine.oversample, mine[distId(1, 'type')], mine.reverb1On, mine.eq1_lp_on, mine.eq2_lp_on], [2, 2, false, false, true]);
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
        // The framework's skew for a centre: log 0.5 / log ((centre - min) / (max - min)).
        close(PARAMS.eq1_hp_freq.skew, Math.log(0.5) / Math.log(130 / 1980), 'skew 20..2000 about 150');
        assert.ok(Math.abs(PARAMS.eq1_hp_freq.skew - 0.254) < 0.001);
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
