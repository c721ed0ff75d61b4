// The display panel: one picture of the selected stage, drawn on a canvas
// from the last frame and the value store, and on an EQ or a clip stage a
// place to work: nodes, cut handles, the curve, the keyboard and the clip
// circuit's three handles are taken hold of on the picture itself.
//
// Drawn about thirty times a second inside the host's process, so a draw
// allocates next to nothing: the canvas buffer changes only with the laid-out
// size, colours are the tokens' own texts set once per picture element (their
// opacity goes through globalAlpha, never through a built colour string), and
// the fonts are rebuilt only when the font token changes.

import { STAGES, NUM_EQ_BANDS, eqId, eqBandId } from '../juce-bridge.js';
import { PARAMS, toNorm, fromNorm } from '../data/params.js';
import {
    PIANO_H,
    GRID_HZ,
    LABEL_HZ,
    GRID_DB,
    LABEL_DB,
    BAND_COLOURS,
    TRANSFER_EXTENT,
    EQ_DB_RANGE,
    FIRST_KEY,
    LAST_KEY,
    TAIL_POINTS,
    SWEEP_POINTS,
    Q_WHEEL_STEP,
    Q_WHEEL_FINE_STEP,
    hzToX,
    xToHz,
    dbToY,
    yToDb,
    plotHeight,
    spectrumY,
    slotX,
    hzToNote,
    noteToHz,
    keyWidth,
    isBlackKey,
    isGainless,
    bandNodes,
    cutHandles,
    hitTestEq,
    clipHandles,
    symmetryAt,
    nearestClipHandle,
    clipInset,
    transferSquare,
    transferInput,
    tailModel,
    tailLevel,
    tailGridTimes,
    sweepModel,
    sweepReach,
    sweepY,
    readoutParts,
} from '../data/display-geometry.js';
import { frameArray } from '../data/frames.js';
import { values, frame, selectedStage } from '../core/state.js';
import { setValue } from '../core/store.js';
import { selectedBand, chooseBand, addBandAt, removeBand, firstFreeBand, bandIsOn } from '../core/bands.js';
import { panel, el } from '../kit/controls.js';

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

// 1-pixel strokes sit on pixel centres, or they smear over two.
const crisp = (v) => Math.round(v) + 0.5;

// A straight 1-pixel line on a whole pixel: a filled rectangle covers exactly
// the pixels a crisp stroke would, at a fraction of a stroke's raster cost.
const hLine = (x0, x1, y, g = ctx) => g.fillRect(x0, Math.round(y), x1 - x0, 1);
const vLine = (x, y0, y1, g = ctx) => g.fillRect(Math.round(x), Math.min(y0, y1), 1, Math.abs(y1 - y0));

const DASH = [3, 4];
const TRANSFER_GRID = [-1, 0, 1];
const SWEEP_GRID = [0.25, 0.5, 0.75];
const NO_DASH = [];
const TAU = Math.PI * 2;
const BAND_FALLBACK = '#808080';

let canvas = null;
let ctx = null;
let readout = null;
const readoutSpans = { hz: null, note: null, level: null };

// The size the last draw was laid out at, in layout pixels.
const layout = { width: 0, height: 0 };

// ---------------------------------------------------------------------------
// Tokens

let rootStyle = null;

/** A token's value from the root element, read when asked so a token change restyles the canvas. */
export function cssVar(name, fallback = '') {
    rootStyle ??= getComputedStyle(document.documentElement);
    return rootStyle.getPropertyValue(name).trim() || fallback;
}

// One object refilled at each draw; its strings are the tokens' own. Grey
// for a band colour the sheets do not define.
const pal = {
    scopeBg: '',
    grid: '',
    threshold: '',
    level: '',
    accent: '',
    accentSoft: '',
    text: '',
    textDim: '',
    bgDeep: '',
    borderLo: '',
    panelSunken: '',
    bands: BAND_COLOURS.map(() => BAND_FALLBACK),
};
const fonts = { face: null, axis: '', octave: '', sweep: '' };

// A token that is missing draws nothing rather than a colour of its own.
const token = (name) => cssVar(name, 'transparent');

