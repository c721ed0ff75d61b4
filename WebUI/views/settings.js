// The settings dialog (window size, update check, offline quality), the gear that opens it,
// and the once-per-window announcement of a newer version.

import { gearPath } from '../data/header-shapes.js';
import { bridge, viewState } from '../core/state.js';
import { el, actionButton } from '../kit/controls.js';
import { showToast, siteLink } from '../kit/toast.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

/** The window sizes offered, in percent of the design size. */
export const WINDOW_SIZES = [70, 80, 90, 100, 110, 120];

let dialogUI = null;
let updateAnnounced = false;

function gearButton(onClick) {
    const button = el('button', 'gear');
    button.type = 'button';
    button.title = 'Settings';
    button.setAttribute('aria-label', 'Settings');
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', gearPath());
    path.setAttribute('fill-rule', 'evenodd');
    path.setAttribute('fill', 'currentColor');
    svg.append(path);
    button.append(svg);
    button.addEventListener('click', onClick);
    return button;
}

function sizeOption(percent) {
    const option = el('option', '', `${percent}%`);
    option.value = String(percent);
    return option;
}

/**
 * Preselects a size. A size set elsewhere (the host's resize is not one:
 * it never changes the setting) that the list does not offer is shown as an
 * extra entry rather than as a size it is not.
 */
function selectSize(select, percent) {
    const value = Number.isFinite(percent) ? Math.round(percent) : 100;
    if (![...select.options].some((o) => o.value === String(value))) {
        const sizes = [...new Set([...WINDOW_SIZES, value])].sort((a, b) => a - b);
        select.replaceChildren(...sizes.map(sizeOption));
    }
    select.value = String(value);
}

/** Takes a settings answer's update fields; answers whether it held any. */
function takeSettings(settings) {
    if (!settings || typeof settings !== 'object') return false;
    if (typeof settings.update === 'string') viewState.update = settings.update;
    dialogUI?.setUpdateCheck(settings.updateCheck !== false);
    dialogUI?.setOfflineQuality(settings.offlineQuality === true);
    dialogUI?.setAntiAlias(settings.antiAlias !== false);
    return true;
}

export function createSettingsUI() {
    const overlay = el('div', 'overlay');
    const dialog = el('div', 'dialog');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-label', 'Settings');

    const size = el('select', 'field');
    size.append(...WINDOW_SIZES.map(sizeOption));
    size.value = '100';
    size.addEventListener('change', () => {
        // The window's resize that follows rescales the stage.
        if (bridge) bridge.setUIScale(Number(size.value)).catch(() => {});
    });
    const sizeRow = el('label', 'settings-row');
    sizeRow.append(el('span', '', 'Window size'), size);

    const check = el('input');
    check.type = 'checkbox';
    check.checked = true;
    check.addEventListener('change', () => {
        if (bridge) bridge.setUpdateCheck(check.checked).catch(() => {});
    });
    const checkRow = el('label', 'settings-row');
    checkRow.append(check, el('span', '', 'Tell me when a new version is available'));

    const offline = el('input');
    offline.type = 'checkbox';
    offline.checked = false;
    offline.addEventListener('change', () => {
        if (bridge) bridge.setOfflineQuality(offline.checked).catch(() => {});
    });
    const offlineRow = el('label', 'settings-row');
    offlineRow.append(offline, el('span', '', 'Render offline at 8x oversampling'));

    const smooth = el('input');
    smooth.type = 'checkbox';
    smooth.checked = true;
    smooth.addEventListener('change', () => {
        if (bridge) bridge.setAntiAlias(smooth.checked).catch(() => {});
    });
    const smoothRow = el('label', 'settings-row');
    smoothRow.append(smooth, el('span', '', 'Anti-aliased curves'));

    const notice = el('div', 'settings-update');
    const actions = el('div', 'dialog-actions');

    dialog.append(
        el('div', 'dialog-title', 'Settings'),
        sizeRow,
        checkRow,
        el('div', 'hint', 'Off means the plug-in never contacts the internet on its own.'),
        offlineRow,
        el('div', 'hint', 'Exports sound their best; playback gains a few samples of latency.'),
        smoothRow,
        el('div', 'hint', 'Hard distortion stays free of inharmonic whistles. Saved with the session.'),
        notice,
        actions
    );
    overlay.append(dialog);

    const isOpen = () => overlay.classList.contains('open');
    const onKey = (e) => {
        if (e.key === 'Escape') ui.toggle(false);
    };

    const ui = {
        overlay,
        gear: null,
        /** Shows the update notice exactly while a newer version is known. */
        render() {
            const version = viewState.update;
            notice.hidden = !version;
            if (version) notice.replaceChildren(`Version ${version} is available - download it from `, siteLink('your account'));
            else notice.replaceChildren();
        },
        /** Opens or closes the dialog; without an argument, the other way round. */
        toggle(open = !isOpen()) {
            if (open === isOpen()) return;
            overlay.classList.toggle('open', open);
            if (!open) {
                document.removeEventListener('keydown', onKey, true);
                return;
            }
            document.addEventListener('keydown', onKey, true);
            ui.render();
            // The check usually answers after the page has read its settings.
            if (bridge)
                bridge
                    .getSettings()
                    .then((settings) => {
                        if (takeSettings(settings)) ui.render();
                    })
                    .catch(() => {});
        },
        setUpdateCheck(on) {
            check.checked = on !== false;
        },
        setOfflineQuality(on) {
            offline.checked = on === true;
        },
        setAntiAlias(on) {
            smooth.checked = on !== false;
        },
        setScale(percent) {
            selectSize(size, Number(percent));
        },
    };

    actionButton('Close', () => ui.toggle(false), actions);
    // A press on the dark backdrop itself, not inside the dialog.
    overlay.addEventListener('click', (e) => {
        if (e.target === overlay) ui.toggle(false);
    });
    ui.gear = gearButton(() => ui.toggle());
    ui.render();
    dialogUI = ui;
    return ui;
}

/**
 * Once per window: asks whether the plug-in's check found a newer version
 * and, if so, says it with a toast that stays until clicked away.
 */
export function announceUpdateIfAny() {
    if (!bridge || updateAnnounced) return;
    bridge
        .getSettings()
        .then((settings) => {
            const version = settings && typeof settings.update === 'string' ? settings.update : '';
            if (!version || updateAnnounced) return;
            updateAnnounced = true;
            viewState.update = version;
            const running = viewState.version.replace(/^v/, '') || 'this version';
            showToast(`Morkhaal ${version} is available`, `You are running ${running}. Download the new one from `, {
                holdMs: 0,
                dismissable: true,
                link: siteLink('your account'),
            });
            dialogUI?.render();
        })
        .catch(() => {});
}
