// The chain: its order, the selected stage, and the rack that draws and edits
// them. The rack's blocks, menus, dragging and scrollbar fill renderChain,
// refreshChainBlocks, refreshChainScrollbar and showSelectedStage.

import { DEFAULT_CHAIN, STAGES } from '../juce-bridge.js';
import { bridge, viewState, requestDraw, pruneDetachedControls } from './store.js';
import { panel } from './controls.js';
import { refreshConditionalStates } from './conditional.js';
import { buildStagePanel } from './panels.js';

/** EQ 1 always stands first: the easy view's band knobs move its bands. */
export const PINNED_STAGE = 0;

export let chainOrder = [...DEFAULT_CHAIN];
export let selectedStage = 0;

export function setSelectedStage(index) {
    selectedStage = index;
}

/**
 * Takes a chain text from the plug-in or a preset. Pieces that are not a
 * catalogue position, and repeats, are dropped; EQ 1 is put first whatever
 * arrived, because a state file is a file and files get edited.
 */
export function parseChainText(text) {
    const kept = [];
    for (const piece of String(text ?? '').split(',')) {
        const trimmed = piece.trim();
        if (!/^\d+$/.test(trimmed)) continue;
        const position = Number.parseInt(trimmed, 10);
        if (position < STAGES.length && !kept.includes(position)) kept.push(position);
    }
    return [PINNED_STAGE, ...kept.filter((p) => p !== PINNED_STAGE)];
}

export function applyChainOrder(text) {
    chainOrder = parseChainText(text);
    renderChain();
}

export function pushChain() {
    if (bridge) bridge.setChain(chainOrder.join(',')).catch(() => {});
}

export function buildChain() {
    const rack = panel('Chain', null);
    rack.id = 'chain';
    document.getElementById('chain').replaceWith(rack);
    renderChain();
}

export function renderChain() {
    pruneDetachedControls();
    refreshConditionalStates();
    showSelectedStage();
    refreshChainScrollbar();
}

export function selectStage(index) {
    if (viewState.easyMode) return;
    selectedStage = index;
    if (bridge) bridge.setStage(index).catch(() => {});
    buildStagePanel();
    refreshConditionalStates();
    showSelectedStage();
    requestDraw();
}

// Hooks the rack fills.
export function refreshChainBlocks() {}
export function refreshChainScrollbar() {}
export function showSelectedStage() {}
