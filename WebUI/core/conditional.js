// Which controls mean nothing right now. Such a control is dimmed, never
// hidden, so a panel does not jump and the setting stays where it was left.
// Dimming goes by identifier, so it reaches every copy of a parameter
// wherever it stands, the easy view's big knobs included.

import { NUM_EQ_STAGES, NUM_EQ_BANDS, NUM_DISTORTIONS, eqId, eqBandId, distId } from '../juce-bridge.js';
import { GAINLESS_BAND_TYPES, DIST_TYPE_BIT_CRUSH } from '../data/params.js';
import { values, controls } from './state.js';
import { view } from './view-ops.js';

export function dim(id, off) {
    const list = controls.get(id);
    if (list) for (const { root } of list) root.classList.toggle('dimmed', Boolean(off));
}

function refreshBypassedPanels() {
    for (const panel of document.querySelectorAll('.panel[data-section]'))
        panel.classList.toggle('bypassed', values[panel.dataset.section] === false);
}

function refreshEq(stage) {
    const hpOn = values[eqId(stage, 'hp_on')] === true;
    const lpOn = values[eqId(stage, 'lp_on')] === true;
    dim(eqId(stage, 'hp_freq'), !hpOn);
    dim(eqId(stage, 'hp_slope'), !hpOn);
    dim(eqId(stage, 'lp_freq'), !lpOn);
    dim(eqId(stage, 'lp_slope'), !lpOn);

    // A one-pole cut has no Q to lift.
    const resonant = (hpOn && values[eqId(stage, 'hp_slope')] > 0) || (lpOn && values[eqId(stage, 'lp_slope')] > 0);
    dim(eqId(stage, 'res'), !resonant);

    for (let band = 1; band <= NUM_EQ_BANDS; band++) {
        const id = (suffix) => eqBandId(stage, band, suffix);
        const on = values[id('on')] === true;
        dim(id('freq'), !on);
        dim(id('q'), !on);
        dim(id('type'), !on);
        dim(id('gain'), !on || GAINLESS_BAND_TYPES.includes(values[id('type')]));
    }
}

// In Bit Crush the drive knob chooses how few steps are left.
function refreshDriveCaptions(index) {
    const caption = values[distId(index, 'type')] === DIST_TYPE_BIT_CRUSH ? 'Crush' : 'Drive';
    for (const { root } of controls.get(distId(index, 'drive')) ?? []) {
        const label = root.querySelector(':scope > .knob-label');
        if (label && label.textContent !== caption) label.textContent = caption;
    }
}

export function refreshConditionalStates() {
    refreshBypassedPanels();
    for (let stage = 1; stage <= NUM_EQ_STAGES; stage++) refreshEq(stage);
    for (let n = 1; n <= NUM_DISTORTIONS; n++) refreshDriveCaptions(n);
    view.refreshBandChips();
    view.refreshChainBlocks();
    view.refreshEasyAvailability();
}
