// The maker's artwork as page elements: the wordmark, its halo and the
// credit line.

import { el } from './controls.js';
import { GLOW_MARGIN, GLOW_STEPS, GLOW_BRIGHTNESS, glowWeights } from '../data/glow.js';

/** The credit line the artwork carries, for its alternative text. */
export const CREDIT_TEXT = 'Multi-stage distortion by Tessel Works';

export function creditImage(id, className) {
    const img = el('img', className);
    if (id) img.id = id;
    img.src = 'img/credit.png';
    img.alt = CREDIT_TEXT;
    img.draggable = false;
    return img;
}

export function wordmarkImage(className) {
    const img = el('img', className);
    img.src = 'img/logo.png';
    img.alt = 'MORKHAAL';
    img.draggable = false;
    return img;
}

/**
 * The wordmark in the easy view, glowing with the input. Everything that
 * moves is drawn once per size into canvases laid over the mark's own
 * element, at the screen's own resolution: the halo at each of the fixed
 * blurs, the mark itself, and the mark brightened by its full pulse. A pulse
 * changes only their opacities, so the web engine repaints with plain copies:
 * no blur, no filter and no resampling of the artwork per frame. The layers
 * are placed in the mark's offset parent, which must be positioned; the mark
 * stays in the layout (and keeps its alternative text) but is not painted
 * once the layers are drawn.
 */
