// A stand-in for the plug-in behind the page: installed before any script of
// the page runs, it fills the native object the way the web view does and
// answers the native functions from a settings fixture. Relays never answer
// their initial-update requests unless a test says so, so every value the
// page sends goes out while the relays still hold placeholder ranges.

import { SLIDER_PARAMS, COMBO_PARAMS, TOGGLE_PARAMS } from '../../../WebUI/juce-bridge.js';

function installFakeBackend({ lists, settings, frames }) {
    const sent = [];
    const calls = [];
    // Frames of the test's own, answered in turn; the "stage" is the one asked for.
    let frameList = frames ?? null;
    let nextFrame = 0;

    const deliver = (eventId, payload) =>
        setTimeout(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload)), 0);

    const frameFor = (stage) => {
        if (frameList && frameList.length > 0) return { ...frameList[nextFrame++ % frameList.length], stage };
        return {
            input: -100,
            output: -100,
            clipping: false,
            stage,
            transfer: Array.from({ length: 129 }, (_, k) => -1.6 + 0.025 * k),
        };
    };

    const answers = {
        getSettings: () => settings,
        getFrame: ([stage]) => frameFor(stage ?? 0),
        setStage: ([stage]) => stage,
        setChain: ([chain]) => chain,
        setEasyMode: ([easy]) => Boolean(easy),
        setUIScale: ([percent]) => percent,
        setUpdateCheck: ([on]) => Boolean(on),
        applyMacros: () => true,
    };

    window.__JUCE__ = {
        initialisationData: {
            __juce__platform: ['linux'],
            __juce__functions: Object.keys(answers).concat(['loadPreset', 'savePreset', 'deletePreset', 'openAccountPage']),
            __juce__registeredGlobalEventIds: [],
            __juce__sliders: lists.sliders,
            __juce__toggles: lists.toggles,
            __juce__comboBoxes: lists.combos,
        },
        postMessage(text) {
            const { eventId, payload } = JSON.parse(text);
            if (eventId === '__juce__invoke') {
                calls.push({ name: payload.name, params: payload.params });
                const answer = answers[payload.name] ? answers[payload.name](payload.params) : null;
                deliver('__juce__complete', { promiseId: payload.resultId, result: answer });
                return;
            }
            const relay = /^__juce__(slider|toggle|comboBox)(.*)$/.exec(eventId);
            if (relay && payload.eventType === 'valueChanged') sent.push({ kind: relay[1], name: relay[2], value: payload.value });
        },
    };

    // The test's handle on the plug-in side.
    window.__fake = {
        sent,
        calls,
        /** From now on getFrame answers these frames in turn (null: the built-in frame). */
        setFrames(list) {
            frameList = list;
            nextFrame = 0;
        },
        /** The plug-in moves a parameter: its relay reports the new value. */
        echo(kind, name, event) {
            window.__JUCE__.backend.emitByBackend(`__juce__${kind}${name}`, JSON.stringify(event));
        },
    };
}

/**
 * Init script for page.addInitScript, with the settings answer to give and,
 * optionally, frames for getFrame to answer in turn.
 */
export function fakeBackend(settings, { frames = null } = {}) {
    return {
        script: installFakeBackend,
        arg: { lists: { sliders: SLIDER_PARAMS, toggles: TOGGLE_PARAMS, combos: COMBO_PARAMS }, settings, frames },
    };
}
