// The easy view's wordmark glow as numbers. The glow is an orange halo whose
// blur and strength grow with the input level (the pulse, 0 to 1). A blur
// that changes per frame is re-rendered per frame, which in a web view
// painted without a GPU cost most of a core; so the halo is drawn once at a
// few fixed blurs and the pulse only sets how much of each shows.

/** The halo at pulse 0 and at pulse 1: blur radius in layout pixels and alpha. */
export const GLOW_REST = { blur: 26, alpha: 0.22 };
export const GLOW_FULL = { blur: 72, alpha: 0.67 };

/** The mark's own brightness at pulse 1; at pulse p it is 1 + (this − 1) × p. */
export const GLOW_BRIGHTNESS = 1.1;

/** The blurs drawn once, evenly spaced from rest to full. */
export const GLOW_STEPS = [26, 49, 72];

/**
 * How far the widest halo is drawn past the mark, in layout pixels: two of
 * its standard deviations (a drop shadow's blur length is one). Beyond that
 * it is under 2 % of its alpha, a few levels of red on the backdrop, while
 * every pixel of the layer is repainted with each pulse.
 */
export const GLOW_MARGIN = Math.ceil(2 * GLOW_FULL.blur);

/** The halo's blur and alpha at a pulse: both move in a straight line from rest to full. */
export function glowAt(pulse) {
    const p = Math.min(1, Math.max(0, Number(pulse) || 0));
    return {
        blur: GLOW_REST.blur + (GLOW_FULL.blur - GLOW_REST.blur) * p,
        alpha: GLOW_REST.alpha + (GLOW_FULL.alpha - GLOW_REST.alpha) * p,
    };
}

/**
 * The opacity of each drawn halo at a pulse. The wanted blur falls between
 * two neighbouring steps; those two share the wanted alpha in proportion to
 * how near each is, the others stay dark. At a step the halo is exact.
 */
export function glowWeights(pulse, steps = GLOW_STEPS) {
    const { blur, alpha } = glowAt(pulse);
    const weights = steps.map(() => 0);
    if (steps.length === 1 || blur <= steps[0]) {
        weights[0] = alpha;
        return weights;
    }
    let i = 0;
    while (i < steps.length - 2 && blur > steps[i + 1]) i++;
    const t = Math.min(1, (blur - steps[i]) / (steps[i + 1] - steps[i]));
    weights[i] = alpha * (1 - t);
    weights[i + 1] = alpha * t;
    return weights;
}
