// The page's one road to the plug-in: the stage catalogue and the parameter
// identifiers exactly as the native side builds them, the relay lists, and the
// native functions. Nothing here touches the document, so the same file runs
// under Node for the tests.

// ---------------------------------------------------------------------------
// Counts and identifiers

export const NUM_EQ_STAGES = 8;
export const NUM_EQ_BANDS = 6;
export const NUM_DISTORTIONS = 8;
export const NUM_SHAPERS = 4;
export const NUM_REVERBS = 2;
export const NUM_PHASERS = 2;
export const NUM_FLANGERS = 2;
export const NUM_FILTERS = 2;
export const NUM_CLIPS = 4;

// A mistyped identifier gives a control that moves and changes nothing, so no
// identifier on the page is ever typed out: they all come from these.
export const eqId = (stage, suffix) => `eq${stage}_${suffix}`;
export const eqBandId = (stage, band, suffix) => `eq${stage}_b${band}_${suffix}`;
export const distId = (index, suffix) => `ds${index}_${suffix}`;
export const shaperId = (index, suffix) => `ws${index}_${suffix}`;
export const reverbId = (index, suffix) => `rv${index}_${suffix}`;
export const phaserId = (index, suffix) => `ph${index}_${suffix}`;
export const flangerId = (index, suffix) => `fl${index}_${suffix}`;
export const filterId = (index, suffix) => `ft${index}_${suffix}`;
export const clipId = (index, suffix) => `cl${index}_${suffix}`;

export const MACRO_IDS = ['macroCrunch', 'macroBody', 'macroPunch', 'macroSpace'];

// ---------------------------------------------------------------------------
// Stage catalogue, in the native order. Saved chains are lists of positions in
// this array, so entries are only ever appended.

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

// Per kind: number field, catalogue positions of instances 1..n, short-name
// word (with whether instance 1 drops its number), label word, toggle word.
const KIND_RULES = [
    { kind: 'eq', field: 'eq', positions: [0, 2, 4, 6, 7, 8, 9, 10], short: 'EQ', bareFirst: false, label: 'EQ' },
    { kind: 'dist', field: 'ds', positions: [1, 3, ...range(11, 16)], short: 'DIST', bareFirst: false, label: 'Distortion' },
    { kind: 'shaper', field: 'ws', positions: [5, 17, 18, 19], short: 'SHAPER', bareFirst: true, label: 'Wave Shaper' },
    { kind: 'reverb', field: 'rv', positions: [20, 21], short: 'REVERB', bareFirst: true, label: 'Reverb' },
    { kind: 'phaser', field: 'ph', positions: [22, 23], short: 'PHASER', bareFirst: false, label: 'Phaser' },
    { kind: 'flanger', field: 'fl', positions: [24, 25], short: 'FLANGER', bareFirst: false, label: 'Flanger' },
    { kind: 'filter', field: 'ft', positions: [26, 27], short: 'FILTER', bareFirst: false, label: 'Filter' },
    { kind: 'clip', field: 'cl', positions: [28, 29, 30, 31], short: 'CLIP', bareFirst: false, label: 'Clip Distortion' },
];

function buildStages() {
    const stages = [];
    for (const rule of KIND_RULES) {
        rule.positions.forEach((position, i) => {
            const n = i + 1;
            stages[position] = Object.freeze({
                kind: rule.kind,
                [rule.field]: n,
                short: rule.bareFirst && n === 1 ? rule.short : `${rule.short} ${n}`,
                label: `${rule.label} ${n}`,
                toggle: `${rule.kind}${n}On`,
            });
        });
    }
    return Object.freeze(stages);
}

export const STAGES = buildStages();

/** "eq1", "dist2", "reverb1": the key the chain and the easy view write. */
export const stageKey = (stage) => stage.toggle.replace(/On$/, '');

export const DEFAULT_CHAIN = Object.freeze([0, 1, 2, 3, 4, 5, 6, 20]);

// ---------------------------------------------------------------------------
// Relay lists, in the order the editor creates its relays.

const EQ_SLIDER_SUFFIXES = ['hp_freq', 'lp_freq', 'res', 'out'];
const EQ_BAND_SLIDER_SUFFIXES = ['freq', 'gain', 'q'];

// Slider suffixes per stage kind other than the EQ, with the builder and count.
export const STAGE_SLIDER_SUFFIXES = [
    { build: distId, count: NUM_DISTORTIONS, suffixes: ['drive', 'bias', 'tone', 'mix', 'out'] },
    { build: shaperId, count: NUM_SHAPERS, suffixes: ['amount', 'harmonics', 'symmetry', 'mix', 'out'] },
    {
        build: reverbId,
        count: NUM_REVERBS,
        suffixes: ['size', 'decay', 'damp', 'diffusion', 'predelay', 'modrate', 'moddepth', 'width', 'lowcut', 'highcut', 'mix'],
    },
    { build: phaserId, count: NUM_PHASERS, suffixes: ['rate', 'depth', 'feedback', 'centre', 'spread', 'mix'] },
    { build: flangerId, count: NUM_FLANGERS, suffixes: ['rate', 'depth', 'delay', 'feedback', 'spread', 'mix'] },
    {
        build: filterId,
        count: NUM_FILTERS,
        suffixes: ['cutoff', 'resonance', 'drive', 'envamount', 'envattack', 'envrelease', 'lforate', 'lfodepth', 'mix'],
    },
    {
        build: clipId,
        count: NUM_CLIPS,
        suffixes: ['input', 'drive', 'tone', 'symmetry', 'clipfilter', 'mix', 'shelffreq', 'shelfgain', 'lpfilter', 'output'],
    },
];

