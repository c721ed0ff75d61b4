// The chain order and the selection as the page changes them: taking a chain
// from the plug-in, sending one to it, and choosing the stage on screen. The
// rack draws and edits the chain; a preset answer or the settings answer
// replace it through here.

import { parseChainText, chainText } from '../data/stages.js';
import { bridge, viewState, chainOrder, setChainList, selectedStage, setSelectedStage } from './state.js';
import { refreshConditionalStates } from './conditional.js';
import { requestDraw } from './store.js';
import { view } from './view-ops.js';

export { chainOrder, selectedStage, setSelectedStage };

/** Replaces the chain from a chain text and redraws the rack; sends nothing. */
export function applyChainOrder(text) {
    setChainList(parseChainText(text));
    view.renderChain();
}

/** Replaces the chain from a list the page built itself; sends nothing. */
export function setChainOrder(list) {
    setChainList([...list]);
}

/** Sends the whole chain to the plug-in, never a part of it. */
export function pushChain() {
    if (bridge) bridge.setChain(chainText(chainOrder)).catch(() => {});
}

/** Makes a stage the one on screen; the next frame request asks for it. */
export function selectStage(index) {
    if (viewState.easyMode) return;
    setSelectedStage(index);
    if (bridge) bridge.setStage(index).catch(() => {});
    view.buildStagePanel();
    refreshConditionalStates();
    view.showSelectedStage();
    requestDraw();
}

/**
 * After the chain was replaced from outside (a preset): when the selected
 * stage is no longer in the chain, the chain's first stage takes its place
 * and the plug-in is told. In the full view its panel follows at once; in the
 * easy view it follows when the full view is next shown.
 */
export function keepSelectionInChain() {
    if (chainOrder.includes(selectedStage)) return;
    setSelectedStage(chainOrder[0]);
    if (bridge) bridge.setStage(selectedStage).catch(() => {});
    if (viewState.easyMode) return;
    view.buildStagePanel();
    refreshConditionalStates();
    view.showSelectedStage();
    requestDraw();
}
