// The chain rack: the signal chain drawn top to bottom, one block per stage,
// and the place where the chain is edited. Every edit sends the whole chain
// and redraws the rack from scratch; block elements never outlive a render.

import { STAGES } from '../juce-bridge.js';
import {
    PINNED_STAGE,
    STAGE_KINDS,
    STAGE_TYPES,
    firstFreeOfKind as freeIn,
    chainWithAdded,
    chainWithRemoved,
    chainWithReplaced,
    chainWithMoved,
    dropIndexFor as dropIndexAmong,
    scrollbarGeometry,
    scrollToReveal,
} from '../data/stages.js';
import { values, register, pruneDetachedControls, chainOrder, selectedStage } from '../core/state.js';
import { setValue } from '../core/store.js';
import { refreshConditionalStates } from '../core/conditional.js';
import { setChainOrder, pushChain, selectStage } from '../core/chain.js';
import { stageScale } from '../core/scale.js';
import { panel, el } from '../kit/controls.js';
import { openMenu, closeMenu, markMenuOpener } from '../kit/menu.js';

export { closeMenu as closeStagePicker };

const PINNED_TITLE = 'This EQ stays first - the simplified view\u2019s knobs move its bands';
const PINNED_MENU_TITLE = 'The first EQ stays - the simplified view\u2019s knobs move its bands';

// A press that travels less than this (screen pixels) is a click.
const DRAG_THRESHOLD = 5;
// While a dragged block is held this close to the column's top or bottom
// edge (layout pixels), the column scrolls by EDGE_SCROLL_STEP per frame, so
// a long chain can be reordered end to end.
const EDGE_ZONE = 18;
const EDGE_SCROLL_STEP = 6;

let column = null;
let bar = null;
let thumb = null;

/** Catalogue positions of one kind's first instance not in the chain, or −1. */
export const firstFreeOfKind = (kind) => freeIn(chainOrder, kind);

// ---------------------------------------------------------------------------
// Building and rendering

export function buildChain() {
    column = el('div', 'chain-row');
    thumb = el('div', 'chain-scroll-thumb');
    bar = el('div', 'chain-scroll');
    bar.append(thumb);
    const rack = el('div', 'chain-rack');
    rack.append(column, bar);

    const built = panel('Chain', null, rack);
    built.id = 'chain';
    document.getElementById('chain').replaceWith(built);

    column.addEventListener('scroll', refreshChainScrollbar);
    // Built while the easy view may hide it: once the rack is on screen (or
    // takes another size) the bar is measured again and the selection shown.
    new ResizeObserver(() => {
        refreshChainScrollbar();
        showSelectedStage();
    }).observe(column);
    installThumbDrag();
    renderChain();
}

export function renderChain() {
    if (!column) return;
    closeMenu();
    // A block being dragged goes with the rest; its gesture ends here.
    dragState = null;
    column.replaceChildren();
    chainOrder.forEach((index, position) => {
        if (position > 0) column.append(insertionPoint(position));
        column.append(block(index, position));
    });
    column.append(appendButton());
    pruneDetachedControls();
    refreshConditionalStates();
    showSelectedStage();
    refreshChainScrollbar();
}

/** Each block's off and selected marks; the lamps follow as registered controls. */
export function refreshChainBlocks() {
    if (!column) return;
    for (const node of column.querySelectorAll('.chain-stage')) {
        const index = Number(node.dataset.stage);
        node.classList.toggle('off', values[STAGES[index].toggle] !== true);
        node.classList.toggle('selected', index === selectedStage);
    }
}

function button(className, text, title, label) {
    const node = el('button', className, text);
    node.type = 'button';
    if (title) node.title = title;
    if (label) node.setAttribute('aria-label', label);
    return node;
}

// Presses and clicks on a block's own buttons are theirs alone: they neither
// select, drag nor switch the block.
function keepToItself(node) {
    for (const type of ['pointerdown', 'click', 'dblclick']) node.addEventListener(type, (e) => e.stopPropagation());
}

function block(index, position) {
    const stage = STAGES[index];
    const pinned = index === PINNED_STAGE;
    const node = el('div', pinned ? 'chain-stage pinned' : 'chain-stage');
    node.dataset.stage = String(index);
    node.tabIndex = 0;

    const lamp = button('chain-power', '', `Switch ${stage.label} on or off - or double-click the module`, `Switch ${stage.label} on or off`);
    keepToItself(lamp);
    lamp.addEventListener('click', () => toggleStage(index));
    register(stage.toggle, { root: lamp, update: (on) => lamp.classList.toggle('on', on === true) });

    let name;
    if (pinned) {
        name = el('span', 'chain-name', stage.short);
        name.title = PINNED_TITLE;
    } else {
        name = markMenuOpener(button('chain-name', stage.short, 'Put a different effect here'));
        keepToItself(name);
        name.addEventListener('click', (e) => {
            // The second half of a double-click: the switch, as anywhere on the block.
            if (e.detail > 1) {
                closeMenu();
                toggleStage(index);
                return;
            }
            openStagePicker(name, (instance) => replaceStage(position, instance));
        });
    }

    node.append(lamp, name);
    if (!pinned) {
        const cross = button('chain-remove', '\u00d7', `Take ${stage.label} out of the chain`, `Remove ${stage.label} from the chain`);
        keepToItself(cross);
        cross.addEventListener('click', () => removeStage(index));
        node.append(cross);
    }
    node.append(el('div', 'chain-kind', STAGE_KINDS[stage.kind]));

    node.addEventListener('dblclick', (e) => {
        e.preventDefault();
        toggleStage(index);
    });
    node.addEventListener('keydown', (e) => {
        if (e.target !== node || (e.key !== 'Enter' && e.key !== ' ')) return;
        e.preventDefault();
        selectStage(index);
    });
    node.addEventListener('contextmenu', (e) => {
        e.preventDefault();
        const at = { left: e.clientX, right: e.clientX, top: e.clientY, bottom: e.clientY, width: 0, height: 0 };
        openStageMenu(at, index, position);
    });
    installBlockDrag(node, index);
    return node;
}