function buildSliderParams() {
    const out = ['inputGain', 'outputGain', 'dryWet', 'ceiling'];
    for (let s = 1; s <= NUM_EQ_STAGES; s++) {
        for (const suffix of EQ_SLIDER_SUFFIXES) out.push(eqId(s, suffix));
        for (let b = 1; b <= NUM_EQ_BANDS; b++)
            for (const suffix of EQ_BAND_SLIDER_SUFFIXES) out.push(eqBandId(s, b, suffix));
    }
    for (const { build, count, suffixes } of STAGE_SLIDER_SUFFIXES)
        for (let n = 1; n <= count; n++) for (const suffix of suffixes) out.push(build(n, suffix));
    out.push(...MACRO_IDS);
    return Object.freeze(out);
}

export const SLIDER_PARAMS = buildSliderParams();

const CHOICES = {
    oversample: ['Off', '2x', '4x', '8x'],
    shaperType: ['Sine Fold', 'Chebyshev', 'Wave Fold', 'Wrap', 'Quantize', 'Asymmetric', 'Screech'],
    phaserStages: ['2', '4', '6', '8', '12'],
    filterType: ['Low-pass', 'High-pass', 'Band-pass', 'Notch'],
    filterSlope: ['12', '24', '30', '36', '48'],
    eqSlope: ['6 dB/oct', '12 dB/oct', '24 dB/oct', '48 dB/oct'],
    bandType: ['Bell', 'Low Shelf', 'High Shelf', 'Notch', 'Band Pass'],
    distType: ['Soft Clip', 'Hard Clip', 'Tube', 'Diode', 'Tanh', 'Fold', 'Sine', 'Rectify', 'Tape', 'Bit Crush'],
};

function buildComboChoices() {
    const map = new Map();
    map.set('oversample', CHOICES.oversample);
    for (let s = 1; s <= NUM_EQ_STAGES; s++) {
        map.set(eqId(s, 'hp_slope'), CHOICES.eqSlope);
        map.set(eqId(s, 'lp_slope'), CHOICES.eqSlope);
        for (let b = 1; b <= NUM_EQ_BANDS; b++) map.set(eqBandId(s, b, 'type'), CHOICES.bandType);
    }
    for (let n = 1; n <= NUM_DISTORTIONS; n++) map.set(distId(n, 'type'), CHOICES.distType);
    for (let n = 1; n <= NUM_SHAPERS; n++) map.set(shaperId(n, 'type'), CHOICES.shaperType);
    for (let n = 1; n <= NUM_PHASERS; n++) map.set(phaserId(n, 'stages'), CHOICES.phaserStages);
    for (let n = 1; n <= NUM_FILTERS; n++) {
        map.set(filterId(n, 'type'), CHOICES.filterType);
        map.set(filterId(n, 'slope'), CHOICES.filterSlope);
    }
    return map;
}

/** Identifier → choice texts in index order; its keys are the choice relays. */
export const COMBO_CHOICES = buildComboChoices();
export const COMBO_PARAMS = Object.freeze([...COMBO_CHOICES.keys()]);

// The relay list groups the switches by kind with the reverbs before the
// phasers, unlike the catalogue's interleaved front.
const TOGGLE_KIND_ORDER = ['eq', 'dist', 'shaper', 'reverb', 'phaser', 'flanger', 'filter', 'clip'];

function buildToggleParams() {
    const out = ['autoGain'];
    for (const kind of TOGGLE_KIND_ORDER) {
        const count = STAGES.filter((s) => s.kind === kind).length;
        for (let n = 1; n <= count; n++) out.push(`${kind}${n}On`);
    }
    for (let s = 1; s <= NUM_EQ_STAGES; s++) {
        out.push(eqId(s, 'hp_on'), eqId(s, 'lp_on'));
        for (let b = 1; b <= NUM_EQ_BANDS; b++) out.push(eqBandId(s, b, 'on'));
    }
    return Object.freeze(out);
}

export const TOGGLE_PARAMS = buildToggleParams();

// ---------------------------------------------------------------------------
// Native backend

/**
 * The framework's script library installs a placeholder native object when
 * there is none, and calls against it return promises that never settle, so
 * the object's presence proves nothing: only the platform entry the real web
 * view fills in does.
 */
export function hasNativeBackend() {
    const juce = globalThis.__JUCE__;
    const platform = juce && juce.initialisationData && juce.initialisationData.__juce__platform;
    return Array.isArray(platform) && platform.length > 0;
}

