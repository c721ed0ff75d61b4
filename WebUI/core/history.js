// Where one edit of the user's begins and ends, told to the plug-in, which
// keeps the history. Everything pressed, dragged or wheeled between a press
// and its release (or one wheel turn and a pause) is one step; a change made
// without a press (a typed value, a key) is a step of its own that closes
// once the task that made it is done. The plug-in is told only when a change
// actually goes out, and always before its first relay message, so a click
// that changes nothing leaves no step and a drag of a hundred moves leaves
// one.

import { bridge } from './state.js';

const WHEEL_PAUSE_MS = 400;

// Pointers held down on the page, and a wheel turning.
const pressed = new Set();
let wheelTimer = 0;
// A step told to the plug-in and not yet closed.
let stepOpen = false;
let closeQueued = false;

const listeners = [];

/** Called with the plug-in's edit state ({ undo, redo, slot }) whenever an answer brings one. */
export function onEditState(fn) {
    listeners.push(fn);
}

export function takeEditState(state) {
    if (!state || typeof state !== 'object') return;
    for (const fn of listeners) fn(state);
}

const gestureHeld = () => pressed.size > 0 || wheelTimer !== 0;

function closeStep() {
    closeQueued = false;
    if (!stepOpen || gestureHeld()) return;
    stepOpen = false;
    bridge?.endEdit().then(takeEditState, () => {});
}

/**
 * Called by setValue before a change goes out: opens a step if none is open.
 * Without a gesture held, the step closes once this task is done, so the
 * several values of one click (a band added, a knob and its mirror) stay
 * together.
 */
export function markEdit() {
    if (!bridge) return;
    if (!stepOpen) {
        stepOpen = true;
        bridge.beginEdit().catch(() => {});
    }
    if (!gestureHeld() && !closeQueued) {
        closeQueued = true;
        queueMicrotask(closeStep);
    }
}

function release(e) {
    if (!pressed.delete(e.pointerId)) return;
    closeStep();
}

/**
 * Watches presses and wheel turns on the whole page, in the capture phase so
 * that no control can keep them to itself.
 */
export function watchGestures(root = window) {
    root.addEventListener('pointerdown', (e) => pressed.add(e.pointerId), true);
    root.addEventListener('pointerup', release, true);
    root.addEventListener('pointercancel', release, true);
    root.addEventListener(
        'wheel',
        () => {
            clearTimeout(wheelTimer);
            wheelTimer = setTimeout(() => {
                wheelTimer = 0;
                closeStep();
            }, WHEEL_PAUSE_MS);
        },
        { capture: true, passive: true }
    );
}

/** Whether a key press is the page's undo (-1), redo (+1) or neither (0). */
export function historyKey(e) {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return 0;
    const key = e.key.toLowerCase();
    if (key === 'z') return e.shiftKey ? 1 : -1;
    if (key === 'y' && !e.shiftKey) return 1;
    return 0;
}

/** Text fields keep their own undo: Ctrl+Z there edits the text. */
export function isTextEntry(target) {
    if (!target || !(target instanceof Element)) return false;
    if (target.isContentEditable) return true;
    const tag = target.tagName;
    return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT';
}
