// The settings dialog (window size, update check), the gear that opens it,
// and the once-per-window announcement of a newer version.

import { el } from '../kit/controls.js';

export function createSettingsUI() {
    const overlay = el('div', 'overlay');
    return {
        overlay,
        gear: null,
        render() {},
        toggle() {
            overlay.classList.toggle('open');
        },
        setUpdateCheck() {},
        setScale() {},
    };
}

export function announceUpdateIfAny() {}
