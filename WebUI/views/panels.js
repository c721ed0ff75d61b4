// The panels under the display: the selected stage's panel, rebuilt on every
// selection, and the output panel, which never changes. Each kind has its own
// arrangement; an EQ shows one band at a time in its band strip.

import {
    STAGES,
    NUM_EQ_BANDS,
    eqId,
    eqBandId,
    distId,
    shaperId,
    reverbId,
    phaserId,
    flangerId,
    filterId,
    clipId,
} from '../juce-bridge.js';
import { PINNED_STAGE } from '../data/stages.js';
import { register, pruneDetachedControls, selectedStage } from '../core/state.js';
import { setValue } from '../core/store.js';
import { refreshConditionalStates } from '../core/conditional.js';
import { selectedBand, chooseBand, removeBand, bandIsOn } from '../core/bands.js';
import {
    el,
    panel,
    row,
    knobs,
    createKnob,
    createCombo,
    createSelect,
    createToggle,
    createSectionSwitch,
    labelledControl,
    actionButton,
} from '../kit/controls.js';

// The EQ whose bands the easy view's knobs move, and the two bands they move.
const LINKED_EQ = STAGES[PINNED_STAGE].eq;
const LINKED_BAND = 2;
const LINKED_TWIN = 3;

// ---------------------------------------------------------------------------
// Building blocks

/** A knob with the panel's own caption instead of the table's. */
const knob = (id, label, options = {}) => createKnob(id, { label, ...options });

/** A caption over controls, as the first item of a group. */
function groupHead(caption, ...controls) {
    return row(controls.length ? 'cut-head' : 'cut-head caption-only', labelledControl(caption, ...controls));
}

/** A run of controls set apart from the next by a rule. */
const group = (...children) => row('cut-group', ...children);

function cutGroup(stage, which) {
    const caption = which === 'hp' ? 'High-pass' : 'Low-pass';
    return group(
        groupHead(caption, createSectionSwitch(eqId(stage, `${which}_on`))),
        knob(eqId(stage, `${which}_freq`), which === 'hp' ? 'HP' : 'LP'),
        createCombo(eqId(stage, `${which}_slope`), { label: 'Slope dB/oct', compact: true, className: 'slope-options' })
    );
}

// ---------------------------------------------------------------------------
// The EQ's band strip: one set of controls pointing at the selected band.

function bandChip(stage, band) {
    const chip = el('button', `band-chip band-${band}`);
    chip.type = 'button';
    chip.dataset.band = String(band);
    chip.setAttribute('aria-label', `Band ${band}`);
    chip.append(el('span', 'band-dot'), el('span', 'band-number', String(band)));
    chip.addEventListener('click', () => {
        // A band that is out comes back in: the third way to add one, next
        // to the curve and the keyboard.
        if (!bandIsOn(stage, band)) setValue(eqBandId(stage, band, 'on'), true);
        chooseBand(stage, band);
        refreshBandChips();
    });
    return chip;
}

function linkedTrio() {
    const linked = (suffix, label) =>
        knob(eqBandId(LINKED_EQ, LINKED_BAND, suffix), label, { mirrors: [eqBandId(LINKED_EQ, LINKED_TWIN, suffix)] });
    const trio = labelledControl('Bands 2 + 3', linked('freq', 'Freq'), linked('q', 'Q'), linked('gain', 'Gain'));
    trio.classList.add('linked-group');
    return trio;
}

