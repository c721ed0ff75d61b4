// The control kit: knob, segmented choice, drop-down, toggle and section
// switch, and the builders that lay them out in panels and rows. Every
// control is bound to one identifier, shows the store's value and changes it
// only through setValue.

import { COMBO_CHOICES } from '../juce-bridge.js';
import { PARAMS, COMBO_LABELS, TOGGLE_LABELS, toNorm, fromNorm } from '../data/params.js';
import { formatValue, parseTypedValue } from '../data/format.js';
import { values, register } from '../core/state.js';
import { setValue } from '../core/store.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

const DRAG_PER_PIXEL = 0.006;
const FINE_DRAG_PER_PIXEL = 0.0015;
const WHEEL_STEP = 0.01;
const FINE_WHEEL_STEP = 0.002;

// The dial's drawing: a 64 × 64 box, arcs of radius 29 about its centre, the
// scale running clockwise from 225 degrees (lower left) to 495 (lower right).
const DIAL_CENTRE = 32;
const DIAL_RADIUS = 29;
const SCALE_START = 225;
const SCALE_SWEEP = 270;

export function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

const clamp01 = (x) => Math.min(1, Math.max(0, x));

function pointAt(degrees) {
    const r = ((degrees - 90) * Math.PI) / 180;
    return `${(DIAL_CENTRE + DIAL_RADIUS * Math.cos(r)).toFixed(2)} ${(DIAL_CENTRE + DIAL_RADIUS * Math.sin(r)).toFixed(2)}`;
}

/** The path of a clockwise arc from angle a to angle b, in degrees from twelve o'clock. */
export function arcPath(a, b) {
    const large = b - a > 180 ? 1 : 0;
    return `M ${pointAt(a)} A ${DIAL_RADIUS} ${DIAL_RADIUS} 0 ${large} 1 ${pointAt(b)}`;
}

function sameRange(a, b) {
    return a.min === b.min && a.max === b.max && a.skew === b.skew;
}

// ---------------------------------------------------------------------------
// Knob

export function createKnob(id, options = {}) {
    const param = PARAMS[id];
    const { label, big = false, format } = options;
    const mirrors = (options.mirrors ?? []).filter((other) => {
        const otherParam = PARAMS[other];
        if (otherParam && sameRange(param, otherParam)) return true;
        console.warn('knob ' + id + ' cannot mirror ' + other + ': different range');
        return false;
    });

    const root = el('div', big ? 'knob big' : 'knob');
    root.dataset.param = id;

    const dial = el('div', 'knob-dial');
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 64 64');
    const track = document.createElementNS(SVG_NS, 'path');
    track.setAttribute('class', 'knob-track');
    track.setAttribute('d', arcPath(SCALE_START, SCALE_START + SCALE_SWEEP));
    const arc = document.createElementNS(SVG_NS, 'path');
    arc.setAttribute('class', 'knob-value');
    svg.append(track, arc);
    dial.append(svg, el('div', 'knob-face'), el('div', 'knob-indicator'));

    const wrap = el('div', 'knob-readout-wrap');
    const readout = el('div', 'knob-readout');
    const input = el('input', 'knob-input');
    input.type = 'text';
    input.spellcheck = false;
    input.setAttribute('autocomplete', 'off');
    wrap.append(readout, input);

    root.append(dial, wrap, el('div', 'knob-label', label ?? param.label));

    // A bipolar scale (a gain, a bias) grows its arc out of the value 0.
    const origin = param.min < 0 && param.max > 0 ? SCALE_START + SCALE_SWEEP * toNorm(param, 0) : SCALE_START;

    function update(value) {
        const angle = SCALE_START + SCALE_SWEEP * toNorm(param, value);
        const from = Math.min(origin, angle);
        const to = Math.max(origin, angle);
        const d = to - from < 0.01 ? '' : arcPath(from, to);
        if (arc.getAttribute('d') !== d) arc.setAttribute('d', d);
        dial.style.setProperty('--rot', `${(angle - 360).toFixed(2)}deg`);
        const text = format ? format(value) : formatValue(param, value);
        if (readout.textContent !== text) readout.textContent = text;
    }

    const current = () => values[id] ?? param.def;

    function commit(value) {
        setValue(id, value);
        for (const other of mirrors) setValue(other, value);
    }

    const turnBy = (delta) => commit(fromNorm(param, clamp01(toNorm(param, current()) + delta)));

    // Turning
    let dragging = false;
    let lastY = 0;

    root.addEventListener('pointerdown', (e) => {
        if (e.button !== 0 || wrap.contains(e.target)) return;
        dragging = true;
        lastY = e.clientY;
        try {
            root.setPointerCapture(e.pointerId);
        } catch {
            // refused by the web view: the gesture goes on without capture
        }
        // The press's default action stays: cancelling it stops the moves
        // that follow from arriving in the plug-in's web view.
        root.classList.add('active');
    });

    root.addEventListener('pointermove', (e) => {
        if (!dragging) return;
        // Screen pixels, whatever the stage's scale.
        const delta = (lastY - e.clientY) * (e.shiftKey ? FINE_DRAG_PER_PIXEL : DRAG_PER_PIXEL);
        lastY = e.clientY;
        if (delta !== 0) turnBy(delta);
    });

    const endDrag = (e) => {
        if (!dragging) return;
        dragging = false;
        try {
            root.releasePointerCapture(e.pointerId);
        } catch {
            // nothing was captured
        }
        root.classList.remove('active');
    };
    root.addEventListener('pointerup', endDrag);
    root.addEventListener('pointercancel', endDrag);

    root.addEventListener('dblclick', (e) => {
        if (wrap.contains(e.target)) return;
        commit(param.def);
    });

    root.addEventListener(
        'wheel',
        (e) => {
            e.preventDefault();
            const step = e.shiftKey ? FINE_WHEEL_STEP : WHEEL_STEP;
            turnBy(e.deltaY > 0 ? -step : step);
        },
        { passive: false }
    );

    // Typing
    let editing = false;

    function endEditing(commitTyped) {
        if (!editing) return;
        editing = false;
        if (commitTyped) {
            const typed = parseTypedValue(param, input.value);
            if (typed !== null) commit(typed);
        }
        root.classList.remove('editing');
        update(current());
    }

    readout.addEventListener('click', () => {
        if (editing) return;
        editing = true;
        root.classList.add('editing');
        input.value = String(Math.round(current() * 1000) / 1000);
        input.focus();
        input.select();
    });

    input.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter' || e.key === 'Tab') {
            e.preventDefault();
            endEditing(true);
        } else if (e.key === 'Escape') {
            e.preventDefault();
            endEditing(false);
        }
    });
    input.addEventListener('keyup', (e) => e.stopPropagation());
    input.addEventListener('keypress', (e) => e.stopPropagation());
    input.addEventListener('blur', () => endEditing(true));

    register(id, { root, update });
    return root;
}

