// Passing messages: the toast, for something that just happened, and the
// site link such a message (or a dialog) carries. At most one toast is on
// screen; it lives in the stage, in design coordinates, like the menus.

import { bridge } from '../core/state.js';
import { stageElement } from '../core/scale.js';
import { el } from './controls.js';

export const TOAST_HOLD_MS = 5000;
// A closing toast fades for 0.35 s before it leaves the document.
const REMOVE_AFTER_MS = 400;

let current = null;

/** Takes the toast on screen away: it fades out and leaves the document. */
export function closeToast() {
    if (!current) return;
    const { toast, holdTimer } = current;
    current = null;
    clearTimeout(holdTimer);
    toast.classList.remove('visible');
    setTimeout(() => toast.remove(), REMOVE_AFTER_MS);
}

/**
 * Shows a toast in place of any other. `holdMs` 0 keeps it until it is
 * dismissed; `dismissable` lets a click anywhere on it take it away; `link`
 * is an element appended to the body. Answers the toast element.
 */
export function showToast(title, body, { holdMs = TOAST_HOLD_MS, dismissable = false, link = null } = {}) {
    if (current) {
        clearTimeout(current.holdTimer);
        current.toast.remove();
        current = null;
    }

    const toast = el('div', 'toast');
    toast.id = 'toast';
    toast.setAttribute('role', 'status');
    const text = el('div', 'toast-body', body ?? '');
    if (link) text.append(link);
    toast.append(el('div', 'toast-title', title ?? ''), text);
    if (dismissable) {
        toast.classList.add('clickable');
        toast.append(el('div', 'toast-dismiss', 'click to dismiss'));
        toast.addEventListener('click', () => {
            if (current?.toast === toast) closeToast();
        });
    }

    stageElement().append(toast);
    const shown = { toast, holdTimer: 0 };
    current = shown;
    // A frame later, so the fade and slide have a start to run from.
    requestAnimationFrame(() => {
        if (current === shown) toast.classList.add('visible');
    });
    if (holdMs > 0)
        shown.holdTimer = setTimeout(() => {
            if (current === shown) closeToast();
        }, holdMs);
    return toast;
}

/**
 * Text that opens the maker's customer page in the user's browser. A button,
 * never a link element: following a link would navigate the plug-in's own
 * interface away inside its web view.
 */
export function siteLink(text) {
    const button = el('button', 'site-link', text);
    button.type = 'button';
    button.addEventListener('click', (e) => {
        e.stopPropagation();
        if (bridge) bridge.openAccountPage().catch(() => {});
    });
    return button;
}
