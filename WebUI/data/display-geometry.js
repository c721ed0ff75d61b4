// The display's arithmetic: axes, notes, where each thing sits on the picture
// and what lies under a point. Pure functions of sizes, frame arrays and
// parameter values, so the picture and the pointer agree by construction and
// the tests reach them without a document.

import { eqId, eqBandId, reverbId, phaserId, flangerId, clipId, NUM_EQ_BANDS } from '../juce-bridge.js';
import { PARAMS, GAINLESS_BAND_TYPES } from './params.js';
import { formatHz } from './format.js';
import { DISPLAY } from './contract.js';

// The span of the plug-in's curve grid, so a curve point lands on its frequency.
export const MIN_HZ = DISPLAY.lowestHz;
export const MAX_HZ = DISPLAY.highestHz;
export const EQ_DB_RANGE = 30;
export const PIANO_H = 26;
export const MIN_PLOT_H = 40;
export const GRID_HZ = Object.freeze([30, 50, 100, 200, 300, 500, 1000, 2000, 3000, 5000, 10000, 20000]);
export const LABEL_HZ = Object.freeze([
    [100, '100'],
    [1000, '1k'],
    [10000, '10k'],
]);
export const GRID_DB = Object.freeze([-24, -18, -12, -6, 6, 12, 18, 24]);
export const LABEL_DB = Object.freeze([
    [-24, '-24'],
    [-12, '-12'],
    [12, '+12'],
    [24, '+24'],
]);
export const BAND_COLOURS = Object.freeze(['--data-1', '--data-2', '--data-3', '--data-4', '--data-5', '--data-6']);
export const TRANSFER_EXTENT = DISPLAY.transferExtent;
export const CLIP_INSET = 96;
export const NOTE_NAMES = Object.freeze(['C', 'C\u266F', 'D', 'D\u266F', 'E', 'F', 'F\u266F', 'G', 'G\u266F', 'A', 'A\u266F', 'B']);
export const BLACK_KEYS = Object.freeze([1, 3, 6, 8, 10]);

// How near the pointer must come, in layout pixels.
export const NODE_REACH = 14;
export const CUT_REACH = 12;
export const CUT_ZONE = 22;
export const CURVE_REACH = 11;
export const CLIP_HANDLE_REACH = 16;

// Where the cut handles ride: 8 px above the plot's bottom.
export const CUT_HANDLE_LIFT = 8;

// The clip circuit's Symmetry handle spans 35 % of the plot either way.
export const SYMMETRY_SPAN = 0.35;

export const Q_WHEEL_STEP = 0.02;
export const Q_WHEEL_FINE_STEP = 0.004;

const LN_SPAN = Math.log(MAX_HZ / MIN_HZ);
const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

// ---------------------------------------------------------------------------
// Axes

export const hzToX = (hz, width) => (width * Math.log(clamp(hz, MIN_HZ, MAX_HZ) / MIN_HZ)) / LN_SPAN;
export const xToHz = (x, width) => MIN_HZ * Math.pow(MAX_HZ / MIN_HZ, clamp(x / width, 0, 1));
export const dbToY = (db, ph) => ph * (0.5 - db / (2 * EQ_DB_RANGE));
export const yToDb = (y, ph) => (0.5 - y / ph) * 2 * EQ_DB_RANGE;
export const plotHeight = (height) => Math.max(MIN_PLOT_H, height - PIANO_H);

/** The spectrum's own scale: a level, −90 dB and below on the bottom, 0 dB on top. */
export const spectrumY = (level, ph) => ph * (1 - clamp((level + 90) / 90, 0, 1));

/** The x of point i of `count`, spread evenly over the width at slot centres. */
export const slotX = (i, count, width) => (width * (i + 0.5)) / count;

// ---------------------------------------------------------------------------
// Notes

export const hzToNote = (hz) => 69 + 12 * Math.log2(hz / 440);
export const noteToHz = (note) => 440 * Math.pow(2, (note - 69) / 12);

export function noteLabel(note) {
    const n = Math.round(note);
    return `${NOTE_NAMES[((n % 12) + 12) % 12]}${Math.floor(n / 12) - 1}`;
}

/** The keyboard's range: whole notes from 20 Hz up to 20 kHz (E0 to D♯10). */
export const FIRST_KEY = Math.ceil(hzToNote(MIN_HZ));
export const LAST_KEY = Math.floor(hzToNote(MAX_HZ));

/** Every semitone is the same distance on a logarithmic axis. */
export const keyWidth = (width) => width / (12 * Math.log2(MAX_HZ / MIN_HZ));

export const isBlackKey = (note) => BLACK_KEYS.includes(((note % 12) + 12) % 12);

