// The house rules that can be checked in the sheets themselves: colours come
// from tokens, and every token a rule reads is defined on the root element.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../WebUI');
const house = fs.readFileSync(path.join(webui, 'skarn-ui.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
const own = fs.readFileSync(path.join(webui, 'style.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

const ROOT_BLOCK = /:root(\.[\w-]+)?\s*\{[^}]*\}/g;
const COLOUR = /#[0-9a-f]{3,8}\b|(?:rgba?|hsla?)\([^)]*\)/gi;

function tokensOf(sheet) {
    const tokens = new Map();
    for (const block of sheet.match(ROOT_BLOCK) ?? [])
        for (const m of block.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) tokens.set(m[1], m[2].trim());
    return tokens;
}

const literalsOutsideRoot = (sheet) =>
    (sheet.replace(ROOT_BLOCK, '').replace(/url\([^)]*\)/g, '').match(COLOUR) ?? []).map((c) => c.replace(/\s+/g, ''));

const black = /^rgba\(0,0,0,[\d.]+\)$/;
const white = /^rgba\(255,255,255,[\d.]+\)$/;
// the glow's alpha may follow the input level
const wordmarkOrange = /^rgba\(255,150,0,/;

test("the plug-in's sheet writes colours only as tokens, black washes and the wordmark's glow", () => {
    const stray = literalsOutsideRoot(own).filter((c) => !black.test(c) && !wordmarkOrange.test(c));
    assert.deepEqual(stray, []);
});

test('the house sheet writes colours only as tokens, black, white and the notice fill', () => {
    const stray = literalsOutsideRoot(house).filter((c) => !black.test(c) && !white.test(c) && c !== 'rgba(181,67,47,0.16)');
    assert.deepEqual(stray, []);
});

test('every token read is defined on the root element', () => {
    const defined = new Set([...tokensOf(house).keys(), ...tokensOf(own).keys(), '--rot', '--pulse']);
    const read = new Set([...(house + own).matchAll(/var\((--[\w-]+)/g)].map((m) => m[1]));
    assert.deepEqual([...read].filter((t) => !defined.has(t)), []);
});

test("the plug-in's palette is made by redefining tokens", () => {
    const mine = tokensOf(own);
    const expected = {
        '--bg-deep': '#141414',
        '--accent': '#ff9600',
        '--accent-deep': '#a86413',
        '--accent-soft': 'rgba(255, 150, 0, 0.14)',
        '--accent-glow': 'rgba(255, 150, 0, 0.45)',
        '--data-5': '#8a6fb0',
        '--data-6': '#4aa79c',
        '--scope-bg': '#0a0a0a',
        '--scope-grid': '#1e1e1c',
        '--scope-level': 'rgba(168, 100, 19, 0.28)',
    };
    assert.deepEqual(Object.fromEntries(mine), expected);
    // every override names a house token, except the two data colours the plug-in adds
    const houseTokens = tokensOf(house);
    assert.deepEqual([...mine.keys()].filter((t) => !houseTokens.has(t)), ['--data-5', '--data-6']);
});
