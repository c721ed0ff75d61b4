// The maker's artwork as page elements: the wordmark and the credit line.

import { el } from './controls.js';

/** The credit line the artwork carries, for its alternative text. */
export const CREDIT_TEXT = 'Multi-stage distortion by Tessel Works';

export function creditImage(id, className) {
    const img = el('img', className);
    if (id) img.id = id;
    img.src = 'img/credit.png';
    img.alt = CREDIT_TEXT;
    img.draggable = false;
    return img;
}

export function wordmarkImage(className) {
    const img = el('img', className);
    img.src = 'img/logo.png';
    img.alt = 'MORKHAAL';
    img.draggable = false;
    return img;
}