/** The key under a point of the keyboard: the nearest whole note, within the keyboard. */
export const keyAt = (x, width) => clamp(Math.round(hzToNote(xToHz(x, width))), FIRST_KEY, LAST_KEY);

// ---------------------------------------------------------------------------
// Reading the response curve

/** The curve's value at a frequency: the nearest of its points, 0 without a curve. */
export function curveDbAt(curve, hz) {
    if (!curve || curve.length === 0) return 0;
    const position = Math.log(clamp(hz, MIN_HZ, MAX_HZ) / MIN_HZ) / LN_SPAN;
    const index = clamp(Math.round(position * curve.length - 0.5), 0, curve.length - 1);
    return curve[index];
}

// ---------------------------------------------------------------------------
// The EQ picture's handles

/** The item nearest by `distance` within `reach`; the first of equals wins. */
function nearestWithin(items, reach, distance) {
    let nearest = null;
    let best = Infinity;
    for (const item of items) {
        const d = distance(item);
        if (d <= reach && d < best) {
            best = d;
            nearest = item;
        }
    }
    return nearest;
}

const isOn = (v) => v === true;

/** Whether a band type has no gain (Notch, Band Pass): its node stays on the 0 dB line. */
export const isGainless = (type) => GAINLESS_BAND_TYPES.includes(type);

/**
 * The bands that show a node, in band order: { band, hz, db, gainless, x, y,
 * selected }. A gainless band sits on the 0 dB line whatever its gain says.
 */
export function bandNodes(values, stage, selectedBand, width, ph) {
    const nodes = [];
    for (let band = 1; band <= NUM_EQ_BANDS; band++) {
        const id = (suffix) => eqBandId(stage, band, suffix);
        if (!isOn(values[id('on')])) continue;
        const hz = values[id('freq')];
        const gainless = isGainless(values[id('type')]);
        const db = gainless ? 0 : values[id('gain')];
        nodes.push({ band, hz, db, gainless, x: hzToX(hz, width), y: dbToY(db, ph), selected: band === selectedBand });
    }
    return nodes;
}

/** The high-pass and low-pass handles: { which, id, on, hz, x, y }. */
export function cutHandles(values, stage, width, ph) {
    return ['hp', 'lp'].map((which) => {
        const hz = values[eqId(stage, `${which}_freq`)];
        return { which, id: eqId(stage, `${which}_freq`), on: isOn(values[eqId(stage, `${which}_on`)]), hz, x: hzToX(hz, width), y: ph - CUT_HANDLE_LIFT };
    });
}

/**
 * What lies under a point of an EQ picture, in this order: the keyboard, the
 * nearest node, a cut handle (only near the plot's bottom, so a band dragged
 * down to −30 dB stays a band), the curve (only while a band is free), or
 * nothing. `scene` holds { width, ph, nodes, cuts, curve, bandFree }.
 */
export function hitTestEq(point, scene) {
    const { width, ph, nodes, cuts, curve, bandFree } = scene;
    if (point.y > ph) return { kind: 'keyboard', note: keyAt(point.x, width) };

    const node = nearestWithin(nodes, NODE_REACH, (n) => Math.hypot(point.x - n.x, point.y - n.y));
    if (node) return { kind: 'node', band: node.band, node };

    if (point.y >= ph - CUT_ZONE) {
        const cut = nearestWithin(cuts, CUT_REACH, (c) => Math.abs(point.x - c.x));
        if (cut) return { kind: 'cut', which: cut.which, cut };
    }

    if (bandFree && Math.abs(point.y - dbToY(curveDbAt(curve, xToHz(point.x, width)), ph)) <= CURVE_REACH)
        return { kind: 'curve' };

    return { kind: 'none' };
}

// ---------------------------------------------------------------------------
// The clip circuit's handles

const valueOr = (values, id) => (typeof values[id] === 'number' && Number.isFinite(values[id]) ? values[id] : PARAMS[id].def);

/**
 * Tone and Clip Filter ride on the response curve at their frequencies;
 * Symmetry stands midway between them at the height where the clipping
 * happens. Values not yet known are read as the parameter's default.
 */
export function clipHandles(values, n, curve, width, ph) {
    const toneHz = valueOr(values, clipId(n, 'tone'));
    const filterHz = valueOr(values, clipId(n, 'clipfilter'));
    const symmetry = valueOr(values, clipId(n, 'symmetry'));
    const tone = { name: 'tone', label: 'Tone', id: clipId(n, 'tone'), x: hzToX(toneHz, width), y: dbToY(curveDbAt(curve, toneHz), ph) };
    const filter = { name: 'clipfilter', label: 'Clip Filter', id: clipId(n, 'clipfilter'), x: hzToX(filterHz, width), y: dbToY(curveDbAt(curve, filterHz), ph) };
    const sym = { name: 'symmetry', label: 'Symmetry', id: clipId(n, 'symmetry'), x: (tone.x + filter.x) / 2, y: ph * (0.5 - (SYMMETRY_SPAN * symmetry) / 100) };
    return [tone, sym, filter];
}

