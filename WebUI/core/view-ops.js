// The views' operations that the page core and other views call, by name.
// The core knows no view and views never import each other: the entry module
// fills this table before start-up, and every caller names the operation it
// wants, so the order of steps stays visible where it is called.

const noop = () => {};

/** Operation name → what it does; every one is a no-op until a view installs it. */
export const view = {
    /** Draws the selected stage's picture (display). */
    drawDisplay: noop,
    /** Redraws the rack from the chain order (rack). */
    renderChain: noop,
    /** Brings each chain block's switch and selection marks up to date (rack). */
    refreshChainBlocks: noop,
    /** Scrolls the selected block into view (rack). */
    showSelectedStage: noop,
    /** Rebuilds the selected stage's panel (panels). */
    buildStagePanel: noop,
    /** Rebuilds the band strip for the selected band (panels). */
    rebuildBandStrip: noop,
    /** Brings the band chips up to date (panels). */
    refreshBandChips: noop,
    /** Marks the easy view's knobs that have nothing to act on (easy view). */
    refreshEasyAvailability: noop,
    /** Takes a preset list object: name, list and chain (presets); an undo or an A/B switch brings one. */
    applyPresetInfo: noop,
};

/** Installs the views' operations; a name the table does not know is a wiring mistake. */
export function installViewOps(ops) {
    for (const [name, fn] of Object.entries(ops)) {
        if (!(name in view)) throw new Error(`unknown view operation ${name}`);
        if (typeof fn !== 'function') throw new Error(`view operation ${name} is not a function`);
        view[name] = fn;
    }
}
