// The strip along the top of the stage in both views: the wordmark on the
// left; the preset bar, the meters and the view switch on the right; and the
// footer credit under everything.

import { stageElement } from '../core/scale.js';
import { labelledControl } from '../kit/controls.js';
import { creditImage } from '../kit/artwork.js';

/**
 * Fills the header's right side with its items (the preset bar, undo and
 * redo, the A/B comparison, the meters, the view switch) and adds the footer
 * credit.
 */
export function buildHeader({ presetBar, undoButtons, compare, meters, modeSwitch }) {
    const items = [presetBar && labelledControl('Preset', presetBar), undoButtons, compare, meters, modeSwitch].filter(Boolean);
    document.getElementById('header-controls').append(...items);
    // The small print, with the version line: who made this.
    stageElement().append(creditImage('credit'));
}
