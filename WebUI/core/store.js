// What happens when a value changes: setValue, the one road by which the page
// changes a parameter; the listeners that follow the plug-in; the coalesced
// redraw; and the coalesced macro application. The state itself lives in
// state.js and is re-exported here for the views' convenience.

import { MACRO_IDS } from '../juce-bridge.js';
import { PARAMS, toNorm } from '../data/params.js';
import { values, controls, register, updateControls, pruneDetachedControls, bridge, viewState } from './state.js';
import { refreshConditionalStates } from './conditional.js';
import { view } from './view-ops.js';

export { values, controls, register, updateControls, pruneDetachedControls, viewState };

let drawPending = false;

/** One redraw of the display at the next animation frame, however often asked. */
export function requestDraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
        drawPending = false;
        view.drawDisplay();
    });
}

let macrosPending = false;

/**
 * At most one macro application per display frame, however fast a knob
 * turns; the values the plug-in writes come back through the relays.
 */
export function scheduleMacros() {
    if (macrosPending || !bridge) return;
    macrosPending = true;
    requestAnimationFrame(() => {
        macrosPending = false;
        bridge.applyMacros().catch(() => {});
    });
}

/** The one road by which the page changes a parameter. Answers whether it did. */
export function setValue(id, value, push = true) {
    if (typeof value === 'number' && !Number.isFinite(value)) return false;

    values[id] = value;
    updateControls(id, value);

    if (push && bridge) {
        const param = PARAMS[id];
        bridge.pushParam(id, value, param ? toNorm(param, value) : undefined);
    }
    if (push && MACRO_IDS.includes(id)) scheduleMacros();

    refreshConditionalStates();
    requestDraw();
    return true;
}

// The plug-in's value events arrive in batches (a preset load or the relays'
// first states are hundreds of them in one go); the conditional states are
// refreshed once after the batch rather than once per event.
let refreshPending = false;
function refreshAfterThisBatch() {
    if (refreshPending) return;
    refreshPending = true;
    queueMicrotask(() => {
        refreshPending = false;
        refreshConditionalStates();
    });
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
            refreshAfterThisBatch();
            requestDraw();
        });
    }
    for (const [id, state] of bridge.toggleStates) {
        state.valueChangedEvent.addListener(() => {
            const on = Boolean(state.getValue());
            values[id] = on;
            updateControls(id, on);
            refreshAfterThisBatch();
            requestDraw();
        });
    }
}