function readTokens() {
    pal.scopeBg = token('--scope-bg');
    pal.grid = token('--scope-grid');
    pal.threshold = token('--scope-threshold');
    pal.level = token('--scope-level');
    pal.accent = token('--accent');
    pal.accentSoft = token('--accent-soft');
    pal.text = token('--text');
    pal.textDim = token('--text-dim');
    pal.bgDeep = token('--bg-deep');
    pal.borderLo = token('--border-lo');
    pal.panelSunken = token('--panel-sunken');
    // The house sheet alone has four data colours; bands 5 and 6 then draw grey.
    for (let i = 0; i < BAND_COLOURS.length; i++) pal.bands[i] = cssVar(BAND_COLOURS[i], BAND_FALLBACK);

    const face = cssVar('--font', 'sans-serif');
    if (face !== fonts.face) {
        fonts.face = face;
        fonts.axis = `8.5px ${face}`;
        fonts.octave = `7px ${face}`;
        fonts.sweep = `9px ${face}`;
    }
}

// ---------------------------------------------------------------------------
// Building

export function buildDisplayPanel() {
    canvas = el('canvas', 'display eq-display');
    ctx = canvas.getContext('2d');
    readout = el('div', 'display-readout');
    readoutSpans.hz = el('span', 'display-readout-hz');
    readoutSpans.note = el('span', 'display-readout-note');
    readoutSpans.level = el('span', 'display-readout-level');
    readout.append(readoutSpans.hz, readoutSpans.note, readoutSpans.level);
    readout.hidden = true;

    const wrap = el('div', 'display-wrap');
    wrap.append(canvas, readout);
    const display = panel('Display', null, wrap);
    display.id = 'display-panel';
    document.getElementById('display-panel').replaceWith(display);

    installEqEditing();
    installClipEditing();
}

/**
 * The drawing buffer is twice the laid-out size, changed only when that size
 * changes (a resize clears the canvas and costs an allocation). Answers
 * whether there is anything to draw on.
 */
function sizeCanvas() {
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    if (width < 2 || height < 2) return false;
    const bufferWidth = Math.round(width * 2);
    const bufferHeight = Math.round(height * 2);
    // Each write resets the buffer, even of the same size: only what changed is written.
    if (canvas.width !== bufferWidth) canvas.width = bufferWidth;
    if (canvas.height !== bufferHeight) canvas.height = bufferHeight;
    ctx.setTransform(2, 0, 0, 2, 0, 0);
    ctx.clearRect(0, 0, width, height);
    layout.width = width;
    layout.height = height;
    return true;
}

const INSTANCE_FIELDS = ['eq', 'ds', 'ws', 'rv', 'ph', 'fl', 'ft', 'cl'];

/** The instance number of a catalogue entry (EQ 3 → 3). */
function instanceOf(stage) {
    for (const key of INSTANCE_FIELDS) if (key in stage) return stage[key];
    return 0;
}

const stageIsOn = (stage) => values[stage.toggle] === true;

// ---------------------------------------------------------------------------
// Drawing

export function drawDisplay() {
    if (!canvas || !sizeCanvas()) return;
    const stage = STAGES[selectedStage];
    if (!stage) return;
    readTokens();
    const n = instanceOf(stage);
    const { width, height } = layout;

    switch (stage.kind) {
        case 'eq':
            drawEqPicture(width, height);
            drawEqHandles(n, width, plotHeight(height));
            drawPiano(n, width, height);
            break;
        case 'filter':
            // The keyboard's strip stays empty: a filter has no bands to tune.
            drawEqPicture(width, height);
            break;
        case 'clip':
            drawClipCircuit(stage, n, width, height);
            break;
        case 'reverb':
            drawTail(stage, n, width, height);
            break;
        case 'phaser':
        case 'flanger':
            drawSweep(stage, n, width, height);
            break;
        case 'dist':
        case 'shaper':
            drawTransfer(width, height);
            break;
    }
}

function drawEqPicture(width, height) {
    const ph = plotHeight(height);
    drawEqGrid(width, ph);
    // The spectrum and the curve keep to the plot: a curve falling below
    // −30 dB must not run into the keyboard's strip.
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, 0, width, ph);
    ctx.clip();
    drawSpectrum(frameArray(frame, 'spectrum', selectedStage), width, ph);
    drawEqCurve(frameArray(frame, 'curve', selectedStage), width, ph);
    ctx.restore();
}

