// The page's parameter table. The page has to turn a drag into a value before
// the plug-in has told it anything, so it reads every range, default and skew
// from the contract the build writes from the engine's own table; only the
// captions are the page's.

import {
    STAGES,
    NUM_EQ_STAGES,
    NUM_EQ_BANDS,
    NUM_DISTORTIONS,
    NUM_SHAPERS,
    NUM_PHASERS,
    NUM_FILTERS,
    eqId,
    eqBandId,
    distId,
    shaperId,
    phaserId,
    filterId,
} from '../juce-bridge.js';
import { PARAMETERS } from './contract.js';

// Knob captions where the page says it shorter than the engine's name.
const CAPTIONS = {
    HP: 'High-pass',
    LP: 'Low-pass',
    Resonance: 'Res',
    'Env Amount': 'Env',
    'Env Attack': 'Attack',
    'Env Release': 'Release',
};

/** Every float parameter: { id, label (caption), min, max, def, unit, skew }. */
export const PARAMS = Object.freeze(
    Object.fromEntries(
        PARAMETERS.filter((p) => p.type === 'float').map((p) => [
            p.id,
            Object.freeze({ id: p.id, label: CAPTIONS[p.name] ?? p.name, min: p.min, max: p.max, def: p.default, unit: p.label, skew: p.skew }),
        ])
    )
);

// ---------------------------------------------------------------------------
// Normalisation: the framework's conversions for a skewed range, so the value
// the page sends equals the one the host stores.

const clamp01 = (x) => Math.min(1, Math.max(0, x));

export function toNorm(param, value) {
    const proportion = clamp01((value - param.min) / (param.max - param.min));
    return param.skew === 1 ? proportion : Math.pow(proportion, param.skew);
}

export function fromNorm(param, norm) {
    const n = clamp01(norm);
    const proportion = param.skew === 1 ? n : Math.pow(n, 1 / param.skew);
    return param.min + (param.max - param.min) * proportion;
}

// ---------------------------------------------------------------------------
// Captions of choices and switches, used when a panel gives none of its own.

function buildComboLabels() {
    const labels = { oversample: 'Oversampling' };
    for (let s = 1; s <= NUM_EQ_STAGES; s++) {
        labels[eqId(s, 'hp_slope')] = 'Slope';
        labels[eqId(s, 'lp_slope')] = 'Slope';
        for (let b = 1; b <= NUM_EQ_BANDS; b++) labels[eqBandId(s, b, 'type')] = 'Type';
    }
    for (let n = 1; n <= NUM_DISTORTIONS; n++) labels[distId(n, 'type')] = 'Shape';
    for (let n = 1; n <= NUM_SHAPERS; n++) labels[shaperId(n, 'type')] = 'Shape';
    for (let n = 1; n <= NUM_PHASERS; n++) labels[phaserId(n, 'stages')] = 'Stages';
    for (let n = 1; n <= NUM_FILTERS; n++) {
        labels[filterId(n, 'type')] = 'Type';
        labels[filterId(n, 'slope')] = 'Slope dB/oct';
    }
    return Object.freeze(labels);
}

export const COMBO_LABELS = buildComboLabels();

function buildToggleLabels() {
    const labels = { autoGain: 'Auto Gain' };
    for (const stage of STAGES) labels[stage.toggle] = stage.label;
    for (let s = 1; s <= NUM_EQ_STAGES; s++) {
        labels[eqId(s, 'hp_on')] = 'HP';
        labels[eqId(s, 'lp_on')] = 'LP';
        for (let b = 1; b <= NUM_EQ_BANDS; b++) labels[eqBandId(s, b, 'on')] = 'On';
    }
    return Object.freeze(labels);
}

export const TOGGLE_LABELS = buildToggleLabels();

/** Band types without a gain: Notch and Band Pass. */
export const GAINLESS_BAND_TYPES = Object.freeze([3, 4]);

export const DIST_TYPE_BIT_CRUSH = 9;

// ---------------------------------------------------------------------------
// What the page shows before the plug-in has answered: the engine's defaults.

export function defaultValues() {
    return Object.fromEntries(PARAMETERS.map((p) => [p.id, p.default]));
}
