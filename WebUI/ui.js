// The page's entry: creates the bridge, hands the views' operations to the
// page core, scales the stage, builds both views, takes the plug-in's
// settings and polls frames. The modules below it are layered: data/ (no
// document), core/ (knows no view), kit/ (controls and overlays), views/
// (never importing each other); only this module knows them all.

import { createBridge } from './juce-bridge.js';
import { PARAMS } from './data/params.js';
import { sameFrame } from './data/frames.js';
import { bridge, frame, setBridge, setFrame, viewState, selectedStage, setSelectedStage } from './core/state.js';
import { requestDraw, subscribeToBackend } from './core/store.js';
import { refreshConditionalStates } from './core/conditional.js';
import { applyChainOrder } from './core/chain.js';
import { installViewOps } from './core/view-ops.js';
import { applyStageScale, stageElement } from './core/scale.js';
import { buildChain, renderChain, refreshChainBlocks, refreshChainScrollbar, showSelectedStage } from './views/rack.js';
import { buildDisplayPanel, drawDisplay } from './views/display.js';
import { buildStagePanel, globalPanel, rebuildBandStrip, refreshBandChips } from './views/panels.js';
import { buildEasy, applyMode, createModeSwitch, pulseLogo, refreshEasyAvailability } from './views/easy.js';
import { buildHeader } from './views/header.js';
import { createMeters, meterUI } from './views/meters.js';
import { createPresetBar, applyPresetInfo } from './views/presets.js';
import { createSettingsUI, announceUpdateIfAny } from './views/settings.js';
import { createUndoButtons, createCompare, installHistoryKeys } from './views/edits.js';
import { watchGestures, takeEditState } from './core/history.js';

const DEVELOPMENT_VERSION = 'v0.1.0 - development view';
const FRAME_INTERVAL_MS = 33;
// After half a second of answers that brought nothing new (a plug-in in
// silence), the loop asks ten times a second instead of thirty; the first
// change, on either side, brings it back.
const QUIET_AFTER_TURNS = 15;
const QUIET_INTERVAL_MS = 100;
const UPDATE_ANNOUNCE_DELAY_MS = 2500;

installViewOps({
    drawDisplay: drawDisplayAndWake,
    renderChain,
    refreshChainBlocks,
    showSelectedStage,
    buildStagePanel,
    rebuildBandStrip,
    refreshBandChips,
    refreshEasyAvailability,
    applyPresetInfo,
});

let settingsUI = null;

function writeVersion(text) {
    viewState.version = text;
    document.getElementById('version').textContent = text;
}

let pollTimer = 0;
let quietTurns = 0;
let turnsSinceEdits = 0;

// Undo, redo and the slot on show change without the page, too: a chain or
// a preset answer carries no edit state, and a host's restore clears the
// history. A few times a second is often enough for two buttons.
const EDITS_EVERY_TURNS = 10;
function refreshEditState() {
    turnsSinceEdits = 0;
    bridge?.getEdits().then(takeEditState, () => {});
}
let loopStarted = false;

/**
 * One turn of the frame loop. The next request leaves without waiting for
 * this answer, so a slow answer delays only its own drawing; whichever answer
 * arrives last wins.
 *
 * What the loop costs is mostly the round trip itself, paid in three
 * processes (the host, the web view's child and the web engine), so it asks
 * no more than it must: a plain timer paces it (an animation frame each turn
 * costs the web engine a rendering pass even when nothing is drawn), an
 * answer that brings nothing new draws nothing, a run of such answers slows
 * the loop down, and while the window is hidden nothing is asked at all.
 */
