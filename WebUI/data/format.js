// Readout texts and typed values. Pure functions of a parameter's table entry.

// toFixed keeps the sign of a value that rounds to zero ("-0.0 dB"); a
// readout never shows a negative zero.
function fixed(value, decimals) {
    const text = value.toFixed(decimals);
    return /^-0(\.0+)?$/.test(text) ? text.slice(1) : text;
}

export function formatHz(value) {
    if (value >= 10000) return `${fixed(value / 1000, 1)} kHz`;
    if (value >= 1000) return `${fixed(value / 1000, 2)} kHz`;
    return `${fixed(value, value < 100 ? 1 : 0)} Hz`;
}

export function formatValue(param, value) {
    switch (param.unit) {
        case '%':
            return `${fixed(value, 0)}%`;
        case 'dB': {
            const text = fixed(value, 1);
            return `${value > 0 && Number(text) !== 0 ? '+' : ''}${text} dB`;
        }
        case 'Hz':
            return formatHz(value);
        case 's':
            return `${fixed(value, 2)} s`;
        case 'ms':
            return `${fixed(value, 1)} ms`;
        default:
            return fixed(value, 2);
    }
}

const TYPED = /^([+-]?(?:\d+(?:\.\d+)?|\.\d+))\s*(khz|k|hz|db|ms|s|%)?$/;

/**
 * The number a typed text means for a parameter, clamped to its range, or
 * null when the text is not a number with an optional unit. "k" multiplies by
 * a thousand whatever the parameter; seconds and milliseconds convert into
 * the parameter's own unit.
 */
export function parseTypedValue(param, text) {
    const cleaned = String(text ?? '').trim().toLowerCase().replace(',', '.');
    if (cleaned === '') return null;
    const match = TYPED.exec(cleaned);
    if (!match) return null;

    let value = Number(match[1]);
    const unit = match[2] ?? '';
    if (unit === 'k' || unit === 'khz') value *= 1000;
    else if (unit === 's' && param.unit === 'ms') value *= 1000;
    else if (unit === 'ms' && param.unit === 's') value /= 1000;

    if (!Number.isFinite(value)) return null;
    return Math.min(param.max, Math.max(param.min, value));
}
