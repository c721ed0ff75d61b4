// The input and output meters, fed with every frame. Two bars side by side
// answer the question this plug-in raises all the time, how much louder it
// has made things, without a number to read.

import { meterWidth } from '../data/header-shapes.js';
import { el } from '../kit/controls.js';

let bars = null;

function meterBar() {
    const bar = el('div', 'meter');
    const fill = el('div', 'meter-fill');
    bar.append(fill);
    return { bar, fill, scale: '' };
}

// The fill spans the bar and is squeezed from its left edge. A transform
// repaints only the bar, where moving an edge lays the header out again and,
// with a transition, paints between frames too: in a web view painted
// without a GPU that was most of what the meters cost.
function show(meter, levelDb) {
    const scale = `scaleX(${(meterWidth(levelDb) / 100).toFixed(4)})`;
    if (meter.scale === scale) return;
    meter.scale = scale;
    meter.fill.style.transform = scale;
}

export const meterUI = {
    /** Takes one frame object: its input and output levels and the clip flag. */
    set(info) {
        if (!bars || !info) return;
        show(bars.input, info.input);
        show(bars.output, info.output);
        bars.output.bar.classList.toggle('clipping', info.clipping === true);
    },
};

export function createMeters() {
    bars = { input: meterBar(), output: meterBar() };
    const column = el('div', 'meters');
    column.append(el('div', 'combo-label', 'In'), bars.input.bar, el('div', 'combo-label', 'Out'), bars.output.bar);
    show(bars.input, -Infinity);
    show(bars.output, -Infinity);
    return column;
}