function pollFrame() {
    pollTimer = 0;
    if (document.hidden) return;
    bridge
        .getFrame(selectedStage)
        .then((answer) => {
            if (!answer) return;
            const fresh = !sameFrame(frame, answer);
            quietTurns = fresh ? 0 : quietTurns + 1;
            setFrame(answer);
            meterUI.set(answer);
            if (viewState.easyMode) pulseLogo(answer.input);
            if (fresh) drawDisplay();
        })
        .catch(() => {
            // the window is closing
        });
    if (++turnsSinceEdits >= EDITS_EVERY_TURNS) refreshEditState();
    pollTimer = setTimeout(pollFrame, quietTurns >= QUIET_AFTER_TURNS ? QUIET_INTERVAL_MS : FRAME_INTERVAL_MS);
}

/** Back to full pace now: something changed that the next frame will show. */
function wakeFrameLoop() {
    const wasQuiet = quietTurns >= QUIET_AFTER_TURNS;
    quietTurns = 0;
    if (!bridge || document.hidden || pollTimer === 0 || !wasQuiet) return;
    clearTimeout(pollTimer);
    pollTimer = setTimeout(pollFrame, 0);
}

/** Shown again after being hidden: the loop starts where it stopped. */
function resumeFrameLoop() {
    if (!bridge || document.hidden || pollTimer !== 0 || !loopStarted) return;
    quietTurns = 0;
    pollFrame();
}

/**
 * A redraw asked for by a change on the page (a value, the selection, the
 * window's size): the plug-in's curve for it comes with the next frame.
 */
function drawDisplayAndWake() {
    wakeFrameLoop();
    drawDisplay();
}

async function boot() {
    // 1. Everything is built before the plug-in has said anything.
    buildChain();
    buildDisplayPanel();
    buildEasy();
    buildStagePanel();
    document.getElementById('grid').append(globalPanel());
    settingsUI = createSettingsUI();
    buildHeader({
        presetBar: createPresetBar(),
        undoButtons: createUndoButtons(),
        compare: createCompare(),
        meters: createMeters(),
        modeSwitch: createModeSwitch(settingsUI.gear),
    });
    stageElement().append(settingsUI.overlay);
    refreshConditionalStates();

    // 2. Opened in a plain browser: nothing to ask, nothing to poll.
    if (!bridge) {
        applyMode(location.hash !== '#advanced', false);
        writeVersion(DEVELOPMENT_VERSION);
        requestAnimationFrame(() => drawDisplay());
        return;
    }

    // 3. The plug-in's remembered selection, chain, view and settings; a
    // program the host loads later arrives like the answer of loadPreset.
    subscribeToBackend();
    watchGestures();
    installHistoryKeys();
    bridge.onPresetLoaded(applyPresetInfo);
    let settings = null;
    try {
        settings = await bridge.getSettings();
    } catch {
        settings = null;
    }
    if (settings) {
        viewState.update = typeof settings.update === 'string' ? settings.update : '';
        setSelectedStage(Number.isInteger(settings.stage) ? settings.stage : 0);
        if (typeof settings.chain === 'string') applyChainOrder(settings.chain);
        buildStagePanel();
        applyMode(settings.easyMode !== false, false);
        settingsUI.setUpdateCheck(settings.updateCheck !== false);
        settingsUI.setOfflineQuality(settings.offlineQuality === true);
        settingsUI.setAntiAlias(settings.antiAlias !== false);
        settingsUI.setScale(Number.isInteger(settings.uiScale) ? settings.uiScale : 100);
        applyPresetInfo(settings.presets);
        writeVersion(`v${settings.version ?? ''}`);
    } else {
        applyMode(true, false);
    }
    refreshConditionalStates();
    refreshEditState();

    // 4. The frame loop; 5. one more look for a newer version.
    requestAnimationFrame(() => {
        loopStarted = true;
        if (pollTimer === 0) pollFrame();
    });
    document.addEventListener('visibilitychange', resumeFrameLoop);
    setTimeout(announceUpdateIfAny, UPDATE_ANNOUNCE_DELAY_MS);
}

setBridge(createBridge(PARAMS));

window.addEventListener('resize', refreshChainScrollbar);
window.addEventListener('resize', applyStageScale);
window.addEventListener('resize', requestDraw);
applyStageScale();

boot();
