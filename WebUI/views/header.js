// The strip along the top of the stage in both views: the wordmark on the
// left; the preset bar, the meters and the view switch on the right; and the
// footer credit under everything.

import { stageElement } from '../core/scale.js';
import { creditImage } from '../kit/artwork.js';

/** Fills the header's right side with its three items and adds the footer credit. */
export function buildHeader({ presetBar, meters, modeSwitch }) {
    document.getElementById('header-controls').append(...[presetBar, meters, modeSwitch].filter(Boolean));
    stageElement().append(creditImage('credit'));
}
