// What the page knows about stage kinds and chains, as plain data and pure
// functions: the pinned first stage, reading a chain text, the names the rack
// and its picker show, which instance of a kind is free, and which stages
// each control of the easy view needs. Nothing here touches the document.

import { STAGES, eqBandId, stageKey } from '../juce-bridge.js';

/**
 * EQ 1 always stands first and never moves: the easy view's band knobs move
 * its bands, so the front page must always drive the stage at the front.
 */
export const PINNED_STAGE = 0;

/**
 * Reads a chain text from the plug-in or a preset. Pieces that are not a
 * catalogue position, and repeats, are dropped (the first occurrence wins);
 * EQ 1 is put first whatever arrived, because a state file is a file and
 * files get edited.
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

/** The chain as the plug-in takes it: positions joined by commas, no spaces. */
export const chainText = (chain) => chain.join(',');

/** The kind's name on the second line of a chain block. */
export const STAGE_KINDS = Object.freeze({
    filter: 'Filter',
    eq: 'Equaliser',
    dist: 'Distortion',
    clip: 'Clip Distortion',
    shaper: 'Wave Shaper',
    reverb: 'Reverb',
    phaser: 'Phaser',
    flanger: 'Flanger',
});

/**
 * The kinds the picker offers, in its order. Filters enter the chain through
 * presets and restored states only.
 */
export const STAGE_TYPES = Object.freeze(
    [
        { kind: 'eq', text: 'EQ' },
        { kind: 'dist', text: 'Distortion' },
        { kind: 'clip', text: 'Clip Distortion' },
        { kind: 'shaper', text: 'Wave Shaper' },
        { kind: 'reverb', text: 'Reverb' },
        { kind: 'phaser', text: 'Phaser' },
        { kind: 'flanger', text: 'Flanger' },
    ].map(Object.freeze)
);

/** The catalogue entry of a position, or undefined outside the catalogue. */
export const stageAt = (index) => STAGES[index];

export const kindOf = (index) => STAGES[index]?.kind;

/** Catalogue positions of a kind, instance 1 first. */
export function positionsOfKind(kind) {
    const out = [];
    STAGES.forEach((stage, position) => {
        if (stage.kind === kind) out.push(position);
    });
    return out;
}

/** The lowest catalogue position of the kind that is not in the chain, or −1. */
export function firstFreeOfKind(chain, kind) {
    for (const position of positionsOfKind(kind)) if (!chain.includes(position)) return position;
    return -1;
}

// ---------------------------------------------------------------------------
// The easy view's knobs and the stages they write into.

const BAND = (suffix) => eqBandId(1, 2, suffix);

/**
 * What each easy control writes into, whether a switched-out stage still
 * counts, and what to say when none of them can be heard.
 */
export const EASY_NEEDS = Object.freeze(
    [
        { ids: [BAND('freq'), BAND('q'), BAND('gain')], stages: ['eq1'], bypassIsFine: false, hint: 'EQ 1 is not in the chain' },
        {
            ids: ['macroCrunch'],
            stages: ['dist1', 'dist2', 'shaper1'],
            bypassIsFine: false,
            hint: 'Crunch drives Dist 1, Dist 2 and the Shaper - none of them is in the chain',
        },
        {
            ids: ['macroBody'],
            stages: ['eq1', 'eq2'],
            bypassIsFine: false,
            hint: 'Body lifts the low end in EQ 1 and EQ 2 - neither is in the chain',
        },
        {
            ids: ['macroPunch'],
            stages: ['eq3', 'shaper1', 'dist1', 'dist2'],
            bypassIsFine: false,
            hint: 'Punch works on EQ 3, the Shaper and the two distortions - none of them is in the chain',
        },
        // Turning Space up is what switches the reverb on.
        { ids: ['macroSpace'], stages: ['reverb1'], bypassIsFine: true, hint: 'Space is the reverb, and it is not in the chain' },
    ].map(Object.freeze)
);

/**
 * A stage can be heard when it is in the chain and, unless a switched-out
 * stage counts, switched on. A key that names no stage is never live.
 */
export function stageIsLive(chain, values, key, bypassIsFine) {
    const position = STAGES.findIndex((s) => stageKey(s) === key);
    if (position < 0 || !chain.includes(position)) return false;
    return bypassIsFine || values[STAGES[position].toggle] === true;
}

// ---------------------------------------------------------------------------
// Chain edits as list arithmetic. Each answers the new chain, or null when
// the edit is refused, so a refused edit can never send anything.

const clampSlot = (at, length) => Math.max(1, Math.min(length, at));

/**
 * Adds a stage at a chain position, never in front of the pinned stage.
 * Refused for no stage (−1), a position outside the catalogue, or a stage
 * already in the chain.
 */
export function chainWithAdded(chain, index, at) {
    if (!Number.isInteger(index) || index < 0 || index >= STAGES.length || chain.includes(index)) return null;
    const next = [...chain];
    next.splice(clampSlot(at, chain.length), 0, index);
    return next;
}

/** Takes a stage out. Refused for the pinned stage and a stage not in the chain. */
export function chainWithRemoved(chain, index) {
    if (index === PINNED_STAGE || !chain.includes(index)) return null;
    return chain.filter((p) => p !== index);
}

/**
 * Puts another stage in a chain position. Refused for no stage, a stage
 * already in the chain, the pinned first position and a position past the end.
 */
export function chainWithReplaced(chain, position, index) {
    if (!Number.isInteger(index) || index < 0 || index >= STAGES.length || chain.includes(index)) return null;
    if (!Number.isInteger(position) || position < 1 || position >= chain.length) return null;
    const next = [...chain];
    next[position] = index;
    return next;
}

/**
 * Moves a stage so it stands before the block that was at `before` in the
 * chain as it was. Taking the stage out moves everything after it up one, so
 * a target after its old place is lowered by one. Refused for the pinned
 * stage and a stage not in the chain.
 */
export function chainWithMoved(chain, index, before) {
    const from = chain.indexOf(index);
    if (index === PINNED_STAGE || from < 0) return null;
    const next = chain.filter((p) => p !== index);
    const target = before > from ? before - 1 : before;
    next.splice(clampSlot(target, next.length), 0, index);
    return next;
}

/**
 * Where a dragged block would land, from the vertical middles of the blocks
 * top to bottom: the first block whose middle lies below the pointer gives
 * its own index (never the pinned first place), past the last middle the end.
 */
export function dropIndexFor(middles, y) {
    const below = middles.findIndex((middle) => middle > y);
    return below < 0 ? middles.length : Math.max(1, below);
}

/**
 * The drawn scrollbar: shown when the content runs more than a pixel past
 * the visible height; the thumb's height and top as percentages of the bar.
 */
export function scrollbarGeometry(visibleHeight, contentHeight, scrollTop) {
    if (!(contentHeight - visibleHeight > 1)) return { visible: false, height: '100.00%', top: '0.00%' };
    const percent = (x) => `${((x / contentHeight) * 100).toFixed(2)}%`;
    return { visible: true, height: percent(visibleHeight), top: percent(scrollTop) };
}

/**
 * How far to scroll (layout pixels, negative is up) so that a block lies
 * inside the visible part with a margin. Rectangles are on screen; the
 * overhang is divided by the stage's zoom.
 */
export function scrollToReveal(view, block, scale, margin = 8) {
    if (block.top < view.top) return -((view.top - block.top) / scale + margin);
    if (block.bottom > view.bottom) return (block.bottom - view.bottom) / scale + margin;
    return 0;
}
