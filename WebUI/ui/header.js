// The header strip over both views, the footer credit, the settings overlay
// and the page's passing messages. The preset bar, the meters, the settings
// dialog and the update announcement fill the hooks below.

import { el } from './controls.js';
import { createModeSwitch } from './easy.js';
import { applyChainOrder } from './chain.js';
import { stageElement } from './scale.js';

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

export const meterUI = { set() {} };

export function buildHeader() {
    document.getElementById('header-controls').append(createModeSwitch());
    stageElement().append(creditImage('credit'));
}

export function createSettingsUI() {
    const overlay = el('div', 'overlay');
    return {
        overlay,
        render() {},
        toggle() {
            overlay.classList.toggle('open');
        },
        setUpdateCheck() {},
        setScale() {},
    };
}

export function applyPresetInfo(info) {
    if (!info) return;
    if (typeof info.chain === 'string' && info.chain !== '') applyChainOrder(info.chain);
}

export function announceUpdateIfAny() {}
