// The panels under the display: the selected stage's panel, rebuilt on every
// selection, and the output panel, which never changes. Until each kind has
// its own arrangement, a stage shows its choices and knobs in table order.

import { STAGES, SLIDER_PARAMS, COMBO_CHOICES } from '../juce-bridge.js';
import { pruneDetachedControls, selectedStage } from '../core/state.js';
import { panel, row, knobs, createCombo, createToggle } from '../kit/controls.js';

const KNOBS_PER_ROW = 6;

// "eq3_", "ds1_": the stem every parameter of a stage but its switch starts with.
function stemOf(stage) {
    const field = Object.keys(stage).find((k) => !['kind', 'short', 'label', 'toggle'].includes(k));
    return `${field}${stage[field]}_`;
}

function genericStagePanel(stage) {
    const stem = stemOf(stage);
    const own = (id) => id.startsWith(stem) && !id.startsWith(`${stem}b`);
    const children = [];
    const choices = [...COMBO_CHOICES.keys()].filter(own);
    if (choices.length) children.push(row('combo-row', ...choices.map((id) => createCombo(id, { compact: true }))));
    const sliders = SLIDER_PARAMS.filter(own);
    for (let i = 0; i < sliders.length; i += KNOBS_PER_ROW) children.push(knobs(...sliders.slice(i, i + KNOBS_PER_ROW)));
    return panel(stage.label, stage.toggle, ...children);
}

export function stagePanelFor(index) {
    const stage = STAGES[index] ?? STAGES[0];
    const built = genericStagePanel(stage);
    built.classList.add('stage-panel');
    built.dataset.stage = String(index);
    return built;
}

export function buildStagePanel() {
    const grid = document.getElementById('grid');
    const fresh = stagePanelFor(selectedStage);
    const previous = grid.querySelector(':scope > .stage-panel');
    if (previous) previous.replaceWith(fresh);
    else grid.prepend(fresh);
    pruneDetachedControls();
}

export function globalPanel() {
    const output = panel(
        'Output',
        null,
        knobs('inputGain', 'dryWet', 'outputGain', 'ceiling'),
        createCombo('oversample', { label: 'Oversampling' }),
        row('toggle-row', createToggle('autoGain', 'Auto Gain'))
    );
    output.classList.add('output-panel');
    return output;
}

// Hooks the EQ's band strip fills.
export function rebuildBandStrip() {}
export function refreshBandChips() {}