function insertionPoint(position) {
    const node = markMenuOpener(button('chain-insert', '\u2193', 'Put an effect here', `Insert an effect at position ${position + 1}`));
    node.addEventListener('click', () => openStagePicker(node, (instance) => addStage(instance, position)));
    return node;
}

function appendButton() {
    const text = 'Add an effect to the end of the chain';
    const node = markMenuOpener(button('chain-append', '+', text, text));
    node.addEventListener('click', () => openStagePicker(node, (instance) => addStage(instance, chainOrder.length)));
    return node;
}

// ---------------------------------------------------------------------------
// Chain edits. Each that changes the order ends by sending the whole chain and
// rendering, in that order; a refused edit sends nothing.

export function addStage(index, at) {
    const next = chainWithAdded(chainOrder, index, at); // refused: −1 or already in
    if (!next) return false;
    setChainOrder(next);
    pushChain();
    renderChain();
    selectStage(index);
    return true;
}

export function removeStage(index) {
    const next = chainWithRemoved(chainOrder, index); // refused: EQ 1 or not in
    if (!next) return false;
    setChainOrder(next);
    if (index === selectedStage) selectStage(next[0]);
    pushChain();
    renderChain();
    return true;
}

export function replaceStage(position, index) {
    const next = chainWithReplaced(chainOrder, position, index); // refused: −1, already in, first place, past the end
    if (!next) return false;
    setChainOrder(next);
    pushChain();
    renderChain();
    selectStage(index);
    return true;
}

/** The selection does not change; a drop at the block's own place still sends the chain. */
export function moveStage(index, before) {
    const next = chainWithMoved(chainOrder, index, before); // refused: EQ 1 or not in
    if (!next) return false;
    setChainOrder(next);
    pushChain();
    renderChain();
    return true;
}

/** Switches a stage in or out; the chain itself is unchanged and not sent. */
export function toggleStage(index) {
    const id = STAGES[index].toggle;
    setValue(id, values[id] !== true);
}

// ---------------------------------------------------------------------------
// Menus

/** The picker of kinds; `choose` gets the chosen kind's first free instance. */
export function openStagePicker(anchor, choose) {
    return openMenu(
        anchor,
        STAGE_TYPES.map(({ kind, text }) => {
            const full = firstFreeOfKind(kind) < 0;
            return {
                text,
                disabled: full,
                title: full ? `Every ${text} is already in the chain` : undefined,
                action: () => choose(firstFreeOfKind(kind)),
            };
        })
    );
}

/** The block's own menu, opened by a right click at the pointer. */
export function openStageMenu(anchor, index, position) {
    const stage = STAGES[index];
    const pinned = index === PINNED_STAGE;
    return openMenu(anchor, [
        { text: `Edit ${stage.short}`, action: () => selectStage(index) },
        { text: values[stage.toggle] === true ? 'Bypass FX' : 'Enable FX', action: () => toggleStage(index) },
        {
            text: 'Replace FX\u2026',
            disabled: pinned,
            title: pinned ? PINNED_MENU_TITLE : undefined,
            action: () => openStagePicker(anchor, (instance) => replaceStage(position, instance)),
        },
        { text: 'Delete FX', danger: true, disabled: pinned, title: pinned ? PINNED_MENU_TITLE : undefined, action: () => removeStage(index) },
    ]);
}

// ---------------------------------------------------------------------------
// Dragging a block. The pointer is captured on the pressed block itself: the
// plug-in's web view never starts a native drag and delivers no moves to a
// capture taken on an ancestor.

let dragState = null;

function blocks() {
    return column ? [...column.querySelectorAll('.chain-stage')] : [];
}

/** The chain position a block dropped at this height on screen would take. */
export function dropIndexFor(clientY) {
    return dropIndexAmong(
        blocks().map((b) => {
            const r = b.getBoundingClientRect();
            return r.top + r.height / 2;
        }),
        clientY
    );
}

/** A line rather than a gap, so nothing shuffles while the user decides. */
export function showDropMarker(index) {
    const all = blocks();
    all.forEach((b, i) => {
        b.classList.toggle('drop-before', index !== null && i === index && index < all.length);
        b.classList.toggle('drop-after', index !== null && index >= all.length && i === all.length - 1);
    });
}