// The library is only loaded beside a real backend: outside the plug-in the
// page runs from its own folder, where the library is not present.
let juceLibrary = null;
if (hasNativeBackend()) {
    try {
        juceLibrary = await import('./juce/index.js');
    } catch {
        juceLibrary = null;
    }
}

const NATIVE_FUNCTIONS = [
    'getFrame',
    'getSettings',
    'setStage',
    'setChain',
    'applyMacros',
    'setEasyMode',
    'setUIScale',
    'setUpdateCheck',
    'setOfflineQuality',
    'setAntiAlias',
    'loadPreset',
    'savePreset',
    'deletePreset',
    'openAccountPage',
    'getEdits',
    'beginEdit',
    'endEdit',
    'undo',
    'redo',
    'showSlot',
    'copySlot',
];

/** What the plug-in says when the host, not the page, loaded a preset. */
export const PRESET_LOADED_EVENT = 'presetLoaded';

const clamp01 = (x) => Math.min(1, Math.max(0, x));

/**
 * The bridge object, or null without a native backend (every caller tests for
 * that). `ranges` maps a slider identifier to the page's own { min, max, skew }
 * for it; `library` is the framework's script library, by default the one
 * loaded beside the backend.
 */
export function createBridge(ranges = {}, library = juceLibrary) {
    if (!library || !hasNativeBackend()) return null;

    const sliderStates = new Map(SLIDER_PARAMS.map((id) => [id, library.getSliderState(id)]));
    const comboStates = new Map(COMBO_PARAMS.map((id) => [id, library.getComboBoxState(id)]));
    const toggleStates = new Map(TOGGLE_PARAMS.map((id) => [id, library.getToggleState(id)]));
    const native = Object.fromEntries(NATIVE_FUNCTIONS.map((name) => [name, library.getNativeFunction(name)]));

    function pushParam(name, value, normalised) {
        const slider = sliderStates.get(name);
        if (slider) {
            if (typeof normalised === 'number' && Number.isFinite(normalised)) {
                // The state turns the proportion back into a plain value with
                // its own range before sending it, and the plug-in reads what
                // arrives as a plain value. Until the plug-in has answered,
                // that range is a 0..1 placeholder, so a value sent now would
                // land wrong: lend the state the page's range until then.
                const own = ranges[name];
                if (own && slider.properties.parameterIndex === -1)
                    slider.properties = { ...slider.properties, start: own.min, end: own.max, skew: own.skew };
                slider.setNormalisedValue(clamp01(normalised));
                return;
            }
            // The relay's own range is a placeholder until the plug-in has
            // answered, which is why the page normally passes `normalised`.
            const { start, end, skew } = slider.properties;
            const proportion = clamp01((Number(value) - start) / (end - start));
            const norm = Math.pow(proportion, skew);
            if (Number.isFinite(norm)) slider.setNormalisedValue(norm);
            return;
        }
        const combo = comboStates.get(name);
        if (combo) {
            const choices = COMBO_CHOICES.get(name);
            const index = typeof value === 'string' ? choices.indexOf(value) : Math.round(Number(value));
            if (!Number.isInteger(index) || index < 0 || index >= choices.length) return;
            // The state turns an index into a proportion of its own choice
            // count, which is empty until the plug-in has answered; an index
            // sent in that window would always land on the first choice.
            if (!combo.properties.choices || combo.properties.choices.length === 0)
                combo.properties = { ...combo.properties, choices: [...choices] };
            combo.setChoiceIndex(index);
            return;
        }
        const toggle = toggleStates.get(name);
        if (toggle) toggle.setValue(Boolean(value));
    }

    return {
        sliderStates,
        comboStates,
        toggleStates,
        pushParam,
        getFrame: (stageIndex) => native.getFrame(stageIndex),
        getSettings: () => native.getSettings(),
        setStage: (index) => native.setStage(index),
        setChain: (list) => native.setChain(String(list)),
        applyMacros: () => native.applyMacros(),
        setEasyMode: (easy) => native.setEasyMode(Boolean(easy)),
        setUIScale: (percent) => native.setUIScale(Math.round(Number(percent))),
        setUpdateCheck: (on) => native.setUpdateCheck(Boolean(on)),
        setOfflineQuality: (on) => native.setOfflineQuality(Boolean(on)),
        setAntiAlias: (on) => native.setAntiAlias(Boolean(on)),
        loadPreset: (name) => native.loadPreset(name),
        savePreset: (name) => native.savePreset(name),
        deletePreset: (name) => native.deletePreset(name),
        openAccountPage: () => native.openAccountPage(),
        // The history and the A/B slots; each answers { undo, redo, slot },
        // and undo, redo, showSlot and copySlot the preset list object too.
        getEdits: () => native.getEdits(),
        beginEdit: () => native.beginEdit(),
        endEdit: () => native.endEdit(),
        undo: () => native.undo(),
        redo: () => native.redo(),
        showSlot: (name) => native.showSlot(name === 'B' ? 'B' : 'A'),
        copySlot: () => native.copySlot(),
        /** The host loaded one of its programs; `listener` gets the preset list object. */
        onPresetLoaded: (listener) => globalThis.__JUCE__.backend.addEventListener(PRESET_LOADED_EVENT, listener),
    };
}
