// The easy view: the wordmark and seven big knobs on the window's backdrop,
// and the switch between it and the full view.

import { STAGES, eqBandId, stageKey } from '../juce-bridge.js';
import { bridge, values, viewState, controls } from './store.js';
import { el, row, createKnob } from './controls.js';
import { refreshConditionalStates } from './conditional.js';
import { chainOrder, selectedStage } from './chain.js';
import { buildStagePanel } from './panels.js';
import { drawDisplay } from './display.js';
import { creditImage } from './header.js';

const BAND = (suffix) => eqBandId(1, 2, suffix);
const TWIN = (suffix) => eqBandId(1, 3, suffix);

// What each easy control writes into, whether a switched-out stage still
// counts, and what to say when none of them can be heard.
export const EASY_NEEDS = [
    { ids: [BAND('freq'), BAND('q'), BAND('gain')], stages: ['eq1'], bypassIsFine: false, hint: 'EQ 1 is not in the chain' },
    {
        ids: ['macroCrunch'],
        stages: ['dist1', 'dist2', 'shaper1'],
        bypassIsFine: false,
        hint: 'Crunch drives Dist 1, Dist 2 and the Shaper - none of them is in the chain',
    },
    { ids: ['macroBody'], stages: ['eq1', 'eq2'], bypassIsFine: false, hint: 'Body lifts the low end in EQ 1 and EQ 2 - neither is in the chain' },
    {
        ids: ['macroPunch'],
        stages: ['eq3', 'shaper1', 'dist1', 'dist2'],
        bypassIsFine: false,
        hint: 'Punch works on EQ 3, the Shaper and the two distortions - none of them is in the chain',
    },
    // Turning Space up is what switches the reverb on.
    { ids: ['macroSpace'], stages: ['reverb1'], bypassIsFine: true, hint: 'Space is the reverb, and it is not in the chain' },
];

let modeButtons = null;

export function buildEasy() {
    const logo = el('img', 'easy-logo');
    logo.src = 'img/logo.png';
    logo.alt = 'MORKHAAL';
    logo.draggable = false;
    const brand = row('easy-brand', logo, creditImage(null, 'easy-credit'));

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
}

export function applyMode(easy, push = true) {
    viewState.easyMode = Boolean(easy);
    document.body.classList.toggle('easy-mode', viewState.easyMode);
    applyModeButtons();
    if (push && bridge) bridge.setEasyMode(viewState.easyMode).catch(() => {});
    if (!viewState.easyMode) {
        resetGlow();
        const shown = document.querySelector('#grid > .stage-panel');
        if (!shown || shown.dataset.stage !== String(selectedStage)) {
            buildStagePanel();
            refreshConditionalStates();
        }
    }
    requestAnimationFrame(() => drawDisplay());
}

export function createModeSwitch() {
    // Toggle-look buttons, but not parameters: they switch the view only.
    const viewButton = (text, toEasy) => {
        const button = el('button', 'toggle', text);
        button.type = 'button';
        button.addEventListener('click', () => applyMode(toEasy));
        return button;
    };
    modeButtons = { easy: viewButton('Easy', true), advanced: viewButton('Advanced', false) };
    applyModeButtons();
    const root = el('div', 'combo view-switch');
    root.append(el('div', 'combo-label', 'View'), row('combo-options', modeButtons.easy, modeButtons.advanced));
    return root;
}

function applyModeButtons() {
    if (!modeButtons) return;
    modeButtons.easy.classList.toggle('on', viewState.easyMode);
    modeButtons.advanced.classList.toggle('on', !viewState.easyMode);
}

export function stageIsLive(name, bypassIsFine) {
    const position = STAGES.findIndex((s) => stageKey(s) === name);
    if (position < 0 || !chainOrder.includes(position)) return false;
    return bypassIsFine || values[STAGES[position].toggle] === true;
}

export function refreshEasyAvailability() {
    const easy = document.getElementById('easy');
    if (!easy) return;
    for (const need of EASY_NEEDS) {
        const live = need.stages.some((name) => stageIsLive(name, need.bypassIsFine));
        for (const id of need.ids) {
            for (const { root } of controls.get(id) ?? []) {
                if (!easy.contains(root)) continue;
                root.classList.toggle('unavailable', !live);
                root.title = live ? '' : need.hint;
            }
        }
    }
}

let macrosPending = false;

/** At most one macro application per display frame, however fast a knob turns. */
export function scheduleMacros() {
    if (macrosPending || !bridge) return;
    macrosPending = true;
    requestAnimationFrame(() => {
        macrosPending = false;
        bridge.applyMacros().catch(() => {});
    });
}

let logoLevel = 0;

function resetGlow() {
    logoLevel = 0;
    document.querySelector('.easy-logo')?.style.setProperty('--pulse', '0');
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
}