function installBlockDrag(node, index) {
    node.addEventListener('pointerdown', (e) => {
        if (e.button !== 0) return;
        dragState = { stage: index, node, startY: e.clientY, lastY: e.clientY, dragging: false, pointerId: e.pointerId };
        try {
            node.setPointerCapture(e.pointerId);
        } catch {
            // refused by the web view: the gesture goes on without capture
        }
        // The press's default action stays: cancelling it stops the moves
        // that follow from arriving in the plug-in's web view.
    });

    node.addEventListener('pointermove', (e) => {
        if (!dragState || dragState.node !== node) return;
        dragState.lastY = e.clientY;
        if (!dragState.dragging) {
            // EQ 1 never moves: its press stays a click however far it goes.
            if (index === PINNED_STAGE || Math.abs(e.clientY - dragState.startY) < DRAG_THRESHOLD) return;
            dragState.dragging = true;
            node.classList.add('dragging');
            if (!edgeFrame) edgeFrame = requestAnimationFrame(scrollAtEdges);
        }
        showDropMarker(dropIndexFor(e.clientY));
    });

    node.addEventListener('pointerup', (e) => {
        if (!dragState || dragState.node !== node) return;
        const { dragging } = dragState;
        endDrag(e.pointerId);
        const target = dropIndexFor(e.clientY);
        showDropMarker(null);
        if (dragging) moveStage(index, target);
        else selectStage(index);
    });

    node.addEventListener('pointercancel', (e) => {
        if (!dragState || dragState.node !== node) return;
        endDrag(e.pointerId);
        showDropMarker(null);
    });
}

function endDrag(pointerId) {
    const { node } = dragState;
    dragState = null;
    node.classList.remove('dragging');
    try {
        if (node.hasPointerCapture(pointerId)) node.releasePointerCapture(pointerId);
    } catch {
        // nothing was captured
    }
}

// Held near an edge of the column, a dragged block scrolls the rack.
let edgeFrame = 0;

function scrollAtEdges() {
    edgeFrame = 0;
    if (!dragState?.dragging || !column) return;
    const rect = column.getBoundingClientRect();
    const zone = EDGE_ZONE * stageScale();
    let step = 0;
    if (dragState.lastY < rect.top + zone) step = -EDGE_SCROLL_STEP;
    else if (dragState.lastY > rect.bottom - zone) step = EDGE_SCROLL_STEP;
    if (step !== 0) {
        const before = column.scrollTop;
        column.scrollTop += step;
        if (column.scrollTop !== before) showDropMarker(dropIndexFor(dragState.lastY));
    }
    edgeFrame = requestAnimationFrame(scrollAtEdges);
}

// ---------------------------------------------------------------------------
// The drawn scrollbar. The system bar fades away and hides that the rack
// runs on, so the page draws one, shown exactly when there is somewhere to
// scroll to.

export function refreshChainScrollbar() {
    if (!column) return;
    const geometry = scrollbarGeometry(column.clientHeight, column.scrollHeight, column.scrollTop);
    bar.classList.toggle('visible', geometry.visible);
    if (!geometry.visible) return;
    thumb.style.height = geometry.height;
    thumb.style.top = geometry.top;
}

function installThumbDrag() {
    let held = null;
    thumb.addEventListener('pointerdown', (e) => {
        if (e.button !== 0) return;
        held = { offset: e.clientY - thumb.getBoundingClientRect().top };
        thumb.classList.add('held');
        try {
            thumb.setPointerCapture(e.pointerId);
        } catch {
            // refused by the web view: the gesture goes on without capture
        }
    });
    thumb.addEventListener('pointermove', (e) => {
        if (!held) return;
        const barRect = bar.getBoundingClientRect();
        const travel = Math.max(1, barRect.height - thumb.getBoundingClientRect().height);
        const position = Math.min(1, Math.max(0, (e.clientY - held.offset - barRect.top) / travel));
        column.scrollTop = position * (column.scrollHeight - column.clientHeight);
        refreshChainScrollbar();
    });
    const release = (e) => {
        if (!held) return;
        held = null;
        thumb.classList.remove('held');
        try {
            if (thumb.hasPointerCapture(e.pointerId)) thumb.releasePointerCapture(e.pointerId);
        } catch {
            // nothing was captured
        }
    };
    thumb.addEventListener('pointerup', release);
    thumb.addEventListener('pointercancel', release);
    thumb.addEventListener('lostpointercapture', release);
}

// ---------------------------------------------------------------------------
// Keeping the selection in view, at any window scale: overhangs are measured
// on screen and turned into layout pixels before they move the scroll offset.

export function showSelectedStage() {
    if (!column) return;
    const selected = column.querySelector(`.chain-stage[data-stage="${selectedStage}"]`);
    if (!selected) return;
    const by = scrollToReveal(column.getBoundingClientRect(), selected.getBoundingClientRect(), stageScale());
    if (by !== 0) column.scrollTop += by;
    refreshChainScrollbar();
}