// ---------------------------------------------------------------------------
// Choices, toggles and switches

function captionFor(id, label) {
    return el('div', 'combo-label', label ?? COMBO_LABELS[id] ?? id);
}

export function createCombo(id, options = {}) {
    const { label, className, compact = false } = options;
    const root = el('div', className ? `combo ${className}` : 'combo');
    root.dataset.param = id;

    const row = el('div', 'combo-options');
    const buttons = COMBO_CHOICES.get(id).map((text, index) => {
        const button = el('button', 'toggle', compact ? text.split(' ')[0] : text);
        button.type = 'button';
        button.addEventListener('click', () => setValue(id, index));
        return button;
    });
    row.append(...buttons);
    root.append(captionFor(id, label), row);

    register(id, {
        root,
        update: (value) => buttons.forEach((b, index) => b.classList.toggle('on', index === value)),
    });
    return root;
}

export function createSelect(id, options = {}) {
    const root = el('div', 'combo');
    root.dataset.param = id;
    const select = el('select', 'field');
    COMBO_CHOICES.get(id).forEach((text, index) => {
        const option = el('option', '', text);
        option.value = String(index);
        select.append(option);
    });
    select.addEventListener('change', () => setValue(id, Number(select.value)));
    root.append(captionFor(id, options.label), select);

    register(id, {
        root,
        update: (value) => {
            if (select.value !== String(value)) select.value = String(value);
        },
    });
    return root;
}

function bindSwitch(id, button) {
    button.type = 'button';
    button.dataset.param = id;
    register(id, { root: button, update: (value) => button.classList.toggle('on', Boolean(value)) });
}

export function createToggle(id, text) {
    const button = el('button', 'toggle', text ?? TOGGLE_LABELS[id] ?? id);
    button.addEventListener('click', () => setValue(id, !values[id]));
    bindSwitch(id, button);
    return button;
}

export function createSectionSwitch(id) {
    const button = el('button', 'section-switch');
    button.setAttribute('aria-label', TOGGLE_LABELS[id] ?? id);
    button.addEventListener('click', (e) => {
        e.stopPropagation();
        setValue(id, !values[id]);
    });
    bindSwitch(id, button);
    return button;
}

// ---------------------------------------------------------------------------
// Builders

export function panel(title, switchId, ...children) {
    const section = el('section', 'panel');
    const head = el('div', 'panel-head');
    head.append(el('span', 'panel-title', title));
    if (switchId) {
        section.dataset.section = switchId;
        head.append(createSectionSwitch(switchId));
    }
    const body = el('div', 'panel-body');
    body.append(...children);
    section.append(head, body);
    return section;
}

export function row(className, ...children) {
    const node = el('div', className);
    node.append(...children);
    return node;
}

export function knobs(...ids) {
    return row('knob-row', ...ids.map((id) => createKnob(id)));
}

/** A caption over controls that are not a choice. */
export function labelledControl(text, ...children) {
    const root = el('div', 'combo');
    root.append(el('div', 'combo-label', text), row('combo-options', ...children));
    return root;
}

export function actionButton(text, onClick, parent) {
    const button = el('button', 'action', text);
    button.type = 'button';
    button.addEventListener('click', onClick);
    if (parent) parent.append(button);
    return button;
}
