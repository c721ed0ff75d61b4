// What a frame from the plug-in carries, compared with the one before it. A
// plug-in sitting in silence answers the same frame thirty times a second;
// telling that apart cheaply is what lets the page skip redrawing a picture
// that would come out identical.

import { FRAME_KEYS } from './contract.js';

const ARRAYS = FRAME_KEYS.arrays;
const SCALARS = FRAME_KEYS.scalars;

function sameArray(a, b) {
    if (a === b) return true;
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
}

/** Whether two frames would draw the same picture and the same meters. */
export function sameFrame(a, b) {
    if (a === b) return true;
    if (!a || !b) return false;
    for (const key of SCALARS) if (a[key] !== b[key]) return false;
    for (const key of ARRAYS) if (!sameArray(a[key], b[key])) return false;
    return true;
}

/**
 * A frame array the picture can use: a non-empty array, and for the stage's
 * own curves only when the frame was asked for the stage on screen (an answer
 * still on its way from before a selection change carries another stage's
 * curve). The spectrum is the plug-in's output whatever the stage.
 */
export function frameArray(frame, key, stage) {
    const array = frame?.[key];
    if (!Array.isArray(array) || array.length === 0) return null;
    if (key !== 'spectrum' && frame.stage !== stage) return null;
    return array;
}
