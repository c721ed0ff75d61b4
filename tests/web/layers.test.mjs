// The page's modules form layers that only look down: data (no document),
// the page core, the control kit and overlays, the views, and the entry that
// wires them. Read from the files themselves, so a new import that points
// the wrong way fails here rather than as a load-order surprise in the web
// view.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const WEBUI = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../WebUI');

const LAYERS = [
    { name: 'data', level: 1, matches: (rel) => rel === 'juce-bridge.js' || rel.startsWith('data/') },
    { name: 'core', level: 2, matches: (rel) => rel.startsWith('core/') },
    { name: 'kit', level: 3, matches: (rel) => rel.startsWith('kit/') },
    { name: 'views', level: 4, matches: (rel) => rel.startsWith('views/') },
    { name: 'entry', level: 5, matches: (rel) => rel === 'ui.js' },
];

// The framework's script library is a dependency, not one of ours.
const EXTERNAL = (rel) => rel.startsWith('juce/');

function pageFiles(dir = WEBUI) {
    const out = [];
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        const full = path.join(dir, entry.name);
        if (entry.isDirectory()) out.push(...pageFiles(full));
        else out.push(path.relative(WEBUI, full).split(path.sep).join('/'));
    }
    return out;
}

const modules = pageFiles().filter((rel) => rel.endsWith('.js') && !EXTERNAL(rel));
const layerOf = (rel) => LAYERS.find((l) => l.matches(rel));

const IMPORT = /(?:^|[\s;])(?:import|export)\s[^'"`;]*?from\s*['"]([^'"]+)['"]|import\s*\(\s*['"]([^'"]+)['"]\s*\)|^\s*import\s*['"]([^'"]+)['"]/gm;

function importsOf(rel) {
    const text = fs.readFileSync(path.join(WEBUI, rel), 'utf8').replace(/\/\*[\s\S]*?\*\/|\/\/.*$/gm, '');
    const out = [];
    for (const m of text.matchAll(IMPORT)) {
        const target = m[1] ?? m[2] ?? m[3];
        out.push(path.posix.normalize(path.posix.join(path.posix.dirname(rel), target)));
    }
    return out;
}

const graph = new Map(modules.map((rel) => [rel, importsOf(rel)]));

describe('page modules', () => {
    test('every module belongs to a layer', () => {
        for (const rel of modules) assert.ok(layerOf(rel), `${rel} lies outside data/, core/, kit/, views/ and the entry`);
    });

    test('imports only look down, and no view imports another view', () => {
        const wrong = [];
        for (const [rel, targets] of graph) {
            const from = layerOf(rel);
            for (const target of targets) {
                if (EXTERNAL(target)) continue;
                const to = layerOf(target);
                if (!to) wrong.push(`${rel} imports ${target}, which is in no layer`);
                else if (to.level > from.level) wrong.push(`${rel} (${from.name}) imports ${target} (${to.name}), a layer above`);
                else if (from.name === 'views' && to.name === 'views') wrong.push(`${rel} imports the view ${target}`);
            }
        }
        assert.deepEqual(wrong, []);
    });

    test('every import names a file that exists', () => {
        for (const [rel, targets] of graph)
            for (const target of targets)
                if (!EXTERNAL(target)) assert.ok(fs.existsSync(path.join(WEBUI, target)), `${rel} imports missing ${target}`);
    });

    test('no circle of imports', () => {
        const state = new Map();
        const cycles = [];
        const visit = (rel, trail) => {
            if (state.get(rel) === 'done') return;
            if (state.get(rel) === 'open') {
                cycles.push([...trail.slice(trail.indexOf(rel)), rel].join(' → '));
                return;
            }
            state.set(rel, 'open');
            for (const target of graph.get(rel) ?? []) visit(target, [...trail, rel]);
            state.set(rel, 'done');
        };
        for (const rel of graph.keys()) visit(rel, []);
        assert.deepEqual(cycles, []);
    });

    test('the data layer loads without a document', async () => {
        for (const rel of modules.filter((r) => layerOf(r)?.name === 'data'))
            await import(pathToFileURL(path.join(WEBUI, rel)).href);
    });

    test('file names are unique, since the plug-in finds a file by its name alone', () => {
        const seen = new Map();
        for (const rel of pageFiles()) {
            const name = path.posix.basename(rel);
            assert.ok(!seen.has(name), `${rel} and ${seen.get(name)} share the name ${name}`);
            seen.set(name, rel);
        }
    });
});
