// One design size, scaled as a whole: every window size is a uniform zoom of
// the same layout, so a control sits in the same place at every zoom level.

import { DISPLAY } from '../data/contract.js';

export const design = Object.freeze({ width: DISPLAY.designWidth, height: DISPLAY.designHeight });

// A web view reports an empty viewport just before layout and while its
// window is collapsed; neither is a size anybody asked for.
const SMALLEST_MEASURABLE = 100;

export function stageElement() {
    return document.getElementById('stage');
}

export function applyStageScale() {
    const w = window.innerWidth;
    const h = window.innerHeight;
    if (w < SMALLEST_MEASURABLE || h < SMALLEST_MEASURABLE) return;

    const scale = Math.min(w / design.width, h / design.height);
    const stage = stageElement();
    stage.style.width = `${design.width}px`;
    stage.style.height = `${design.height}px`;
    stage.style.transformOrigin = '0 0';
    stage.style.transform = `scale(${scale})`;
    stage.style.left = `${Math.max(0, (w - design.width * scale) / 2)}px`;
    stage.style.top = `${Math.max(0, (h - design.height * scale) / 2)}px`;
}

/** The stage's current zoom, measured from the screen. */
export function stageScale() {
    return stageElement().getBoundingClientRect().width / design.width;
}
