// Menus that float over the panels: one open at a time, placed in the stage's
// own coordinates (the interface is zoomed as a whole), opening upward when
// there is no room below, and closing on Escape or on any press outside.
// Outside presses are watched in the capture phase, so a control that keeps
// its own presses to itself (a knob's readout) still closes a menu.

import { design, stageElement } from '../core/scale.js';
import { el } from './controls.js';

// Elements that open a menu of their own: a press on one leaves the open menu
// alone, and its click then replaces it.
const OPENER_ATTRIBUTE = 'data-menu-opener';

export function markMenuOpener(element) {
    element.setAttribute(OPENER_ATTRIBUTE, '');
    return element;
}

/**
 * Calls `onOutside` for every press that lands outside `root` (and outside
 * any menu opener); answers the function that stops watching.
 */
export function onOutsidePress(root, onOutside, { ignoreOpeners = false } = {}) {
    const listener = (e) => {
        const target = e.target instanceof Element ? e.target : null;
        if (target && root.contains(target)) return;
        if (ignoreOpeners && target?.closest(`[${OPENER_ATTRIBUTE}]`)) return;
        onOutside(e);
    };
    document.addEventListener('pointerdown', listener, true);
    return () => document.removeEventListener('pointerdown', listener, true);
}

let openMenuState = null;

export function isMenuOpen() {
    return openMenuState !== null;
}

export function closeMenu() {
    if (!openMenuState) return;
    const { menu, stopWatching } = openMenuState;
    openMenuState = null;
    stopWatching();
    menu.remove();
}

const MENU_MARGIN = 4;
const EDGE_ROOM = 10;

/**
 * Places a menu under its anchor (an element, or a rectangle on screen) in
 * design coordinates; a menu that would run off the bottom opens upward.
 */
export function placeMenu(menu, anchor) {
    const stage = stageElement();
    const stageRect = stage.getBoundingClientRect();
    const scale = stageRect.width / design.width || 1;
    const rect = anchor instanceof Element ? anchor.getBoundingClientRect() : anchor;

    if (menu.parentElement !== stage) stage.append(menu);
    const measured = menu.getBoundingClientRect();
    const width = measured.width / scale;
    const height = measured.height / scale;

    let left = (rect.left - stageRect.left) / scale;
    let top = (rect.bottom - stageRect.top) / scale + MENU_MARGIN;
    left = Math.max(MENU_MARGIN, Math.min(left, design.width - width - EDGE_ROOM));
    if (top + height > design.height - EDGE_ROOM)
        top = Math.max(MENU_MARGIN, (rect.top - stageRect.top) / scale - height - MENU_MARGIN);

    menu.style.left = `${Math.round(left)}px`;
    menu.style.top = `${Math.round(top)}px`;
}

/**
 * Opens a menu of items { text, action, disabled, title, danger } at an
 * anchor, closing any other first. Answers the menu element.
 */
export function openMenu(anchor, items) {
    closeMenu();
    const menu = el('div', 'stage-picker');
    menu.setAttribute('role', 'menu');
    for (const item of items) {
        const button = el('button', item.danger ? 'stage-picker-item danger' : 'stage-picker-item', item.text);
        button.type = 'button';
        button.setAttribute('role', 'menuitem');
        if (item.disabled) button.disabled = true;
        if (item.title) button.title = item.title;
        button.addEventListener('click', (e) => {
            e.stopPropagation();
            closeMenu();
            if (!item.disabled) item.action?.();
        });
        menu.append(button);
    }
    placeMenu(menu, anchor);

    const stopPress = onOutsidePress(menu, closeMenu, { ignoreOpeners: true });
    const onKey = (e) => {
        if (e.key === 'Escape') closeMenu();
    };
    document.addEventListener('keydown', onKey, true);
    openMenuState = {
        menu,
        stopWatching: () => {
            stopPress();
            document.removeEventListener('keydown', onKey, true);
        },
    };
    return menu;
}
