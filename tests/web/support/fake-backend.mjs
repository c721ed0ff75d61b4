// A stand-in for the plug-in behind the page: installed before any script of
// the page runs, it fills the native object the way the web view does and
// answers the native functions from a settings fixture. Its relay lists,
// function names and curve sizes are the plug-in's own, read from the page's
// contract module. Relays never answer
// their initial-update requests unless a test says so, so every value the
// page sends goes out while the relays still hold placeholder ranges.

import { RELAYS, NATIVE_FUNCTIONS, DISPLAY } from '../../../WebUI/data/contract.js';

function installFakeBackend({ lists, functions, display, settings, presetChains, frames }) {
    const sent = [];
    const calls = [];
    // Frames of the test's own, answered in turn; the "stage" is the one asked for.
    let frameList = frames ?? null;
    let nextFrame = 0;

    // A preset store that answers as the plug-in's does, when the settings
    // carry a preset list: loading moves the current name and the chain,
    // saving adds a user preset (factory names refused), deleting removes one.
    const store = settings && settings.presets ? { ...settings.presets, presets: [...(settings.presets.presets ?? [])] } : null;
    const presetInfo = () => ({ current: store.current, chain: store.chain, presets: store.presets.map((p) => ({ ...p })), folder: '/presets' });
    const isFactory = (name) => store.presets.some((p) => p.factory && p.name === name);
    const sortUsers = () => {
        const factory = store.presets.filter((p) => p.factory);
        const users = store.presets.filter((p) => !p.factory).sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase()));
        store.presets = [...factory, ...users];
    };
    const presetAnswers = {
        loadPreset: ([name]) => {
            if (name !== undefined && store.presets.some((p) => p.name === name)) {
                store.current = name;
                if (presetChains && presetChains[name]) store.chain = presetChains[name];
            }
            return presetInfo();
        },
        savePreset: ([name]) => {
            const stem = String(name ?? '').trim();
            if (stem !== '' && !isFactory(stem)) {
                if (!store.presets.some((p) => !p.factory && p.name === stem)) store.presets.push({ name: stem, factory: false, category: '' });
                sortUsers();
                store.current = stem;
            }
            return presetInfo();
        },
        deletePreset: ([name]) => {
            if (name !== undefined && !isFactory(name)) {
                const before = store.presets.length;
                store.presets = store.presets.filter((p) => p.factory || p.name !== name);
                if (store.presets.length !== before && store.current === name) store.current = 'Init';
            }
            return presetInfo();
        },
    };

    // The history and the A/B slots, as the plug-in keeps them: a step is
    // what changed between beginEdit and endEdit; a switch or a copy is a
    // step too. `log` records native calls and relay messages in the order
    // they arrived, so a test can see which values fell inside which step.
    const log = [];
    const edits = { undo: 0, redo: 0, slot: 'A', open: 0, changed: false };
    const editState = () => ({ undo: edits.undo > 0, redo: edits.redo > 0, slot: edits.slot });
    const withPresets = (state) => (store ? { ...state, presets: presetInfo() } : state);
    const pushStep = () => {
        edits.undo += 1;
        edits.redo = 0;
    };
    const editAnswers = {
        getEdits: () => editState(),
        beginEdit: () => {
            if (edits.open++ === 0) edits.changed = false;
            return editState();
        },
        endEdit: () => {
            if (edits.open > 0 && --edits.open === 0 && edits.changed) pushStep();
            return editState();
        },
        undo: () => {
            if (edits.undo > 0) {
                edits.undo -= 1;
                edits.redo += 1;
            }
            return withPresets(editState());
        },
        redo: () => {
            if (edits.redo > 0) {
                edits.redo -= 1;
                edits.undo += 1;
            }
            return withPresets(editState());
        },
        showSlot: ([name]) => {
            if ((name === 'A' || name === 'B') && name !== edits.slot) {
                edits.slot = name;
                pushStep();
            }
            return withPresets(editState());
        },
        copySlot: () => {
            pushStep();
            return withPresets(editState());
        },
    };

    const deliver = (eventId, payload) =>
        setTimeout(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload)), 0);

    // Frames of the test's own are answered in turn; otherwise a silent frame,
    // with levels a test sets through window.__fake.levels.
    const frameFor = (stage) => {
        if (frameList && frameList.length > 0) return { ...frameList[nextFrame++ % frameList.length], stage };
        return {
            input: -100,
            output: -100,
            clipping: false,
            ...window.__fake.levels,
            stage,
            transfer: Array.from({ length: display.transferPoints }, (_, k) => -display.transferExtent + (2 * display.transferExtent * k) / (display.transferPoints - 1)),
        };
    };

    const answers = {
        getSettings: () => (store ? { ...settings, presets: presetInfo() } : settings),
        getFrame: ([stage]) => frameFor(stage ?? 0),
        setStage: ([stage]) => stage,
        setChain: ([chain]) => chain,
        setEasyMode: ([easy]) => Boolean(easy),
        setUIScale: ([percent]) => percent,
        setUpdateCheck: ([on]) => Boolean(on),
        setOfflineQuality: ([on]) => Boolean(on),
        setAntiAlias: ([on]) => Boolean(on),
        applyMacros: () => true,
        openAccountPage: () => true,
        ...(store ? presetAnswers : {}),
        ...editAnswers,
    };

    window.__JUCE__ = {
        initialisationData: {
            __juce__platform: ['linux'],
            __juce__functions: functions,
            __juce__registeredGlobalEventIds: [],
            __juce__sliders: lists.sliders,
            __juce__toggles: lists.toggles,
            __juce__comboBoxes: lists.combos,
        },
        postMessage(text) {
            const { eventId, payload } = JSON.parse(text);
            if (eventId === '__juce__invoke') {
                calls.push({ name: payload.name, params: payload.params });
                if (payload.name !== 'getFrame' && payload.name !== 'getEdits') log.push({ call: payload.name });
                const answer = answers[payload.name] ? answers[payload.name](payload.params) : null;
                deliver('__juce__complete', { promiseId: payload.resultId, result: answer });
                return;
            }
            const relay = /^__juce__(slider|toggle|comboBox)(.*)$/.exec(eventId);
            if (relay && payload.eventType === 'valueChanged') {
                sent.push({ kind: relay[1], name: relay[2], value: payload.value });
                log.push({ relay: relay[2] });
                if (edits.open > 0) edits.changed = true;
            }
        },
    };

    // The test's handle on the plug-in side.
    window.__fake = {
        sent,
        calls,
        /** Functions the plug-in registers that this stand-in has no answer for. */
        unanswered: functions.filter((name) => !(name in answers) && !(name in presetAnswers)),
        /** Native calls (but the frame and edit-state polls) and relay messages, in arrival order. */
        log,
        /** The history as the stand-in keeps it: { undo, redo, slot, open }. */
        edits,
        /** The settings answer; a test may change it (a newer version found later). */
        settings,
        /** { input, output, clipping } for the frames from now on. */
        levels: {},
        /** From now on getFrame answers these frames in turn (null: the built-in frame). */
        setFrames(list) {
            frameList = list;
            nextFrame = 0;
        },
        /** The plug-in sends an event of its own, as the editor's web view does. */
        emit(eventId, payload) {
            window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload));
        },
        /** The plug-in moves a parameter: its relay reports the new value. */
        echo(kind, name, event) {
            window.__JUCE__.backend.emitByBackend(`__juce__${kind}${name}`, JSON.stringify(event));
        },
    };
}

/**
 * Init script for page.addInitScript, with the settings answer to give. When
 * the settings carry a preset list, the preset functions answer from it;
 * `presetChains` maps a preset name to the chain loading it brings; `frames`,
 * when given, are answered by getFrame in turn.
 */
export function fakeBackend(settings, { presetChains = {}, frames = null } = {}) {
    return {
        script: installFakeBackend,
        arg: {
            lists: { sliders: RELAYS.sliders, toggles: RELAYS.toggles, combos: RELAYS.combos },
            functions: NATIVE_FUNCTIONS,
            display: DISPLAY,
            settings,
            presetChains,
            frames,
        },
    };
}
