// The page's entry: creates the bridge, scales the stage, builds both views,
// takes the plug-in's settings and polls frames. Everything the page shows is
// built by the modules in ui/.

import { createBridge } from './juce-bridge.js';
import { bridge, setBridge, setFrame, viewState, requestDraw, subscribeToBackend } from './ui/store.js';
import { PARAMS } from './ui/params.js';
import { refreshConditionalStates } from './ui/conditional.js';
import { applyStageScale, stageElement } from './ui/scale.js';
import { buildChain, applyChainOrder, refreshChainScrollbar, selectedStage, setSelectedStage } from './ui/chain.js';
import { buildDisplayPanel, drawDisplay } from './ui/display.js';
import { buildStagePanel, globalPanel } from './ui/panels.js';
import { buildEasy, applyMode, pulseLogo } from './ui/easy.js';
import { buildHeader, createSettingsUI, applyPresetInfo, announceUpdateIfAny, meterUI } from './ui/header.js';

const DEVELOPMENT_VERSION = 'v0.1.0 - development view';
const FRAME_INTERVAL_MS = 33;
const UPDATE_ANNOUNCE_DELAY_MS = 2500;

let settingsUI = null;

function writeVersion(text) {
    viewState.version = text;
    document.getElementById('version').textContent = text;
}

/**
 * One turn of the frame loop. The next request leaves without waiting for
 * this answer, so a slow answer delays only its own drawing; whichever answer
 * arrives last wins.
 */
function pollFrame() {
    bridge
        .getFrame(selectedStage)
        .then((answer) => {
            if (!answer) return;
            setFrame(answer);
            meterUI.set(answer);
            if (viewState.easyMode) pulseLogo(answer.input);
            drawDisplay();
        })
        .catch(() => {
            // the window is closing
        });
    setTimeout(() => requestAnimationFrame(pollFrame), FRAME_INTERVAL_MS);
}

async function boot() {
    buildChain();
    buildDisplayPanel();
    buildEasy();
    buildStagePanel();
    document.getElementById('grid').append(globalPanel());
    buildHeader();
    settingsUI = createSettingsUI();
    stageElement().append(settingsUI.overlay);
    refreshConditionalStates();

    if (!bridge) {
        applyMode(location.hash !== '#advanced', false);
        writeVersion(DEVELOPMENT_VERSION);
        requestAnimationFrame(() => drawDisplay());
        return;
    }

    subscribeToBackend();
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
        settingsUI.setScale(Number.isInteger(settings.uiScale) ? settings.uiScale : 100);
        applyPresetInfo(settings.presets);
        writeVersion(`v${settings.version ?? ''}`);
    } else {
        applyMode(true, false);
    }
    refreshConditionalStates();

    requestAnimationFrame(pollFrame);
    setTimeout(announceUpdateIfAny, UPDATE_ANNOUNCE_DELAY_MS);
}

setBridge(createBridge(PARAMS));

window.addEventListener('resize', refreshChainScrollbar);
window.addEventListener('resize', applyStageScale);
window.addEventListener('resize', requestDraw);
applyStageScale();

boot();
