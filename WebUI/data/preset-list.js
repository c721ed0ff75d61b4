// The preset list as the header shows it, in plain data: which entry a step
// lands on, and the list broken into groups under their dividers. Nothing
// here touches the document.

/** The group a preset is listed under: its category, or the user's own. */
export const USER_GROUP = 'your presets';
export const EMPTY_LIST_TEXT = 'no presets found';

export const groupOf = (entry) => (entry?.factory ? String(entry.category ?? '') : USER_GROUP);

/**
 * The entry a step from the current name lands on, wrapping at both ends, or
 * null for an empty list. From a name that is not in the list, a step
 * forward lands on the first entry and a step back on the last: both ends
 * of the list are one step from nowhere.
 */
export function stepTarget(presets, current, direction) {
    const count = Array.isArray(presets) ? presets.length : 0;
    if (count === 0) return null;
    const index = presets.findIndex((p) => p.name === current);
    if (index < 0) return presets[direction > 0 ? 0 : count - 1];
    return presets[(index + (direction > 0 ? 1 : -1) + count) % count];
}

/**
 * The rows of the list in order: a divider whenever the group changes from
 * the entry before (entries of one group arrive together), then the entry.
 * An empty list is one divider saying so.
 */
export function presetRows(presets, current) {
    const list = Array.isArray(presets) ? presets : [];
    if (list.length === 0) return [{ divider: EMPTY_LIST_TEXT }];
    const rows = [];
    let previous = null;
    for (const entry of list) {
        const group = groupOf(entry);
        if (group !== previous) rows.push({ divider: group.toLowerCase() });
        previous = group;
        rows.push({ entry, current: entry.name === current });
    }
    return rows;
}