export function bandStrip(stage) {
    const band = selectedBand(stage);
    const id = (suffix) => eqBandId(stage, band, suffix);
    const strip = el('div', 'band-strip');
    strip.dataset.stage = String(stage);
    strip.dataset.band = String(band);

    const chips = [];
    for (let b = 1; b <= NUM_EQ_BANDS; b++) chips.push(bandChip(stage, b));
    const chipRow = labelledControl('Band', ...chips);
    chipRow.classList.add('band-chips');

    const own = [createSelect(id('type'), { label: 'Type' }), knob(id('freq'), 'Freq'), knob(id('gain'), 'Gain'), knob(id('q'), 'Q')];
    for (const control of own) control.classList.add('band-control');

    const remove = actionButton('Remove', () => {
        removeBand(stage, selectedBand(stage));
        refreshBandChips();
    });
    remove.classList.add('band-remove');
    remove.title = 'Take this band out of the EQ';

    strip.append(chipRow, ...own, remove);
    // The divider and the trio wrap together.
    if (stage === LINKED_EQ) strip.append(row('linked-wrap', el('div', 'strip-divider'), linkedTrio()));

    // The strip follows the selected band's switch wherever it is moved from:
    // a chip, the display, a preset or the host.
    register(id('on'), {
        root: strip,
        update: (on) => {
            strip.classList.toggle('band-off', on !== true);
            remove.disabled = on !== true;
        },
    });
    return strip;
}

// ---------------------------------------------------------------------------
// Rules between things on one line. Long rows wrap at the design width; a
// group (or the linked trio) that wraps to the start of a line has nothing
// before it to be set apart from, so its rule is folded away. Folding keeps
// the item's footprint (the stylesheet moves the rule's room from its left to
// its right), so it never changes where the lines break.

const RULED = '.cut-group + .cut-group, .linked-wrap';

function markLineStarts(root) {
    const items = [...root.querySelectorAll(RULED)];
    for (const item of items) item.classList.remove('line-start');
    for (const item of items) {
        const before = item.previousElementSibling;
        const box = item.getBoundingClientRect();
        if (!before || box.width === 0) continue;
        item.classList.toggle('line-start', box.top >= before.getBoundingClientRect().bottom);
    }
}

/** Settled whenever the panel takes a new width: it may be built while the easy view hides it. */
function watchLineStarts(built) {
    let width = -1;
    new ResizeObserver((entries) => {
        const now = entries[0].contentRect.width;
        if (now === width) return;
        width = now;
        markLineStarts(built);
    }).observe(built);
}

// ---------------------------------------------------------------------------
// One panel per kind

function eqPanel(stage) {
    const s = stage.eq;
    return [
        row('knob-row', cutGroup(s, 'hp'), cutGroup(s, 'lp'), knob(eqId(s, 'res'), 'Resonance'), knob(eqId(s, 'out'), 'Stage Out')),
        bandStrip(s),
    ];
}

function distortionPanel(stage) {
    const id = (suffix) => distId(stage.ds, suffix);
    return [
        createCombo(id('type'), { label: 'Shape', className: 'shape-options' }),
        knobs(id('drive'), id('bias'), id('tone'), id('mix'), id('out')),
    ];
}

function shaperPanel(stage) {
    const id = (suffix) => shaperId(stage.ws, suffix);
    return [
        createCombo(id('type'), { label: 'Shape', className: 'shape-options' }),
        knobs(id('amount'), id('harmonics'), id('symmetry'), id('mix'), id('out')),
    ];
}

// In the order of the signal path: what feeds the circuit, what shapes the
// clipping (the display's three handles, here so a value can be typed), and
// what happens to the result on the way out.
function clipPanel(stage) {
    const id = (suffix) => clipId(stage.cl, suffix);
    const k = (suffix) => createKnob(id(suffix));
    return [
        row(
            'knob-row',
            group(groupHead('Into the circuit'), k('input'), k('drive')),
            group(groupHead('The clip circuit'), k('tone'), k('symmetry'), k('clipfilter'), k('mix')),
            group(groupHead('On the way out'), k('shelffreq'), k('shelfgain'), k('lpfilter'), k('output'))
        ),
    ];
}

// The circuit's own settings first, then the two ways its cutoff moves by itself.
function filterPanel(stage) {
    const id = (suffix) => filterId(stage.ft, suffix);
    const k = (suffix) => createKnob(id(suffix));
    return [
        row(
            'knob-row',
            group(
                row('cut-head', createCombo(id('type'), { label: 'Type' })),
                k('cutoff'),
                k('resonance'),
                k('drive'),
                createCombo(id('slope'), { label: 'Slope dB/oct', compact: true, className: 'slope-options' })
            ),
            group(groupHead('Followed by the kick'), k('envamount'), k('envattack'), k('envrelease')),
            group(groupHead('Swept'), k('lforate'), k('lfodepth'), k('mix'))
        ),
    ];
}

