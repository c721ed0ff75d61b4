// The band an EQ's controls point at, and the band operations shared by the
// display (adding a band on the curve, removing one with a double-click) and
// the band strip under it (chips and Remove).

import { NUM_EQ_STAGES, NUM_EQ_BANDS, eqBandId } from '../juce-bridge.js';
import { values } from './state.js';
import { setValue, requestDraw } from './store.js';
import { view } from './view-ops.js';

// Kept per EQ (index 1 to 8), so walking along the chain and back returns to
// the band that was being worked on.
const selectedBands = Array.from({ length: NUM_EQ_STAGES + 1 }, () => 1);

const BELL = 0;
const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

export const bandIsOn = (stage, band) => values[eqBandId(stage, band, 'on')] === true;

/** The band the EQ's controls point at, 1 to 6. */
export function selectedBand(stage) {
    return selectedBands[stage] ?? 1;
}

/** The lowest band of the EQ that is switched off, or 0 when all six are on. */
export function firstFreeBand(stage) {
    for (let band = 1; band <= NUM_EQ_BANDS; band++) if (!bandIsOn(stage, band)) return band;
    return 0;
}

const isBand = (band) => Number.isInteger(band) && band >= 1 && band <= NUM_EQ_BANDS;
const isEq = (stage) => Number.isInteger(stage) && stage >= 1 && stage <= NUM_EQ_STAGES;

/**
 * Makes a band the one the EQ's controls point at. A band or an EQ that does
 * not exist (the 0 a full EQ answers from addBandAt, say) changes nothing.
 */
export function chooseBand(stage, band) {
    if (!isEq(stage) || !isBand(band) || selectedBands[stage] === band) return;
    selectedBands[stage] = band;
    view.rebuildBandStrip();
    requestDraw();
}

/** Puts the first free band under the pointer as a Bell with Q 1; answers it, or 0. */
export function addBandAt(stage, hz, db) {
    const band = firstFreeBand(stage);
    if (band === 0) return 0;
    const id = (suffix) => eqBandId(stage, band, suffix);
    setValue(id('type'), BELL);
    setValue(id('freq'), clamp(hz, 20, 20000));
    setValue(id('gain'), clamp(db, -30, 30));
    setValue(id('q'), 1);
    setValue(id('on'), true);
    chooseBand(stage, band);
    return band;
}

/** Switches a band off; the selection falls to the lowest band still on. */
export function removeBand(stage, band) {
    setValue(eqBandId(stage, band, 'on'), false);
    if (selectedBand(stage) === band) {
        for (let other = 1; other <= NUM_EQ_BANDS; other++) {
            if (bandIsOn(stage, other)) {
                chooseBand(stage, other);
                return;
            }
        }
    }
    view.rebuildBandStrip();
    requestDraw();
}
