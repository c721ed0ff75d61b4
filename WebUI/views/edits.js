// The header's edit controls: undo and redo (buttons and keys), and the A/B
// comparison. The plug-in keeps the history and both settings; the page only
// asks and shows where they stand. Parameters come back through the relays
// like any change the plug-in makes; the chain and the preset name come in
// the answer.

import { bridge } from '../core/state.js';
import { onEditState, takeEditState, historyKey, isTextEntry } from '../core/history.js';
import { view } from '../core/view-ops.js';
import { el, labelledControl } from '../kit/controls.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

// A hooked arrow in a 24 × 24 box, pointing left; redo draws it mirrored.
const UNDO_ARROW = 'M9 5 L3 10.5 L9 16 L9 12.6 L14 12.6 C17.1 12.6 19 14.4 19 17.2 C19 18.2 18.8 19 18.4 19.8 C20.9 18.6 22 16.4 22 14.2 C22 10.7 19.4 8.4 14.6 8.4 L9 8.4 Z';

const parts = { undo: null, redo: null, a: null, b: null, copy: null };
let shownSlot = 'A';

function arrowIcon(mirrored) {
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', UNDO_ARROW);
    if (mirrored) path.setAttribute('transform', 'translate(24 0) scale(-1 1)');
    svg.append(path);
    return svg;
}

function button(className, content, title, onClick) {
    const b = el('button', className);
    b.type = 'button';
    if (typeof content === 'string') b.textContent = content;
    else b.append(content);
    if (title) {
        b.title = title;
        b.setAttribute('aria-label', title);
    }
    b.addEventListener('click', onClick);
    return b;
}

/** An answer of undo, redo, showSlot or copySlot: where things stand, and the preset list with the chain. */
function takeAnswer(answer) {
    if (!answer || typeof answer !== 'object') return;
    takeEditState(answer);
    if (answer.presets) view.applyPresetInfo(answer.presets);
}

const ask = (call) => {
    if (!bridge) return;
    call().then(takeAnswer, () => {});
};

export const undo = () => ask(() => bridge.undo());
export const redo = () => ask(() => bridge.redo());

function showSlot(name) {
    if (!bridge) {
        // Nothing to compare without the plug-in; the switch still shows.
        renderEditState({ slot: name });
        return;
    }
    ask(() => bridge.showSlot(name));
}

const other = (slot) => (slot === 'B' ? 'A' : 'B');

/** Shows where the history and the comparison stand: { undo, redo, slot }. */
export function renderEditState(state) {
    if (!parts.undo) return;
    if (typeof state.undo === 'boolean') parts.undo.disabled = !state.undo;
    if (typeof state.redo === 'boolean') parts.redo.disabled = !state.redo;
    if (state.slot === 'A' || state.slot === 'B') shownSlot = state.slot;
    parts.a.classList.toggle('on', shownSlot === 'A');
    parts.b.classList.toggle('on', shownSlot === 'B');
    const copyText = `${shownSlot}→${other(shownSlot)}`;
    if (parts.copy.textContent !== copyText) parts.copy.textContent = copyText;
    parts.copy.title = `Copy ${shownSlot} into ${other(shownSlot)}`;
    parts.copy.setAttribute('aria-label', parts.copy.title);
    // The house sheet's second accent says which setting is sounding.
    document.documentElement.classList.toggle('slot-b', shownSlot === 'B');
}

/** "Edit" over the undo and redo buttons. */
export function createUndoButtons() {
    parts.undo = button('edit-step', arrowIcon(false), 'Undo (Ctrl+Z)', undo);
    parts.redo = button('edit-step', arrowIcon(true), 'Redo (Ctrl+Shift+Z)', redo);
    parts.undo.disabled = true;
    parts.redo.disabled = true;
    const root = labelledControl('Edit', parts.undo, parts.redo);
    root.classList.add('edit-history');
    return root;
}

/** "Compare" over A, B and the copy into the other slot. */
export function createCompare() {
    parts.a = button('toggle slot', 'A', 'Show setting A', () => showSlot('A'));
    parts.b = button('toggle slot', 'B', 'Show setting B', () => showSlot('B'));
    parts.copy = button('slot-copy', '', '', () => ask(() => bridge.copySlot()));
    const root = labelledControl('Compare', parts.a, parts.b, parts.copy);
    root.classList.add('compare');
    onEditState(renderEditState);
    renderEditState({ slot: 'A' });
    return root;
}

/**
 * Ctrl+Z undoes and Ctrl+Shift+Z or Ctrl+Y redoes while the page has the
 * keyboard, except in a text field, where they edit the text.
 */
export function installHistoryKeys() {
    document.addEventListener('keydown', (e) => {
        const direction = historyKey(e);
        if (direction === 0 || isTextEntry(e.target)) return;
        e.preventDefault();
        if (direction < 0) undo();
        else redo();
    });
}
