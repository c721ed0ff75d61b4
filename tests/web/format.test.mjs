// Readout texts and typed values.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { PARAMS } from '../../WebUI/data/params.js';
import { parseTypedValue, formatValue, formatHz } from '../../WebUI/data/format.js';

const freq = PARAMS['eq1_b2_freq']; // 20..20000 Hz
const pct = PARAMS['macroCrunch']; // 0..100 %
const ms = PARAMS['rv1_predelay']; // 0..200 ms
const sec = PARAMS['rv1_decay']; // 0.1..10 s
const db = PARAMS['inputGain']; // -24..24 dB
const q = PARAMS['eq1_b2_q']; // 0.1..18, no unit

describe('parseTypedValue', () => {
    const cases = [
        [freq, '1.5k', 1500],
        [freq, '1.5 kHz', 1500],
        [freq, '  440 HZ ', 440],
        [freq, '2,5k', 2500],
        [freq, '.5k', 500],
        [freq, '100000', 20000],
        [freq, '5', 20],
        [pct, '200', 100],
        [pct, '-5%', 0],
        [pct, '42 %', 42],
        [pct, '1k', 100],
        [ms, '0,5 s', 200],
        [ms, '0.05s', 50],
        [ms, '12.5 ms', 12.5],
        [sec, '250 ms', 0.25],
        [sec, '2 s', 2],
        [db, '-6', -6],
        [db, '+3.5 db', 3.5],
        [q, '4', 4],
    ];
    for (const [param, text, expected] of cases)
        test(`${JSON.stringify(text)} on ${param.id} gives ${expected}`, () => assert.equal(parseTypedValue(param, text), expected));

    test('anything but a number with a known unit means nothing', () => {
        for (const text of ['', '   ', 'abc', 'k', '1.', '1.2.3', '--1', '1 2', '3 dbs', '1e3', '0x10', '12 Hz!', 'Infinity', 'NaN'])
            assert.equal(parseTypedValue(freq, text), null, JSON.stringify(text));
    });
});

describe('formatValue', () => {
    const cases = [
        [pct, 38, '38%'],
        [pct, 37.6, '38%'],
        [PARAMS['ds1_bias'], -0.2, '0%'],
        [db, 3, '+3.0 dB'],
        [db, 0, '0.0 dB'],
        [db, -6.5, '-6.5 dB'],
        [db, -0.02, '0.0 dB'],
        [freq, 12000, '12.0 kHz'],
        [freq, 3200, '3.20 kHz'],
        [freq, 250, '250 Hz'],
        [freq, 60, '60.0 Hz'],
        [PARAMS['ph1_rate'], 0.4, '0.4 Hz'],
        [sec, 1, '1.00 s'],
        [ms, 6, '6.0 ms'],
        [q, 1, '1.00'],
    ];
    for (const [param, value, text] of cases)
        test(`${value} on ${param.id} reads ${text}`, () => assert.equal(formatValue(param, value), text));
});

describe('formatHz', () => {
    const cases = [
        [20000, '20.0 kHz'],
        [10000, '10.0 kHz'],
        [9999, '10.00 kHz'],
        [1000, '1.00 kHz'],
        [999, '999 Hz'],
        [100, '100 Hz'],
        [99.94, '99.9 Hz'],
        [0.4, '0.4 Hz'],
    ];
    for (const [value, text] of cases) test(`${value} reads ${text}`, () => assert.equal(formatHz(value), text));
});