// The grid and its labels change only with the size and the tokens, so they
// are drawn once into a layer of their own and copied in whole at each draw:
// text is the dearest thing a software-painted canvas draws.
const gridCache = { canvas: null, ctx: null, key: '' };

function gridLayer(width, ph) {
    const c = gridCache;
    const key = `${width} ${ph} ${pal.grid} ${pal.threshold} ${pal.textDim} ${fonts.axis}`;
    if (c.key === key) return c.canvas;
    c.canvas ??= document.createElement('canvas');
    c.ctx ??= c.canvas.getContext('2d');
    c.key = key;
    c.canvas.width = Math.round(width * 2);
    c.canvas.height = Math.round(ph * 2);
    const g = c.ctx;
    g.setTransform(2, 0, 0, 2, 0, 0);
    g.clearRect(0, 0, width, ph);

    g.fillStyle = pal.grid;
    for (const hz of GRID_HZ) vLine(hzToX(hz, width), 0, ph, g);
    for (const db of GRID_DB) hLine(0, width, dbToY(db, ph), g);
    g.fillStyle = pal.threshold;
    hLine(0, width, dbToY(0, ph), g);

    g.font = fonts.axis;
    g.fillStyle = pal.textDim;
    g.globalAlpha = 0.6;
    g.textAlign = 'left';
    for (const [hz, text] of LABEL_HZ) g.fillText(text, Math.round(hzToX(hz, width)) + 3, ph - 4);
    for (const [db, text] of LABEL_DB) g.fillText(text, 3, Math.round(dbToY(db, ph)) - 3);
    g.globalAlpha = 1;
    return c.canvas;
}

function drawEqGrid(width, ph) {
    const layer = gridLayer(width, ph);
    ctx.drawImage(layer, 0, 0, layer.width / 2, layer.height / 2);
}

/** A level, not a gain: its own scale, filled from the bottom of the plot. */
function drawSpectrum(spectrum, width, ph) {
    if (!spectrum) return;
    const count = spectrum.length;
    ctx.beginPath();
    ctx.moveTo(0, ph);
    for (let i = 0; i < count; i++) ctx.lineTo(slotX(i, count, width), spectrumY(spectrum[i], ph));
    ctx.lineTo(width, ph);
    ctx.closePath();
    ctx.fillStyle = pal.level;
    ctx.fill();
}

