// The page's one road to the plug-in: the stage catalogue and the parameter
// identifiers exactly as the native side builds them, the relay lists, and the
// native functions. Every fact of the plug-in's comes from the contract module
// the build writes from the engine; what is left here is how the page names
// things. Nothing here touches the document, so the same file runs under Node
// for the tests.

import { KINDS, CATALOGUE, EQ_BANDS, DEFAULT_CHAIN as FRESH_CHAIN, MACROS, PARAMETERS, RELAYS, NATIVE_FUNCTIONS, EVENTS } from './data/contract.js';

// ---------------------------------------------------------------------------
// Counts and identifiers

const KIND = Object.fromEntries(KINDS.map((k) => [k.kind, k]));

export const NUM_EQ_STAGES = KIND.eq.instances;
export const NUM_EQ_BANDS = EQ_BANDS;
export const NUM_DISTORTIONS = KIND.dist.instances;
export const NUM_SHAPERS = KIND.shaper.instances;
export const NUM_REVERBS = KIND.reverb.instances;
export const NUM_PHASERS = KIND.phaser.instances;
export const NUM_FLANGERS = KIND.flanger.instances;
export const NUM_FILTERS = KIND.filter.instances;
export const NUM_CLIPS = KIND.clip.instances;

// A mistyped identifier gives a control that moves and changes nothing, so no
// identifier on the page is ever typed out: they all come from these.
const idOf = (kind) => (index, suffix) => `${KIND[kind].prefix}${index}_${suffix}`;
export const eqId = idOf('eq');
export const eqBandId = (stage, band, suffix) => eqId(stage, `b${band}_${suffix}`);
export const distId = idOf('dist');
export const shaperId = idOf('shaper');
export const reverbId = idOf('reverb');
export const phaserId = idOf('phaser');
export const flangerId = idOf('flanger');
export const filterId = idOf('filter');
export const clipId = idOf('clip');

export const MACRO_IDS = MACROS;

// ---------------------------------------------------------------------------
// Stage catalogue, in the native order. Saved chains are lists of positions in
// this array.

// Per kind, how the rack names an instance: the short word (and whether
// instance 1 drops its number) and the label word.
const KIND_NAMES = {
    eq: { short: 'EQ', bareFirst: false, label: 'EQ' },
    dist: { short: 'DIST', bareFirst: false, label: 'Distortion' },
    shaper: { short: 'SHAPER', bareFirst: true, label: 'Wave Shaper' },
    reverb: { short: 'REVERB', bareFirst: true, label: 'Reverb' },
    phaser: { short: 'PHASER', bareFirst: false, label: 'Phaser' },
    flanger: { short: 'FLANGER', bareFirst: false, label: 'Flanger' },
    filter: { short: 'FILTER', bareFirst: false, label: 'Filter' },
    clip: { short: 'CLIP', bareFirst: false, label: 'Clip Distortion' },
};

export const STAGES = Object.freeze(
    CATALOGUE.map(({ kind, instance: n, toggle }) => {
        const names = KIND_NAMES[kind];
        return Object.freeze({
            kind,
            [KIND[kind].prefix]: n,
            short: names.bareFirst && n === 1 ? names.short : `${names.short} ${n}`,
            label: `${names.label} ${n}`,
            toggle,
        });
    })
);

/** "eq1", "dist2", "reverb1": the key the chain and the easy view write. */
export const stageKey = (stage) => stage.toggle.replace(/On$/, '');

export const DEFAULT_CHAIN = FRESH_CHAIN;

// ---------------------------------------------------------------------------
// Relay lists, in the order the editor creates its relays.

export const SLIDER_PARAMS = RELAYS.sliders;

/** Identifier → choice texts in index order; its keys are the choice relays. */
const CHOICES_OF = new Map(PARAMETERS.filter((p) => p.type === 'choice').map((p) => [p.id, p.choices]));
export const COMBO_CHOICES = new Map(RELAYS.combos.map((id) => [id, CHOICES_OF.get(id)]));
export const COMBO_PARAMS = RELAYS.combos;

export const TOGGLE_PARAMS = RELAYS.toggles;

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

/** What the plug-in says when the host, not the page, loaded a preset. */
export const PRESET_LOADED_EVENT = EVENTS.presetLoaded;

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
