// The preset bar: stepping, the display, saving, and the list of factory and
// user presets. The plug-in moves every parameter of a preset itself and the
// relays bring them back one by one; the chain is not a parameter, so it
// comes back in the answer, with the list and the current name.

import { presetRows, stepTarget, groupOf } from '../data/preset-list.js';
import { bridge } from '../core/state.js';
import { applyChainOrder, keepSelectionInChain } from '../core/chain.js';
import { el, actionButton } from '../kit/controls.js';
import { onOutsidePress } from '../kit/menu.js';
import { showToast } from '../kit/toast.js';

// The plug-in keeps at most this many characters of a name.
const NAME_LENGTH = 64;

/** The name shown and the list from the last preset list object. */
export const presetState = { current: 'Init', presets: [] };

let parts = null;

export const presetUI = {
    /** Redraws the display and rebuilds the list's entries. */
    render() {
        if (!parts) return;
        const shown = presetState.current || 'Init';
        if (parts.display.textContent !== shown) parts.display.textContent = shown;
        parts.display.title = shown;
        parts.list.replaceChildren(...presetRows(presetState.presets, presetState.current).map(rowElement));
    },
};

function rowElement(row) {
    if (row.divider !== undefined) return el('div', 'preset-divider', row.divider);

    const { entry } = row;
    const item = el('div', row.current ? 'preset-item current' : 'preset-item');
    item.dataset.group = groupOf(entry);
    const name = el('button', 'preset-name', entry.name);
    name.type = 'button';
    name.title = entry.name;
    name.addEventListener('click', () => choose(entry.name));
    item.append(name);
    if (!entry.factory) {
        const cross = el('button', 'preset-delete', '×');
        cross.type = 'button';
        cross.title = 'delete preset';
        cross.setAttribute('aria-label', `delete preset ${entry.name}`);
        cross.addEventListener('click', (e) => {
            e.stopPropagation();
            remove(entry.name);
        });
        item.append(cross);
    }
    return item;
}

// ---------------------------------------------------------------------------
// The list

const isListOpen = () => parts?.list.classList.contains('open') === true;

function openList() {
    if (!parts || isListOpen()) return;
    leaveSaving(false);
    parts.list.classList.add('open');
    parts.display.setAttribute('aria-expanded', 'true');
    // The current preset in view, somewhere in a list of eighty-odd.
    parts.list.querySelector('.preset-item.current')?.scrollIntoView({ block: 'nearest' });

    // Presses are watched in the capture phase, so a control that keeps its
    // own presses to itself (a knob's readout) still closes the list.
    const stopPresses = onOutsidePress(parts.bar, closeList);
    const onKey = (e) => {
        if (e.key === 'Escape') closeList();
    };
    document.addEventListener('keydown', onKey, true);
    parts.stopWatching = () => {
        stopPresses();
        document.removeEventListener('keydown', onKey, true);
    };
}

function closeList() {
    if (!parts || !isListOpen()) return;
    parts.list.classList.remove('open');
    parts.display.setAttribute('aria-expanded', 'false');
    parts.stopWatching?.();
    parts.stopWatching = null;
}

// ---------------------------------------------------------------------------
// Choosing, stepping, saving, deleting

function choose(name) {
    closeList();
    if (!bridge) {
        presetState.current = name;
        presetUI.render();
        return;
    }
    bridge
        .loadPreset(name)
        .then(applyPresetInfo)
        .catch(() => {});
}

function step(direction) {
    const target = stepTarget(presetState.presets, presetState.current, direction);
    if (target) choose(target.name);
}

function startSaving() {
    closeList();
    const { bar, input } = parts;
    input.value = presetState.current === 'Init' ? '' : presetState.current;
    bar.classList.add('saving');
    input.focus();
    input.select();
}

function leaveSaving(commit) {
    if (!parts?.bar.classList.contains('saving')) return;
    const name = parts.input.value.trim();
    parts.bar.classList.remove('saving');
    if (!commit || name === '') return;
    if (!bridge) {
        presetState.current = name;
        presetUI.render();
        return;
    }
    // The plug-in refuses a factory preset's name without a word; the page
    // says why nothing happened.
    const factory = presetState.presets.some((p) => p.factory && p.name === name);
    bridge
        .savePreset(name)
        .then((answer) => {
            applyPresetInfo(answer);
            if (factory) showToast('Not saved', `"${name}" is a factory preset. Save yours under another name.`);
        })
        .catch(() => {});
}

function remove(name) {
    if (!bridge) return;
    bridge
        .deletePreset(name)
        .then(applyPresetInfo)
        .catch(() => {});
}

// ---------------------------------------------------------------------------

function stepButton(text, direction, label) {
    const button = el('button', 'preset-step', text);
    button.type = 'button';
    button.setAttribute('aria-label', label);
    button.addEventListener('click', () => step(direction));
    return button;
}

export function createPresetBar() {
    const bar = el('div', 'preset-bar');

    const display = el('button', 'preset-display', 'Init');
    display.type = 'button';
    display.setAttribute('aria-haspopup', 'listbox');
    display.setAttribute('aria-expanded', 'false');
    display.addEventListener('click', () => (isListOpen() ? closeList() : openList()));

    const input = el('input', 'preset-input');
    input.type = 'text';
    input.spellcheck = false;
    input.maxLength = NAME_LENGTH;
    input.setAttribute('autocomplete', 'off');
    input.setAttribute('aria-label', 'preset name');
    input.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
            e.preventDefault();
            leaveSaving(true);
        } else if (e.key === 'Escape') {
            e.preventDefault();
            leaveSaving(false);
        }
    });
    input.addEventListener('keyup', (e) => e.stopPropagation());
    input.addEventListener('keypress', (e) => e.stopPropagation());
    input.addEventListener('blur', () => leaveSaving(false));

    const list = el('div', 'preset-list');
    list.setAttribute('role', 'listbox');

    bar.append(
        stepButton('\u2039', -1, 'previous preset'),
        display,
        input,
        stepButton('\u203A', 1, 'next preset'),
        actionButton('Save', startSaving),
        list
    );
    parts = { bar, display, input, list, stopWatching: null };
    presetUI.render();
    return bar;
}

/**
 * Takes a preset list object, from the settings answer and from every preset
 * call: the current name, the list, and the chain the preset brought.
 */
export function applyPresetInfo(info) {
    if (!info || typeof info !== 'object') return;
    presetState.current = typeof info.current === 'string' ? info.current : '';
    presetState.presets = Array.isArray(info.presets) ? info.presets.filter((p) => p && typeof p.name === 'string') : [];
    if (typeof info.chain === 'string' && info.chain !== '') {
        applyChainOrder(info.chain);
        keepSelectionInChain();
    }
    presetUI.render();
}
