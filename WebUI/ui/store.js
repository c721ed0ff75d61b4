// The page-wide value store, the control registry and the shared page state.
// Every control shows what `values` holds and every change made on the page
// goes through setValue.

import { MACRO_IDS } from '../juce-bridge.js';
import { PARAMS, toNorm, defaultValues } from './params.js';
import { refreshConditionalStates } from './conditional.js';
import { drawDisplay } from './display.js';
import { scheduleMacros } from './easy.js';

/** Identifier → plain value: units for a slider, index for a choice, boolean for a switch. */
export const values = defaultValues();

/** Identifier → list of { root, update } for every live control showing it. */
export const controls = new Map();

/** The bridge to the plug-in, or null in a plain browser. */
export let bridge = null;
export function setBridge(b) {
    bridge = b;
}

/** The last answer of getFrame. */
export let frame = { spectrum: null, curve: null, transfer: null, stage: 0 };
export function setFrame(f) {
    frame = f;
}

/** View state shared by the header, the easy view and the settings dialog. */
export const viewState = { easyMode: true, update: '', version: '' };

export function register(id, control) {
    let list = controls.get(id);
    if (!list) controls.set(id, (list = []));
    list.push(control);
    control.update(values[id]);
}

export function updateControls(id, value) {
    const list = controls.get(id);
    if (list) for (const control of list) control.update(value);
}

export function pruneDetachedControls() {
    for (const [id, list] of controls) {
        const live = list.filter((c) => c.root.isConnected);
        if (live.length === 0) controls.delete(id);
        else if (live.length !== list.length) controls.set(id, live);
    }
}

let drawPending = false;

/** One redraw of the display at the next animation frame, however often asked. */
export function requestDraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
        drawPending = false;
        drawDisplay();
    });
}

/** The one road by which the page changes a parameter. Answers whether it did. */
export function setValue(id, value, push = true) {
    if (typeof value === 'number' && !Number.isFinite(value)) return false;

    values[id] = value;
    updateControls(id, value);

    if (push && bridge) {
        const spec = PARAMS[id];
        bridge.pushParam(id, value, spec ? toNorm(spec, value) : undefined);
    }
    if (push && MACRO_IDS.includes(id)) scheduleMacros();

    refreshConditionalStates();
    requestDraw();
    return true;
}

/**
 * Follows the plug-in: a preset load, host automation or a macro reaches the
 * page one parameter at a time through these listeners. Nothing is sent back.
 */
export function subscribeToBackend() {
    if (!bridge) return;
    for (const [id, state] of bridge.sliderStates) {
        state.valueChangedEvent.addListener(() => {
            const value = state.getScaledValue();
            if (typeof value !== 'number' || !Number.isFinite(value)) return;
            values[id] = value;
            updateControls(id, value);
            requestDraw();
        });
    }
    for (const [id, state] of bridge.comboStates) {
        state.valueChangedEvent.addListener(() => {
            // Without its choices the state cannot tell an index; the
            // framework sends them before the first value.
            if (!state.properties.choices || state.properties.choices.length === 0) return;
            const index = state.getChoiceIndex();
            if (!Number.isFinite(index)) return;
            values[id] = index;
            updateControls(id, index);
            refreshConditionalStates();
            requestDraw();
        });
    }
    for (const [id, state] of bridge.toggleStates) {
        state.valueChangedEvent.addListener(() => {
            const on = Boolean(state.getValue());
            values[id] = on;
            updateControls(id, on);
            refreshConditionalStates();
            requestDraw();
        });
    }
}