/** The response, and under it a fill back to 0 dB, so a boost and a cut read apart at a glance. */
function drawEqCurve(curve, width, ph) {
    if (!curve) return;
    const count = curve.length;
    ctx.beginPath();
    for (let i = 0; i < count; i++) {
        const x = slotX(i, count, width);
        const y = dbToY(curve[i], ph);
        if (i === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
    }
    ctx.lineWidth = 2;
    ctx.lineJoin = 'round';
    ctx.strokeStyle = pal.accent;
    ctx.stroke();

    const zero = dbToY(0, ph);
    ctx.lineTo(width, zero);
    ctx.lineTo(0, zero);
    ctx.closePath();
    ctx.fillStyle = pal.accentSoft;
    ctx.fill();
}

function drawEqHandles(n, width, ph) {
    ctx.fillStyle = pal.textDim;
    for (const cut of cutHandles(values, n, width, ph)) {
        ctx.globalAlpha = cut.on ? 1 : 0.3;
        ctx.beginPath();
        ctx.moveTo(cut.x, cut.y - 6);
        ctx.lineTo(cut.x + 5, cut.y + 4);
        ctx.lineTo(cut.x - 5, cut.y + 4);
        ctx.closePath();
        ctx.fill();
    }
    ctx.globalAlpha = 1;

    // The selected node last, so it stays on top of a neighbour it overlaps.
    const nodes = bandNodes(values, n, selectedBand(n), width, ph);
    for (const node of nodes) if (!node.selected) drawNode(node);
    for (const node of nodes) if (node.selected) drawNode(node);
}

function drawNode(node) {
    const colour = pal.bands[node.band - 1];
    if (node.selected) {
        ctx.globalAlpha = 0.55;
        ctx.lineWidth = 1.5;
        ctx.strokeStyle = colour;
        ctx.beginPath();
        ctx.arc(node.x, node.y, 11, 0, TAU);
        ctx.stroke();
        ctx.globalAlpha = 1;
    }
    ctx.beginPath();
    ctx.arc(node.x, node.y, node.selected ? 7 : 6, 0, TAU);
    ctx.fillStyle = colour;
    ctx.fill();
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = pal.scopeBg;
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(node.x, node.y, 2, 0, TAU);
    ctx.fillStyle = pal.scopeBg;
    ctx.fill();
}

/** Key n's left edge: keys are centred on their notes and all one width. */
const keyLeft = (note, width, slot) => hzToX(noteToHz(note), width) - slot / 2;

// The keyboard changes only with the width and the tokens, so it is drawn
// once into a strip of its own and copied in whole at each draw.
const pianoCache = { canvas: null, ctx: null, width: 0, scopeBg: '', text: '', bgDeep: '', font: '' };

function pianoStrip(width) {
    const c = pianoCache;
    if (c.width === width && c.scopeBg === pal.scopeBg && c.text === pal.text && c.bgDeep === pal.bgDeep && c.font === fonts.octave)
        return c.canvas;
    c.canvas ??= document.createElement('canvas');
    c.ctx ??= c.canvas.getContext('2d');
    Object.assign(c, { width, scopeBg: pal.scopeBg, text: pal.text, bgDeep: pal.bgDeep, font: fonts.octave });
    c.canvas.width = Math.round(width * 2);
    c.canvas.height = PIANO_H * 2;
    const g = c.ctx;
    g.setTransform(2, 0, 0, 2, 0, 0);
    const slot = keyWidth(width);

    g.fillStyle = pal.scopeBg;
    g.fillRect(0, 0, width, PIANO_H);

    // Every semitone has its own slot; the black keys stand over the top of theirs.
    g.fillStyle = pal.text;
    g.globalAlpha = 0.62;
    for (let note = FIRST_KEY; note <= LAST_KEY; note++) g.fillRect(keyLeft(note, width, slot) + 0.5, 1, slot - 1, 24);
    g.globalAlpha = 1;
    g.fillStyle = pal.bgDeep;
    for (let note = FIRST_KEY; note <= LAST_KEY; note++)
        if (isBlackKey(note)) g.fillRect(keyLeft(note, width, slot) + 0.18 * slot, 1, 0.64 * slot, 0.62 * PIANO_H);

    // Only the octave's number: a letter does not fit at this size.
    g.font = fonts.octave;
    g.textAlign = 'center';
    g.globalAlpha = 0.75;
    for (let note = Math.ceil(FIRST_KEY / 12) * 12; note <= LAST_KEY; note += 12)
        g.fillText(String(Math.floor(note / 12) - 1), keyLeft(note, width, slot) + slot / 2, PIANO_H - 3);
    g.globalAlpha = 1;
    return c.canvas;
}

function drawPiano(n, width, height) {
    const top = height - PIANO_H;
    const slot = keyWidth(width);
    ctx.drawImage(pianoStrip(width), 0, top, width, PIANO_H);

    // Each band lights the key nearest its frequency; the selected one last, full height.
    const selected = selectedBand(n);
    for (let band = 1; band <= NUM_EQ_BANDS; band++) if (band !== selected) lightKey(n, band, false, width, slot, top);
    lightKey(n, selected, true, width, slot, top);
    ctx.globalAlpha = 1;

    ctx.fillStyle = pal.borderLo;
    hLine(0, width, top);
}

function lightKey(n, band, selected, width, slot, top) {
    if (!bandIsOn(n, band)) return;
    const note = Math.round(hzToNote(values[eqBandId(n, band, 'freq')]));
    if (!(note >= FIRST_KEY && note <= LAST_KEY)) return;
    ctx.fillStyle = pal.bands[band - 1];
    ctx.globalAlpha = selected ? 0.95 : 0.5;
    ctx.fillRect(keyLeft(note, width, slot) + 0.5, top + 1, slot - 1, selected ? 24 : 4);
}

/** What a distortion or shaper does to one sample, on a square so the curve's steepness reads true. */
function drawTransfer(width, height) {
    const { left, top, side } = transferSquare(width, height);
    if (side <= 0) return;
    const span = 2 * TRANSFER_EXTENT;
    const toX = (v) => left + ((v + TRANSFER_EXTENT) / span) * side;
    const toY = (v) => top + ((TRANSFER_EXTENT - v) / span) * side;

    ctx.fillStyle = pal.grid;
    for (const v of TRANSFER_GRID) {
        vLine(toX(v), top, top + side);
        hLine(left, left + side, toY(v));
    }

    ctx.strokeStyle = pal.threshold;
    ctx.setLineDash(DASH);
    ctx.beginPath();
    ctx.moveTo(toX(-TRANSFER_EXTENT), toY(-TRANSFER_EXTENT));
    ctx.lineTo(toX(TRANSFER_EXTENT), toY(TRANSFER_EXTENT));
    ctx.stroke();
    ctx.setLineDash(NO_DASH);

    const transfer = frameArray(frame, 'transfer', selectedStage);
    if (transfer) {
        ctx.lineWidth = 2;
        ctx.lineJoin = 'round';
        ctx.strokeStyle = pal.accent;
        strokeTransfer(transfer, toX, toY);
    }

    ctx.font = fonts.axis;
    ctx.fillStyle = pal.textDim;
    ctx.globalAlpha = 0.6;
    ctx.textAlign = 'left';
    ctx.fillText('in', left + side - 14, toY(0) - 4);
    ctx.fillText('out', toX(0) + 4, top + 11);
    ctx.globalAlpha = 1;
}

function strokeTransfer(transfer, toX, toY) {
    const count = transfer.length;
    ctx.beginPath();
    for (let i = 0; i < count; i++) {
        const x = toX(transferInput(i, count));
        const y = toY(clamp(transfer[i], -TRANSFER_EXTENT, TRANSFER_EXTENT));
        if (i === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
    }
    ctx.stroke();
}

/** The clip circuit: its filters as a curve, its three controls as handles, its clipper in a corner. */
function drawClipCircuit(stage, n, width, height) {
    const ph = plotHeight(height);
    drawEqPicture(width, height);
    const alpha = stageIsOn(stage) ? 1 : 0.4;

    // Two axes must not show through each other: the inset's fill stays opaque.
    const inset = clipInset(width, ph);
    ctx.globalAlpha = 1;
    ctx.fillStyle = pal.panelSunken;
    ctx.fillRect(inset.left, inset.top, inset.side, inset.side);
    ctx.globalAlpha = alpha;
    ctx.lineWidth = 1;
    ctx.strokeStyle = pal.grid;
    ctx.strokeRect(crisp(inset.left), crisp(inset.top), inset.side - 1, inset.side - 1);
    const transfer = frameArray(frame, 'transfer', selectedStage);
    if (transfer) {
        const span = 2 * TRANSFER_EXTENT;
        ctx.save();
        ctx.beginPath();
        ctx.rect(inset.left, inset.top, inset.side, inset.side);
        ctx.clip();
        ctx.globalAlpha = stageIsOn(stage) ? 1 : 0.35;
        ctx.lineWidth = 1.5;
        ctx.lineJoin = 'round';
        ctx.strokeStyle = pal.accent;
        strokeTransfer(
            transfer,
            (v) => inset.left + ((v + TRANSFER_EXTENT) / span) * inset.side,
            (v) => inset.top + ((TRANSFER_EXTENT - v) / span) * inset.side
        );
        ctx.restore();
    }
    ctx.globalAlpha = alpha;
    ctx.font = fonts.axis;
    ctx.fillStyle = pal.textDim;
    ctx.textAlign = 'left';
    ctx.fillText('clip', inset.left + 5, inset.top + 12);

    // The handles last: they are what the pointer takes hold of.
    for (const handle of clipHandles(values, n, frameArray(frame, 'curve', selectedStage), width, ph)) {
        ctx.beginPath();
        ctx.arc(handle.x, handle.y, 5.5, 0, TAU);
        ctx.fillStyle = pal.bgDeep;
        ctx.fill();
        ctx.lineWidth = 2;
        ctx.strokeStyle = pal.accent;
        ctx.stroke();
        ctx.fillStyle = pal.textDim;
        ctx.fillText(handle.label, handle.x + 8, handle.y - 6);
    }
    ctx.globalAlpha = 1;
}

/** A hit, the gap before the tail, and how long the tail takes to go. */
function drawTail(stage, n, width, height) {
    const tail = tailModel(values, n);
    const baseline = height - 16;
    const top = 12;
    const toX = (t) => 8 + ((width - 16) * t) / tail.span;

    ctx.fillStyle = pal.grid;
    for (const t of tailGridTimes(tail)) vLine(toX(t), baseline, top);
    hLine(8, width - 8, baseline);

    ctx.lineWidth = 2;
    ctx.strokeStyle = pal.text;
    ctx.beginPath();
    ctx.moveTo(toX(0), baseline);
    ctx.lineTo(toX(0), top);
    ctx.stroke();

    ctx.globalAlpha = stageIsOn(stage) ? 1 : 0.3;
    ctx.beginPath();
    for (let i = 0; i < TAIL_POINTS; i++) {
        const t = (tail.span * i) / (TAIL_POINTS - 1);
        const y = baseline - (baseline - top) * tailLevel(tail, t);
        if (i === 0) ctx.moveTo(toX(t), y);
        else ctx.lineTo(toX(t), y);
    }
    ctx.lineJoin = 'round';
    ctx.strokeStyle = pal.accent;
    ctx.stroke();
    ctx.lineTo(toX(tail.span), baseline);
    ctx.lineTo(toX(0), baseline);
    ctx.closePath();
    ctx.fillStyle = pal.accentSoft;
    ctx.fill();

    ctx.font = fonts.axis;
    ctx.fillStyle = pal.textDim;
    ctx.globalAlpha = 0.65;
    ctx.textAlign = 'left';
    ctx.fillText('0', toX(0) + 3, height - 4);
    ctx.fillText(`${tail.span.toFixed(1)} s`, width - 40, height - 4);
    ctx.globalAlpha = 1;
}

/** Two cycles of the modulation at the size the knobs set; the rate is written, not drawn. */
function drawSweep(stage, n, width, height) {
    const sweep = sweepModel(values, stage.kind, n);
    const reach = sweepReach(height, sweep.depth);
    const dimming = stageIsOn(stage) ? 1 : 0.3;

    ctx.fillStyle = pal.grid;
    for (const share of SWEEP_GRID) hLine(0, width, height * share);

    ctx.lineWidth = 2;
    ctx.lineJoin = 'round';
    strokeSweep(width, height, reach, 0.5 * sweep.spread, pal.bands[0], 0.55 * dimming);
    strokeSweep(width, height, reach, 0, pal.accent, dimming);

    ctx.font = fonts.sweep;
    ctx.fillStyle = pal.textDim;
    ctx.globalAlpha = 0.7;
    ctx.textAlign = 'left';
    ctx.fillText(`${sweep.rate.toFixed(2)} Hz`, 8, 16);
    ctx.fillText(`two cycles of the ${stage.kind} sweep`, 8, height - 8);
    ctx.globalAlpha = 1;
}

function strokeSweep(width, height, reach, offset, colour, alpha) {
    ctx.globalAlpha = alpha;
    ctx.strokeStyle = colour;
    ctx.beginPath();
    for (let i = 0; i < SWEEP_POINTS; i++) {
        const x = (width * i) / (SWEEP_POINTS - 1);
        const y = sweepY(i, height, reach, offset);
        if (i === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
    }
    ctx.stroke();
    ctx.globalAlpha = 1;
}

// ---------------------------------------------------------------------------
// Readout

function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
}

/** The frequency, its note and, when given, the level: "247 Hz  B3  +2.5 dB". */
export function showReadout(hz, db) {
    const parts = readoutParts(hz, db);
    setText(readoutSpans.hz, parts.hz);
    setText(readoutSpans.note, `  ${parts.note}`);
    setText(readoutSpans.level, parts.level ? `  ${parts.level}` : '');
    readout.hidden = false;
}

function showReadoutText(text) {
    setText(readoutSpans.hz, text);
    setText(readoutSpans.note, '');
    setText(readoutSpans.level, '');
    readout.hidden = false;
}

function clearReadout() {
    readout.hidden = true;
}

function setCursor(cursor) {
    if (canvas.style.cursor !== cursor) canvas.style.cursor = cursor;
}

// ---------------------------------------------------------------------------
// Pointer

/** A pointer position in the canvas's layout pixels, whatever the stage's zoom. */
function pointOf(e) {
    const box = canvas.getBoundingClientRect();
    const scale = canvas.offsetWidth > 0 ? box.width / canvas.offsetWidth : 1;
    return { x: (e.clientX - box.left) / scale - canvas.clientLeft, y: (e.clientY - box.top) / scale - canvas.clientTop };
}

function capture(e) {
    try {
        canvas.setPointerCapture(e.pointerId);
    } catch {
        // refused: the gesture goes on without capture
    }
    e.preventDefault();
}

function release(e) {
    try {
        if (canvas.hasPointerCapture(e.pointerId)) canvas.releasePointerCapture(e.pointerId);
    } catch {
        // nothing held
    }
}

function selectedOfKind(kind) {
    const stage = STAGES[selectedStage];
    return stage && stage.kind === kind ? instanceOf(stage) : 0;
}

const clampToParam = (id, value) => clamp(value, PARAMS[id].min, PARAMS[id].max);

// ---------------------------------------------------------------------------
// Working on an EQ

function eqScene(n) {
    const width = canvas.clientWidth;
    const ph = plotHeight(canvas.clientHeight);
    return {
        width,
        ph,
        nodes: bandNodes(values, n, selectedBand(n), width, ph),
        cuts: cutHandles(values, n, width, ph),
        curve: frameArray(frame, 'curve', selectedStage),
        bandFree: firstFreeBand(n) !== 0,
    };
}

const HOVER_CURSORS = { node: 'grab', curve: 'copy', keyboard: 'pointer', cut: 'ew-resize', none: 'default' };

function installEqEditing() {
    // What the held pointer drags: { stage, kind: 'node', band } or { stage, kind: 'cut', which }.
    let drag = null;

    function dragTo(point) {
        const { stage, kind } = drag;
        const width = canvas.clientWidth;
        const ph = plotHeight(canvas.clientHeight);
        if (kind === 'cut') {
            const id = eqId(stage, `${drag.which}_freq`);
            const hz = clampToParam(id, xToHz(point.x, width));
            setValue(id, hz);
            showReadout(hz);
            return;
        }
        const id = (suffix) => eqBandId(stage, drag.band, suffix);
        const hz = clampToParam(id('freq'), xToHz(point.x, width));
        setValue(id('freq'), hz);
        // A Notch or a Band Pass has no gain: it moves sideways only.
        if (isGainless(values[id('type')])) {
            showReadout(hz);
            return;
        }
        const db = clamp(yToDb(point.y, ph), -EQ_DB_RANGE, EQ_DB_RANGE);
        setValue(id('gain'), db);
        showReadout(hz, db);
    }

    canvas.addEventListener('pointerdown', (e) => {
        const n = selectedOfKind('eq');
        if (!n || e.button !== 0) return;
        const point = pointOf(e);
        const scene = eqScene(n);
        const hit = hitTestEq(point, scene);
        switch (hit.kind) {
            case 'keyboard': {
                // Tunes the selected band to the note; no drag.
                const band = selectedBand(n);
                if (!bandIsOn(n, band)) return;
                const id = eqBandId(n, band, 'freq');
                const hz = clampToParam(id, noteToHz(hit.note));
                setValue(id, hz);
                showReadout(hz);
                return;
            }
            case 'node':
                chooseBand(n, hit.band);
                drag = { stage: n, kind: 'node', band: hit.band };
                break;
            case 'cut':
                drag = { stage: n, kind: 'cut', which: hit.which };
                break;
            case 'curve': {
                // The new band sits under the pointer and is dragged at once.
                const band = addBandAt(n, xToHz(point.x, scene.width), yToDb(point.y, scene.ph));
                if (!band) return;
                drag = { stage: n, kind: 'node', band };
                break;
            }
            default:
                return;
        }
        capture(e);
        setCursor(HOVER_CURSORS[hit.kind]);
    });

    canvas.addEventListener('pointermove', (e) => {
        const n = selectedOfKind('eq');
        if (!n) {
            if (!selectedOfKind('clip')) {
                clearReadout();
                setCursor('');
            }
            return;
        }
        const point = pointOf(e);
        if (drag) {
            if (drag.stage === n) dragTo(point);
            return;
        }
        const scene = eqScene(n);
        setCursor(HOVER_CURSORS[hitTestEq(point, scene).kind]);
        showReadout(xToHz(point.x, scene.width), point.y <= scene.ph ? yToDb(point.y, scene.ph) : undefined);
    });

    const endDrag = (e) => {
        if (!drag) return;
        drag = null;
        release(e);
    };
    canvas.addEventListener('pointerup', endDrag);
    canvas.addEventListener('pointercancel', endDrag);
    canvas.addEventListener('lostpointercapture', () => {
        drag = null;
    });
    canvas.addEventListener('pointerleave', () => {
        if (!drag) clearReadout();
    });

    // Q on the wheel; the page scrolls on as usual anywhere but over a node.
    canvas.addEventListener(
        'wheel',
        (e) => {
            const n = selectedOfKind('eq');
            if (!n) return;
            const hit = hitTestEq(pointOf(e), eqScene(n));
            if (hit.kind !== 'node') return;
            e.preventDefault();
            const id = eqBandId(n, hit.band, 'q');
            const step = e.shiftKey ? Q_WHEEL_FINE_STEP : Q_WHEEL_STEP;
            const norm = toNorm(PARAMS[id], values[id]) + (e.deltaY > 0 ? -step : step);
            setValue(id, fromNorm(PARAMS[id], clamp(norm, 0, 1)));
        },
        { passive: false }
    );

    canvas.addEventListener('dblclick', (e) => {
        const n = selectedOfKind('eq');
        if (!n) return;
        const hit = hitTestEq(pointOf(e), eqScene(n));
        if (hit.kind === 'node') removeBand(n, hit.band);
        else if (hit.kind === 'cut') setValue(hit.cut.id, PARAMS[hit.cut.id].def);
    });
}

// ---------------------------------------------------------------------------
// Working on a clip stage

function clipScene(n) {
    const width = canvas.clientWidth;
    const ph = plotHeight(canvas.clientHeight);
    return { width, ph, handles: clipHandles(values, n, frameArray(frame, 'curve', selectedStage), width, ph) };
}

function showClipValue(handle) {
    const value = values[handle.id] ?? PARAMS[handle.id].def;
    if (handle.name === 'symmetry') showReadoutText(`Symmetry  ${Math.round(value) || 0}%`);
    else showReadout(value);
}

function installClipEditing() {
    // The handle held: { stage, name, id }.
    let held = null;

    canvas.addEventListener('pointerdown', (e) => {
        const n = selectedOfKind('clip');
        if (!n || e.button !== 0) return;
        const handle = nearestClipHandle(pointOf(e), clipScene(n).handles);
        if (!handle) return;
        held = { stage: n, name: handle.name, id: handle.id };
        capture(e);
        showClipValue(handle);
    });

    canvas.addEventListener('pointermove', (e) => {
        const n = selectedOfKind('clip');
        if (!n) return;
        const point = pointOf(e);
        const scene = clipScene(n);
        if (held) {
            if (held.stage !== n) return;
            if (held.name === 'symmetry') setValue(held.id, symmetryAt(point.y, scene.ph));
            else setValue(held.id, clampToParam(held.id, xToHz(point.x, scene.width)));
            showClipValue(held);
            return;
        }
        const handle = nearestClipHandle(point, scene.handles);
        setCursor(handle ? (handle.name === 'symmetry' ? 'ns-resize' : 'ew-resize') : 'default');
        if (handle) showClipValue(handle);
        else showReadout(xToHz(point.x, scene.width));
    });

    const letGo = (e) => {
        if (!held) return;
        held = null;
        release(e);
    };
    canvas.addEventListener('pointerup', letGo);
    canvas.addEventListener('pointercancel', letGo);
    canvas.addEventListener('lostpointercapture', () => {
        held = null;
    });
}
