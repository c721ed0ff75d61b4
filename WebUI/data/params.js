// The page's copy of the parameter layout. The page has to turn a drag into a
// value before the plug-in has told it anything, so it repeats every range,
// default and skew of the native layout; the tests compare the two entry by
// entry. Built by rule from the same numbers, never typed out per entry.

import {
    STAGES,
    SLIDER_PARAMS,
    COMBO_CHOICES,
    TOGGLE_PARAMS,
    NUM_EQ_STAGES,
    NUM_EQ_BANDS,
    NUM_DISTORTIONS,
    NUM_SHAPERS,
    NUM_REVERBS,
    NUM_PHASERS,
    NUM_FLANGERS,
    NUM_FILTERS,
    NUM_CLIPS,
    eqId,
    eqBandId,
    distId,
    shaperId,
    reverbId,
    phaserId,
    flangerId,
    filterId,
    clipId,
} from '../juce-bridge.js';

/** The framework's skew for a range whose middle should land on `centre`. */
export function skewForCentre(min, max, centre) {
    return Math.log(0.5) / Math.log((centre - min) / (max - min));
}

export const PARAMS = {};

export function P(id, label, min, max, def, unit, skew = 1) {
    PARAMS[id] = Object.freeze({ id, label, min, max, def, unit, skew });
}

export function F(id, label, min, max, def, centre) {
    P(id, label, min, max, def, 'Hz', skewForCentre(min, max, centre));
}

// Per EQ: cut frequencies, slopes (choice index) and whether the low-pass
// starts on. The first four EQs start shaped for their places in a fresh
// chain, the spares as close to a wire as an EQ gets.
export const EQ_DEFAULTS = Object.freeze(
    [
        { hpFreq: 28, hpSlope: 2, lpOn: false, lpFreq: 20000, lpSlope: 1 },
        { hpFreq: 32, hpSlope: 2, lpOn: true, lpFreq: 16000, lpSlope: 1 },
        { hpFreq: 32, hpSlope: 2, lpOn: true, lpFreq: 14000, lpSlope: 1 },
        { hpFreq: 26, hpSlope: 1, lpOn: true, lpFreq: 18000, lpSlope: 1 },
        ...Array.from({ length: 4 }, () => ({ hpFreq: 20, hpSlope: 1, lpOn: false, lpFreq: 20000, lpSlope: 1 })),
    ].map(Object.freeze)
);

export const BAND_DEFAULT_FREQ = Object.freeze([60, 250, 1000, 4000, 700, 8000]);

const DIST_DRIVE_DEFAULT = (n) => (n === 1 ? 38 : n === 2 ? 22 : 15);
const SHAPER_AMOUNT_DEFAULT = (n) => (n === 1 ? 25 : 15);