/** The Symmetry a handle held at height y stands for, −100 to +100 %. */
export const symmetryAt = (y, ph) => clamp(((0.5 - y / ph) / SYMMETRY_SPAN) * 100, -100, 100);

/** The nearest clip handle within reach of a point, or null. */
export const nearestClipHandle = (point, handles) =>
    nearestWithin(handles, CLIP_HANDLE_REACH, (h) => Math.hypot(point.x - h.x, point.y - h.y));

/** The clip curve's inset: a square 14 px from the right, its bottom 22 px above the plot's. */
export const clipInset = (width, ph) => ({ left: width - 14 - CLIP_INSET, top: ph - 22 - CLIP_INSET, side: CLIP_INSET });

// ---------------------------------------------------------------------------
// The transfer plot

/** A square centred in the canvas: a stretched plot reads gentler than it is. */
export function transferSquare(width, height) {
    const side = Math.min(width, height) - 12;
    return { left: (width - side) / 2, top: (height - side) / 2, side };
}

/** The input of point i of n: evenly across ±TRANSFER_EXTENT, ends included. */
export const transferInput = (i, n) => (n > 1 ? -TRANSFER_EXTENT + (2 * TRANSFER_EXTENT * i) / (n - 1) : 0);

// ---------------------------------------------------------------------------
// The reverb's tail

export const TAIL_POINTS = 241;

export function tailModel(values, n) {
    const decay = valueOr(values, reverbId(n, 'decay'));
    const predelay = valueOr(values, reverbId(n, 'predelay')) / 1000;
    const mix = valueOr(values, reverbId(n, 'mix')) / 100;
    const span = Math.max(0.5, predelay + 1.15 * decay);
    return { decay, predelay, mix, span, gridStep: span <= 2 ? 0.25 : 1 };
}

/** The tail's level at time t: nothing before the pre-delay, then a sixty-decibel fall over the decay. */
export function tailLevel(tail, t) {
    if (t < tail.predelay) return 0;
    return clamp(tail.mix * Math.pow(10, (-3 * (t - tail.predelay)) / tail.decay), 0, 1);
}

/** The grid's times: every step from 0 up to the span. */
export function tailGridTimes(tail) {
    const times = [];
    // The span is a sum of decimal values; a hair of rounding must not drop its last line.
    for (let i = 0; i * tail.gridStep <= tail.span + 1e-9; i++) times.push(i * tail.gridStep);
    return times;
}

// ---------------------------------------------------------------------------
// The phaser's and flanger's sweep

export const SWEEP_POINTS = 301;

export function sweepModel(values, kind, n) {
    const id = kind === 'phaser' ? phaserId : flangerId;
    const frac = (suffix) => clamp(valueOr(values, id(n, suffix)) / 100, 0, 1);
    return { depth: frac('depth'), spread: frac('spread'), rate: valueOr(values, id(n, 'rate')) };
}

/** How far the sweep swings from the middle: 15 % of the room at depth 0, all of it at full depth. */
export const sweepReach = (height, depth) => (height / 2 - 24) * (0.15 + 0.85 * depth);

/** Point i of a trace: two cycles across, shifted by `offset` of a cycle. */
export const sweepY = (i, height, reach, offset) => height / 2 - Math.sin(2 * Math.PI * ((2 * i) / (SWEEP_POINTS - 1) + offset)) * reach;

// ---------------------------------------------------------------------------
// The readout

/**
 * The readout's three parts: the frequency, its note and, when a level is
 * given, the level with its sign ("+0.0 dB" from 0 up, never "-0.0 dB").
 */
export function readoutParts(hz, db) {
    let level = '';
    if (typeof db === 'number' && Number.isFinite(db)) {
        const tenths = Math.round(db * 10) / 10 || 0;
        level = `${tenths >= 0 ? '+' : ''}${tenths.toFixed(1)} dB`;
    }
    return { hz: formatHz(hz), note: noteLabel(hzToNote(hz)), level };
}

/** The readout as one text: the parts two spaces apart. */
export function readoutText(hz, db) {
    const { hz: text, note, level } = readoutParts(hz, db);
    return level ? `${text}  ${note}  ${level}` : `${text}  ${note}`;
}
