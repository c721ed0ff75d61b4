// The page's shared state: the value store, the control registry, the bridge,
// the last frame, the view state, the chain order and the selection. Plain
// data and the registry's bookkeeping; what happens when a value changes is
// in store.js.

import { DEFAULT_CHAIN } from '../juce-bridge.js';
import { defaultValues } from '../data/params.js';

/** Identifier → plain value: units for a slider, index for a choice, boolean for a switch. */
export const values = defaultValues();

/** Identifier → list of { root, update } for every live control showing it. */
export const controls = new Map();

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

/** Drops controls no longer in the document, so the registry never grows with rebuilds. */
export function pruneDetachedControls() {
    for (const [id, list] of controls) {
        const live = list.filter((c) => c.root.isConnected);
        if (live.length === 0) controls.delete(id);
        else if (live.length !== list.length) controls.set(id, live);
    }
}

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

/** The chain, first to last, as catalogue positions. */
export let chainOrder = [...DEFAULT_CHAIN];
export function setChainList(list) {
    chainOrder = list;
}

/** The catalogue position of the stage on screen. */
export let selectedStage = 0;
export function setSelectedStage(index) {
    selectedStage = index;
}