export function createGlow(logo) {
    const layer = (className) => {
        const canvas = el('canvas', className);
        canvas.setAttribute('aria-hidden', 'true');
        canvas.style.visibility = 'hidden';
        return { canvas, opacity: '0' };
    };
    const halos = GLOW_STEPS.map(() => layer('glow-layer'));
    const face = layer('glow-face');
    const bright = layer('glow-face');
    const drawn = { left: NaN, top: NaN, width: NaN, height: NaN, resolution: NaN };

    // Where the picture lies inside the element: the mark keeps its
    // proportions, so the element's box may be wider or taller than it.
    function pictureBox() {
        const boxWidth = logo.clientWidth;
        const boxHeight = logo.clientHeight;
        const w = logo.naturalWidth;
        const h = logo.naturalHeight;
        if (!(boxWidth > 0 && boxHeight > 0 && w > 0 && h > 0)) return null;
        const scale = Math.min(boxWidth / w, boxHeight / h);
        const width = w * scale;
        const height = h * scale;
        return {
            left: logo.offsetLeft + logo.clientLeft + (boxWidth - width) / 2,
            top: logo.offsetTop + logo.clientTop + (boxHeight - height) / 2,
            width,
            height,
        };
    }

    // Layout pixels to screen pixels: the stage's zoom and the screen's density.
    function resolution() {
        const onScreen = logo.getBoundingClientRect().width / (logo.offsetWidth || 1);
        return (onScreen > 0 ? onScreen : 1) * (window.devicePixelRatio || 1);
    }

    function place(canvas, left, top, width, height, k) {
        canvas.style.left = `${left}px`;
        canvas.style.top = `${top}px`;
        canvas.style.width = `${width}px`;
        canvas.style.height = `${height}px`;
        canvas.width = Math.max(1, Math.round(width * k));
        canvas.height = Math.max(1, Math.round(height * k));
        const g = canvas.getContext('2d');
        g.setTransform(canvas.width / width, 0, 0, canvas.height / height, 0, 0);
        g.clearRect(0, 0, width, height);
        return g;
    }

    function draw() {
        const box = pictureBox();
        if (!box) return;
        const k = resolution();
        if (box.left === drawn.left && box.top === drawn.top && box.width === drawn.width && box.height === drawn.height && k === drawn.resolution)
            return;
        Object.assign(drawn, box, { resolution: k });

        const width = Math.ceil(box.width) + 2 * GLOW_MARGIN;
        const height = Math.ceil(box.height) + 2 * GLOW_MARGIN;
        GLOW_STEPS.forEach((blur, i) => {
            const { canvas } = halos[i];
            const g = place(canvas, box.left - GLOW_MARGIN, box.top - GLOW_MARGIN, width, height, k);
            // Only the shadow lands on the canvas: the mark is drawn a whole
            // canvas width to the left and its shadow offset back by as much.
            // A drop shadow's blur length is the standard deviation of its
            // Gaussian, a canvas shadow's blur twice that; neither the blur
            // nor the offset follows the drawing's scale.
            g.shadowColor = getComputedStyle(canvas).color;
            g.shadowBlur = 2 * blur * k;
            g.shadowOffsetX = canvas.width;
            g.drawImage(logo, GLOW_MARGIN - width, GLOW_MARGIN, box.width, box.height);
        });

        const g = place(face.canvas, box.left, box.top, box.width, box.height, k);
        g.imageSmoothingQuality = 'high';
        g.drawImage(logo, 0, 0, box.width, box.height);
        const b = place(bright.canvas, box.left, box.top, box.width, box.height, k);
        b.drawImage(face.canvas, 0, 0, box.width, box.height);
        brighten(b, bright.canvas.width, bright.canvas.height);

        logo.classList.add('drawn');
        show(face, '1');
    }

    function show(l, opacity) {
        if (opacity === l.opacity) return;
        // A layer with nothing to show is left out of painting altogether.
        const shown = Number(opacity) > 0;
        if (shown !== Number(l.opacity) > 0) l.canvas.style.visibility = shown ? 'visible' : 'hidden';
        l.opacity = opacity;
        l.canvas.style.opacity = opacity;
    }

    // The mark moves when its column changes size, even at a size of its own,
    // and when anything beside it in the column changes size (a picture
    // below it that loads later moves it up in a column of fixed height);
    // the stage's zoom changes with the window alone.
    const watch = typeof ResizeObserver === 'function' ? new ResizeObserver(() => redraw()) : null;
    const ownLayers = new Set([...halos.map((l) => l.canvas), face.canvas, bright.canvas]);
    const watched = new Set();
    function redraw() {
        const parent = logo.parentElement;
        if (watch && parent) {
            for (const node of [parent, ...parent.children]) {
                if (ownLayers.has(node) || watched.has(node)) continue;
                watched.add(node);
                watch.observe(node);
            }
        }
        draw();
    }
    logo.addEventListener('load', redraw);
    window.addEventListener('resize', redraw);
    watch?.observe(logo);

    const glow = {
        layers: [...halos.map((l) => l.canvas), face.canvas, bright.canvas],
        redraw,
        set(pulse) {
            const weights = glowWeights(pulse);
            // Opacities in hundredths: a step of one is at most two or three
            // levels of red where the halo is densest, and a level that
            // jitters by less repaints nothing.
            halos.forEach((l, i) => show(l, weights[i].toFixed(2)));
            // brightness(1 + 0.1 p) is a straight line from the mark to the
            // brightened mark, so the brightened copy shows at opacity p.
            show(bright, Math.min(1, Math.max(0, Number(pulse) || 0)).toFixed(2));
        },
    };
    // At rest the mark still glows faintly.
    glow.set(0);
    return glow;
}

/**
 * The CSS brightness filter at the glow's full pulse, applied to the pixels
 * once. A page opened from files in a plain browser may not read its own
 * images back; the mark then glows without brightening.
 */
function brighten(g, width, height) {
    let image;
    try {
        image = g.getImageData(0, 0, width, height);
    } catch {
        return;
    }
    const data = image.data;
    for (let i = 0; i < data.length; i += 4) {
        data[i] = Math.min(255, data[i] * GLOW_BRIGHTNESS);
        data[i + 1] = Math.min(255, data[i + 1] * GLOW_BRIGHTNESS);
        data[i + 2] = Math.min(255, data[i + 2] * GLOW_BRIGHTNESS);
    }
    g.putImageData(image, 0, 0);
}
