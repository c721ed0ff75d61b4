// The chain rack: the signal chain drawn top to bottom, one block per stage,
// and the place where the chain is edited. The blocks, menus, dragging and
// the drawn scrollbar fill renderChain and the functions below it.

import { pruneDetachedControls } from '../core/state.js';
import { refreshConditionalStates } from '../core/conditional.js';
import { panel } from '../kit/controls.js';
import { closeMenu } from '../kit/menu.js';

export function buildChain() {
    const rack = panel('Chain', null);
    rack.id = 'chain';
    document.getElementById('chain').replaceWith(rack);
    renderChain();
}

export function renderChain() {
    closeMenu();
    pruneDetachedControls();
    refreshConditionalStates();
    showSelectedStage();
    refreshChainScrollbar();
}

export function refreshChainBlocks() {}
export function refreshChainScrollbar() {}
export function showSelectedStage() {}