function buildParams() {
    P('inputGain', 'Input', -24, 24, 0, 'dB');
    P('outputGain', 'Output', -24, 24, 0, 'dB');
    P('dryWet', 'Mix', 0, 100, 100, '%');
    P('ceiling', 'Ceiling', -12, 0, -0.3, 'dB');

    for (let s = 1; s <= NUM_EQ_STAGES; s++) {
        const d = EQ_DEFAULTS[s - 1];
        F(eqId(s, 'hp_freq'), 'High-pass', 20, 2000, d.hpFreq, 150);
        F(eqId(s, 'lp_freq'), 'Low-pass', 200, 20000, d.lpFreq, 3000);
        P(eqId(s, 'res'), 'Res', 0, 100, 0, '%');
        P(eqId(s, 'out'), 'Out', -24, 24, 0, 'dB');
        for (let b = 1; b <= NUM_EQ_BANDS; b++) {
            F(eqBandId(s, b, 'freq'), 'Freq', 20, 20000, BAND_DEFAULT_FREQ[b - 1], 800);
            P(eqBandId(s, b, 'gain'), 'Gain', -30, 30, 0, 'dB');
            P(eqBandId(s, b, 'q'), 'Q', 0.1, 18, 1, '', 0.35);
        }
    }

    for (let n = 1; n <= NUM_DISTORTIONS; n++) {
        const id = (suffix) => distId(n, suffix);
        P(id('drive'), 'Drive', 0, 100, DIST_DRIVE_DEFAULT(n), '%');
        P(id('bias'), 'Bias', -100, 100, 0, '%');
        P(id('tone'), 'Tone', -100, 100, 0, '%');
        P(id('mix'), 'Mix', 0, 100, 100, '%');
        P(id('out'), 'Out', -24, 24, 0, 'dB');
    }

    for (let n = 1; n <= NUM_SHAPERS; n++) {
        const id = (suffix) => shaperId(n, suffix);
        P(id('amount'), 'Amount', 0, 100, SHAPER_AMOUNT_DEFAULT(n), '%');
        P(id('harmonics'), 'Harmonics', 0, 100, 50, '%');
        P(id('symmetry'), 'Symmetry', -100, 100, 0, '%');
        P(id('mix'), 'Mix', 0, 100, 100, '%');
        P(id('out'), 'Out', -24, 24, 0, 'dB');
    }

    for (let n = 1; n <= NUM_REVERBS; n++) {
        const id = (suffix) => reverbId(n, suffix);
        P(id('size'), 'Size', 0, 100, 35, '%');
        P(id('decay'), 'Decay', 0.1, 10, 1, 's', 0.4);
        P(id('damp'), 'Damping', 0, 100, 60, '%');
        P(id('diffusion'), 'Diffusion', 0, 100, 50, '%');
        P(id('predelay'), 'Pre-delay', 0, 200, 6, 'ms', 0.5);
        P(id('modrate'), 'Mod Rate', 0.05, 8, 0.5, 'Hz', 0.4);
        P(id('moddepth'), 'Mod Depth', 0, 100, 0, '%');
        P(id('width'), 'Width', 0, 100, 65, '%');
        F(id('lowcut'), 'Low Cut', 20, 1000, 200, 200);
        F(id('highcut'), 'High Cut', 1000, 20000, 6000, 5000);
        P(id('mix'), 'Mix', 0, 100, 12, '%');
    }

    for (let n = 1; n <= NUM_PHASERS; n++) {
        const id = (suffix) => phaserId(n, suffix);
        P(id('rate'), 'Rate', 0.01, 10, 0.4, 'Hz', 0.35);
        P(id('depth'), 'Depth', 0, 100, 60, '%');
        P(id('feedback'), 'Feedback', -100, 100, 40, '%');
        F(id('centre'), 'Centre', 60, 8000, 600, 600);
        P(id('spread'), 'Spread', 0, 100, 50, '%');
        P(id('mix'), 'Mix', 0, 100, 70, '%');
    }

    for (let n = 1; n <= NUM_FLANGERS; n++) {
        const id = (suffix) => flangerId(n, suffix);
        P(id('rate'), 'Rate', 0.01, 10, 0.3, 'Hz', 0.35);
        P(id('depth'), 'Depth', 0, 100, 60, '%');
        P(id('delay'), 'Delay', 0.1, 24, 3, 'ms', 0.5);
        P(id('feedback'), 'Feedback', -100, 100, 50, '%');
        P(id('spread'), 'Spread', 0, 100, 50, '%');
        P(id('mix'), 'Mix', 0, 100, 50, '%');
    }

    for (let n = 1; n <= NUM_FILTERS; n++) {
        const id = (suffix) => filterId(n, suffix);
        F(id('cutoff'), 'Cutoff', 20, 20000, 1200, 800);
        P(id('resonance'), 'Res', 0, 100, 15, '%');
        P(id('drive'), 'Drive', 0, 100, 0, '%');
        P(id('envamount'), 'Env', -100, 100, 0, '%');
        P(id('envattack'), 'Attack', 0.1, 200, 5, 'ms', 0.4);
        P(id('envrelease'), 'Release', 5, 1000, 120, 'ms', 0.4);
        P(id('lforate'), 'LFO Rate', 0.01, 20, 0.5, 'Hz', 0.35);
        P(id('lfodepth'), 'LFO Depth', 0, 100, 0, '%');
        P(id('mix'), 'Mix', 0, 100, 100, '%');
    }

    for (let n = 1; n <= NUM_CLIPS; n++) {
        const id = (suffix) => clipId(n, suffix);
        P(id('input'), 'Input Gain', -24, 24, 0, 'dB');
        P(id('drive'), 'Drive', 0, 60, 12, 'dB');
        F(id('tone'), 'Tone', 20, 20000, 120, 1000);
        P(id('symmetry'), 'Symmetry', -100, 100, 0, '%');
        F(id('clipfilter'), 'Clip Filter', 20, 20000, 8000, 2000);
        P(id('mix'), 'Mix', 0, 100, 100, '%');
        F(id('shelffreq'), 'High Shelving', 1000, 20000, 12000, 6000);
        P(id('shelfgain'), 'Gain', -30, 30, 0, 'dB');
        F(id('lpfilter'), 'LP Filter', 200, 20000, 20000, 3000);
        P(id('output'), 'Output Gain', -24, 24, 0, 'dB');
    }

    P('macroCrunch', 'Crunch', 0, 100, 35, '%');
    P('macroBody', 'Body', 0, 100, 50, '%');
    P('macroPunch', 'Punch', 0, 100, 50, '%');
    P('macroSpace', 'Space', 0, 100, 0, '%');
}

buildParams();
Object.freeze(PARAMS);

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
// What the page shows before the plug-in has answered.

export function defaultValues() {
    const values = {};
    for (const id of SLIDER_PARAMS) values[id] = PARAMS[id].def;
    for (const id of COMBO_CHOICES.keys()) values[id] = 0;
    for (const id of TOGGLE_PARAMS) values[id] = true;

    values.oversample = 2;
    values[distId(1, 'type')] = 2;
    for (let s = 1; s <= NUM_EQ_STAGES; s++) {
        const d = EQ_DEFAULTS[s - 1];
        values[eqId(s, 'hp_slope')] = d.hpSlope;
        values[eqId(s, 'lp_slope')] = d.lpSlope;
        values[eqId(s, 'lp_on')] = d.lpOn;
        for (let b = 5; b <= NUM_EQ_BANDS; b++) values[eqBandId(s, b, 'on')] = false;
    }
    // The filters' slope starts at 24 dB/oct natively; at 0 the page would
    // show 12 until the plug-in answered.
    for (let n = 1; n <= NUM_FILTERS; n++) values[filterId(n, 'slope')] = 1;
    for (const stage of STAGES) if (stage.kind === 'reverb') values[stage.toggle] = false;
    return values;
}
