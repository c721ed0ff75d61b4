// The display panel: one picture of the selected stage, drawn on a canvas
// from the last frame and the value store. The pictures fill drawDisplay.

import { panel, el } from '../kit/controls.js';

/** A token's value, read at draw time so a token change restyles the canvas. */
export function cssVar(name, fallback = '') {
    const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
    return value || fallback;
}

export function buildDisplayPanel() {
    const wrap = el('div', 'display-wrap');
    wrap.append(el('canvas', 'display eq-display'), el('div', 'display-readout'));
    const display = panel('Display', null, wrap);
    display.id = 'display-panel';
    document.getElementById('display-panel').replaceWith(display);
}

export function drawDisplay() {}
