// The display's arithmetic under Node: the axes, notes, reading the curve,
// what lies under a point, and where the clip handles, the tail and the
// sweep sit. The picture and the pointer both go through these, so a fault
// here is a node drawn in one place and grabbed in another.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { defaultValues } from '../../WebUI/data/params.js';
import { sameFrame, frameArray } from '../../WebUI/data/frames.js';
import {
    hzToX,
    xToHz,
    dbToY,
    yToDb,
    hzToNote,
    noteToHz,
    noteLabel,
    plotHeight,
    spectrumY,
    keyWidth,
    keyAt,
    FIRST_KEY,
    LAST_KEY,
    curveDbAt,
    bandNodes,
    cutHandles,
    hitTestEq,
    clipHandles,
    symmetryAt,
    nearestClipHandle,
    tailModel,
    tailLevel,
    tailGridTimes,
    sweepModel,
    sweepReach,
    sweepY,
    SWEEP_POINTS,
    transferSquare,
    transferInput,
    readoutText,
} from '../../WebUI/data/display-geometry.js';

const near = (actual, expected, what, tolerance = 1e-9) =>
    assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} against ${expected}`);

const MID_HZ = 20 * Math.sqrt(1000); // the middle of the logarithmic axis

describe('conversions', () => {
    test('the axes, both ways, clamped where the ends say', () => {
        const cases = [
            ['hzToX', hzToX, [20, 1000], 0],
            ['hzToX', hzToX, [20000, 1000], 1000],
            ['hzToX', hzToX, [MID_HZ, 1000], 500],
            ['hzToX', hzToX, [200, 600], 200],
            ['hzToX', hzToX, [5, 1000], 0],
            ['hzToX', hzToX, [96000, 1000], 1000],
            ['xToHz', xToHz, [0, 1000], 20],
            ['xToHz', xToHz, [1000, 1000], 20000],
            ['xToHz', xToHz, [500, 1000], MID_HZ],
            ['xToHz', xToHz, [-40, 1000], 20],
            ['xToHz', xToHz, [1400, 1000], 20000],
            ['dbToY', dbToY, [30, 300], 0],
            ['dbToY', dbToY, [-30, 300], 300],
            ['dbToY', dbToY, [0, 300], 150],
            ['dbToY', dbToY, [12, 300], 90],
            ['dbToY', dbToY, [-60, 300], 450],
            ['yToDb', yToDb, [90, 300], 12],
            ['yToDb', yToDb, [0, 274], 30],
            ['yToDb', yToDb, [137, 274], 0],
            ['yToDb', yToDb, [330, 300], -36],
            ['plotHeight', plotHeight, [300], 274],
            ['plotHeight', plotHeight, [66], 40],
            ['plotHeight', plotHeight, [50], 40],
            ['plotHeight', plotHeight, [0], 40],
            ['spectrumY', spectrumY, [0, 200], 0],
            ['spectrumY', spectrumY, [-45, 200], 100],
            ['spectrumY', spectrumY, [-90, 200], 200],
            ['spectrumY', spectrumY, [-100, 200], 200],
            ['spectrumY', spectrumY, [6, 200], 0],
            ['hzToNote', hzToNote, [440], 69],
            ['noteToHz', noteToHz, [81], 880],
        ];
        for (const [name, fn, args, expected] of cases) near(fn(...args), expected, `${name}(${args})`, 1e-9);
        for (const hz of [20, 57.3, 1000, 19999]) near(xToHz(hzToX(hz, 777), 777), hz, `round trip ${hz}`, 1e-9);
    });

    test('note names: nearest whole note, sharps, octave from C', () => {
        const cases = [
            [246.9, 'B3'],
            [440, 'A4'],
            [261.63, 'C4'],
            [466.16, 'A\u266F4'],
            [27.5, 'A0'],
            [20, 'D\u266F0'],
            [20000, 'D\u266F10'],
            [1000, 'B5'],
        ];
        for (const [hz, label] of cases) assert.equal(noteLabel(hzToNote(hz)), label, `${hz} Hz`);
        // Rounding crosses into the next octave's C.
        assert.equal(noteLabel(59.6), 'C4');
    });

    test('the keyboard: E0 to D♯10, every key one width, a press finds the nearest note', () => {
        assert.equal(FIRST_KEY, 16);
        assert.equal(LAST_KEY, 135);
        near(1000 / keyWidth(1000), 12 * Math.log2(1000), 'semitones across');
        const width = 1000;
        assert.equal(keyAt(hzToX(246.9, width), width), 59);
        assert.equal(keyAt(hzToX(440, width) + 0.49 * keyWidth(width), width), 69);
        assert.equal(keyAt(hzToX(440, width) + 0.51 * keyWidth(width), width), 70);
        assert.equal(keyAt(-10, width), FIRST_KEY);
        assert.equal(keyAt(width + 10, width), LAST_KEY);
    });

    test('the readout: frequency, note, and a signed level with one decimal', () => {
        const cases = [
            [[247, 2.5], '247 Hz  B3  +2.5 dB'],
            [[247], '247 Hz  B3'],
            [[1000, 0], '1.00 kHz  B5  +0.0 dB'],
            [[1000, -0.04], '1.00 kHz  B5  +0.0 dB'],
            [[60, -12.34], '60.0 Hz  B1  -12.3 dB'],
            [[12500, 30], '12.5 kHz  G9  +30.0 dB'],
        ];
        for (const [args, text] of cases) assert.equal(readoutText(...args), text, String(args));
    });
});

describe('curveDbAt', () => {
    const ramp = (count) => Array.from({ length: count }, (_, i) => i);
    const centre = (i, count) => 20 * Math.pow(1000, (i + 0.5) / count);

    test('reads the point whose slot holds the frequency, whatever the count', () => {
        for (const count of [160, 7, 1]) {
            const curve = ramp(count);
            for (let i = 0; i < count; i += Math.max(1, Math.floor(count / 5))) assert.equal(curveDbAt(curve, centre(i, count)), i, `${count}: ${i}`);
            assert.equal(curveDbAt(curve, 20), 0, `${count}: the bottom end`);
            assert.equal(curveDbAt(curve, 20000), count - 1, `${count}: the top end`);
            assert.equal(curveDbAt(curve, 3), 0, `${count}: below the axis`);
            assert.equal(curveDbAt(curve, 1e6), count - 1, `${count}: above the axis`);
        }
    });

    test('no curve reads 0 dB', () => {
        for (const curve of [null, undefined, []]) assert.equal(curveDbAt(curve, 1000), 0);
    });
});

describe('hit testing on an EQ', () => {
    const width = 1000;
    const height = 300;
    const ph = plotHeight(height);

    /** EQ 1 with band 1 at 1 kHz +6 dB, band 2 pulled down to −30 dB right over the high-pass handle at 100 Hz. */
    function scene({ bandFree = true, curve = null } = {}) {
        const values = defaultValues();
        Object.assign(values, {
            eq1_hp_freq: 100,
            eq1_b1_freq: 1000,
            eq1_b1_gain: 6,
            eq1_b2_freq: 100,
            eq1_b2_gain: -30,
            eq1_b3_on: false,
            eq1_b4_on: false,
        });
        return { width, ph, nodes: bandNodes(values, 1, 1, width, ph), cuts: cutHandles(values, 1, width, ph), curve, bandFree };
    }

    const x1k = hzToX(1000, width);
    const x100 = hzToX(100, width);

    test('keyboard, then node, then cut handle (only near the bottom), then curve (only while a band is free)', () => {
        const cases = [
            ['below the plot, right under a node', { x: x1k, y: ph + 5 }, {}, 'keyboard'],
            ['on the node', { x: x1k + 3, y: dbToY(6, ph) + 3 }, {}, 'node'],
            ['on the node, which also lies near the curve', { x: x1k, y: dbToY(6, ph) + 10 }, { curve: new Array(160).fill(6) }, 'node'],
            ['on the band at −30 dB over the cut handle', { x: x100 + 2, y: ph - 4 }, {}, 'node'],
            ['at the cut handle beside that band', { x: x100 + 11, y: ph - 8 - 12 }, {}, 'cut'],
            ['over the cut handle, above its strip', { x: x100 + 11, y: ph - 30 }, {}, 'none'],
            ['over the cut handle, out of its reach', { x: x100 + 13, y: ph - 20 }, {}, 'none'],
            ['on the line, no curve yet: 0 dB', { x: 300, y: ph / 2 + 10 }, {}, 'curve'],
            ['on the curve', { x: 300, y: dbToY(-12, ph) - 9 }, { curve: new Array(160).fill(-12) }, 'curve'],
            ['on the curve with no band free', { x: 300, y: ph / 2 }, { bandFree: false }, 'none'],
            ['off the curve', { x: 300, y: ph / 2 + 12 }, {}, 'none'],
            ['just out of a node\'s reach', { x: x1k + 14.1, y: dbToY(6, ph) }, { bandFree: false }, 'none'],
        ];
        for (const [what, point, options, kind] of cases) assert.equal(hitTestEq(point, scene(options)).kind, kind, what);
    });

    test('the nearest of two nodes in reach wins', () => {
        const s = scene();
        s.nodes = [
            { band: 3, x: 500, y: 100 },
            { band: 5, x: 510, y: 100 },
        ];
        assert.equal(hitTestEq({ x: 507, y: 100 }, s).band, 5);
        assert.equal(hitTestEq({ x: 504, y: 100 }, s).band, 3);
    });

    test('a Notch or Band Pass node sits on the 0 dB line whatever its gain; switched-off bands have none', () => {
        const values = defaultValues();
        Object.assign(values, { eq2_b1_type: 3, eq2_b1_gain: 12, eq2_b2_type: 4, eq2_b2_gain: -9, eq2_b3_gain: 9, eq2_b4_on: false, eq2_b6_on: true });
        const nodes = bandNodes(values, 2, 3, width, ph);
        assert.deepEqual(nodes.map((n) => n.band), [1, 2, 3, 6]);
        assert.deepEqual(nodes.map((n) => n.y), [ph / 2, ph / 2, dbToY(9, ph), ph / 2]);
        assert.deepEqual(nodes.map((n) => n.selected), [false, false, true, false]);
    });
});

describe('the clip circuit', () => {
    const width = 1000;
    const ph = 274;

    test('Tone and Clip Filter ride on the curve; Symmetry stands midway at the clipping height', () => {
        const values = { ...defaultValues(), cl2_tone: 200, cl2_clipfilter: 5000, cl2_symmetry: 100 };
        const curve = Array.from({ length: 160 }, (_, i) => -i / 10);
        const [tone, symmetry, filter] = clipHandles(values, 2, curve, width, ph);
        near(tone.x, hzToX(200, width), 'tone x');
        near(tone.y, dbToY(curveDbAt(curve, 200), ph), 'tone y');
        near(filter.y, dbToY(curveDbAt(curve, 5000), ph), 'clip filter y');
        near(symmetry.x, (tone.x + filter.x) / 2, 'symmetry x');
        near(symmetry.y, ph * 0.15, 'symmetry y');
        assert.deepEqual([tone.label, symmetry.label, filter.label], ['Tone', 'Symmetry', 'Clip Filter']);
    });

    test('values not yet known read as the defaults', () => {
        const [tone, symmetry, filter] = clipHandles({}, 1, null, width, ph);
        near(tone.x, hzToX(120, width), 'tone');
        near(filter.x, hzToX(8000, width), 'clip filter');
        near(symmetry.y, ph / 2, 'symmetry');
        near(tone.y, ph / 2, 'no curve: 0 dB');
    });

    test('the Symmetry handle\'s height back to a value, clamped to ±100 %', () => {
        const cases = [
            [ph / 2, 0],
            [ph * 0.15, 100],
            [ph * 0.85, -100],
            [0, 100],
            [ph, -100],
            [ph * (0.5 - 0.35 * 0.25), 25],
        ];
        for (const [y, value] of cases) near(symmetryAt(y, ph), value, `y ${y}`, 1e-9);
    });

    test('a press takes the nearest handle within 16 px', () => {
        const handles = [
            { name: 'tone', x: 100, y: 100 },
            { name: 'symmetry', x: 120, y: 100 },
        ];
        assert.equal(nearestClipHandle({ x: 108, y: 100 }, handles).name, 'tone');
        assert.equal(nearestClipHandle({ x: 112, y: 100 }, handles).name, 'symmetry');
        assert.equal(nearestClipHandle({ x: 100, y: 116.5 }, handles), null);
    });
});

describe('the reverb tail', () => {
    test('span and grid step', () => {
        const cases = [
            [{ rv1_decay: 10, rv1_predelay: 200 }, 11.7, 1, 12],
            [{ rv1_decay: 0.1, rv1_predelay: 0 }, 0.5, 0.25, 3],
            [{ rv1_decay: 1, rv1_predelay: 6 }, 1.156, 0.25, 5],
            [{ rv1_decay: 1.6, rv1_predelay: 160 }, 2, 0.25, 9],
        ];
        for (const [values, span, step, lines] of cases) {
            const tail = tailModel({ rv1_mix: 100, ...values }, 1);
            near(tail.span, span, `span of ${JSON.stringify(values)}`, 1e-9);
            assert.equal(tail.gridStep, step);
            const times = tailGridTimes(tail);
            assert.equal(times.length, lines, `lines of ${JSON.stringify(values)}`);
            assert.equal(times[0], 0);
        }
    });

    test('nothing before the pre-delay, then sixty decibels down over the decay', () => {
        const tail = tailModel({ rv2_decay: 2, rv2_predelay: 100, rv2_mix: 50 }, 2);
        assert.equal(tailLevel(tail, 0.099), 0);
        near(tailLevel(tail, 0.1), 0.5, 'at the pre-delay');
        near(tailLevel(tail, 2.1), 0.5e-3, 'after the decay');
    });
});

describe('the sweep', () => {
    test('depth 0 still swings 15 % of the full reach', () => {
        near(sweepReach(300, 0), 0.15 * sweepReach(300, 1), 'reach');
        near(sweepReach(300, 1), 126, 'full reach');
    });

    test('at spread 100 the second trace is half a cycle from the first', () => {
        const { spread } = sweepModel({ ph1_spread: 100, ph1_depth: 50, ph1_rate: 1 }, 'phaser', 1);
        assert.equal(spread, 1);
        for (const i of [0, 37, 75, 150, 299]) {
            const first = sweepY(i, 300, 80, 0);
            const second = sweepY(i, 300, 80, 0.5 * spread);
            near(first - 150, -(second - 150), `point ${i}`, 1e-9);
        }
        // two whole cycles across: the last point is back where the first was
        near(sweepY(SWEEP_POINTS - 1, 300, 80, 0), sweepY(0, 300, 80, 0), 'two cycles', 1e-9);
    });

    test('depth and spread are clamped fractions', () => {
        const model = sweepModel({ fl2_depth: 140, fl2_spread: -5, fl2_rate: 0.3 }, 'flanger', 2);
        assert.deepEqual(model, { depth: 1, spread: 0, rate: 0.3 });
    });
});

describe('the transfer plot', () => {
    test('a square, centred, spanning −1.6 to +1.6 over whatever count arrives', () => {
        assert.deepEqual(transferSquare(400, 200), { left: 106, top: 6, side: 188 });
        assert.equal(transferInput(0, 129), -1.6);
        near(transferInput(64, 129), 0, 'middle');
        assert.equal(transferInput(128, 129), 1.6);
        assert.equal(transferInput(1, 3), 0);
    });
});

describe('frames', () => {
    const base = { input: -6, output: -3, clipping: false, stage: 0, spectrum: [-90, -80], curve: [0, 1] };

    test('a frame brings something new exactly when a level, the stage or a point differs', () => {
        const cases = [
            [{ ...base, spectrum: [-90, -80] }, true],
            [{ ...base, spectrum: [-90, -79.9] }, false],
            [{ ...base, curve: [0] }, false],
            [{ ...base, curve: undefined }, false],
            [{ ...base, transfer: [0] }, false],
            [{ ...base, input: -5 }, false],
            [{ ...base, clipping: true }, false],
            [{ ...base, stage: 2 }, false],
        ];
        for (const [frame, same] of cases) assert.equal(sameFrame(base, frame), same, JSON.stringify(frame));
        assert.equal(sameFrame(null, base), false);
    });

    test('an empty array is nothing to draw; another stage\'s curve is not this one\'s', () => {
        assert.equal(frameArray({ stage: 0, curve: [] }, 'curve', 0), null);
        assert.equal(frameArray({ stage: 0 }, 'transfer', 0), null);
        assert.deepEqual(frameArray({ stage: 2, curve: [1], spectrum: [2] }, 'curve', 0), null);
        assert.deepEqual(frameArray({ stage: 2, curve: [1], spectrum: [2] }, 'spectrum', 0), [2]);
        assert.deepEqual(frameArray({ stage: 2, curve: [1] }, 'curve', 2), [1]);
    });
});
