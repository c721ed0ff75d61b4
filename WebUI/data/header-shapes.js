// Measures and outlines of the header drawn from numbers: the meters'
// widths and the settings gear. Nothing here touches the document.

/** 60 dB of range: a kick does not sit pinned at the top, and the last few decibels stay readable. */
export const METER_RANGE_DB = 60;

/** A meter's fill as a percentage of its bar, for a level in dB. */
export function meterWidth(levelDb) {
    const db = Number(levelDb);
    if (!Number.isFinite(db)) return db === Infinity ? 100 : 0;
    return Math.min(1, Math.max(0, (db + METER_RANGE_DB) / METER_RANGE_DB)) * 100;
}

const f = (x) => x.toFixed(2).replace(/\.?0+$/, '');

/**
 * The gear's outline in a 24 × 24 box, to be filled with the even-odd rule:
 * eight square teeth (parallel sides, tips at radius 11, roots at 7.6 about
 * the centre) around a round hole of radius 3.6.
 */
export function gearPath({ teeth = 8, tip = 11, root = 7.6, hole = 3.6, halfWidth = 1.8, centre = 12 } = {}) {
    const at = (r, a) => `${f(centre + r * Math.sin(a))} ${f(centre - r * Math.cos(a))}`;
    const step = (2 * Math.PI) / teeth;
    const tipSpread = Math.asin(halfWidth / tip);
    const rootSpread = Math.asin(halfWidth / root);
    let d = '';
    for (let i = 0; i < teeth; i++) {
        const axis = i * step;
        // Each root arc ends where the next tooth starts.
        if (i === 0) d += `M ${at(root, axis - rootSpread)} `;
        d += `L ${at(tip, axis - tipSpread)} L ${at(tip, axis + tipSpread)} L ${at(root, axis + rootSpread)} `;
        d += `A ${f(root)} ${f(root)} 0 0 1 ${at(root, axis + step - rootSpread)} `;
    }
    d += 'Z ';
    d += `M ${f(centre)} ${f(centre - hole)} A ${f(hole)} ${f(hole)} 0 1 1 ${f(centre)} ${f(centre + hole)} `;
    d += `A ${f(hole)} ${f(hole)} 0 1 1 ${f(centre)} ${f(centre - hole)} Z`;
    return d;
}
