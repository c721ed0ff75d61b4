// The easy view: the wordmark and seven big knobs on the window's backdrop,
// and the switch between it and the full view.

import { eqBandId } from '../juce-bridge.js';
import { EASY_NEEDS, stageIsLive as liveIn } from '../data/stages.js';
import { bridge, values, viewState, controls, chainOrder, selectedStage } from '../core/state.js';
import { refreshConditionalStates } from '../core/conditional.js';
import { view } from '../core/view-ops.js';
import { el, row, createKnob } from '../kit/controls.js';
import { creditImage, wordmarkImage, createGlow } from '../kit/artwork.js';

const BAND = (suffix) => eqBandId(1, 2, suffix);
const TWIN = (suffix) => eqBandId(1, 3, suffix);

let modeButtons = null;
let glow = null;

export function buildEasy() {
    const logo = wordmarkImage('easy-logo');
    glow = createGlow(logo);
    const brand = row('easy-brand', ...glow.layers, logo, creditImage(null, 'easy-credit'));

    const big = (id, label, mirror) => createKnob(id, { big: true, label, mirrors: mirror ? [mirror] : [] });
    const knobsRow = row(
        'easy-knobs',
        big(BAND('freq'), 'Freq', TWIN('freq')),
        big(BAND('q'), 'Q', TWIN('q')),
        big(BAND('gain'), 'Gain', TWIN('gain')),
        el('div', 'easy-divider'),
        big('macroCrunch', 'Crunch'),
        big('macroBody', 'Body'),
        big('macroPunch', 'Punch'),
        el('div', 'easy-divider'),
        big('macroSpace', 'Space')
    );
    document.getElementById('easy').append(row('easy-stack', brand, knobsRow));
    watchForHints(knobsRow);
}

// A knob that has nothing to act on takes no pointer events, so its title
// never shows as a tooltip. The row under it watches the pointer instead and
// writes the hint of the knob it is over on a line below the knobs (and into
// its own title, for a tooltip where the web view shows them).
let hints = null;

function knobAt(x) {
    for (const knob of hints.row.querySelectorAll(':scope > .knob')) {
        const r = knob.getBoundingClientRect();
        if (x >= r.left && x <= r.right) return knob;
    }
    return null;
}

function showHint() {
    const knob = hints.x === null ? null : knobAt(hints.x);
    const text = knob?.classList.contains('unavailable') ? knob.title : '';
    if (hints.line.textContent !== text) hints.line.textContent = text;
    hints.line.classList.toggle('visible', text !== '');
    hints.row.title = text;
}

function watchForHints(knobsRow) {
    const line = el('div', 'easy-hint');
    line.setAttribute('role', 'status');
    knobsRow.append(line);
    hints = { row: knobsRow, line, x: null };
    const follow = (e) => {
        hints.x = e.clientX;
        showHint();
    };
    knobsRow.addEventListener('pointermove', follow);
    knobsRow.addEventListener('pointerdown', follow);
    knobsRow.addEventListener('pointerleave', () => {
        hints.x = null;
        showHint();
    });
}

export function applyMode(easy, push = true) {
    viewState.easyMode = Boolean(easy);
    document.body.classList.toggle('easy-mode', viewState.easyMode);
    applyModeButtons();
    if (push && bridge) bridge.setEasyMode(viewState.easyMode).catch(() => {});
    if (!viewState.easyMode) {
        resetGlow();
        // A preset loaded in the easy view can have moved the selection.
        const shown = document.querySelector('#grid > .stage-panel');
        if (!shown || shown.dataset.stage !== String(selectedStage)) {
            view.buildStagePanel();
            refreshConditionalStates();
        }
    }
    // The display only knows its size once the layout has settled.
    requestAnimationFrame(() => view.drawDisplay());
}

/** "View" over Easy and Advanced, then the settings gear the header hands in. */
export function createModeSwitch(gear) {
    // Toggle-look buttons, but not parameters: they switch the view only.
    const viewButton = (text, toEasy) => {
        const button = el('button', 'toggle', text);
        button.type = 'button';
        button.addEventListener('click', () => applyMode(toEasy));
        return button;
    };
    modeButtons = { easy: viewButton('Easy', true), advanced: viewButton('Advanced', false) };
    applyModeButtons();
    const buttons = row('combo-options', modeButtons.easy, modeButtons.advanced);
    if (gear) buttons.append(gear);
    const root = el('div', 'combo view-switch');
    root.append(el('div', 'combo-label', 'View'), buttons);
    return root;
}

function applyModeButtons() {
    if (!modeButtons) return;
    modeButtons.easy.classList.toggle('on', viewState.easyMode);
    modeButtons.advanced.classList.toggle('on', !viewState.easyMode);
}

export const stageIsLive = (key, bypassIsFine) => liveIn(chainOrder, values, key, bypassIsFine);

export function refreshEasyAvailability() {
    const easy = document.getElementById('easy');
    if (!easy) return;
    for (const need of EASY_NEEDS) {
        const live = need.stages.some((key) => stageIsLive(key, need.bypassIsFine));
        for (const id of need.ids) {
            for (const { root } of controls.get(id) ?? []) {
                if (!easy.contains(root)) continue;
                root.classList.toggle('unavailable', !live);
                root.title = live ? '' : need.hint;
            }
        }
    }
    // A knob can come back, or go, while the pointer rests on it.
    if (hints) showHint();
}

let logoLevel = 0;

function resetGlow() {
    logoLevel = 0;
    document.querySelector('.easy-logo')?.style.setProperty('--pulse', '0');
    glow?.set(0);
}

/** The wordmark glows with the input level: rises at once, falls slowly. */
export function pulseLogo(inputDb) {
    const target = Math.min(1, Math.max(0, (Number(inputDb) + 48) / 48)) || 0;
    logoLevel = target > logoLevel ? target : logoLevel + (target - logoLevel) * 0.14;
    const logo = document.querySelector('.easy-logo');
    if (logoLevel < 0.001) {
        if (logoLevel !== 0 || logo?.style.getPropertyValue('--pulse') !== '0') logo?.style.setProperty('--pulse', '0');
        logoLevel = 0;
    } else {
        logo?.style.setProperty('--pulse', logoLevel.toFixed(3));
    }
    glow?.set(logoLevel);
}