function reverbPanel(stage) {
    const id = (suffix) => reverbId(stage.rv, suffix);
    return [
        knobs(id('size'), id('decay'), id('damp'), id('diffusion'), id('predelay')),
        knobs(id('modrate'), id('moddepth'), id('width'), id('lowcut'), id('highcut'), id('mix')),
    ];
}

function phaserPanel(stage) {
    const id = (suffix) => phaserId(stage.ph, suffix);
    return [
        createCombo(id('stages'), { label: 'Stages' }),
        knobs(id('rate'), id('depth'), id('feedback'), id('centre'), id('spread'), id('mix')),
    ];
}

function flangerPanel(stage) {
    const id = (suffix) => flangerId(stage.fl, suffix);
    return [knobs(id('rate'), id('depth'), id('delay'), id('feedback'), id('spread'), id('mix'))];
}

const PANEL_CONTENTS = {
    eq: eqPanel,
    dist: distortionPanel,
    shaper: shaperPanel,
    clip: clipPanel,
    filter: filterPanel,
    reverb: reverbPanel,
    phaser: phaserPanel,
    flanger: flangerPanel,
};

/** The panel of a catalogue position, chosen by its kind. */
export function stagePanelFor(index) {
    const stage = STAGES[index] ?? STAGES[PINNED_STAGE];
    const built = panel(stage.label, stage.toggle, ...PANEL_CONTENTS[stage.kind](stage));
    built.classList.add('stage-panel', `stage-panel-${stage.kind}`);
    built.dataset.stage = String(STAGES[index] ? index : PINNED_STAGE);
    watchLineStarts(built);
    return built;
}

/** Puts the selected stage's panel in place of the previous one, or first in the grid. */
export function buildStagePanel() {
    const grid = document.getElementById('grid');
    const fresh = stagePanelFor(selectedStage);
    const previous = grid.querySelector(':scope > .stage-panel');
    if (previous) previous.replaceWith(fresh);
    else grid.prepend(fresh);
    pruneDetachedControls();
}

/** The whole chain's panel: it applies to everything and never changes with the selection. */
export function globalPanel() {
    const output = panel(
        'Output',
        null,
        knobs('inputGain', 'dryWet', 'outputGain', 'ceiling'),
        createCombo('oversample', { label: 'Oversampling' }),
        row('toggle-row', createToggle('autoGain', 'Auto Gain'))
    );
    output.classList.add('output-panel');
    return output;
}

// ---------------------------------------------------------------------------
// The band strip on screen

/** The EQ number of the selected stage, or 0 when it is not an EQ. */
function selectedEq() {
    const stage = STAGES[selectedStage];
    return stage?.kind === 'eq' ? stage.eq : 0;
}

/** The strip on screen when it belongs to this EQ, else null. */
function stripOf(stage) {
    const strip = document.querySelector('#grid > .stage-panel .band-strip');
    return stage && strip?.dataset.stage === String(stage) ? strip : null;
}

/** Rebuilt, not patched, when the selected band changes. */
export function rebuildBandStrip() {
    const stage = selectedEq();
    const current = stripOf(stage);
    if (!current) return;
    const fresh = bandStrip(stage);
    current.replaceWith(fresh);
    markLineStarts(fresh);
    pruneDetachedControls();
    refreshConditionalStates();
}

/** Each chip's on and selected marks, from the selected EQ's bands. */
export function refreshBandChips() {
    const stage = selectedEq();
    const strip = stripOf(stage);
    if (!strip) return;
    const chosen = selectedBand(stage);
    for (const chip of strip.querySelectorAll('.band-chip')) {
        const band = Number(chip.dataset.band);
        chip.classList.toggle('on', bandIsOn(stage, band));
        chip.classList.toggle('selected', band === chosen);
    }
}
