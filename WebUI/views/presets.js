// The preset bar: stepping, the display, saving, and the list of factory and
// user presets.

import { applyChainOrder, keepSelectionInChain } from '../core/chain.js';

export const presetUI = { render() {} };

export function createPresetBar() {
    return null;
}

/** Takes a preset list object: the settings answer's and every preset call's. */
export function applyPresetInfo(info) {
    if (!info) return;
    if (typeof info.chain === 'string' && info.chain !== '') {
        applyChainOrder(info.chain);
        keepSelectionInChain();
    }
    presetUI.render();
}
